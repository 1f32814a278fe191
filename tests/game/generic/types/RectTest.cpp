// The game's rectangle: inclusive edges, sizes from edge to edge, centres rounded down by an
// arithmetic shift, touching rectangles intersecting, the setters' argument orders, arithmetic
// that wraps in 32 bits for values read from files, and the packed 16-byte record.
#include "generic/types/rect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Takes the edges in the order left, right, top, bottom, whereas SetRect takes left, top, right,
// bottom, so R(1, 3, 2, 4) equals SetRect(1, 2, 3, 4). The edges are stored as given, with no
// swapping, which lets the cases build turned-over rectangles such as R(10, 0, 0, 5).
rect R(int left, int right, int top, int bottom)
{
    rect r;
    r.left = left;
    r.right = right;
    r.top = top;
    r.bottom = bottom;
    return r;
}

// Prints the edges in R's argument order, so an expected string reads like the call that would
// build it.
std::string text(const rect& r)
{
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.top) + ", " + std::to_string(r.bottom) + "}";
}
std::string text(int value)
{
    return std::to_string(value);
}
// Without this overload a bool would promote to int and print as "1" or "0", not the words the
// table expects.
std::string text(bool value)
{
    return value ? "true" : "false";
}

// The centre cases pin the near edge plus the size shifted right by one. For R(5, 0, 0, 0) the
// width is -5, the shift gives -3 and the centre is 2; division truncating to -2 would give 3. For
// R(INT_MAX - 1, INT_MIN + 8, 0, 0) the width wraps to 10, and adding its half, 5, to the left
// edge wraps to -2147483645.
TEST(Rect, Cases)
{
    // Every result is turned into a string, so checks on bools, ints and whole rectangles share
    // one table and one comparison.
    struct Case {
        const char* what;
        std::function<std::string()> run;
        const char* expected;
    } const cases[] = {
        // Containment: both edges are inside.
        {"the right edge is inside", [] { return text(R(0, 10, 0, 5).IsPointInside(10, 5)); },
         "true"},
        {"the left edge is inside", [] { return text(R(0, 10, 0, 5).IsPointInside(0, 0)); },
         "true"},
        {"past the right edge", [] { return text(R(0, 10, 0, 5).IsPointInside(11, 2)); }, "false"},
        {"before the left edge", [] { return text(R(0, 10, 0, 5).IsPointInside(-1, 2)); }, "false"},
        {"below the bottom edge", [] { return text(R(0, 10, 0, 5).IsPointInside(3, 6)); }, "false"},
        {"above the top edge", [] { return text(R(0, 10, 0, 5).IsPointInside(3, -1)); }, "false"},
        {"a turned-over rectangle holds nothing",
         [] { return text(R(10, 0, 0, 5).IsPointInside(5, 2)); }, "false"},

        // Sizes count from edge to edge, not pixels.
        {"width", [] { return text(R(0, 10, 0, 0).Width()); }, "10"},
        {"height", [] { return text(R(0, 0, -3, 4).Height()); }, "7"},
        {"a turned-over width is negative", [] { return text(R(5, 0, 0, 0).Width()); }, "-5"},

        // Centres: half the size rounded towards minus infinity.
        {"centre x rounds down", [] { return text(R(0, 5, 0, 0).CenterX()); }, "2"},
        {"centre y rounds down", [] { return text(R(0, 0, 10, 13).CenterY()); }, "11"},
        {"centre of a negative size shifts arithmetically",
         [] { return text(R(5, 0, 0, 0).CenterX()); }, "2"},
        {"centre y of a negative size", [] { return text(R(0, 0, 4, -1).CenterY()); }, "1"},

        // Setters and their argument orders; each returns the rectangle.
        {"SetRect takes left, top, right, bottom",
         [] {
             // The nines differ from all four arguments, so an edge the setter failed to write
             // would show up in the result.
             rect r = R(9, 9, 9, 9);
             return text(r.SetRect(1, 2, 3, 4));
         },
         "{1, 3, 2, 4}"},
        {"Move shifts both edges",
         [] {
             rect r = R(1, 3, 2, 4);
             return text(r.Move(10, -20));
         },
         "{11, 13, -18, -16}"},
        {"SetRectTopLeftWidthHeight puts the far edges at the sums",
         [] {
             rect r = R(9, 9, 9, 9);
             return text(r.SetRectTopLeftWidthHeight(5, 6, 10, 20));
         },
         "{5, 15, 6, 26}"},
        {"setters chain on the same rectangle",
         [] {
             // The address comparison shows that the chain ends on r itself. The left side of &&
             // runs first, so r.left is read after both calls and must be 0 + 1.
             rect r = R(0, 0, 0, 0);
             return text(&r.SetRect(0, 0, 4, 4).Move(1, 1) == &r && r.left == 1);
         },
         "true"},

        // Intersection: touching counts; nothing is computed or changed.
        {"sharing only the right edge",
         [] { return text(R(0, 10, 0, 10).IntersectRect(R(10, 20, 0, 10))); }, "true"},
        {"sharing only the bottom edge",
         [] { return text(R(0, 10, 0, 10).IntersectRect(R(0, 10, 10, 20))); }, "true"},
        {"sharing only a corner",
         [] { return text(R(0, 10, 0, 10).IntersectRect(R(10, 20, 10, 20))); }, "true"},
        {"one column apart", [] { return text(R(0, 10, 0, 10).IntersectRect(R(11, 20, 0, 10))); },
         "false"},
        {"one row apart", [] { return text(R(0, 10, 0, 10).IntersectRect(R(0, 10, -10, -1))); },
         "false"},
        {"apart to the left", [] { return text(R(11, 20, 0, 10).IntersectRect(R(0, 10, 0, 10))); },
         "false"},
        {"one inside the other",
         [] { return text(R(0, 100, 0, 100).IntersectRect(R(40, 60, 40, 60))); }, "true"},
        {"the other inside this one",
         [] { return text(R(40, 60, 40, 60).IntersectRect(R(0, 100, 0, 100))); }, "true"},
        {"overlapping in x only",
         [] { return text(R(0, 10, 0, 10).IntersectRect(R(5, 15, 20, 30))); }, "false"},
        {"both stay as they were",
         [] {
             // Both are const, so this also requires IntersectRect to be callable on a const
             // rectangle and to accept one.
             const rect a = R(0, 10, 0, 10), b = R(5, 15, 5, 15);
             a.IntersectRect(b);
             return text(a) + text(b);
         },
         "{0, 10, 0, 10}{5, 15, 5, 15}"},

        // Values from files: sums and differences wrap in 32 bits.
        {"width across the whole range wraps",
         [] { return text(R(INT_MIN, INT_MAX, 0, 0).Width()); }, "-1"},
        {"height across the whole range wraps",
         [] { return text(R(0, 0, INT_MAX, INT_MIN).Height()); }, "1"},
        {"centre of a wrapped width", [] { return text(R(INT_MIN, INT_MAX, 0, 0).CenterX()); },
         "2147483647"},
        {"centre x wraps past the top",
         [] { return text(R(INT_MAX - 1, INT_MIN + 8, 0, 0).CenterX()); }, "-2147483645"},
        {"centre y of the widest rectangle",
         [] { return text(R(0, 0, -2147483647, 2147483647).CenterY()); }, "-2147483648"},
        {"Move wraps",
         [] {
             // Moving x by 2 takes INT_MAX to -2147483647 and INT_MAX - 1 to INT_MIN; moving y by
             // -2 takes INT_MIN to 2147483646 and INT_MIN + 1 to INT_MAX.
             rect r = R(INT_MAX, INT_MAX - 1, INT_MIN, INT_MIN + 1);
             return text(r.Move(2, -2));
         },
         "{-2147483647, -2147483648, 2147483646, 2147483647}"},
        {"SetRectTopLeftWidthHeight wraps",
         [] {
             rect r = R(0, 0, 0, 0);
             // The right edge is INT_MAX + 1, which wraps to INT_MIN, and the bottom edge is
             // INT_MIN - 1, which wraps to INT_MAX.
             return text(r.SetRectTopLeftWidthHeight(INT_MAX, INT_MIN, 1, -1));
         },
         "{2147483647, -2147483648, -2147483648, 2147483647}"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row by its
    // description.
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(Rect, IsThePacked16ByteRecordOfTheFiles)
{
    EXPECT_EQ(sizeof(rect), 16u);
    // An alignment of 1 is what allows a rect to be read at any byte offset, as done below.
    EXPECT_EQ(alignof(rect), 1u);
    // Swapped members would leave the size at 16, so the offsets are checked one by one.
    EXPECT_EQ(offsetof(rect, left), 0u);
    EXPECT_EQ(offsetof(rect, right), 4u);
    EXPECT_EQ(offsetof(rect, top), 8u);
    EXPECT_EQ(offsetof(rect, bottom), 12u);
    // Read in place at an odd address of a file image.
    unsigned char image[17] = {0xEE};
    // Listed in the record's order: left -1, right 640, top 7, bottom 480.
    const int fields[4] = {-1, 640, 7, 480};
    std::memcpy(image + 1, fields, sizeof fields);
    // Nothing is copied here: r points into image and is good only while that array lives.
    const rect* r = reinterpret_cast<const rect*>(image + 1);
    EXPECT_EQ(r->Width(), 641);
    EXPECT_EQ(r->Height(), 473);
    // The point is the bottom right corner, which is inside because both edges are inclusive.
    EXPECT_TRUE(r->IsPointInside(640, 480));
}

}  // namespace

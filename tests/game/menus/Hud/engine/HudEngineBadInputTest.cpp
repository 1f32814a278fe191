// Trees that do not hold what their counts say build nothing, with one line naming the type
// code (or count) and the byte offset: codes that build no widget (1, 4, 27, 33, -1) at the
// root or below, counts and lengths past the bytes, every prefix of the kit's in-game HUD,
// nesting past 64 levels (also 100,000 deep). A 33rd child is dropped with a line.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "HudEngineTestSupport.h"
#include "databuild/HudRes.h"
#include "game/testsupport/GameLog.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace databuild;

// Every line the builder logs starts with this text. It is a bare char pointer, so the text added
// to it must already be a std::string. That is why the expected lines below put brackets around
// "type code " + std::to_string(code): two char pointers cannot be added.
constexpr const char* kPrefix = "HudEngine::CreateAndLoadWidget: ";

// Gives the byte offset of a node's child count, counted from the start of that node. The count is
// the last 4-byte word of a childless node, so a node that writes 200 bytes without children has
// its count at byte 196. Its first child, when there is one, starts 4 bytes further on, right
// after the count.
int childCountOffset(const HudNode& node)
{
    // Works on a copy, because callers pass nodes that must keep their children.
    HudNode alone = node;
    alone.children.clear();
    return static_cast<int>(writeHudNode(alone).size()) - 4;
}

TEST(HudEngineBadInput, CodesThatBuildNoWidgetFailTheWholeTree)
{
    // The codes lie around and between those that do build a widget, and -1 and INT_MAX catch a
    // lookup that checks only one end of its range.
    const int codes[] = {1, 4, 27, 33, -1, INT_MAX};
    for (int code : codes) {
        SCOPED_TRACE("code " + std::to_string(code));
        // At the root.
        {
            HudEngine engine;
            // Each block has its own capture, so the exact comparison below also proves that the
            // failure logged one line and no more.
            testsupport::LogCapture log;
            HudNode node = hudSampleNode(0);
            node.common.typeCode = code;
            EXPECT_EQ(hudtest::build(engine, writeHudNode(node)), nullptr);
            EXPECT_EQ(gamelog::lines(log),
                      std::vector<std::string>{kPrefix + ("type code " + std::to_string(code)) +
                                               " at byte 0 builds no widget"});
        }
        // As the second child of the root's first child: its children never reach a parent.
        {
            HudEngine engine;
            testsupport::LogCapture log;
            HudNode root = hudSampleNode(0, "root");
            HudNode first = hudSampleNode(8, "first");
            HudNode bad = hudSampleNode(0, "bad");
            bad.common.typeCode = code;
            bad.children.push_back(hudSampleNode(0, "orphan"));
            // The children go into first before first goes into root, because each assignment
            // stores a copy and a later change to first would not reach the tree.
            first.children = {hudSampleNode(0, "ok"), bad};
            root.children = {first};
            // Nodes lie depth first, so the bad node's offset is the sum of what precedes it: root
            // up to and including its child count, first likewise, then the whole of "ok". With
            // 200, 260 and 198 bytes for these, bad starts at byte 658. The sizes are measured
            // rather than multiplied because names and descriptors differ in length.
            const int at = childCountOffset(root) + 4 + childCountOffset(first) + 4 +
                           static_cast<int>(writeHudNode(first.children[0]).size());
            EXPECT_EQ(hudtest::build(engine, writeHudNode(root)), nullptr);
            EXPECT_EQ(gamelog::lines(log),
                      std::vector<std::string>{kPrefix + ("type code " + std::to_string(code)) +
                                               " at byte " + std::to_string(at) +
                                               " builds no widget"});
        }
    }
}

TEST(HudEngineBadInput, CountsAndLengthsPastTheBytesFailTheTree)
{
    // One wrong word in an otherwise sound node of type code 0, which has no children.
    struct Case {
        int field;  // common field, 0: the child count
        int32_t word;
    };
    // Fields 4, 5 and 23 are the lengths of the three strings, 30 and 31 the counts of the two
    // script lists. A list entry takes 4 bytes, so 1 << 29 entries come to 2^31 bytes, one more
    // than an int can hold: a size check that multiplies in int would wrap. A child count of 2 is
    // a sensible number, but no bytes follow it.
    const Case cases[] = {{0, -1},       {0, INT_MAX}, {0, 2},        {4, -5},       {5, INT_MAX},
                          {23, 1 << 20}, {30, -1},     {30, INT_MAX}, {31, 1 << 29}, {23, INT_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " word " + std::to_string(c.word));
        HudEngine engine;
        testsupport::LogCapture log;
        HudNode node = hudSampleNode(0);
        // The child count is not part of the common fields, so it has its own override. Both ways
        // change just the written word and leave the data behind it alone.
        if (c.field == 0)
            node.writtenChildCount = c.word;
        else
            node.overrides[c.field] = c.word;
        EXPECT_EQ(hudtest::build(engine, writeHudNode(node)), nullptr);
        // A bad child count is reported at its own offset, a bad field at the start of the node it
        // belongs to, which is byte 0 for the root.
        const std::string expected =
            c.field == 0 ? "child count " + std::to_string(c.word) + " at byte " +
                               std::to_string(childCountOffset(node)) + " does not fit the resource"
                         : std::string("the descriptor of type code 0 at byte 0 does not fit the "
                                       "resource");
        EXPECT_EQ(gamelog::lines(log), std::vector<std::string>{kPrefix + expected});
    }
}

// Breaks each counted value in the part of the descriptor that belongs to the type code, one at a
// time. A code whose tail holds only plain words, or nothing, adds no case here.
TEST(HudEngineBadInput, OwnListCountsPastTheBytesFailTheTree)
{
    for (int code : hudWidgetCodes()) {
        HudNode node = hudSampleNode(code);
        for (size_t k = 0; k < node.tail.size(); ++k) {
            // A plain word has no count in front of it, so there is nothing to overstate.
            if (node.tail[k].kind == HudValue::Int)
                continue;
            // 100000 is the quiet case: it is positive, and even at 4 bytes an entry it stays far
            // below overflow, so only a comparison with the bytes that remain can refuse it.
            for (int32_t word : {-1, INT_MAX, 100000}) {
                SCOPED_TRACE("code " + std::to_string(code) + " value " + std::to_string(k) +
                             " word " + std::to_string(word));
                // A new copy for each word, so that exactly one count is wrong at a time.
                HudNode broken = node;
                broken.tail[k].written = word;
                HudEngine engine;
                testsupport::LogCapture log;
                EXPECT_EQ(hudtest::build(engine, writeHudNode(broken)), nullptr);
                EXPECT_EQ(gamelog::lines(log),
                          std::vector<std::string>{
                              kPrefix + ("the descriptor of type code " + std::to_string(code)) +
                              " at byte 0 does not fit the resource"});
            }
        }
    }
}

TEST(HudEngineBadInput, EveryPrefixOfAKitHudFails)
{
    // The second tree holds a node of every widget code, so the cuts fall inside every kind of
    // descriptor, also those the in-game HUD does not use.
    HudNode everyCode = hudSampleNode(0, "root");
    for (int code : hudWidgetCodes())
        everyCode.children.push_back(hudSampleNode(code));
    for (const HudNode& tree : {inGameHud(), everyCode}) {
        const std::vector<uint8_t> whole = writeHudNode(tree);
        HudEngine engine;
        // The whole tree must build first. Otherwise the prefixes could fail for a reason that has
        // nothing to do with the cut.
        HudWidget* built = hudtest::build(engine, whole);
        ASSERT_NE(built, nullptr);
        delete built;
        // Capturing starts after the whole tree is built, so the line count at the end covers the
        // prefixes alone.
        testsupport::LogCapture log;
        for (size_t size = 0; size < whole.size(); ++size) {
            // The prefix is a vector of exactly this size, so a read past the cut leaves the
            // buffer instead of finding the rest of the tree. Size 0 is included and reaches the
            // builder as a null pointer.
            std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<long>(size));
            HudWidget* cut = hudtest::build(engine, prefix);
            // This does not stop the test, so a tree that is built by mistake is reported with its
            // size and freed, and the remaining sizes still run.
            EXPECT_EQ(cut, nullptr) << size;
            delete cut;
        }
        // One line a prefix.
        EXPECT_EQ(gamelog::lines(log).size(), whole.size());
    }
}

TEST(HudEngineBadInput, NestingPast64LevelsFails)
{
    struct Case {
        int depth;
        bool builds;
    };
    // 64 and 65 are the two sides of the limit. At 100000 a builder that went down without a limit
    // could run out of call stack before it came to the end.
    const Case cases[] = {{1, true}, {64, true}, {65, false}, {100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        HudEngine engine;
        testsupport::LogCapture log;
        HudWidget* tree = hudtest::build(engine, writeHudChain(c.depth));
        EXPECT_EQ(tree != nullptr, c.builds);
        if (tree) {
            // The root counts as level 1, and the walk ends at the node without a child, so a
            // chain of 64 must give 64.
            int levels = 1;
            for (HudWidget* w = tree; w->GetChildCount() == 1; w = w->GetChild(0))
                ++levels;
            EXPECT_EQ(levels, c.depth);
            EXPECT_TRUE(gamelog::lines(log).empty());
        } else {
            // The nodes of the chain are equally long and each child follows its parent's count,
            // so the 65th node starts after 64 whole nodes. With 200 bytes a node that is byte
            // 12800. The offset is the same for 65 and 100000 levels, because the builder stops at
            // the first node that is too deep.
            const int nodeBytes = static_cast<int>(writeHudChain(1).size());
            EXPECT_EQ(gamelog::lines(log),
                      std::vector<std::string>{kPrefix +
                                               std::string("nodes nested deeper than 64 levels "
                                                           "at byte ") +
                                               std::to_string(64 * nodeBytes)});
        }
        delete tree;
    }
}

// Too many children is not a failure of the tree, unlike the other cases here: the first 32 stay
// in file order and the rest are left out.
TEST(HudEngineBadInput, AThirtyThirdChildIsDroppedWithALine)
{
    HudNode root = hudSampleNode(0, "root");
    for (int k = 0; k < 34; ++k)
        root.children.push_back(hudSampleNode(0, "child" + std::to_string(k)));
    HudEngine engine;
    testsupport::LogCapture log;
    HudWidget* tree = hudtest::build(engine, writeHudNode(root));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetChildCount(), 32);
    // The kit's sample nodes append the type code to the given name, hence "_0". Index 31 is the
    // last child kept.
    EXPECT_STREQ(tree->GetChild(31)->GetName(), "child31_0");
    // child32 and child33 are dropped, each with its own line.
    EXPECT_EQ(gamelog::lines(log).size(), 2u);
    delete tree;
}

// The counterpart of the failing cases: the same kinds of nodes, unbroken, build without a log
// line. All codes are children of one root, so there may be at most 32 of them before this test
// needs a second root.
TEST(HudEngineBadInput, EveryCodeBuildsAWidgetOfItsCodeWithItsChildren)
{
    HudNode root = hudSampleNode(0, "root");
    for (int code : hudWidgetCodes()) {
        HudNode child = hudSampleNode(code);
        child.children.push_back(hudSampleNode(0, "inner" + std::to_string(code)));
        root.children.push_back(child);
    }
    HudEngine engine;
    testsupport::LogCapture log;
    HudWidget* tree = hudtest::build(engine, writeHudNode(root));
    ASSERT_NE(tree, nullptr);
    // Stops the test on a mismatch, because the loop below uses the child's index to look up its
    // code.
    ASSERT_EQ(tree->GetChildCount(), static_cast<int>(hudWidgetCodes().size()));
    for (int k = 0; k < tree->GetChildCount(); ++k) {
        const int code = hudWidgetCodes()[static_cast<size_t>(k)];
        HudWidget* child = tree->GetChild(k);
        EXPECT_EQ(child->GetTypeCode(), code);
        // Without a given name the sample node is called "w", again with the code appended. The
        // std::string on the right makes this a comparison of text, not of pointers.
        EXPECT_EQ(child->GetName(), "w_" + std::to_string(code));
        EXPECT_EQ(child->GetId(), 100 + code);
        ASSERT_EQ(child->GetChildCount(), 1);
        EXPECT_EQ(child->GetChild(0)->GetName(), "inner" + std::to_string(code) + "_0");
    }
    EXPECT_TRUE(gamelog::lines(log).empty());
    delete tree;
}

}  // namespace

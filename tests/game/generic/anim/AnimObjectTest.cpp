// Sprite animation objects on the kit's quadrant sprite: the clock stepped once or looping by the
// frame time (held, wrapped, stepped backwards; frames without time keep it at 0), the play
// policies, the sprite's block given back to the resource manager, and on Mesa's GL ES 2.0
// driver the animation frame at the clock drawn where the sprite paints it at the rounded
// position and angle, nothing for an animation the sprite lacks or one without time.
#include "generic/anim/AnimObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "databuild/Sprite.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "testsupport/TempDir.h"

namespace {

using game2dtest::Driver;
using talvek::video::SColor;

// These two ids tie the test files together: spriteRoot() stores the sprite and its texture under
// them and pairs them in the texture table, so a change here carries through to the built files.
constexpr int kSprite = 10;
constexpr int kTexture = 11;
// The quadrant sprite's animations, and these added to them.
constexpr int kCycle = 0;  // frames 0 to 3 for 10, 20, 30, 40
// Numbers from here on follow the push_back order in spriteRoot(): the quadrant sprite brings
// animations 0 and 1, so the first one added is 2. Its total is 4 + 6 = 10 units, with frame 0
// shown for times 0 to 3 and frame 1 from 4 to 9.
constexpr int kTen = 2;    // frames 0 and 1 for 4 and 6
constexpr int kNoTime = 3;
constexpr int kOneUnit = 4;
// One past the last index, as the sprite has animations 0 to 4. Adding another animation in
// spriteRoot() would make this index valid and break the cases that rely on it.
constexpr int kNoSuchAnim = 5;

// Builds the sprite, its texture and the table that pairs them as in-memory files. The PNG has to
// be read back before the return, because the staging folder lives only as long as this call.
// EXPECT is used since a gtest ASSERT cannot return from a function that has a result.
std::vector<databuild::RootFile> spriteRoot()
{
    databuild::Sprite sprite = databuild::quadrantSprite();
    sprite.anims.push_back({"ten", 10, {{0, 4, 0, 0, 0}, {1, 6, 0, 0, 0}}});
    sprite.anims.push_back({"no_time", 0, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}}});
    sprite.anims.push_back({"one_unit", 1, {{4, 1, 0, 0, 0}}});
    const std::vector<uint8_t> bytes = databuild::buildSprite(sprite);
    const testsupport::TempDir staging;
    const std::string png = staging.file("anim.png");
    EXPECT_TRUE(databuild::writeQuadrantTexture(png));
    const std::vector<uint8_t> table = databuild::buildSpriteTextureTable({kSprite}, {kTexture});
    return {{{"data/sprites/anim.sprite", kSprite, std::nullopt},
             std::string(bytes.begin(), bytes.end())},
            {{"data/sprites/anim.png", kTexture, std::nullopt}, testsupport::readFile(png)},
            {{"data/sprite_textures.bin", ASprite::TEXTURE_TABLE_RESOURCE, std::nullopt},
             std::string(table.begin(), table.end())}};
}

// Milliseconds of one update that step the clock by about `units`.
int ms(float units)
{
    // Rounded to the nearest whole millisecond, so the step can differ slightly from the units
    // asked for; ms(3) gives 100, as 1000 ms are 30 units.
    return int(std::lround(units * AnimObject::MS_PER_UNIT));
}

// Each row runs its steps on a new object and states the whole visible state afterwards:
// animation, time, loop flag, over and playing. Over and playing are not opposites; several rows
// expect both to be false.
TEST(AnimObjectClock, Cases)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, spriteRoot());
    struct Case {
        const char* what;
        std::function<void(AnimObject&)> run;
        int anim;
        float time;
        int loop;
        bool over;
        bool playing;
    } const cases[] = {
        {"a reset object has no animation", [](AnimObject&) {}, -1, 0, 0, false, false},
        {"a new animation starts at 0, looping", [](AnimObject& o) { o.SetAnim(kTen); }, kTen, 0,
         AnimObject::LOOP_ON, false, true},
        {"one-shot: one step short of the end",
         [](AnimObject& o) {
             // Eight steps of 1 bring the clock to 8. The next step would give 9, still below the
             // total of 10, so the animation is not over yet.
             o.SetAnim(kTen, 0);
             for (int i = 0; i < 8; ++i)
                 o.UpdateFrame();
         },
         kTen, 8, 0, false, true},
        {"one-shot: over once time + step reaches the total",
         [](AnimObject& o) {
             // At 9 the sum 9 + 1 reaches the total of 10, so it counts as over while the last
             // unit is still showing.
             o.SetAnim(kTen, 0);
             for (int i = 0; i < 9; ++i)
                 o.UpdateFrame();
         },
         kTen, 9, 0, true, false},
        {"one-shot: held at total - 1 past the end",
         [](AnimObject& o) {
             // Four steps of 3 units would reach 12; the clock stops at 10 - 1 = 9, which is still
             // a time inside the last frame.
             o.SetAnim(kTen, 0);
             for (int i = 0; i < 4; ++i)
                 o.Update(ms(3));
         },
         kTen, 9, 0, true, false},
        {"loop: 9 with a step of about 2 wraps to about 1",
         [](AnimObject& o) {
             // 67 ms are about 2.01 units, so 9 becomes 11.01 and wraps to 1.01.
             o.SetAnim(kTen);
             o.SetAnimFrame(9);
             o.Update(67);
         },
         kTen, 9 + 67 / AnimObject::MS_PER_UNIT - 10, AnimObject::LOOP_ON, false, true},
        {"loop: a negative step wraps from 0 to the end",
         [](AnimObject& o) {
             // -33 ms are -0.99 units, which wraps to 9.01. Another such step leads to 8.02,
             // inside the range, so the animation still counts as playing.
             o.SetAnim(kTen);
             o.Update(-33);
         },
         kTen, 10 - 33 / AnimObject::MS_PER_UNIT, AnimObject::LOOP_ON, false, true},
        {"loop: a step back of more than the length, over as time + step is below 0",
         [](AnimObject& o) {
             // -500 ms are -15 units, which wraps to 5. The step stays at -15, and 5 - 15 is below
             // 0, so even a looping animation reports being over here.
             o.SetAnim(kTen);
             o.Update(-500);
         },
         kTen, 10 - (500 / AnimObject::MS_PER_UNIT - 10), AnimObject::LOOP_ON, true, false},
        {"one-shot: stepping back from 0 stays at 0 and is over",
         [](AnimObject& o) {
             o.SetAnim(kTen, 0);
             o.Update(-33);
         },
         kTen, 0, 0, true, false},
        {"SetAnim of the current animation keeps its time and loop",
         [](AnimObject& o) {
             // The last call would switch looping on if it took effect, since that is the default.
             // The loop flag staying 0 shows that the call changes nothing for the current
             // animation, so it can be repeated every frame.
             o.SetAnim(kTen, 0);
             o.SetAnimFrame(5);
             o.SetAnim(kTen);
         },
         kTen, 5, 0, false, true},
        {"SetAnim of another animation restarts it, looping",
         [](AnimObject& o) {
             o.SetAnim(kTen, 0);
             o.SetAnimFrame(5);
             o.SetAnim(kCycle);
         },
         kCycle, 0, AnimObject::LOOP_ON, false, true},
        {"ChangeAnim keeps the clock",
         [](AnimObject& o) {
             // The time 5 lies inside the new animation's 100 units, so it plays on from there,
             // and the one-shot setting stays too.
             o.SetAnim(kTen, 0);
             o.SetAnimFrame(5);
             o.ChangeAnim(kCycle);
         },
         kCycle, 5, 0, false, true},
        {"ChangeAnim by name changes nothing",
         [](AnimObject& o) {
             o.SetAnim(kTen, 0);
             o.ChangeAnim("cycle");
         },
         kTen, 0, 0, false, true},
        {"Restart",
         [](AnimObject& o) {
             o.SetAnim(kTen, 0);
             o.SetAnimFrame(5);
             o.Restart();
         },
         kTen, 0, 0, false, true},
        {"without an animation the clock does not move",
         [](AnimObject& o) {
             // The time can be set without an animation, but the update leaves it at 3 as there is
             // no length to move through.
             o.SetAnimFrame(3);
             o.Update(100);
         },
         -1, 3, 0, false, false},
        {"an animation the sprite lacks keeps the clock at 0",
         [](AnimObject& o) {
             o.SetAnim(kNoSuchAnim);
             o.SetAnimFrame(3);
             o.Update(100);
         },
         kNoSuchAnim, 0, AnimObject::LOOP_ON, false, false},
        {"frames without time keep the clock at 0 (looping)",
         [](AnimObject& o) {
             // Two frames of 0 units give a total of 0, so there is no range to wrap in and the
             // time ends at 0 even after being set to 4.
             o.SetAnim(kNoTime);
             o.SetAnimFrame(4);
             o.Update(100);
         },
         kNoTime, 0, AnimObject::LOOP_ON, false, false},
        {"frames without time keep the clock at 0 (once)",
         [](AnimObject& o) {
             o.SetAnim(kNoTime, 0);
             o.Update(100);
         },
         kNoTime, 0, 0, false, false},
        {"a total of 1 is never over nor playing",
         [](AnimObject& o) {
             // With a total of 1 the highest time is 1 - 1 = 0, so the clock has nowhere to go
             // even after a step of 3 units.
             o.SetAnim(kOneUnit, 0);
             o.Update(100);
         },
         kOneUnit, 0, 0, false, false},
        {"Reset forgets the animation",
         [](AnimObject& o) {
             o.SetAnim(kTen);
             o.SetAnimFrame(5);
             o.Reset();
         },
         -1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimObject object(kSprite);
        // Checked first because without sprite data the clock does not move, and the rows would
        // then fail for a reason that has nothing to do with their steps.
        ASSERT_TRUE(object.GetSprite().HasData());
        c.run(object);
        EXPECT_EQ(object.GetAnim(), c.anim);
        // Steps come from whole milliseconds divided into units, so the times are float results
        // and need a tolerance.
        EXPECT_NEAR(object.GetTime(), c.time, 1e-4);
        EXPECT_EQ(object.GetLoop(), c.loop);
        EXPECT_EQ(object.IsAnimOver(), c.over);
        EXPECT_EQ(object.IsPlayingAnim(), c.playing);
    }

    // Without sprite data nothing moves either.
    AnimObject empty;
    // The time set by hand stays at 2 after the update. This differs from a loaded sprite that
    // lacks the animation, where the time ends at 0.
    empty.SetAnim(kTen);
    empty.SetAnimFrame(2);
    empty.Update(100);
    EXPECT_EQ(empty.GetTime(), 2);
    EXPECT_EQ(empty.GetNumFramesInAnim(0), 0);
    EXPECT_FALSE(empty.IsPlayingAnim());
}

TEST(AnimObjectClock, StepsAreTheFrameTimeIn30thsOfASecond)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, spriteRoot());
    AnimObject object(kSprite);
    object.SetAnim(kCycle);
    // Before the first Update the step is 1, which is why the UpdateFrame() calls in the cases
    // above move by whole units.
    EXPECT_EQ(object.GetStep(), 1.0f);
    // 1000 ms make 30 units, well below the cycle's total of 100, so no wrap hides the size of the
    // step.
    object.Update(1000);
    EXPECT_FLOAT_EQ(object.GetStep(), 30.0f);
    EXPECT_NEAR(object.GetTime(), 30.0f, 1e-4);
    EXPECT_EQ(object.GetNumFramesInAnim(kTen), 100);
    EXPECT_EQ(object.GetNumAnims(), 5);
}

// The policies take the start, the end and the time. Looping works on the distance from the start:
// for 2 to 12 and time 25, 25 - 2 = 23 leaves 3 over the length of 10, and 2 + 3 gives 5. The end
// itself belongs to the next round, so 10 in 0 to 10 becomes 0. The one-shot policy returns the
// time unclamped.
TEST(AnimObjectClock, PlayPolicies)
{
    // A NaN fails every ordered comparison, so FSelect has to give its last argument, as for a
    // value below 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float value, expected;
    } const cases[] = {
        {"once keeps the time", PlayPolicy_Onetime(0, 10, 12.5f), 12.5f},
        {"once keeps a negative time", PlayPolicy_Onetime(0, 10, -3), -3},
        {"loop inside", PlayPolicy_Loop(0, 10, 4), 4},
        {"loop at the end", PlayPolicy_Loop(0, 10, 10), 0},
        {"loop past the end", PlayPolicy_Loop(0, 10, 12), 2},
        {"loop below 0", PlayPolicy_Loop(0, 10, -3), 7},
        {"loop one length below 0", PlayPolicy_Loop(0, 10, -10), 0},
        {"loop more than a length below 0", PlayPolicy_Loop(0, 10, -15), 5},
        {"loop over the length, not from the start", PlayPolicy_Loop(2, 12, 25), 5},
        {"select at 0", FSelect(0, 1, 2), 1},
        {"select at -0", FSelect(-0.0f, 1, 2), 1},
        {"select above 0", FSelect(3, 1, 2), 1},
        {"select below 0", FSelect(-0.5f, 1, 2), 2},
        {"select of NaN", FSelect(nan, 1, 2), 2},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.value, c.expected) << c.what;
}

TEST(AnimObjectResources, TheSpriteBlockIsGivenBackOnUnloadReloadAndDestruction)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, spriteRoot());
    FileManager& files = *FileManager::s_mgr;
    {
        // The inner scope destroys the object before the last count is read, which is how the
        // destructor's release is seen.
        AnimObject object(kSprite);
        EXPECT_EQ(object.GetResourceId(), kSprite);
        EXPECT_EQ(files._GetRefCount(kSprite), 1);
        // Loading over a loaded sprite has to give back the old reference, or the count would rise
        // to 2.
        object.Load(kSprite);
        EXPECT_EQ(files._GetRefCount(kSprite), 1);
        object.Unload();
        EXPECT_EQ(files._GetRefCount(kSprite), 0);
        EXPECT_EQ(object.GetResourceId(), -1);
        EXPECT_FALSE(object.GetSprite().HasData());
        // Nothing to draw or step without data.
        object.SetAnim(kCycle);
        object.Update(100);
        object.Draw();
        EXPECT_EQ(object.GetTime(), 0);
        // Loaded again so that the destructor has a reference to release; after Unload() the count
        // is already 0 and the final check would prove nothing.
        object.Load(kSprite);
        EXPECT_EQ(files._GetRefCount(kSprite), 1);
    }
    EXPECT_EQ(files._GetRefCount(kSprite), 0);
}

TEST(AnimObjectResources, PassesTheSpriteSettingsOn)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Null, spriteRoot());
    AnimObject object(kSprite);
    object.SetAlpha(100);
    EXPECT_EQ(object.GetAlpha(), 100);
    // Read from the sprite as well as from the object, to show that the setting reached the sprite
    // that does the painting.
    EXPECT_EQ(object.GetSprite().GetAlpha(), 100);
    object.SetScale(2, 3);
    EXPECT_TRUE(object.HasScale());
    EXPECT_EQ(object.GetScaleX(), 2);
    EXPECT_EQ(object.GetScaleY(), 3);
    object.ResetScale();
    EXPECT_FALSE(object.HasScale());
    object.SetClipRegion(talvek::core::rect<int>(0, 0, 48, 32));
    EXPECT_TRUE(object.HasClipRegion());
    EXPECT_EQ(object.GetClipRegion(), object.GetSprite().GetClipRegion());
    object.ResetClipRegion();
    EXPECT_FALSE(object.HasClipRegion());
    object.SetRotateAnchor({3, 4});
    EXPECT_EQ(object.GetRotateAnchor().X, 3);
    EXPECT_EQ(object.GetRotateAnchor().Y, 4);
    object.ResetRotateAnchor();
    EXPECT_EQ(object.GetRotateAnchor().X, 0);
    object.SetRotateClip(false);
    EXPECT_FALSE(object.IsRotateClip());
}

// Draws a frame of one call on a black screen and returns its pixels, top row first.
template <class Draw> std::vector<std::uint8_t> drawn(game2dtest::Screen& screen, Draw draw)
{
    // The opaque black background is what blank() compares against, so the two have to change
    // together.
    screen.frame(SColor(0, 0, 0, 255), draw);
    return screen.pixels();
}

bool blank(const std::vector<std::uint8_t>& rgba)
{
    // Four bytes a pixel; the alpha at i + 3 is left out, because the cleared background is opaque
    // and would otherwise never count as blank.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] || rgba[i + 1] || rgba[i + 2])
            return false;
    return true;
}

TEST(AnimObjectDraw, PaintsTheAnimationFrameAtTheClockWhereTheSpritePutsIt)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Gles2, spriteRoot());
    AnimObject object(kSprite);
    ASSERT_TRUE(object.GetSprite().HasData());
    object.SetAnim(kCycle);
    object.SetPosition(100.5f, 60.4f, 0);
    // The cycle's frames are the quadrants in turn, moved by their offsets (pixels).
    const std::array<std::uint32_t, 4> colours = databuild::quadrantColours();
    struct Case {
        // Frames of 10, 20, 30 and 40 units start at 0, 10, 30 and 60. The times test both sides
        // of the first border (9 and 10), a time inside frame 2 (35) and the last unit (99). The
        // offsets are in screen pixels.
        int time, aframe, ox, oy;
    } const cases[] = {{0, 0, 0, 0}, {9, 0, 0, 0}, {10, 1, 8, 0}, {35, 2, 0, 8}, {99, 3, -8, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE("time " + std::to_string(c.time));
        object.SetAnimFrame(c.time);
        const std::vector<std::uint8_t> ours = drawn(screen, [&] { object.Draw(); });
        // At (100.5 + 0.5, 60.4 + 0.5) truncated: logical (101, 60).
        const std::vector<std::uint8_t> sprite =
            drawn(screen, [&] { object.GetSprite().PaintAFrame(kCycle, c.aframe, 101, 60, 0, 0); });
        EXPECT_TRUE(ours == sprite);
        // Two empty screens would be equal as well, so the match above counts only if something
        // was drawn.
        EXPECT_FALSE(blank(ours));
        // The middle of the 32-pixel quadrant, at 800 x 480 (5/3 and 3/2 pixels a unit).
        const int x = 101 * 5 / 3 + c.ox + 16, y = 60 * 3 / 2 + c.oy + 16;
        const std::uint32_t argb = colours[std::size_t(c.aframe)];
        // Turns ARGB into RGBA: the shift drops the alpha out of the 32 bits and the freed low
        // byte is set to opaque, so 0xFF102030 becomes 0x102030FF.
        const std::uint32_t rgba = (argb << 8) | 0xFF;
        // For the first case the point is x = 168 + 16 = 184 and y = 90 + 16 = 106, with the
        // logical position scaled in integers first.
        EXPECT_EQ(game2dtest::hex(screen.pixel(x, y)), game2dtest::hex(rgba))
            << "(" << x << ", " << y << ")";
    }
    // Rounding goes by x + 0.5: 100.4 is drawn at 100, not as 100.5 is.
    object.SetAnimFrame(0);
    object.SetPosition(100.4f, 60.4f, 0);
    const std::vector<std::uint8_t> below = drawn(screen, [&] { object.Draw(); });
    EXPECT_TRUE(below ==
                drawn(screen, [&] { object.GetSprite().PaintAFrame(kCycle, 0, 100, 60, 0, 0); }));
    // Shows that a shift of one logical unit is visible in the pixels, without which the match at
    // 100 could not tell the two roundings apart.
    EXPECT_FALSE(below ==
                 drawn(screen, [&] { object.GetSprite().PaintAFrame(kCycle, 0, 101, 60, 0, 0); }));
}

TEST(AnimObjectDraw, TurnsByTheRoundedRotation)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Gles2, spriteRoot());
    AnimObject object(kSprite);
    object.SetAnim(kCycle);
    // Time 35 falls in frame 2 of the cycle, which runs from 30 to 59; that is the 2 passed to
    // PaintAFrame below.
    object.SetAnimFrame(35);
    object.SetPosition(200, 100, 0);
    struct Case {
        float rotation;
        // The other angle is the whole degree on the wrong side: 89 is what truncating 89.6 would
        // give, while 45 and 1 are what rounding 44.4 and 0.49 up would give.
        int angle, other;
    } const cases[] = {{89.6f, 90, 89}, {44.4f, 44, 45}, {0.49f, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        object.SetRotation(c.rotation);
        const std::vector<std::uint8_t> ours = drawn(screen, [&] { object.Draw(); });
        EXPECT_FALSE(blank(ours));
        EXPECT_TRUE(ours == drawn(screen, [&] {
                        object.GetSprite().PaintAFrame(kCycle, 2, 200, 100, c.angle, 0);
                    }));
        EXPECT_FALSE(ours == drawn(screen, [&] {
                         object.GetSprite().PaintAFrame(kCycle, 2, 200, 100, c.other, 0);
                     }));
    }
}

TEST(AnimObjectDraw, DrawsNothingWithoutAnAnimationFrameToShow)
{
    REQUIRE_GAME_2D(screen, 800, 480, Driver::Gles2, spriteRoot());
    struct Case {
        const char* what;
        int anim;
    } const cases[] = {{"no animation", -1},
                       {"an animation the sprite lacks", kNoSuchAnim},
                       {"an animation whose frames take no time", kNoTime}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimObject object(kSprite);
        object.SetPosition(100, 60, 0);
        // ChangeAnim leaves the clock at its initial 0, so the empty screen comes from the
        // animation and not from a time out of range.
        object.ChangeAnim(c.anim);
        EXPECT_TRUE(blank(drawn(screen, [&] { object.Draw(); })));
    }
    // An object that never loaded a sprite.
    AnimObject empty;
    empty.SetAnim(kCycle);
    EXPECT_TRUE(blank(drawn(screen, [&] { empty.Draw(); })));
}

}  // namespace

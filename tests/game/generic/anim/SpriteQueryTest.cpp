// What a sprite answers about its records: counts, records by index, frame rectangles,
// animation timing, names in any case, hits against the kit's palette, and the settings that
// are kept in screen pixels; out of range, null, -1, 0 or false.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "databuild/Sprite.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "generic/anim/ASprite.h"
#include "testsupport/LogCapture.h"

namespace {

using spritetest::lines;

using Bytes = std::vector<std::uint8_t>;

// The kit's quadrant sprite with an animation of three frames lasting 10, 20 and 30, and one
// without frames.
databuild::Sprite timedSprite()
{
    // The kit's sprite already holds two animations, so the two pushed here land at indexes 2 and
    // 3. The fixture's kSteps and kEmpty rely on that order.
    databuild::Sprite sprite = databuild::quadrantSprite();
    databuild::SpriteAnim steps;
    steps.name = "Steps";
    // Each entry gives frame, duration, two offsets and flags. The durations differ, so the frames
    // cover times 0 to 9, 10 to 29 and 30 to 59, and a lookup that is one step off shows.
    steps.frames = {{0, 10, 0, 0, 0}, {1, 20, 0, 0, 0}, {2, 30, 0, 0, 0}};
    sprite.anims.push_back(steps);
    databuild::SpriteAnim empty;
    empty.name = "Empty";
    sprite.anims.push_back(empty);
    return sprite;
}

// Members are initialised in the order they are declared: the description, the bytes built from
// it, then the sprite reading those bytes. Moving the sprite above the data would hand it a vector
// not yet constructed. The description is kept so that tests can compare the parsed records with
// it.
class SpriteQueryTest : public ::testing::Test {
protected:
    databuild::Sprite source = timedSprite();
    Bytes data = databuild::buildSprite(source);
    ASprite sprite{data.data(), int(data.size())};
    static constexpr int kSteps = 2;  // after the kit's "cycle" and "still"
    static constexpr int kEmpty = 3;
};

TEST_F(SpriteQueryTest, TheAnimationFrameShownAtATime)
{
    ASSERT_TRUE(sprite.HasData());
    struct Case {
        int anim, time, aframe;
    };
    // A time on a boundary belongs to the later frame: 10 shows frame 1, and 29 still does. From
    // 60 on the last frame stays, with no wrap to the start, and a negative time shows the first
    // frame. An animation without frames and an index outside the list both give -1.
    const Case cases[] = {
        {kSteps, 0, 0},  {kSteps, 9, 0},  {kSteps, 10, 1},  {kSteps, 29, 1},
        {kSteps, 30, 2}, {kSteps, 59, 2}, {kSteps, 60, 2},  {kSteps, 1000, 2},
        {kSteps, -5, 0}, {kEmpty, 0, -1}, {kEmpty, 50, -1}, {-1, 0, -1},
        {99, 10, -1},    {0, 0, 0},       {0, 10, 1},       {0, 99, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sprite.GetAFrame(c.anim, c.time), c.aframe)
            << "animation " << c.anim << " at " << c.time;
    EXPECT_EQ(sprite.GetAnimDuration(kSteps), 60);
    EXPECT_EQ(sprite.GetAnimDuration(0), 100);
    // An animation without frames answers 0 just as a missing one does, so the duration alone
    // cannot tell the two apart.
    EXPECT_EQ(sprite.GetAnimDuration(kEmpty), 0);
    EXPECT_EQ(sprite.GetAnimDuration(-1), 0);
    // This is how long frame 1 lasts, 20, and not the time at which it starts, which would be 10.
    EXPECT_EQ(sprite.GetAFrameTime(kSteps, 1), 20);
    EXPECT_EQ(sprite.GetAFrameTime(kSteps, 3), 0);
    EXPECT_EQ(sprite.GetAFrameTime(kSteps, -1), 0);
    EXPECT_EQ(sprite.GetNumberOfAFrames(kSteps), 3);
}

TEST_F(SpriteQueryTest, NamesMatchInAnyCaseAndAMissingOneIsLogged)
{
    testsupport::LogCapture log;
    EXPECT_EQ(sprite.GetFrameIdx("upper_left"), 0);
    EXPECT_EQ(sprite.GetFrameIdx("UPPER_RIGHT"), 1);
    EXPECT_EQ(sprite.GetFrameIdx("Whole"), 4);
    EXPECT_EQ(sprite.GetFrameIdx("composeD"), 5);
    EXPECT_EQ(sprite.GetAnimIdx("CYCLE"), 0);
    EXPECT_EQ(sprite.GetAnimIdx("still"), 1);
    EXPECT_EQ(sprite.GetAnimIdx("sTePs"), kSteps);
    // The hits above must log nothing. Checking here also ties the four lines expected at the end
    // to the misses that follow.
    EXPECT_EQ(lines(log), std::vector<std::string>{});
    // "upper" is only the start of a real name and "cycles" is one letter longer than one, so both
    // fail unless the whole name is compared.
    EXPECT_EQ(sprite.GetFrameIdx("upper"), -1);
    EXPECT_EQ(sprite.GetAnimIdx("cycles"), -1);
    EXPECT_EQ(sprite.GetFrameIdx(nullptr), -1);
    // This miss is silent: the expected log below has no line for a module name.
    EXPECT_EQ(sprite.GetModuleIdx("upper_left"), -1);
    const ASprite empty;
    EXPECT_EQ(empty.GetAnimIdx("cycle"), -1);
    EXPECT_EQ(lines(log), (std::vector<std::string>{"ASprite: Wrong frame name : upper",
                                                    "ASprite: Wrong anim name : cycles",
                                                    "ASprite: Wrong frame name : (null)",
                                                    "ASprite: Wrong anim name : cycle"}));
}

TEST_F(SpriteQueryTest, RecordsAreThoseOfTheFile)
{
    ASSERT_EQ(sprite.GetNumberOfModules(), 5);
    for (int m = 0; m < 5; ++m) {
        const ASpriteData::Module* module = sprite.GetModule(m);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(int(module->x), source.modules[m].x);
        EXPECT_EQ(int(module->y), source.modules[m].y);
        EXPECT_EQ(int(module->width), source.modules[m].width);
        EXPECT_EQ(int(module->height), source.modules[m].height);
    }
    // The composed frame: its frame modules, its two rects and its bound.
    EXPECT_EQ(sprite.GetNumberOfFModules(5), 4);
    // Frame modules lie in one list for the whole sprite, and a frame knows only where its own
    // begin. Frames 0 to 4 hold one each, so the composed frame starts at 5 and its four are
    // records 5 to 8.
    const ASpriteData::Frame* composed = sprite.GetFrame(5);
    ASSERT_NE(composed, nullptr);
    for (int k = 0; k < 4; ++k) {
        const ASpriteData::FModule* placed = sprite.GetFModule(composed->startFModule + k);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(int(placed->moduleIndex), source.frames[5].fmodules[k].module);
        EXPECT_EQ(int(placed->ox), source.frames[5].fmodules[k].ox);
        EXPECT_EQ(int(placed->oy), source.frames[5].fmodules[k].oy);
    }
    for (int r = 0; r < 2; ++r) {
        // Unlike frame modules, rects are asked for by their place within the frame, so r starts
        // at 0 for frame 5 too.
        const rect* area = sprite.GetFrameRect(5, r);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(int(area->left), source.frames[5].rects[r].left);
        EXPECT_EQ(int(area->right), source.frames[5].rects[r].right);
        EXPECT_EQ(int(area->top), source.frames[5].rects[r].top);
        EXPECT_EQ(int(area->bottom), source.frames[5].rects[r].bottom);
    }
    ASSERT_NE(sprite.GetFrameBoundingRect(5), nullptr);
    EXPECT_EQ(int(sprite.GetFrameBoundingRect(5)->right), source.frames[5].bound.right);
    // Animation "still" shows the composed frame.
    EXPECT_EQ(sprite.GetFrameFromAFrame(1, 0), 5);
    // Both calls must return the same pointer. The bound is therefore the frame's own record,
    // without the offset (2, 3) that the animation frame carries.
    EXPECT_EQ(sprite.GetAnimFrameBoundingRect(1, 0), sprite.GetFrameBoundingRect(5));
    // The one-argument GetAFrame takes an index into the list shared by the animations and returns
    // the record, while the form with an animation and a time returns an index.
    const ASpriteData::AFrame* still = sprite.GetAFrame(sprite.GetAnim(1)->startFrame);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(int(still->ox), 2);
    EXPECT_EQ(int(still->oy), 3);
    EXPECT_EQ(int(still->flags), 1);
    // 0x70 sets bits 4 to 6 only, and none of them may add to the transform.
    EXPECT_EQ(sprite.GetTransformFromFlags(0x70), 0u);
}

TEST_F(SpriteQueryTest, OutOfRangeAnswersNothing)
{
    const ASprite empty;
    // The cast gives both list elements the type const ASprite*. Without it the types differ,
    // since the fixture's sprite is not const, and the loop's list would not compile.
    for (const ASprite* s : {static_cast<const ASprite*>(&sprite), &empty}) {
        const bool full = s == &sprite;
        const int modules = full ? 5 : 0;
        const int frames = full ? 6 : 0;
        // The count itself is the first index past the end. For the sprite without data that is 0,
        // so even the first record must be refused there.
        for (const int bad : {-1, modules, 1 << 20})
            EXPECT_EQ(s->GetModule(bad), nullptr) << bad;
        // 40000 does not fit a signed 16-bit number, where it would become -25536, so an index
        // narrowed on the way to the check would show.
        for (const int bad : {-1, frames, 40000}) {
            EXPECT_EQ(s->GetFrame(bad), nullptr) << bad;
            EXPECT_EQ(s->GetNumberOfFModules(bad), 0) << bad;
            EXPECT_EQ(s->GetFrameBoundingRect(bad), nullptr) << bad;
            EXPECT_EQ(s->GetFrameRect(bad, 0), nullptr) << bad;
            // The value -7 is one no lookup would give, so finding it again proves that a miss
            // leaves the frame module untouched.
            int fmodule = -7, colour = -7;
            EXPECT_FALSE(s->GetPixelInfoInFrame(bad, 1, 1, fmodule, colour)) << bad;
            EXPECT_EQ(fmodule, -7);
        }
        // Five frames of one module and one of four make nine frame modules, so index 9 is the
        // first past the end.
        EXPECT_EQ(s->GetFModule(full ? 9 : 0), nullptr);
        EXPECT_EQ(s->GetFModule(-1), nullptr);
        EXPECT_EQ(s->GetAnim(full ? 4 : 0), nullptr);
        EXPECT_EQ(s->GetAFrame(-1), nullptr);
        // "cycle" has four animation frames, "still" one and "Steps" three, which makes 8 the
        // first index past the end.
        EXPECT_EQ(s->GetAFrame(full ? 8 : 0), nullptr);
        // Frame 0 has no second rect although frame 5 has two, so the index must be held against
        // the frame's own count and not the sprite's.
        EXPECT_EQ(s->GetFrameRect(0, 1), nullptr);
        EXPECT_EQ(s->GetFrameRect(0, -1), nullptr);
        // Record 4 does exist in the shared list, as the frame of "still", but "cycle" ends at 3.
        // The answer must not run on into the next animation.
        EXPECT_EQ(s->GetFrameFromAFrame(0, 4), -1);
        EXPECT_EQ(s->GetFrameFromAFrame(-1, 0), -1);
        EXPECT_EQ(s->GetAnimFrameBoundingRect(0, 9), nullptr);
        EXPECT_EQ(s->GetNumberOfAFrames(9), 0);
    }
    EXPECT_EQ(empty.GetNumberOfModules(), 0);
    EXPECT_EQ(empty.GetNumberOfFrames(), 0);
    EXPECT_EQ(empty.GetNumberOfAnims(), 0);
}

// Colours of the kit's palettes, without their alpha.
int rgb(std::uint32_t argb)
{
    return int(argb & 0xFFFFFF);
}

TEST(SpritePixelTest, HitsReadTheImageThroughPaletteZero)
{
    // The colours run clockwise from the upper left quadrant: red, green, blue, white.
    const std::array<std::uint32_t, 4> colours = databuild::quadrantColours();
    const int red = rgb(colours[0]), green = rgb(colours[1]), blue = rgb(colours[2]),
              white = rgb(colours[3]);
    // Point (32, 32) of the composed frame shows how the parts combine. The red quadrant's module
    // spans 0 to 32 with both edges counted, so frame module 5 covers it first, but the image
    // pixel at (32, 32) is already blue. The hit therefore names module 5 with the colour blue. At
    // (64, 10) of frame 4 the rectangle accepts the point, yet the picture's columns end at 63, so
    // it is a miss.
    struct Case {
        const char* name;
        int frame, x, y;
        bool hit;
        int fmodule, colour;
    };
    // Frame k < 5 holds module k at (0, 0) (frame module k); frame 5 the four quadrants at
    // their places (frame modules 5 to 8). The rectangle test takes both edges, so a point on
    // the right or bottom edge reads the image just past the module.
    const Case cases[] = {
        {"upper left corner", 0, 0, 0, true, 0, red},
        {"inside", 0, 31, 31, true, 0, red},
        {"right edge reads past the module", 0, 32, 5, true, 0, green},
        {"past the edge", 0, 33, 5, false, -1, 0},
        {"left of the frame", 0, -1, 5, false, -1, 0},
        {"green quadrant module", 1, 3, 3, true, 1, green},
        {"whole picture", 4, 63, 63, true, 4, blue},
        {"whole picture's edge is past the image", 4, 64, 10, false, -1, 0},
        {"below the image", 4, 10, 64, false, -1, 0},
        {"composed, green", 5, 40, 10, true, 6, green},
        {"composed, white", 5, 10, 40, true, 8, white},
        {"composed, the first module that covers wins", 5, 32, 32, true, 5, blue},
        {"composed, blue", 5, 50, 50, true, 7, blue},
    };
    const Bytes data = databuild::buildSprite(databuild::quadrantSprite());
    Bytes copy = data;
    const ASprite sprite(copy.data(), int(copy.size()));
    ASSERT_TRUE(sprite.HasData());
    for (const Case& c : cases) {
        // The misses in the table expect these same start values, so a lookup that fails must not
        // leave a half-found module or colour behind.
        int fmodule = -1, colour = 0;
        EXPECT_EQ(sprite.GetPixelInfoInFrame(c.frame, c.x, c.y, fmodule, colour), c.hit) << c.name;
        EXPECT_EQ(fmodule, c.fmodule) << c.name;
        EXPECT_EQ(colour, c.colour) << c.name;
    }

    // Palette 0 of one colour: only red's index (0) has a colour.
    databuild::SpriteHooks oneColour;
    oneColour.paletteCounts[0] = 1;
    Bytes short1 = databuild::buildSprite(databuild::quadrantSprite(), oneColour);
    const ASprite poor(short1.data(), int(short1.size()));
    ASSERT_TRUE(poor.HasData());
    int fmodule = -1, colour = 0;
    EXPECT_TRUE(poor.GetPixelInfoInFrame(5, 5, 5, fmodule, colour));
    EXPECT_EQ(colour, red);
    // The point lies on the green quadrant and its pixel can be read, but the pixel's index is
    // past the single palette entry. That counts as a miss and not as some default colour.
    EXPECT_FALSE(poor.GetPixelInfoInFrame(5, 40, 10, fmodule, colour));
    EXPECT_FALSE(poor.GetPixelInfoInFrame(1, 3, 3, fmodule, colour));

    // Modules of another type are not images: no hit.
    databuild::Sprite typed = databuild::quadrantSprite();
    typed.modules[0].type = 1;
    typed.modules[0].image = 9;
    Bytes typedData = databuild::buildSprite(typed);
    const ASprite other(typedData.data(), int(typedData.size()));
    ASSERT_TRUE(other.HasData());
    EXPECT_FALSE(other.GetPixelInfoInFrame(0, 5, 5, fmodule, colour));
    // Only module 0 was changed, so the green quadrant must still be hit. A record of another type
    // must not upset the reading of those after it.
    EXPECT_TRUE(other.GetPixelInfoInFrame(5, 40, 10, fmodule, colour));
}

TEST(SpriteSettingsTest, ScaleIsOffWithinAHundredthOfOne)
{
    struct Case {
        float x, y;
        bool on;
        float keptX, keptY;
    };
    // A difference of 0.01 already counts as a scale, while 0.005 does not and is kept as exactly
    // 1. One axis is enough to switch scaling on. Zero and negative factors are kept as given.
    const Case cases[] = {
        {1.005f, 1.0f, false, 1, 1}, {0.99f, 1.0f, true, 0.99f, 1}, {1.0f, 1.01f, true, 1, 1.01f},
        {1.0f, 0.995f, false, 1, 1}, {2.0f, 0.5f, true, 2, 0.5f},   {0.0f, 0.0f, true, 0, 0},
        {-1.0f, 1.0f, true, -1, 1},  {1.0f, 1.0f, false, 1, 1},
    };
    for (const Case& c : cases) {
        ASprite sprite;
        // An earlier scale is set first, so the cases that end up off must clear it and not merely
        // leave a fresh sprite as it was.
        sprite.SetScale(3, 3);
        sprite.SetScale(c.x, c.y);
        EXPECT_EQ(sprite.HasScale(), c.on) << c.x << " " << c.y;
        EXPECT_EQ(sprite.GetScaleX(), c.keptX) << c.x << " " << c.y;
        EXPECT_EQ(sprite.GetScaleY(), c.keptY) << c.x << " " << c.y;
        sprite.ResetScale();
        EXPECT_FALSE(sprite.HasScale());
        EXPECT_EQ(sprite.GetScaleX(), 1);
    }
    const ASprite fresh;
    EXPECT_EQ(fresh.GetAlpha(), 255);
    EXPECT_TRUE(fresh.IsRotateClip());
    EXPECT_FALSE(fresh.HasClipRegion());
    EXPECT_FALSE(fresh.HasData());
    EXPECT_EQ(fresh.GetResourceId(), -1);
    EXPECT_EQ(fresh.GetVertexColor().color, talvek::video::SColor(255, 255, 255, 255).color);
}

TEST(SpriteSettingsTest, ClipRegionAndAnchorAreKeptInScreenPixels)
{
    struct Size {
        int width, height;
        // The expected numbers follow from a 480 by 320 layout. At 854 pixels wide, 60 * 854 / 480
        // is 106.75 and is cut to 106, and 180 gives 320.25, cut to 320. At 480 pixels high, 40 *
        // 480 / 320 is 60.
        talvek::core::rect<int> region;  // (60, 40) to (180, 200) in pixels
    };
    const Size sizes[] = {{800, 480, {100, 60, 300, 300}},
                          {854, 480, {106, 60, 320, 300}},
                          {960, 640, {120, 80, 360, 400}}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.width);
        REQUIRE_GAME_2D(screen, size.width, size.height, game2dtest::Driver::Null);
        ASprite sprite;
        sprite.SetClipRegion(talvek::core::rect<int>(60, 40, 180, 200));
        EXPECT_TRUE(sprite.HasClipRegion());
        EXPECT_EQ(sprite.GetClipRegion(), size.region);
        sprite.ResetClipRegion();
        EXPECT_FALSE(sprite.HasClipRegion());
        for (const talvek::core::position2d<float> anchor :
             {talvek::core::position2d<float>(12.5f, -3.25f),
              talvek::core::position2d<float>(-100.1f, 0.3f)}) {
            // The anchor reads back exactly as it was set at each screen size, whereas the clip
            // region reads back in pixels.
            sprite.SetRotateAnchor(anchor);
            EXPECT_EQ(sprite.GetRotateAnchor().X, anchor.X);
            EXPECT_EQ(sprite.GetRotateAnchor().Y, anchor.Y);
        }
        sprite.ResetRotateAnchor();
        EXPECT_EQ(sprite.GetRotateAnchor().X, 0);
        EXPECT_EQ(sprite.GetRotateAnchor().Y, 0);
    }
}

TEST(SpriteSettingsTest, VertexColourIsWhiteWithTheAlphaLowByte)
{
    ASprite sprite;
    // The alpha is stored as given and cut to its low byte only for the vertex colour: 256 + 64
    // reads back as 320 but draws with 64, and -1 draws with 255.
    for (const int alpha : {255, 128, 0, 256 + 64, -1}) {
        sprite.SetAlpha(alpha);
        EXPECT_EQ(sprite.GetAlpha(), alpha);
        EXPECT_EQ(sprite.GetVertexColor().color,
                  talvek::video::SColor(255, 255, 255, unsigned(alpha) & 0xFF).color)
            << alpha;
    }
}

}  // namespace

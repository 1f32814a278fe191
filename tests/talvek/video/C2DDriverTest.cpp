// The 2D driver's geometry and material choice, over a null driver that records what reaches its
// 2D calls: destination and source rectangles, corner colours in the driver's order, the index
// form's advance, the polygon's points, the materials selected, and the static forms without a
// 2D driver to reach.
#include <gtest/gtest.h>

#include <vector>

#include "BuiltInMaterialTestSupport.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CNullDriver.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace talvek;
using video::C2DDriver;
using video::SColor;
using Rect = C2DDriver::Rect;
using Position = C2DDriver::Position;

// One draw2DRectangle call with its arguments copied, because colours and clip arrive as pointers
// that may not outlive the call. Clipped keeps a null clip apart from an empty rectangle.
struct SRectangleCall {
    Rect Destination;
    core::rect<float> Source;
    std::vector<std::uint32_t> Colors;
    bool Clipped;
    Rect Clip;
    // The material selected at the moment of the call, so a test can tell which one a draw used.
    // It is kept for comparing and holds no reference.
    video::CMaterial* Material;
};

struct SLineCall {
    Position Start, End;
    std::uint32_t Color;
};

// Rectangles and lines stop here and are not passed on, while flush is counted and still runs the
// null driver's own.
class CRecording2D : public video::CNullDriver {
public:
    using CNullDriver::CNullDriver;

    void draw2DRectangle(const Rect& rect, const core::rect<float>& source, const SColor* colors,
                         const Rect* clip) override
    {
        // Reads four colours, so a form that gets this far must supply a full array.
        rectangles.push_back({rect,
                              source,
                              {colors[0].color, colors[1].color, colors[2].color, colors[3].color},
                              clip != nullptr,
                              clip ? *clip : Rect(),
                              getCurrentMaterial()});
    }
    void draw2DLine(const Position& start, const Position& end, SColor color) override
    {
        lines.push_back({start, end, color.color});
    }
    bool flush() override
    {
        ++flushes;
        return CNullDriver::flush();
    }

    std::vector<SRectangleCall> rectangles;
    std::vector<SLineCall> lines;
    int flushes = 0;
};

// A texture of a size, for the driver's geometry only (held through intrusive pointers).
class CSizedTexture : public testsupport::CTestTexture {
public:
    CSizedTexture(int width, int height) : m_size(width, height) {}
    core::dimension2d<int> getOriginalSize() const override { return m_size; }

private:
    core::dimension2d<int> m_size;
};

// The member order matters: members are built from top to bottom, the data root before the device,
// the device before the recorder that is given it, and the recorder before the 2D driver. They are
// destroyed in reverse, so the 2D driver goes before the driver it draws through.
class TwoDDriver : public ::testing::Test {
protected:
    TwoDDriver()
        : device(log), recorder(testsupport::adopt(new CRecording2D(&device))),
          twoD(testsupport::adopt(new C2DDriver(recorder.get())))
    {
    }

    builtintest::SDefaultEffectsRoot root;
    testsupport::LogCapture log;
    testsupport::CQuietNullDevice device;
    boost::intrusive_ptr<CRecording2D> recorder;
    boost::intrusive_ptr<C2DDriver> twoD;
    const boost::intrusive_ptr<CSizedTexture> held{new CSizedTexture(64, 32)};
    CSizedTexture* const texture = held.get();
    const SColor red{255, 0, 0, 255};
    const SColor white{255, 255, 255, 255};
};

std::vector<std::uint32_t> four(SColor color)
{
    return {color.color, color.color, color.color, color.color};
}

// The destination starts at the position and takes the source's width and height without their
// sign. For the part, 24 - 8 = 16 and 12 - 4 = 8 make a rectangle from (10, 20) to (26, 28). The
// mirrored rows give the same destination; the mirroring stays in the source rectangle, which must
// reach the driver with its corners still swapped.
TEST_F(TwoDDriver, ImagesGetTheirSourceSizeAtThePosition)
{
    const Rect clip(1, 2, 3, 4);
    struct SCase {
        const char* name;
        Rect source;
        Rect destination;
    } cases[] = {
        {"whole", Rect(0, 0, 64, 32), Rect(10, 20, 74, 52)},
        {"part", Rect(8, 4, 24, 12), Rect(10, 20, 26, 28)},
        {"mirrored in x", Rect(24, 4, 8, 12), Rect(10, 20, 26, 28)},
        {"mirrored in y", Rect(8, 12, 24, 4), Rect(10, 20, 26, 28)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->rectangles.clear();
        twoD->draw2DImage(texture, Position(10, 20), c.source, &clip, red, false);
        ASSERT_EQ(recorder->rectangles.size(), 1u);
        const SRectangleCall& call = recorder->rectangles[0];
        EXPECT_EQ(call.Destination, c.destination);
        EXPECT_EQ(call.Source, core::rect<float>(float(c.source.UpperLeftCorner.X),
                                                 float(c.source.UpperLeftCorner.Y),
                                                 float(c.source.LowerRightCorner.X),
                                                 float(c.source.LowerRightCorner.Y)));
        EXPECT_EQ(call.Colors, four(red));
        EXPECT_TRUE(call.Clipped);
        EXPECT_EQ(call.Clip, clip);
    }
}

TEST_F(TwoDDriver, ThePositionFormDrawsTheWholeTextureWhite)
{
    twoD->draw2DImage(texture, Position(5, 6));
    ASSERT_EQ(recorder->rectangles.size(), 1u);
    const SRectangleCall& call = recorder->rectangles[0];
    // 5 + 64 = 69 and 6 + 32 = 38: the texture's original size, unscaled.
    EXPECT_EQ(call.Destination, Rect(5, 6, 69, 38));
    EXPECT_EQ(call.Source, core::rect<float>(0, 0, 64, 32));
    EXPECT_EQ(call.Colors, four(white));
    EXPECT_FALSE(call.Clipped);
    EXPECT_EQ(call.Material, twoD->get2DMaterial(texture, false).get());

    // Without a texture nothing is drawn.
    twoD->draw2DImage(nullptr, Position(5, 6));
    EXPECT_EQ(recorder->rectangles.size(), 1u);
}

// Each drawn rectangle moves the position by its width plus the kerning of 3. In order: 100, then
// 100 + 8 + 3 = 111, then 111 + 4 + 3 = 118. The mirrored rectangle runs from 20 to 10, so its
// width is -10 and the next one starts at 100 - 10 + 3 = 93. An index below 0 or past the array is
// skipped without moving the position, kerning included: 100 + 4 + 3 = 107.
TEST_F(TwoDDriver, TheIndexFormAdvancesByWidthAndKerning)
{
    const Rect rects[] = {Rect(0, 0, 8, 4), Rect(8, 0, 12, 4), Rect(20, 4, 10, 8)};
    struct SCase {
        const char* name;
        std::vector<int> indices;
        std::vector<int> lefts;
    } cases[] = {
        {"in order", {0, 1, 2}, {100, 111, 118}},
        // A mirrored rectangle moves the position back by its width.
        {"mirrored last", {2, 0}, {100, 93}},
        {"outside skipped", {1, -1, 3, 0}, {100, 107}},
        {"none", {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->rectangles.clear();
        // The first 3 is the number of rectangles, the second the kerning. For the row without
        // indices data() may be null, which the count of 0 allows.
        twoD->draw2DImage(texture, Position(100, 50), rects, 3, c.indices.data(),
                          unsigned(c.indices.size()), 3, nullptr, red, true);
        std::vector<int> lefts;
        for (const SRectangleCall& call : recorder->rectangles) {
            lefts.push_back(call.Destination.UpperLeftCorner.X);
            EXPECT_EQ(call.Destination.UpperLeftCorner.Y, 50);
        }
        EXPECT_EQ(lefts, c.lefts);
    }
}

// A count above 0 with a null array is logged and draws nothing. A null array whose count is 0 is
// an empty request and stays silent.
TEST_F(TwoDDriver, TheIndexFormWithoutItsArraysDrawsNothing)
{
    const Rect rects[] = {Rect(0, 0, 8, 4)};
    const int indices[] = {0};
    struct SCase {
        const Rect* rects;
        unsigned rectCount;
        const int* indices;
        unsigned indexCount;
        const char* line;
    } cases[] = {
        {rects, 1, nullptr, 2,
         "C2DDriver::draw2DImage: 2 indices or 1 rectangles without an array"},
        {nullptr, 3, indices, 1,
         "C2DDriver::draw2DImage: 1 indices or 3 rectangles without an array"},
        // Nothing to draw and nothing wrong.
        {nullptr, 0, indices, 1, nullptr},
        {rects, 1, nullptr, 0, nullptr},
    };
    const testsupport::ScopedEngineLogger logger;
    for (const SCase& c : cases) {
        testsupport::LogCapture capture;
        twoD->draw2DImage(texture, Position(0, 0), c.rects, c.rectCount, c.indices, c.indexCount, 0,
                          nullptr, red, false);
        EXPECT_TRUE(recorder->rectangles.empty());
        EXPECT_EQ(capture.texts(),
                  c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

// The form with four separate colours takes them as upper-left, lower-left, upper-right,
// lower-right, so the last two swap on the way to the driver. The form with an array expects the
// driver's order already.
TEST_F(TwoDDriver, RectangleCornersReachTheDriverInItsOrder)
{
    const SColor first(1, 0, 0, 255), second(2, 0, 0, 255), third(3, 0, 0, 255),
        fourth(4, 0, 0, 255);
    const Rect rect(1, 2, 30, 40);
    twoD->draw2DRectangle(rect, first, second, third, fourth, nullptr);
    twoD->draw2DRectangle(red, rect, &rect);
    const SColor colors[4] = {first, second, third, fourth};
    twoD->draw2DRectangle(rect, core::rect<float>(1, 2, 3, 4), colors, nullptr);
    ASSERT_EQ(recorder->rectangles.size(), 3u);
    // Upper-left, lower-left, lower-right, upper-right.
    EXPECT_EQ(recorder->rectangles[0].Colors,
              (std::vector<std::uint32_t>{first.color, second.color, fourth.color, third.color}));
    EXPECT_EQ(recorder->rectangles[0].Source, core::rect<float>(0, 0, 0, 0));
    EXPECT_EQ(recorder->rectangles[1].Colors, four(red));
    EXPECT_TRUE(recorder->rectangles[1].Clipped);
    // The forwarding form changes nothing and selects no material.
    EXPECT_EQ(recorder->rectangles[2].Colors,
              (std::vector<std::uint32_t>{first.color, second.color, third.color, fourth.color}));
    EXPECT_EQ(recorder->rectangles[2].Source, core::rect<float>(1, 2, 3, 4));
    const video::CMaterial* untextured = twoD->get2DMaterial(nullptr, false).get();
    ASSERT_TRUE(untextured);
    EXPECT_EQ(recorder->rectangles[0].Material, untextured);
    EXPECT_EQ(recorder->rectangles[1].Material, untextured);
    EXPECT_EQ(recorder->rectangles[2].Material, untextured);
}

// The colour array is passed on in the order given; a null array means white at the four corners.
// The last argument picks the material, as get2DMaterial does for the same texture and flag.
TEST_F(TwoDDriver, StretchedImagesTakeTheirCornersOrWhite)
{
    const SColor colors[4] = {SColor(1, 2, 3, 4), SColor(5, 6, 7, 8), SColor(9, 10, 11, 12),
                              SColor(13, 14, 15, 16)};
    twoD->draw2DImage(texture, Rect(0, 0, 200, 100), Rect(0, 0, 64, 32), nullptr, colors, true);
    twoD->draw2DImage(texture, Rect(0, 0, 200, 100), Rect(0, 0, 64, 32), nullptr, nullptr, false);
    ASSERT_EQ(recorder->rectangles.size(), 2u);
    EXPECT_EQ(recorder->rectangles[0].Destination, Rect(0, 0, 200, 100));
    EXPECT_EQ(recorder->rectangles[0].Colors,
              (std::vector<std::uint32_t>{colors[0].color, colors[1].color, colors[2].color,
                                          colors[3].color}));
    EXPECT_EQ(recorder->rectangles[1].Colors, four(white));
    EXPECT_EQ(recorder->rectangles[0].Material, twoD->get2DMaterial(texture, true).get());
    EXPECT_EQ(recorder->rectangles[1].Material, twoD->get2DMaterial(texture, false).get());
}

// Without a texture the alpha flag makes no difference; with one it picks between two types.
TEST_F(TwoDDriver, MaterialsAreTheBuiltInTypesAndSetWithTheirTechnique)
{
    video::CMaterialRendererManager& renderers = *recorder->getMaterialRendererManager();
    struct SCase {
        bool textured;
        bool alpha;
        video::E_MATERIAL_TYPE type;
    } cases[] = {
        {false, false, video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH},
        {false, true, video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH},
        {true, false, video::EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH},
        {true, true, video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(video::builtInMaterialTypeNames[c.type]);
        const boost::intrusive_ptr<video::CMaterial> material =
            twoD->set2DTexture(c.textured ? texture : nullptr, c.alpha);
        ASSERT_TRUE(material);
        EXPECT_EQ(material->getMaterialRenderer(),
                  renderers.getRenderer(renderers.getBuiltInRendererId(c.type)));
        EXPECT_EQ(recorder->getCurrentMaterial(), material.get());
        // The technique must be selected along with the material, or the driver would keep the one
        // set before.
        EXPECT_EQ(recorder->getCurrentTechnique(), material->getTechnique());
        // The same material every time.
        EXPECT_EQ(twoD->get2DMaterial(c.textured ? texture : nullptr, c.alpha), material);
    }
}

// freeTextures flushes exactly once and leaves the 2D driver usable: the rectangle drawn
// afterwards is recorded next to the image, two in total.
TEST_F(TwoDDriver, FreeTexturesFlushesFirstAndRectanglesStillDraw)
{
    twoD->draw2DImage(texture, Position(0, 0));
    // Read after the draw, which may flush by itself, so that freeTextures alone is measured.
    const int flushes = recorder->flushes;
    twoD->freeTextures();
    EXPECT_EQ(recorder->flushes, flushes + 1);
    twoD->draw2DRectangle(red, Rect(0, 0, 4, 4), nullptr);
    EXPECT_EQ(recorder->rectangles.size(), 2u);
}

// The first point lies straight below the centre, at (100, 100 + 10), and the next ones follow by
// way of the right side. A line runs from the new point back to the one before it, and a last line
// from the final point to the first closes the shape: four points give three lines plus one. With
// one point the closing line alone is left, from the point to itself. With a count of 0 or less
// that line is still drawn, at (0, 0).
TEST_F(TwoDDriver, PolygonsStartBelowTheCentreAndClose)
{
    struct SCase {
        const char* name;
        int count;
        std::vector<std::pair<Position, Position>> lines;
    } cases[] = {
        {"square",
         4,
         {{Position(110, 100), Position(100, 110)},
          {Position(100, 90), Position(110, 100)},
          {Position(90, 100), Position(100, 90)},
          {Position(90, 100), Position(100, 110)}}},
        {"none", 0, {{Position(0, 0), Position(0, 0)}}},
        {"negative", -3, {{Position(0, 0), Position(0, 0)}}},
        {"one", 1, {{Position(100, 110), Position(100, 110)}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->lines.clear();
        twoD->draw2DPolygon(Position(100, 100), 10.0f, red, c.count);
        std::vector<std::pair<Position, Position>> lines;
        for (const SLineCall& line : recorder->lines) {
            lines.emplace_back(line.Start, line.End);
            EXPECT_EQ(line.Color, red.color);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// The static forms look up the 2D driver of the video driver they are given; a driver without a
// device has none, and neither has a null pointer. They then return null or do nothing.
TEST_F(TwoDDriver, StaticFormsWithoutA2DDriverDoNothing)
{
    // A driver of no device, and no driver at all.
    const auto alone = testsupport::adopt(new CRecording2D(static_cast<IDevice*>(nullptr)));
    for (video::IVideoDriver* driver : {static_cast<video::IVideoDriver*>(alone.get()),
                                        static_cast<video::IVideoDriver*>(nullptr)}) {
        EXPECT_EQ(C2DDriver::get(driver), nullptr);
        EXPECT_FALSE(C2DDriver::get2DMaterial(driver, texture, false));
        EXPECT_FALSE(C2DDriver::set2DTexture(driver, nullptr, false));
        C2DDriver::freeTextures(driver);
        C2DDriver::draw2DImage(driver, texture, Position(0, 0));
        C2DDriver::draw2DImage(driver, texture, Position(0, 0), Rect(0, 0, 1, 1), nullptr, red,
                               false);
        const Rect rects[] = {Rect(0, 0, 1, 1)};
        const int indices[] = {0};
        C2DDriver::draw2DImage(driver, texture, Position(0, 0), rects, 1, indices, 1, 0, nullptr,
                               red, false);
        C2DDriver::draw2DImage(driver, texture, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), nullptr,
                               nullptr, false);
        C2DDriver::draw2DRectangle(driver, red, Rect(0, 0, 1, 1), nullptr);
        C2DDriver::draw2DRectangle(driver, Rect(0, 0, 1, 1), red, red, red, red, nullptr);
        // The recorder would read colours through this null pointer, so the call also relies on
        // the form stopping before it reaches the driver.
        C2DDriver::draw2DRectangle(driver, Rect(0, 0, 1, 1), core::rect<float>(), nullptr, nullptr);
        C2DDriver::draw2DLine(driver, Position(0, 0), Position(1, 1), red);
        C2DDriver::draw2DPolygon(driver, Position(0, 0), 1.0f, red, 3);
    }
    EXPECT_TRUE(alone->rectangles.empty());
    EXPECT_TRUE(alone->lines.empty());
    EXPECT_EQ(alone->getCurrentMaterial(), nullptr);
}

// The static get finds the device's 2D driver through the video driver. The count of 1 shows that
// neither get2DDriver nor get leaves behind a reference that the caller would have to drop.
TEST_F(TwoDDriver, TheDeviceKeepsOneForItsVideoDriver)
{
    C2DDriver* kept = device.get2DDriver();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->getVideoDriver(), device.getVideoDriver());
    EXPECT_EQ(C2DDriver::get(device.getVideoDriver()), kept);
    EXPECT_EQ(kept->getReferenceCount(), 1);
}

}  // namespace

// What every driver inherits, on the recording driver: the global parameters of init, the
// options word, dynamic lights, process buffers, the render-target stack, resizing, debug
// drawing, clipping and the orientation transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "StreamTestSupport.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CDriverBinding.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/talvek/CRecordingDriver.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using testsupport::CRecordingDriver;

// Checks driver behaviour that needs no real graphics backend, on a driver that records the
// primitives, indices, positions and world matrix of its draws. The fixture builds a quiet device
// on the inherited log and then the driver on that device; this member order matters, since the
// driver is destroyed first and its device outlives it. Options, lights, transforms and render
// targets are state of the driver, and each fixture test starts with a fresh one. Two subclasses
// override one query each to reach a small primitive limit and the turned orientations. Clipping
// and the matrix transforms are static functions on plain values, so their tests use no fixture.
class VideoDriver : public streamtest::EngineTest {
protected:
    testsupport::CQuietNullDevice device{log};
    CRecordingDriver driver{&device};
};

TEST_F(VideoDriver, InitRegistersTheDriverWideGlobals)
{
    CGlobalMaterialParameterManager& globals = *driver.getGlobalMaterialParameterManager();
    EXPECT_EQ(driver.getDynamicLightCapacity(), 8u);
    ASSERT_NE(driver.getFirstDynamicLightParameterId(), IVideoDriver::NO_PARAMETER);
    // The eight lights have consecutive ids, so the id of light i is the first id plus i. The
    // SubID repeats the index.
    for (unsigned i = 0; i < 8; ++i) {
        const std::string name = "DynamicLight" + std::to_string(i);
        const unsigned short id = globals.getId(name.c_str());
        ASSERT_EQ(id, driver.getFirstDynamicLightParameterId() + i) << name;
        EXPECT_EQ(globals.getParameterDef(id)->Type, ESPT_LIGHT);
        EXPECT_EQ(globals.getParameterDef(id)->SubID, i);
    }
    EXPECT_EQ(globals.getId("SceneAmbientLight"), driver.getSceneAmbientLightParameterId());
    // The driver hands out just the id of the colour for each fog slot. Density and start/end have
    // to be registered right after it, since they are found at that id + 1 and + 2.
    for (unsigned slot = 0; slot < 4; ++slot) {
        const unsigned short color = driver.getFogColorParameterId(slot);
        EXPECT_EQ(globals.getId(("FogColor" + std::to_string(slot)).c_str()), color);
        EXPECT_EQ(globals.getId(("FogDensity" + std::to_string(slot)).c_str()), color + 1);
        EXPECT_EQ(globals.getId(("FogStartEnd" + std::to_string(slot)).c_str()), color + 2);
        SColor value;
        ASSERT_TRUE(globals.getParameter(color, 0, value));
        // The value was never set by the test, so this is the default that init leaves in each fog
        // slot.
        EXPECT_EQ(value, SColor(255, 0, 128, 255));
        float density = 0;
        ASSERT_TRUE(globals.getParameter(static_cast<unsigned short>(color + 1), 0, density));
        EXPECT_EQ(density, 1.0f);
    }
    EXPECT_EQ(driver.getDefaultLight()->Type, ELT_AMBIENT);
    EXPECT_EQ(driver.getDefaultLight()->Attenuation, core::vector3d<float>(1, 0, 0));
}

TEST_F(VideoDriver, OptionsKeepTheirGroupExclusive)
{
    struct Case {
        unsigned first, second;
        unsigned expected;
    };
    const Case cases[] = {
        {EDO_GROUP_2, EDO_GROUP_4, EDO_MIPMAPS | EDO_GROUP_4},
        {EDO_GROUP_1, EDO_GROUP_8, EDO_MIPMAPS | EDO_GROUP_8},
        {EDO_GROUP_2, EDO_MIPMAPS, EDO_MIPMAPS | EDO_GROUP_2},
        {EDO_GROUP_4, EDO_KEEP_BATCH, EDO_MIPMAPS | EDO_GROUP_4 | EDO_KEEP_BATCH},
    };
    for (const Case& c : cases) {
        // Clears the whole options word, so no row depends on the one before it. Mipmaps are then
        // switched on to show that changing the group leaves other bits alone.
        driver.setOption(0xFFFFFFFFu, false);
        driver.setOption(EDO_MIPMAPS, true);
        driver.setOption(c.first, true);
        // A second group option replaces the first, as in GROUP_2 then GROUP_4, which leaves
        // GROUP_4. An option outside the group, such as the mipmaps in the third row, leaves the
        // chosen group standing.
        driver.setOption(c.second, true);
        EXPECT_EQ(driver.getOptions(), c.expected) << c.first << " then " << c.second;
    }
    driver.setOption(EDO_MIPMAPS, false);
    EXPECT_FALSE(driver.getOption(EDO_MIPMAPS));
}

TEST_F(VideoDriver, DynamicLightsFillTheirSlotsUpToTheCapacity)
{
    std::vector<boost::intrusive_ptr<CLight>> lights;
    // One light more than the eight slots. The ninth is dropped: the count stays at 8 and the
    // first eight keep their order.
    for (int i = 0; i < 9; ++i) {
        lights.push_back(CLight::allocate());
        driver.addDynamicLight(lights.back());
    }
    EXPECT_EQ(driver.getDynamicLightCount(), 8u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(driver.getDynamicLight(i), lights[i]) << i;
    // An index past the last light gives null, and so does index 0 once the lights are deleted.
    EXPECT_FALSE(driver.getDynamicLight(8));
    driver.deleteAllDynamicLights();
    EXPECT_EQ(driver.getDynamicLightCount(), 0u);
    EXPECT_FALSE(driver.getDynamicLight(0));
    boost::intrusive_ptr<CLight> held;
    // The freed slot holds the default light again and not null, so whatever reads the parameter
    // still finds a light. The pointer starts out null, so the value must come from this call.
    driver.getGlobalMaterialParameterManager()->getParameter(
        driver.getFirstDynamicLightParameterId(), 0, held);
    EXPECT_EQ(held, driver.getDefaultLight());
}

TEST_F(VideoDriver, ScratchProcessBuffersComeFromTheHeapAndGoBack)
{
    const auto streams = CVertexStreams::allocate(0, 1u << EVA_NORMAL);
    ASSERT_TRUE(streams);
    const unsigned mask = (1u << EVA_POSITION) | (1u << EVA_NORMAL);
    // The formats have to be in place before the request, because the layout of the scratch buffer
    // is worked out from them: two streams of three floats make a 24-byte vertex.
    for (SVertexStream* s = streams->begin(); s != streams->end(); ++s)
        s->set(nullptr, 0, EVAVT_FLOAT, 3, 0);
    // Asks for the vertices from 2 up to but not including 6, which are 4 vertices or 96 bytes.
    EXPECT_EQ(driver.getProcessBuffer(EPBT_SCRATCH, 2, 6, mask, *streams, nullptr, true),
              EDAR_ATTACHED);
    const SVertexStream* position = streams->getStream(EVA_POSITION);
    ASSERT_TRUE(position->Buffer);
    EXPECT_EQ(position->Buffer->getSize(), 4u * 24u);
    EXPECT_EQ(position->Stride, 24u);
    // Vertex 2 is the first of the buffer.
    EXPECT_EQ(position->getBytePosition(2), 0u);
    const IBuffer* scratch = position->Buffer.get();
    // Names the same first vertex and mask as the request. Afterwards the streams no longer hold
    // the buffer, and its size has dropped to 0.
    driver.releaseProcessBuffer(EPBT_SCRATCH, streams.get(), 2, mask, nullptr);
    EXPECT_FALSE(streams->getStream(EVA_POSITION)->Buffer);
    EXPECT_EQ(scratch->getSize(), 0u);

    // An empty vertex range fails, and so does the empty mask in the next call; neither gives a
    // buffer of size zero.
    EXPECT_EQ(driver.getProcessBuffer(EPBT_SCRATCH, 0, 0, mask, *streams, nullptr, true),
              EDAR_FAILED);
    EXPECT_EQ(driver.getProcessBuffer(EPBT_SCRATCH, 0, 4, 0, *streams, nullptr, true), EDAR_FAILED);
    // A type given as the bare number 7 is served like a scratch request and not refused.
    EXPECT_EQ(driver.getProcessBuffer(static_cast<E_PROCESS_BUFFER_TYPE>(7), 0, 4, mask, *streams,
                                      nullptr, true),
              EDAR_ATTACHED);
}

TEST_F(VideoDriver, BindingProcessBuffersStayWithTheMeshBuffer)
{
    const auto streams = CVertexStreams::allocate(0, 0);
    streams->getStream(EVA_POSITION)->set(nullptr, 0, EVAVT_FLOAT, 3, 0);
    // A mesh of three vertices without indices; its position stream has a format but no buffer
    // yet.
    const auto mesh = testsupport::adopt(new scene::CMeshBuffer(
        streams, CPrimitiveStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES)));
    const unsigned mask = 1u << EVA_POSITION;
    EXPECT_EQ(driver.getProcessBuffer(EPBT_BINDING, mask, *mesh, true), EDAR_ATTACHED);
    ASSERT_TRUE(mesh->getDriverBinding());
    // Filled once, the scratch form refuses and the binding form reuses it.
    EXPECT_EQ(driver.getProcessBuffer(EPBT_SCRATCH, mask, *mesh, true), EDAR_NOT_ATTACHED);
    EXPECT_EQ(driver.getProcessBuffer(EPBT_BINDING, mask, *mesh, false), EDAR_ATTACHED);
    // Releases through the slot of the mesh and needs no streams. The binding object stays with
    // the mesh, while the size of its buffer drops to 0.
    driver.releaseProcessBuffer(EPBT_BINDING, nullptr, 0, mask, mesh->getDriverBindingSlot());
    EXPECT_EQ(mesh->getDriverBinding()->getBuffer()->getSize(), 0u);
    // The same call succeeded before the release. Now the binding has nothing to reuse, and with
    // false as the last argument it is not filled anew.
    EXPECT_EQ(driver.getProcessBuffer(EPBT_BINDING, mask, *mesh, false), EDAR_NOT_ATTACHED);
}

// Writes its bind and unbind calls into a list shared by several targets, so that their order
// across targets can be compared. It keeps a reference to the list and the bare name pointer, so
// both must outlive the target.
class CCountingTarget : public IRenderTarget {
public:
    explicit CCountingTarget(std::vector<std::string>& calls, const char* name)
        : m_calls(calls), m_name(name)
    {
    }
    core::dimension2d<int> getSize() const override { return {}; }
    void bind() override { m_calls.push_back(std::string("bind ") + m_name); }
    void unbind() override { m_calls.push_back(std::string("unbind ") + m_name); }

private:
    std::vector<std::string>& m_calls;
    const char* m_name;
};

TEST_F(VideoDriver, TheRenderTargetStackBindsItsTop)
{
    std::vector<std::string> calls;
    const auto a = testsupport::adopt(new CCountingTarget(calls, "a"));
    const auto b = testsupport::adopt(new CCountingTarget(calls, "b"));
    // Remembered before the first push, to check that popping ends at the same target the driver
    // started with.
    const auto bottom = driver.getCurrentRenderTarget();
    driver.pushRenderTarget(a);
    driver.pushRenderTarget(b);
    EXPECT_EQ(driver.popRenderTarget(), b);
    EXPECT_EQ(driver.popRenderTarget(), a);
    // This pop finds nothing pushed. It returns the bottom target and leaves it current, so the
    // stack cannot run empty.
    EXPECT_EQ(driver.popRenderTarget(), bottom);
    EXPECT_EQ(driver.getCurrentRenderTarget(), bottom);
    // Pushing b does not unbind a first. Popping b unbinds it and then binds a again, because a is
    // the new top. The bottom target does not write to the list, so the last entry is the
    // unbinding of a.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"bind a", "bind b", "unbind b", "bind a", "unbind a"}));
}

TEST_F(VideoDriver, TheViewportFollowsAResizeOnlyWhenItCoveredTheTarget)
{
    // The viewport still covers the whole target here, so it grows or shrinks with it.
    driver.onResize(core::dimension2d<int>(320, 200));
    EXPECT_EQ(driver.getViewport(), core::rect<int>(0, 0, 320, 200));
    // Covers just a part of the 320 x 200 target. The next resize must leave it alone, while the
    // size of the target itself changes all the same.
    driver.setViewport(core::rect<int>(0, 0, 100, 100));
    driver.onResize(core::dimension2d<int>(640, 400));
    EXPECT_EQ(driver.getViewport(), core::rect<int>(0, 0, 100, 100));
    EXPECT_EQ(driver.getCurrentRenderTargetSize(), core::dimension2d<int>(640, 400));
}

TEST_F(VideoDriver, ABoxIsTwelveLinesOverItsEightCorners)
{
    driver.draw3DBox(
        core::aabbox3d<float>(core::vector3d<float>(0, 0, 0), core::vector3d<float>(1, 2, 3)),
        SColor(1, 2, 3, 4));
    // The whole box goes out in a single draw; its 24 indices are two for each of the 12 edges.
    ASSERT_EQ(driver.draws.size(), 1u);
    const CRecordingDriver::SDraw& draw = driver.draws[0];
    EXPECT_EQ(draw.Primitives.PrimitiveType, EPT_LINES);
    EXPECT_EQ(draw.Primitives.IndexCount, 24u);
    // Corner k: x from bit 2, y from bit 0, z from bit 1.
    std::vector<float> corners;
    // For example k = 5 has the bits 2 and 0 set, which gives the corner (1, 2, 0).
    for (unsigned k = 0; k < 8; ++k) {
        corners.push_back((k & 4) ? 1.0f : 0.0f);
        corners.push_back((k & 1) ? 2.0f : 0.0f);
        corners.push_back((k & 2) ? 3.0f : 0.0f);
    }
    EXPECT_EQ(draw.Positions, corners);
    // Odd corners lie at y = 2 and even ones at y = 0. The first eight indices go round the face
    // at y = 2, the next eight round the one at y = 0, and the last eight join each odd corner
    // with the even one below it.
    EXPECT_EQ(draw.Indices, (std::vector<std::uint16_t>{5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6,
                                                        6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4}));
}

TEST_F(VideoDriver, AFullScreenQuadDrawsWithIdentityTransformsAndRestoresThem)
{
    // A world matrix that is clearly not the identity, so that both the replacement during the
    // draw and the restoring after it can be seen.
    core::CMatrix4<float> moved;
    moved.setTranslation(core::vector3d<float>(5, 0, 0));
    driver.setTransform(ETS_WORLD, moved);
    const SColor colors[4] = {SColor(1, 0, 0, 0), SColor(2, 0, 0, 0), SColor(3, 0, 0, 0),
                              SColor(4, 0, 0, 0)};
    driver.drawFullScreenQuad(colors);
    ASSERT_EQ(driver.draws.size(), 1u);
    // Reads the matrix recorded at the time of the draw; by now the driver has its old one back.
    EXPECT_TRUE(driver.draws[0].World.getIdentityFlag());
    EXPECT_EQ(driver.draws[0].Primitives.PrimitiveType, EPT_TRIANGLE_STRIP);
    EXPECT_EQ(driver.draws[0].Positions,
              (std::vector<float>{-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0}));
    // Element 12 holds the x translation, so 5 means the matrix set above is in force again.
    EXPECT_EQ(driver.getTransform(ETS_WORLD)[12], 5.0f);
}

// Lowers the limit to 10, so that both sides of it can be tried with small numbers.
class CSmallDriver : public CRecordingDriver {
public:
    using CRecordingDriver::CRecordingDriver;
    unsigned getMaximalPrimitiveCount() const override { return 10; }
};

TEST_F(VideoDriver, TooManyPrimitivesAreLogged)
{
    EXPECT_TRUE(driver.checkPrimitiveCount(0xFFFFFFFFu));
    CSmallDriver small(&device);
    // Removes what building the second driver may have logged, since the whole list of messages is
    // compared below.
    log.clear();
    // The limit itself is still allowed; 11 is the first count to be refused.
    EXPECT_TRUE(small.checkPrimitiveCount(10));
    EXPECT_FALSE(small.checkPrimitiveCount(11));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Could not draw triangles, too many primitives(11), maxium is 10."});
}

// Makes the orientation a plain member, so one driver can be turned between the rows of a table.
class COrientedDriver : public CRecordingDriver {
public:
    using CRecordingDriver::CRecordingDriver;
    E_ORTHO_ORIENTATION getOrientation3D() const override { return orientation; }
    E_ORTHO_ORIENTATION orientation = EOO_0;
};

TEST_F(VideoDriver, ScreenPositionsTurnWithTheOrientationAndBack)
{
    COrientedDriver oriented(&device);
    // Width and height differ, so a turn that used the wrong side would give a wrong number.
    oriented.setViewport(core::rect<int>(0, 0, 100, 50));
    struct Case {
        E_ORTHO_ORIENTATION orientation;
        int x, y;
    };
    // (10, 20) on a 100 x 50 viewport.
    const Case cases[] = {{EOO_0, 10, 20}, {EOO_90, 20, 40}, {EOO_180, 90, 30}, {EOO_270, 80, 10}};
    for (const Case& c : cases) {
        oriented.orientation = c.orientation;
        int x = 10, y = 20;
        // The point is changed in place. For 90 degrees the new x is the old y, 20, and the new y
        // is 50 - 10 = 40; for 270 degrees x is 100 - 20 = 80 and y is the old x, 10.
        EXPECT_EQ(oriented.Orientation3D_ScreenPos2Internal(x, y), c.orientation);
        EXPECT_EQ(x, c.x) << c.orientation;
        EXPECT_EQ(y, c.y) << c.orientation;
        // Has to undo the turn exactly, starting from the turned values left in x and y.
        oriented.Orientation3D_Internal2ScreenPos(x, y);
        EXPECT_EQ(x, 10) << c.orientation;
        EXPECT_EQ(y, 20) << c.orientation;
    }
}

TEST(VideoDriverClip, CutsTheRectangleItsTextureAndItsColours)
{
    struct Case {
        core::rect<int> destination, clip;
        bool overlaps;
        core::rect<int> expected;
        core::rect<float> texture;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, true, {0, 0, 10, 10}, {0, 0, 1, 1}},
        {{0, 0, 10, 10}, {0, 0, 5, 10}, true, {0, 0, 5, 10}, {0, 0, 0.5f, 1}},
        {{0, 0, 10, 10}, {0, 0, 10, 5}, true, {0, 0, 10, 5}, {0, 0, 1, 0.5f}},
        {{0, 0, 10, 10}, {5, 0, 10, 10}, true, {5, 0, 10, 10}, {0.5f, 0, 1, 1}},
        {{0, 0, 10, 10}, {0, 5, 10, 10}, true, {0, 5, 10, 10}, {0, 0.5f, 1, 1}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false, {0, 0, 10, 10}, {0, 0, 1, 1}},
        {{0, 0, 10, 10}, {0, 11, 10, 20}, false, {0, 0, 10, 10}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        core::rect<int> destination = c.destination;
        core::rect<float> texture(0, 0, 1, 1);
        // Works in place on the two copies and accepts null when there are no colours. The texture
        // is cut in proportion: a clip that ends at 5 of 10 pixels moves its right edge to 0.5.
        EXPECT_EQ(IVideoDriver::clip(destination, texture, c.clip, nullptr), c.overlaps);
        // In the rows without overlap the clip starts at 11, past the edge at 10. The call gives
        // false and leaves rectangle and texture as they were.
        EXPECT_EQ(destination, c.expected);
        EXPECT_EQ(texture, c.texture);
    }
    // Colours: upper-left, lower-left, lower-right, upper-right; the right half is cut away.
    core::rect<int> destination(0, 0, 10, 10);
    core::rect<float> texture(0, 0, 1, 1);
    SColor colors[4] = {SColor(0, 0, 0, 0), SColor(0, 0, 0, 0), SColor(200, 0, 0, 0),
                        SColor(200, 0, 0, 0)};
    ASSERT_TRUE(IVideoDriver::clip(destination, texture, core::rect<int>(0, 0, 5, 10), colors));
    // The right edge moves from 10 to 5, halfway between the left red 0 and the right red 200, so
    // both right corners become 100. The left corners do not move and keep their 0.
    EXPECT_EQ(colors[3].getRed(), 100u);
    EXPECT_EQ(colors[2].getRed(), 100u);
    EXPECT_EQ(colors[0].getRed(), 0u);
}

TEST(VideoDriverOrientation, QuarterTurnsSwapAndFlipTheViewAxes)
{
    struct Case {
        E_ORTHO_ORIENTATION orientation;
        float m0, m1;
    };
    // m[0] = 1, m[1] = 2 before the transform.
    const Case cases[] = {{EOO_0, 1, 2}, {EOO_90, -2, 1}, {EOO_180, -1, -2}, {EOO_270, 2, -1}};
    for (const Case& c : cases) {
        // A fresh matrix for each row, because the transform overwrites it.
        float m[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
        IVideoDriver::Orientation3DViewTransform(m, c.orientation);
        // A turn by 90 degrees puts the negated m[1] into m[0] and the old m[0] into m[1]: 1 and 2
        // become -2 and 1. The half turn just negates both.
        EXPECT_EQ(m[0], c.m0) << c.orientation;
        EXPECT_EQ(m[1], c.m1) << c.orientation;
    }
    // Here a is m[0] = 2 and b is m[5] = 1, a projection whose two axes are scaled differently, so
    // that a quarter turn has to change it.
    float projection[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    IVideoDriver::Orientation3DProjectionTransform(projection, EOO_90);
    // tan(atan(1 / b)) * a / b = 2, so m[5] = 1 / 2 and m[0] = 2 * 1 / 2.
    EXPECT_NEAR(projection[5], 0.5f, 1e-6f);
    // The values pass through tan and atan, so they are compared with a tolerance and not exactly.
    EXPECT_NEAR(projection[0], 1.0f, 1e-6f);
    float unchanged[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // After a half turn width and height are still the same sides, so the projection stays as it
    // was and can be compared exactly.
    IVideoDriver::Orientation3DProjectionTransform(unchanged, EOO_180);
    EXPECT_EQ(unchanged[0], 2.0f);
}

}  // namespace

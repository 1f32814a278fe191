// The null driver: its fixed answers, transforms, client buffers, dummy render target, a child
// built on a parent, and that debug drawing and batching draw nothing on it.
#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "talvek/video/CBatchDriver.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using streamtest::EngineTest;

// Counts what reaches the driver side.
class CCountingNullDriver : public CNullDriver {
public:
    explicit CCountingNullDriver(IDevice* device) : CNullDriver(device) {}
    // Counts the call and passes it on, so a test can tell a draw that was dropped earlier from
    // one that reached the driver's implementation.
    bool drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams,
                  const CPrimitiveStream& primitives, CDriverBinding** binding) override
    {
        ++draws;
        return CNullDriver::drawImpl(streams, primitives, binding);
    }
    // Writes the protected bits directly, for the batch driver test to start from a full mask.
    void setFeatureBits(std::uint32_t bits) { m_featureBits = bits; }
    int draws = 0;
};

// The device is declared first because the driver receives its address. Members are destroyed in
// reverse order, so the driver goes before the device it was built on.
class NullDriver : public EngineTest {
protected:
    testsupport::CQuietNullDevice device{log};
    CCountingNullDriver driver{&device};
};

// The null driver has no state to report, so its getters return fixed values. The test checks
// these one by one, and also that a setter does not change what its getter says.
TEST_F(NullDriver, AnswersWithTheGLDefaults)
{
    EXPECT_EQ(driver.getName(), "NullDriver");
    EXPECT_EQ(driver.getVendorName(), "Not available on this driver.");
    EXPECT_EQ(driver.getDriverType(), EDT_NULL);
    EXPECT_EQ(driver.getColorFormat(), ECF_R5G6B5);
    EXPECT_EQ(driver.getMaxUserClipPlanes(), 0u);
    EXPECT_EQ(driver.getOrientation3D(), EOO_0);
    EXPECT_FALSE(driver.checkDriverReset());
    EXPECT_EQ(driver.getMaximalPrimitiveCount(), 0xFFFFFFFFu);
    EXPECT_TRUE(driver.reinitDriver());
    EXPECT_EQ(driver.getOptions(), unsigned(EDO_MIPMAPS));
    EXPECT_EQ(driver.getTextureUnitCount(), 4u);

    const bool flags[] = {driver.getBlendEnable(),
                          driver.getCullFaceEnable(),
                          driver.getDepthTestEnable(),
                          driver.getDitherEnable(),
                          driver.getPolygonOffsetFillEnable(),
                          driver.getPolygonOffsetLineEnable(),
                          driver.getPolygonOffsetPointEnable(),
                          driver.getSampleAlphaToCoverageEnable(),
                          driver.getSampleCoverageEnable(),
                          driver.getSampleCoverageInvert(),
                          driver.getScissorEnable(),
                          driver.getStencilTestEnable()};
    for (bool flag : flags)
        EXPECT_FALSE(flag);
    // The call is accepted and has no effect on the answer, so code that sets a state and reads it
    // back gets the fixed value here.
    driver.setBlendEnable(true);
    EXPECT_FALSE(driver.getBlendEnable());
    EXPECT_EQ(driver.getBlendColor().color, 0u);
    EXPECT_EQ(driver.getClearColor().color, 0u);
    EXPECT_EQ(driver.getBlendEquation(), EBE_ADD);
    E_BLEND_FACTOR source, destination;
    driver.getBlendFunc(source, destination);
    EXPECT_EQ(source, EBF_ONE);
    EXPECT_EQ(destination, EBF_ZERO);
    // Output variables start at values the driver must not return, here false and further down -1,
    // so a getter that wrote nothing would be noticed.
    bool r = false, g = false, b = false, a = false;
    driver.getColorMask(r, g, b, a);
    EXPECT_TRUE(r && g && b && a);
    EXPECT_EQ(driver.getCullFace(), EFS_BACK);
    EXPECT_EQ(driver.getFrontFace(), EFW_COUNTERCLOCKWISE);
    EXPECT_EQ(driver.getDepthFunc(), ECFN_LESS);
    EXPECT_TRUE(driver.getDepthMask());
    EXPECT_EQ(driver.getClearDepth(), 0.0f);
    float zNear = -1, zFar = -1;
    driver.getDepthRange(zNear, zFar);
    EXPECT_EQ(zNear, 0.0f);
    EXPECT_EQ(zFar, 1.0f);
    EXPECT_EQ(driver.getLineWidth(), 1.0f);
    EXPECT_EQ(driver.getPointSize(), 1.0f);
    EXPECT_EQ(driver.getPolygonModeFront(), EPM_FILL);
    EXPECT_EQ(driver.getPolygonModeBack(), EPM_FILL);
    float factor = -1, units = -1;
    driver.getPolygonOffset(factor, units);
    EXPECT_EQ(factor, 0.0f);
    EXPECT_EQ(units, 1.0f);
    EXPECT_EQ(driver.getSampleCoverageValue(), 0.0f);
    EXPECT_EQ(driver.getStencilFunc(), ECFN_ALWAYS);
    EXPECT_EQ(driver.getStencilFuncRef(), 0);
    EXPECT_EQ(driver.getStencilFuncMask(), 255);
    EXPECT_EQ(driver.getStencilMask(), 255);
    EXPECT_EQ(driver.getStencilOpFail(), ESO_KEEP);
    EXPECT_EQ(driver.getStencilOpZFail(), ESO_KEEP);
    EXPECT_EQ(driver.getStencilOpZPass(), ESO_KEEP);
    EXPECT_EQ(driver.getClearStencil(), 0);
    // The scissor rectangle is the exception to the fixed answers: it reports the viewport set
    // last.
    driver.setViewport(core::rect<int>(1, 2, 30, 40));
    EXPECT_EQ(driver.getScissor(), core::rect<int>(1, 2, 30, 40));
}

TEST_F(NullDriver, KeepsEachTransformWithItsIdentityFlag)
{
    core::CMatrix4<float> moved;
    // Setting a translation must clear the identity flag, which the next line makes sure of.
    // Otherwise the check on the driver's copy would prove nothing.
    moved.setTranslation(core::vector3d<float>(1, 2, 3));
    ASSERT_FALSE(moved.getIdentityFlag());
    driver.setTransform(ETS_WORLD, moved);
    // Element 12 holds the x part of the translation, here 1. The view and projection transforms
    // must stay identities when only the world transform is set.
    EXPECT_EQ(driver.getTransform(ETS_WORLD)[12], 1.0f);
    EXPECT_FALSE(driver.getTransform(ETS_WORLD).getIdentityFlag());
    EXPECT_TRUE(driver.getTransform(ETS_VIEW).getIdentityFlag());
    EXPECT_TRUE(driver.getTransform(ETS_PROJECTION).getIdentityFlag());
}

TEST_F(NullDriver, BuffersLiveInClientMemory)
{
    unsigned char bytes[16] = {};
    // The buffer works on the caller's array and does not own it: map returns the very same
    // address. The array must therefore outlive the buffer, which its earlier declaration ensures
    // here.
    const auto buffer = driver.createBuffer(EBT_VERTEX, EBU_STATIC, 16, bytes, false);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->getStateFlags() & IBuffer::ESF_DIRTY);
    EXPECT_FALSE(buffer->getStateFlags() & IBuffer::ESF_OWNS_DATA);
    EXPECT_EQ(buffer->map(EBMA_WRITE), bytes);
    buffer->unmap();
    // The usage makes the difference: a static buffer starts out dirty, a client buffer over the
    // same bytes does not.
    const auto client = driver.createBuffer(EBT_INDEX, EBU_CLIENT, 16, bytes, false);
    EXPECT_FALSE(client->getStateFlags() & IBuffer::ESF_DIRTY);
    const auto copy = buffer->clone();
    ASSERT_TRUE(copy);
    // The clone refers to the same memory and not to a copy of it, so the rule about the array's
    // lifetime holds for clones as well.
    EXPECT_EQ(copy->getData(), bytes);
}

// Popping with nothing else on the stack returns the dummy and still leaves it current, so there
// is a render target to ask for even after one pop too many. Its size is 0 by 0.
TEST_F(NullDriver, TheDummyTargetStaysAtTheBottom)
{
    const auto dummy = driver.getCurrentRenderTarget();
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy->getSize(), core::dimension2d<int>(0, 0));
    EXPECT_EQ(driver.popRenderTarget(), dummy);
    EXPECT_EQ(driver.getCurrentRenderTarget(), dummy);
}

TEST_F(NullDriver, DebugDrawingAndBatchingDrawNothing)
{
    driver.draw3DLine(core::vector3d<float>(), core::vector3d<float>(1, 1, 1), SColor());
    driver.draw3DBox(core::aabbox3d<float>(), SColor());
    driver.draw3DTriangle(core::triangle3d<float>(), SColor());
    const SColor colors[4];
    driver.drawFullScreenQuad(colors);
    // None of the four debug calls may get as far as drawImpl.
    EXPECT_EQ(driver.draws, 0);

    // Batching without batch buffers draws each draw itself.
    const auto streams = CVertexStreams::allocate(0, 0);
    driver.setOption(EDO_BATCHING, true);
    // Even with the batching option on, the draw reaches drawImpl at once, and the count goes from
    // 0 to 1.
    driver.draw(streams, CPrimitiveStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES));
    EXPECT_EQ(driver.draws, 1);
    // Differs from the draw above only in the third argument, 0 instead of 3. Such an empty draw
    // is dropped before drawImpl, so the count stays at 1.
    driver.draw(streams, CPrimitiveStream(nullptr, 0, 0, 0, 3, EIT_NONE, EPT_TRIANGLES));
    EXPECT_EQ(driver.draws, 1);
}

// The child lives in an inner block, so the checks after it run when it is already destroyed.
TEST_F(NullDriver, AChildSharesItsParentsManagersAndLeavesThemAlive)
{
    {
        // The cast selects the constructor that takes a parent driver, as opposed to the one that
        // takes a device.
        CNullDriver child(static_cast<IVideoDriver*>(&driver));
        EXPECT_EQ(child.getMaterialRendererManager(), driver.getMaterialRendererManager());
        EXPECT_EQ(child.getTextureManager(), driver.getTextureManager());
        EXPECT_EQ(child.getGlobalMaterialParameterManager(),
                  driver.getGlobalMaterialParameterManager());
        EXPECT_EQ(child.getDefaultLight(), driver.getDefaultLight());
        // The name is not taken over from the parent, which answers "NullDriver".
        EXPECT_TRUE(child.getName().empty());
    }
    // Uses the parent's managers and light once the child is gone. Had the child destroyed what it
    // only shares, these calls would work on freed objects.
    EXPECT_EQ(driver.getMaterialRendererManager()->getRendererCount(), 0u);
    EXPECT_TRUE(driver.getTextureManager()->getTextures().size() == 0);
    EXPECT_TRUE(driver.getDefaultLight());
}

TEST_F(NullDriver, TheBatchDriverBatchesWithItsParentsFeatureBits)
{
    // With every bit set in the parent, the result shows exactly which bits the batch driver masks
    // out.
    driver.setFeatureBits(0xFFFFFFFFu);
    CBatchDriver batch(&driver);
    // On from the start, without a call to setOption, whereas the plain null driver in the test
    // above has to be switched to batching.
    EXPECT_TRUE(batch.getOption(EDO_BATCHING));
    // 0x007FFFFF keeps the low 23 bits of the parent's mask and clears the upper nine.
    EXPECT_EQ(batch.getFeatureBits(), 0x007FFFFFu);
    EXPECT_EQ(batch.getMaterialRendererManager(), driver.getMaterialRendererManager());
}

TEST_F(NullDriver, TheDeviceMakesOneOfItsOwn)
{
    // Asks the device for its driver, not the counting driver of the fixture, and must get a null
    // driver with the usual name.
    ASSERT_TRUE(device.getVideoDriver());
    EXPECT_EQ(device.getVideoDriver()->getDriverType(), EDT_NULL);
    EXPECT_EQ(device.getVideoDriver()->getName(), "NullDriver");
}

}  // namespace

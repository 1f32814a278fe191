/*
 * Sets up a driver without output and answers the few calls that need more than a fixed value.
 * Both constructors end in initDriver, which spans the viewport over the inherited render target
 * size and pushes the dummy target. Nothing is drawn, yet endScene still passes the frame's
 * counters to the frame counter.
 */
#include "talvek/video/CNullDriver.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/core/stringUtils.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/video/CNullShaderManager.h"

namespace talvek {
namespace video {

namespace {

class CNullRenderTarget : public IRenderTarget {
public:
    core::dimension2d<int> getSize() const override { return core::dimension2d<int>(0, 0); }
    void bind() override {}
    void unbind() override {}
};

}  // namespace

boost::intrusive_ptr<IBuffer> CNullDriver::CBuffer::cloneImpl() const
{
    // The last false makes the pointer take over the reference the new buffer starts with instead
    // of adding one.
    return boost::intrusive_ptr<IBuffer>(
        new (memory::EMH_DEFAULT) CBuffer(getType(), getUsage(), m_size, m_data, false), false);
}

CNullDriver::CNullDriver(IDevice* device)
    : CNullRenderState(device, new (memory::EMH_DEFAULT) CNullShaderManager)
{
    m_name = "NullDriver";
    m_vendorName = "Not available on this driver.";
    initDriver();
}

// The parent is read while the base is being built, so it must not be null.
CNullDriver::CNullDriver(IVideoDriver* parent)
    : CNullRenderState(parent->getDevice(), new (memory::EMH_DEFAULT) CNullShaderManager,
                       parent->getMaterialRendererManager(), parent->getTextureManager(),
                       parent->getGlobalMaterialParameterManager(), parent->getDefaultLight())
{
    initDriver();
}

void CNullDriver::initDriver()
{
    m_viewport = core::rect<int>(0, 0, m_renderTargetSize.Width, m_renderTargetSize.Height);
    pushRenderTarget(
        boost::intrusive_ptr<IRenderTarget>(new (memory::EMH_DEFAULT) CNullRenderTarget, false));
}

void CNullDriver::printVersion() const
{
    core::stringw text(u"Using renderer: ");
    // Each byte is widened with its sign: 'A' stays 0x0041, while a byte 0xE9 becomes 0xFFE9.
    // Plain ASCII names come through unchanged.
    for (const char c : m_name)
        text += static_cast<char16_t>(static_cast<signed char>(c));
    os::Printer::log(text.c_str(), ELL_INFORMATION);
}

bool CNullDriver::endScene()
{
    m_fpsCounter.registerFrame(os::Timer::getRealTime(), m_primitivesDrawn, m_drawCalls,
                               m_drawCalls2D, m_textureBindings);
    return true;
}

void CNullDriver::setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& mat)
{
    // A state of ETS_COUNT or above is ignored here and answered with the world matrix by
    // getTransform, so it never indexes the table.
    if (state < ETS_COUNT)
        m_transforms[state] = mat;
}

const core::CMatrix4<float>& CNullDriver::getTransform(E_TRANSFORMATION_STATE state) const
{
    return m_transforms[state < ETS_COUNT ? state : ETS_WORLD];
}

boost::intrusive_ptr<IBuffer> CNullDriver::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                        unsigned size, void* data,
                                                        bool takeOwnership)
{
    return boost::intrusive_ptr<IBuffer>(
        new (memory::EMH_DEFAULT) CBuffer(type, usage, size, data, takeOwnership), false);
}

bool CNullDriver::setRenderTarget(const boost::intrusive_ptr<ITexture>&, int)
{
    return false;
}

void CNullDriver::beginCompile(ICompileData*) {}

void CNullDriver::endCompile() {}

IVideoDriver* createNullDriver(IDevice* device)
{
    return new (memory::EMH_DEFAULT) CNullDriver(device);
}

}  // namespace video
}  // namespace talvek

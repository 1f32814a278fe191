// What the common GL driver tests share: an initialised test driver on a headless 800 x 480
// GL ES 2.0 context, GL state read back, and vertex streams over the driver's buffers.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "TestGLDriver.h"
#include "talvek/InitSteps.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/Adopt.h"

namespace gldrivertest {

using namespace talvek;
using namespace talvek::video;

// The engine's heaps and shared strings (the driver's global parameters are named with them)
// from before the driver is made until after it is gone.
struct SEngineScope {
    SEngineScope() : running(talvek::init()) {}
    ~SEngineScope()
    {
        if (running)
            talvek::exit();
    }
    SEngineScope(const SEngineScope&) = delete;
    SEngineScope& operator=(const SEngineScope&) = delete;
    bool running;
};

inline GLint glInteger(GLenum name)
{
    GLint value = 0;
    gl().glGetIntegerv(name, &value);
    return value;
}

inline std::array<GLint, 4> glIntegers4(GLenum name)
{
    std::array<GLint, 4> values{};
    gl().glGetIntegerv(name, values.data());
    return values;
}

inline GLfloat glFloat(GLenum name)
{
    GLfloat value = 0;
    gl().glGetFloatv(name, &value);
    return value;
}

inline bool glEnabled(GLenum capability)
{
    return gl().glIsEnabled(capability) != GL_FALSE;
}

inline boost::intrusive_ptr<CTestGLDriver> makeDriver(int width = 800, int height = 480)
{
    boost::intrusive_ptr<CTestGLDriver> driver = testsupport::adopt(new CTestGLDriver);
    if (!driver->genericDriverInit(core::dimension2d<int>(width, height), true))
        return nullptr;
    return driver;
}

// Vertices as the test program reads them: a position (clip space) and a colour.
struct SVertex {
    float X, Y, Z;
    SColor Color;
};

// Streams of Position and Color0 over one vertex buffer of the driver.
inline boost::intrusive_ptr<CVertexStreams> makeStreams(const boost::intrusive_ptr<IBuffer>& buffer,
                                                        unsigned vertexCount)
{
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(0, 1u << EVA_COLOR0);
    streams->getStream(EVA_POSITION)->set(buffer, 0, EVAVT_FLOAT, 3, sizeof(SVertex));
    streams->getStream(EVA_COLOR0)->set(buffer, 12, EVAVT_UBYTE, 4, sizeof(SVertex));
    streams->setVertexCount(vertexCount);
    return streams;
}

// Counts pixels of the colour buffer that are not the clear colour (black).
inline unsigned litPixels(const testsupport::GlesContext& context)
{
    const std::vector<uint8_t> pixels = context.readPixels();
    unsigned lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] || pixels[i + 1] || pixels[i + 2])
            ++lit;
    return lit;
}

}  // namespace gldrivertest

// A context and an initialised driver for a test body.
#define REQUIRE_GL_DRIVER(context, driver, ...)                                                    \
    gldrivertest::SEngineScope engineScope;                                                        \
    REQUIRE_GLES_CONTEXT(context, __VA_ARGS__);                                                    \
    ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());                                       \
    boost::intrusive_ptr<gldrivertest::CTestGLDriver> driver =                                     \
        gldrivertest::makeDriver(context.options().width, context.options().height);               \
    ASSERT_TRUE(driver)

// What the OpenGL ES 2.0 driver tests add to the GL driver tests' support: a full-screen quad to
// draw GLSL materials with, and pixels compared with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include "../gl/GLDriverTestSupport.h"
#include "talvek/video/gl/GLDriverFactories.h"

namespace gles2test {

using namespace talvek;
using namespace talvek::video;
using gldrivertest::glInteger;
using talvek::video::detail::gl;

using gldrivertest::SGLSLMaterial;
using gldrivertest::SParameter;

inline boost::intrusive_ptr<gldrivertest::CES2DriverUnderTest>
makeDriver(const testsupport::GlesContext& context)
{
    return gldrivertest::makeDriver(context.options().width, context.options().height);
}

// Positions through the driver's world, view and projection.
constexpr const char* FLAT_VERTEX =
    "attribute vec4 position;\n"
    "uniform mat4 WorldViewProjection;\n"
    "void main() { gl_Position = WorldViewProjection * position; }\n";
// One colour, the uniform "tint".
constexpr const char* TINT_FRAGMENT = "precision mediump float;\n"
                                      "uniform vec4 tint;\n"
                                      "void main() { gl_FragColor = tint; }\n";

// Position (x, y, z) and a texture coordinate, interleaved.
struct SQuadVertex {
    float X, Y, Z, U, V;
};

// A quad over the whole viewport in clip space (for an identity transform), as two triangles.
class SQuad {
public:
    explicit SQuad(COpenGLES2Driver& driver)
    {
        static const SQuadVertex vertices[4] = {
            {-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
        static const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        Vertices = driver.createBuffer(EBT_VERTEX, EBU_STATIC, sizeof vertices,
                                       const_cast<SQuadVertex*>(vertices), false);
        Indices = driver.createBuffer(EBT_INDEX, EBU_STATIC, sizeof indices,
                                      const_cast<std::uint16_t*>(indices), false);
        Streams = CVertexStreams::allocate(1, 0);
        Streams->getStream(EVA_POSITION)->set(Vertices, 0, EVAVT_FLOAT, 3, sizeof(SQuadVertex));
        Streams->getStream(EVA_TEXCOORD0)->set(Vertices, 12, EVAVT_FLOAT, 2, sizeof(SQuadVertex));
        Streams->setVertexCount(4);
    }

    // Clears colour and depth first: the pbuffer's depth starts undefined.
    bool draw(COpenGLES2Driver& driver) const
    {
        driver.clearBuffers(3);
        const CPrimitiveStream primitives(Indices, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
        return driver.drawImpl(Streams, primitives, nullptr);
    }

    boost::intrusive_ptr<IBuffer> Vertices;
    boost::intrusive_ptr<IBuffer> Indices;
    boost::intrusive_ptr<CVertexStreams> Streams;
};

// One colour of the colour buffer as 0xRRGGBBAA, (0, 0) the bottom-left corner.
inline std::uint32_t pixelAt(const testsupport::GlesContext& context, int x, int y)
{
    return context.pixel(x, y);
}

inline bool near(std::uint32_t a, std::uint32_t b, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

}  // namespace gles2test

#define REQUIRE_GLES2_DRIVER(context, driver, ...) REQUIRE_GL_DRIVER(context, driver, __VA_ARGS__)

// What the run-time batching scenes of the GL ES drivers share: a 4 x 4 checker texture, the
// start and end of a frame, and a square of 5 x 5 coloured vertices (too many for a batch to
// take) in client-memory buffers.
// Used by tests and benchmarks alike, so it needs no test framework. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/video/IVideoDriver.h"
#include "talvek/video/image/CImage.h"

namespace testsupport {

// 4 x 4 texels of the two colours, sampled nearest and repeated, so that a coordinate off by a
// texel shows; null when it cannot be made.
inline boost::intrusive_ptr<talvek::video::ITexture>
checkerTexture(talvek::video::IVideoDriver& driver, talvek::video::SColor a,
               talvek::video::SColor b)
{
    using namespace talvek;
    boost::intrusive_ptr<video::CImage> image(
        new (memory::EMH_DEFAULT) video::CImage(video::ECF_R8G8B8A8, core::dimension2d<int>(4, 4)));
    auto* texels = static_cast<unsigned char*>(image->getData());
    for (int i = 0; i < 16; ++i) {
        const video::SColor texel = (i % 4 + i / 4) % 2 == 0 ? a : b;
        std::memcpy(texels + 4 * i, &texel, 4);
    }
    boost::intrusive_ptr<video::ITexture> texture = driver.createTexture(image, "checker", false);
    if (texture) {
        texture->setMinFilter(0);
        texture->setMagFilter(0);
    }
    return texture;
}

// The start of a frame of meshes given in clip space: batching on or off, the target cleared to
// black, identity view and projection transforms.
inline void beginClipSpaceFrame(talvek::video::IVideoDriver& driver, bool batching)
{
    using namespace talvek;
    driver.setOption(video::EDO_BATCHING, batching);
    driver.setClearColor(video::SColor(0, 0, 0, 255));
    driver.clearBuffers(1 | 2);
    driver.setTransform(video::ETS_VIEW, core::IdentityMatrix);
    driver.setTransform(video::ETS_PROJECTION, core::IdentityMatrix);
}

// Its end: the pending batch drawn, batching off again.
inline void endClipSpaceFrame(talvek::video::IVideoDriver& driver)
{
    driver.flush();
    driver.setOption(talvek::video::EDO_BATCHING, false);
}

// The square from -1 to 1 as a 5 x 5 grid of vertices coloured by their place, in triangles.
// `vertex(x, y, colour, u, v)` makes the scene's vertex at (x, y, 0) with texture coordinates
// (u, v); the buffers point into the vectors, which must outlive them.
template <class Vertex> struct SVertexGrid {
    template <class MakeVertex> SVertexGrid(talvek::video::IVideoDriver& driver, MakeVertex vertex)
    {
        using namespace talvek;
        constexpr int side = 5;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float u = float(x) / (side - 1), v = float(y) / (side - 1);
                const video::SColor color(std::uint32_t(255 * u), std::uint32_t(255 * v), 128, 255);
                VertexData.push_back(vertex(2 * u - 1, 2 * v - 1, color, u, v));
            }
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const auto corner = [](int cx, int cy) { return std::uint16_t(cy * side + cx); };
                for (std::uint16_t i : {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1),
                                        corner(x, y), corner(x + 1, y + 1), corner(x, y + 1)})
                    IndexData.push_back(i);
            }
        Vertices = driver.createBuffer(video::EBT_VERTEX, video::EBU_CLIENT,
                                       unsigned(VertexData.size() * sizeof(Vertex)),
                                       VertexData.data(), false);
        Indices = driver.createBuffer(video::EBT_INDEX, video::EBU_CLIENT,
                                      unsigned(IndexData.size() * 2), IndexData.data(), false);
    }
    SVertexGrid(const SVertexGrid&) = delete;
    SVertexGrid& operator=(const SVertexGrid&) = delete;

    unsigned vertexCount() const { return unsigned(VertexData.size()); }
    // All the grid's triangles.
    talvek::video::CPrimitiveStream primitives() const
    {
        return talvek::video::CPrimitiveStream(Indices, 0, unsigned(IndexData.size()), 0,
                                               vertexCount(), talvek::video::EIT_16BIT,
                                               talvek::video::EPT_TRIANGLES);
    }

    std::vector<Vertex> VertexData;
    std::vector<std::uint16_t> IndexData;
    boost::intrusive_ptr<talvek::video::IBuffer> Vertices;
    boost::intrusive_ptr<talvek::video::IBuffer> Indices;
};

}  // namespace testsupport

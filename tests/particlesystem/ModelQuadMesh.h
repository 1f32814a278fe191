// The render mesh of a Collada particle system as the emitter node builds it: a quad of four
// vertices with Position, TexCoord0 (0, 0), (0, 1), (1, 1), (1, 0), Normal and Color0
// interleaved in client memory, indices {0, 1, 2, 0, 2, 3}; and a material whose renderer has a
// "Diffuse Color". For the model tests and the benchmark; the engine must be initialised.
#pragma once

#include <cstring>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SSharedString.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/SShaderParameterDef.h"

namespace modeltest {

using namespace talvek;

inline boost::intrusive_ptr<video::IBuffer> clientBuffer(video::E_BUFFER_TYPE type, unsigned size,
                                                         void* data, bool own)
{
    return boost::intrusive_ptr<video::IBuffer>(
        new video::CNullDriver::CBuffer(type, video::EBU_CLIENT, size, data, own), false);
}

constexpr unsigned kQuadMask = video::vertexAttributeBit(video::EVA_POSITION) |
                               video::vertexAttributeBit(video::EVA_TEXCOORD0) |
                               video::vertexAttributeBit(video::EVA_NORMAL) |
                               video::vertexAttributeBit(video::EVA_COLOR0);

inline boost::intrusive_ptr<scene::CMeshBuffer> makeQuadMesh()
{
    static const unsigned short indices[6] = {0, 1, 2, 0, 2, 3};
    auto streams = video::CVertexStreams::allocate(kQuadMask);
    auto vertices = clientBuffer(video::EBT_VERTEX, 0, nullptr, true);
    const unsigned stride = streams->setupStreams(vertices, kQuadMask);
    vertices->reset(4 * stride, new unsigned char[4 * stride](), true);
    streams->setVertexCount(4);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    auto* data = static_cast<unsigned char*>(vertices->getData());
    const video::SVertexStream* tex = streams->getStream(video::EVA_TEXCOORD0);
    for (unsigned v = 0; v < 4; ++v)
        std::memcpy(data + tex->getBytePosition(v), uv[v], sizeof uv[v]);
    auto index =
        clientBuffer(video::EBT_INDEX, sizeof indices, const_cast<unsigned short*>(indices), false);
    return boost::intrusive_ptr<scene::CMeshBuffer>(
        new scene::CMeshBuffer(streams, video::CPrimitiveStream(index, 0, 6, 0, 4, video::EIT_16BIT,
                                                                video::EPT_TRIANGLES)),
        false);
}

// A material of a one-technique renderer whose only parameter is "Diffuse Color" (SColor).
inline boost::intrusive_ptr<video::CMaterial> makeMaterial(video::SColor diffuse)
{
    const video::SShaderParameterDef definition(
        core::SSharedString("Diffuse Color"), video::ESPT_DIFFUSE_COLOR, video::ESPVT_COLOR, 1, 0);
    const video::SShaderParameterDef* pointers[] = {&definition};
    video::SRenderPass pass;
    video::detail::material_renderer_manager::STechniqueList techniques;
    techniques.push_back(video::STechnique{core::SSharedString("only"), 1, &pass});
    auto renderer = video::CMaterialRenderer::allocate(nullptr, 1, "particles", techniques, 1,
                                                       pointers, 16, 0, nullptr);
    auto material = video::CMaterial::allocate(renderer, "particles");
    material->setParameterCvt(renderer->getParameterID("Diffuse Color"), 0, diffuse);
    return material;
}

}  // namespace modeltest

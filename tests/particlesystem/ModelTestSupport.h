// What the model tests share: the quad render mesh as the emitter node builds it (Position,
// TexCoord0, Normal and Color0 interleaved, four vertices, indices {0, 1, 2, 0, 2, 3}), a material
// whose renderer has a "Diffuse Color", a system of the nine models holding both, and readers of
// its render data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "particlesystem/CColladaParticleSystem.h"
#include "talvek/InitSteps.h"
#include "talvek/core/SSharedString.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/SShaderParameterDef.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace modeltest {

using namespace talvek;
using vec3 = core::vector3d<float>;
using System = ps::IParticleSystem<ps::SParticle>;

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

// The engine (its heaps and shared strings) while a test's objects live; everything allocated
// through the engine since the outermost scope began must be freed when it ends.
struct SEngine {
    SEngine() : running(talvek::init()) {}
    ~SEngine()
    {
        const bool stopped = talvek::exit();
        if (running) {
            EXPECT_TRUE(stopped);
            EXPECT_EQ(allocations.leakedBlocks(), 0);
        }
    }
    testsupport::TalvekAllocScope allocations;
    bool running;
};

// A system of the nine models with the quad mesh and a material; init() is left to the test.
struct SSystem {
    explicit SSystem(video::SColor diffuse = video::SColor(255, 255, 255, 255))
        : mesh(makeQuadMesh()), material(makeMaterial(diffuse)),
          system(ps::createColladaParticleSystem())
    {
        system->setParameter("RenderMesh", mesh.get());
        system->setParameter("RenderMaterial", material.get());
    }
    ps::CColladaParticleSystem& models()
    {
        return static_cast<ps::CColladaParticleSystem&>(*system);
    }

    SEngine engine;
    boost::intrusive_ptr<scene::CMeshBuffer> mesh;
    boost::intrusive_ptr<video::CMaterial> material;
    std::unique_ptr<System> system;
};

// One vertex of the render data as the model wrote it.
struct SVertex {
    vec3 Position;
    float U, V;
    vec3 Normal;
    video::SColor Color;
};

inline std::vector<SVertex> readVertices(const scene::CMeshBuffer& data)
{
    const auto& streams = *data.getVertexStreams();
    const video::SVertexStream* position = streams.getStream(video::EVA_POSITION);
    const video::SVertexStream* tex = streams.getStream(video::EVA_TEXCOORD0);
    const video::SVertexStream* normal = streams.getStream(video::EVA_NORMAL);
    const video::SVertexStream* colour = streams.getStream(video::EVA_COLOR0);
    const auto* bytes = static_cast<const unsigned char*>(position->Buffer->getData());
    std::vector<SVertex> out(streams.getVertexCount());
    for (unsigned v = 0; v < out.size(); ++v) {
        float uv[2];
        std::memcpy(&out[v].Position, bytes + position->getBytePosition(v), 12);
        std::memcpy(uv, bytes + tex->getBytePosition(v), 8);
        out[v].U = uv[0];
        out[v].V = uv[1];
        std::memcpy(&out[v].Normal, bytes + normal->getBytePosition(v), 12);
        std::memcpy(&out[v].Color, bytes + colour->getBytePosition(v), 4);
    }
    return out;
}

inline std::vector<unsigned short> readIndices(const scene::CMeshBuffer& data)
{
    const video::CPrimitiveStream& p = data.getPrimitiveStream();
    const auto* indices = reinterpret_cast<const unsigned short*>(
        static_cast<const unsigned char*>(p.IndexBuffer->getData()) + p.Offset);
    return std::vector<unsigned short>(indices, indices + p.IndexCount);
}

}  // namespace modeltest

// What the model tests share: the engine while they run, a system of the nine models with the
// quad render mesh and a material (ModelQuadMesh.h), and readers of its render data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "ModelQuadMesh.h"
#include "particlesystem/CColladaParticleSystem.h"
#include "talvek/InitSteps.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace modeltest {

using namespace talvek;
using vec3 = core::vector3d<float>;
using System = ps::IParticleSystem<ps::SParticle>;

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

// Meshes of collision triangles for the selector and collision tests and the benchmark: one
// indexed buffer of float positions on a client buffer (16-bit indices, so at most 65,536 corners),
// so that a triangle selector reads each triangle back as given (selectors reverse the corners of
// every index group).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/triangle3d.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CVertexStreams.h"

namespace testsupport {
namespace scene {

inline boost::intrusive_ptr<talvek::video::IBuffer>
collisionBuffer(talvek::video::E_BUFFER_TYPE type, const void* bytes, std::size_t size)
{
    void* data = size ? TalvekAlloc(size, talvek::memory::EMH_DEFAULT) : nullptr;
    if (data)
        std::memcpy(data, bytes, size);
    return boost::intrusive_ptr<talvek::video::IBuffer>(
        new talvek::video::CNullDriver::CBuffer(type, talvek::video::EBU_CLIENT,
                                                data ? unsigned(size) : 0, data, true),
        false);
}

// Corners are shared: `positions` are the vertices, each index triple (a, b, c) one triangle
// (positions[a], positions[b], positions[c]) as the selector will hand it out.
inline boost::intrusive_ptr<talvek::scene::CMesh>
collisionMesh(const std::vector<talvek::core::vector3d<float>>& positions,
              const std::vector<std::uint16_t>& triangles)
{
    using namespace talvek::video;
    std::vector<std::uint16_t> stored;
    stored.reserve(triangles.size());
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3)
        stored.insert(stored.end(), {triangles[i + 2], triangles[i + 1], triangles[i]});
    std::vector<float> values;
    values.reserve(positions.size() * 3);
    for (const auto& p : positions)
        values.insert(values.end(), {p.X, p.Y, p.Z});

    auto streams = CVertexStreams::allocate(vertexAttributeBit(EVA_POSITION));
    SVertexStreamData data;
    data.Buffer = collisionBuffer(EBT_VERTEX, values.data(), values.size() * sizeof(float));
    data.Offset = 0;
    data.ValueType = EVAVT_FLOAT;
    data.ComponentCount = 3;
    data.Stride = 12;
    streams->setStream(streams->begin(), data);
    streams->setVertexCount(static_cast<unsigned>(positions.size()));
    boost::intrusive_ptr<talvek::scene::CMeshBuffer> buffer(
        new talvek::scene::CMeshBuffer(
            streams,
            CPrimitiveStream(
                collisionBuffer(EBT_INDEX, stored.data(), stored.size() * sizeof(std::uint16_t)), 0,
                static_cast<std::uint32_t>(stored.size()), 0,
                static_cast<std::uint32_t>(positions.size()), EIT_16BIT, EPT_TRIANGLES)),
        false);
    // Meshes start without references.
    boost::intrusive_ptr<talvek::scene::CMesh> mesh(new talvek::scene::CMesh());
    mesh->addMeshBuffer(buffer, nullptr, nullptr);
    mesh->recalculateBoundingBox();
    return mesh;
}

// Each triangle with corners of its own.
inline boost::intrusive_ptr<talvek::scene::CMesh>
collisionMesh(const std::vector<talvek::core::triangle3d<float>>& list)
{
    std::vector<talvek::core::vector3d<float>> positions;
    std::vector<std::uint16_t> indices;
    for (const auto& t : list) {
        for (const auto* p : {&t.pointA, &t.pointB, &t.pointC}) {
            indices.push_back(static_cast<std::uint16_t>(positions.size()));
            positions.push_back(*p);
        }
    }
    return collisionMesh(positions, indices);
}

}  // namespace scene
}  // namespace testsupport

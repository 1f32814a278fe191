// Batch meshes built by hand for the batch scene node's tests, fuzz target and benchmark: one quad
// a segment (four vertices whose corners span the segment's box, indices 0 1 2 2 1 3 after its
// first vertex, so that every drawn index names its segment), in client-memory buffers of the
// null driver's kind, with materials of one null-shader pass that blends or not.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/talvek/OnePassRenderer.h"

namespace testsupport {
namespace scene {

constexpr unsigned QUAD_VERTICES = 4;
constexpr unsigned QUAD_INDICES = 6;

// A client-memory buffer owning an engine-allocated copy of the bytes.
inline boost::intrusive_ptr<talvek::video::IBuffer> clientCopy(talvek::video::E_BUFFER_TYPE type,
                                                               const void* bytes, std::size_t size)
{
    void* data = size ? TalvekAlloc(size, talvek::memory::EMH_DEFAULT) : nullptr;
    if (data)
        std::memcpy(data, bytes, size);
    return boost::intrusive_ptr<talvek::video::IBuffer>(
        new talvek::video::CNullDriver::CBuffer(type, talvek::video::EBU_CLIENT,
                                                data ? unsigned(size) : 0, data, true),
        false);
}

// Appends a batch of one quad a box drawn with (a clone of) `material`; false when the mesh
// refused the batch, a segment or the buffer.
inline bool addQuadBatch(talvek::scene::CBatchMesh& mesh,
                         const boost::intrusive_ptr<talvek::video::CMaterial>& material,
                         const std::vector<talvek::core::aabbox3d<float>>& boxes)
{
    using namespace talvek::video;
    using V3 = talvek::core::vector3d<float>;
    const std::uint32_t batch = mesh.addBatch();
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    for (const auto& box : boxes) {
        if (mesh.addSegment(QUAD_VERTICES, QUAD_INDICES) == talvek::scene::CBatchMesh::NO_SEGMENT)
            return false;
        const std::uint16_t first = static_cast<std::uint16_t>(positions.size() / 3);
        const V3 corners[QUAD_VERTICES] = {box.MinEdge, box.MaxEdge,
                                           V3(box.MinEdge.X, box.MaxEdge.Y, box.MinEdge.Z),
                                           V3(box.MaxEdge.X, box.MinEdge.Y, box.MaxEdge.Z)};
        for (const V3& c : corners)
            positions.insert(positions.end(), {c.X, c.Y, c.Z});
        for (std::uint16_t i : {0, 1, 2, 2, 1, 3})
            indices.push_back(static_cast<std::uint16_t>(first + i));
    }
    const unsigned vertices = static_cast<unsigned>(positions.size() / 3);
    const auto streams = CVertexStreams::allocate(0, 0);
    streams->getStream(EVA_POSITION)
        ->set(clientCopy(EBT_VERTEX, positions.data(), positions.size() * sizeof(float)), 0,
              EVAVT_FLOAT, 3, 12);
    streams->setVertexCount(vertices);
    const boost::intrusive_ptr<talvek::scene::CMeshBuffer> buffer(
        new talvek::scene::CMeshBuffer(
            streams,
            CPrimitiveStream(
                clientCopy(EBT_INDEX, indices.data(), indices.size() * sizeof(std::uint16_t)), 0,
                static_cast<unsigned>(indices.size()), 0, vertices, EIT_16BIT, EPT_TRIANGLES)),
        false);
    return mesh.setBuffer(batch, buffer, material);
}

}  // namespace scene
}  // namespace testsupport

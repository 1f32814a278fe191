// One drawable piece of geometry: its vertex streams, its primitive stream (whose vertex range is
// what process buffers are asked for) and the driver binding the driver makes for it on the first
// process-buffer request that keeps its memory. IVideoDriver::drawMeshBuffer draws the three.
//
// Reference counted (one reference for the creator); the mesh buffer owns its binding and shares
// its streams. The binding is the buffer's extension: it is told when the buffer dies
// (CDriverBinding::onDelete) and then deleted with it. A buffer baked into a batch mesh as a
// dynamic segment carries a link to that mesh and segment, which the mesh writes and clears.
// Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"

namespace talvek {
namespace collada {
struct SBufferConfig;
struct SMesh;
}  // namespace collada

namespace video {
class CDriverBinding;
class IVideoDriver;
}  // namespace video

namespace scene {

class CBatchMesh;

// The batch mesh and segment a buffer was baked into; no mesh when it was not.
struct SSegmentLink {
    CBatchMesh* Mesh = nullptr;
    std::uint32_t Segment = 0;
};

class CMeshBuffer : public IReferenceCounted {
public:
    CMeshBuffer() = default;
    CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& streams,
                const video::CPrimitiveStream& primitives)
        : m_vertexStreams(streams), m_primitiveStream(primitives)
    {
    }
    // Buffer `bufferIndex` of a Collada mesh: its index buffer and the vertex buffers of its
    // sources, made through the driver the first time and kept in the records for the next
    // buffer of the file, set up with the configurations. An attribute whose source is missing
    // or unusable gets no stream; a buffer without position, with vertices or indices past its
    // data, or of an unknown kind gets an empty primitive stream. Each such case is logged.
    CMeshBuffer(video::IVideoDriver* driver, collada::SMesh& mesh, unsigned bufferIndex,
                const collada::SBufferConfig& vertexConfig,
                const collada::SBufferConfig& indexConfig);
    ~CMeshBuffer() override;
    CMeshBuffer(const CMeshBuffer&) = delete;
    CMeshBuffer& operator=(const CMeshBuffer&) = delete;

    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const
    {
        return m_vertexStreams;
    }
    void setVertexStreams(const boost::intrusive_ptr<video::CVertexStreams>& streams)
    {
        m_vertexStreams = streams;
    }
    video::CPrimitiveStream& getPrimitiveStream() { return m_primitiveStream; }
    const video::CPrimitiveStream& getPrimitiveStream() const { return m_primitiveStream; }

    // A new buffer (one reference) with a copy of the streams, the same index buffer and
    // primitive values and the same flag, without binding or segment link.
    boost::intrusive_ptr<CMeshBuffer> clone() const;

    // A mark for the buffer's users; the engine only copies it.
    bool getFlag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }

    // Null until the driver makes it.
    video::CDriverBinding* getDriverBinding() const { return m_driverBinding; }
    // Where the driver puts the binding it makes; the mesh buffer deletes it.
    video::CDriverBinding** getDriverBindingSlot() { return &m_driverBinding; }

    const SSegmentLink& getSegmentLink() const { return m_segmentLink; }
    // The link is the batch mesh's bookkeeping, not the buffer's content: a mesh that holds the
    // buffer as const still writes it.
    void setSegmentLink(CBatchMesh* mesh, std::uint32_t segment) const
    {
        m_segmentLink = SSegmentLink{mesh, segment};
    }
    void clearSegmentLink() const { m_segmentLink = SSegmentLink(); }

protected:
    void onDelete() override;

private:
    boost::intrusive_ptr<video::CVertexStreams> m_vertexStreams;
    video::CPrimitiveStream m_primitiveStream;
    video::CDriverBinding* m_driverBinding = nullptr;
    mutable SSegmentLink m_segmentLink;
    bool m_flag = false;
};

}  // namespace scene
}  // namespace talvek

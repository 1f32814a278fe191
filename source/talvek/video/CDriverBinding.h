// What a driver keeps for one mesh buffer: the vertex buffer its recomputed vertices live in
// between frames (software skinning, morphing), with the vertex range and attributes the buffer
// was made for. The mesh buffer owns its binding; the driver makes it (IVideoDriver::
// createBinding) on the first process-buffer request that keeps its memory. Renderer thread only.
//
// The detail functions attach a scratch buffer to the streams of an attribute mask as one
// interleaved vertex and detach it again; the driver's own scratch buffers use them as well.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/video/EProcessBuffer.h"
#include "talvek/video/IBuffer.h"

namespace talvek {
namespace video {

class CVertexStreams;
class IVideoDriver;

class CDriverBinding {
public:
    explicit CDriverBinding(IVideoDriver* driver) : m_driver(driver) {}
    // Frees the buffer's memory (streams still pointing at it see an empty buffer), then lets
    // the buffer go.
    virtual ~CDriverBinding();
    CDriverBinding(const CDriverBinding&) = delete;
    CDriverBinding& operator=(const CDriverBinding&) = delete;

    virtual void onDelete() {}

    // Attaches the binding's buffer to the streams of `mask` for vertices [start, end):
    // - the buffer holds data made for this range and mask: attached again, EDAR_ATTACHED;
    // - otherwise, with `allocate`: the buffer (made through the driver when there is none) gets
    //   fresh memory for the range, is attached and remembered with the range: EDAR_ATTACHED,
    //   or EDAR_NOT_ATTACHED when there is nothing to attach (empty mask or range, which leaves
    //   the binding without buffer) or no memory;
    // - without: EDAR_OTHER_RANGE when the buffer holds data for another range or mask, else
    //   EDAR_NOT_ATTACHED.
    E_DRIVER_ALLOCATION_RESULT getProcessBuffer(IVideoDriver* driver, unsigned start, unsigned end,
                                                unsigned mask, CVertexStreams& streams,
                                                bool allocate);

    // Empties the buffer (its memory is freed), keeping the buffer object for the next request.
    void releaseBufferMemory();

    const boost::intrusive_ptr<IBuffer>& getBuffer() const { return m_buffer; }
    unsigned getVertexStart() const { return m_vertexStart; }
    unsigned getVertexEnd() const { return m_vertexEnd; }
    unsigned getAttributeMask() const { return m_attributeMask; }
    unsigned getStride() const { return m_stride; }
    IVideoDriver* getDriver() const { return m_driver; }

private:
    bool holdsData() const { return m_buffer && m_buffer->getData(); }

    boost::intrusive_ptr<IBuffer> m_buffer;
    std::uint32_t m_vertexStart = 0;
    std::uint32_t m_vertexEnd = 0;
    std::uint32_t m_attributeMask = 0;
    std::uint16_t m_stride = 0;
    // Not owned: the driver outlives the mesh buffers it binds.
    IVideoDriver* m_driver;
};

namespace detail {

// Lays the streams of `mask` out as one interleaved vertex: in stream order each gets the
// running byte total as offset. Returns the total, the stride.
unsigned getStrides(unsigned mask, CVertexStreams& streams);
// Gives the streams of `mask` the buffer and the stride and moves their offsets by offsetShift;
// the streams are no longer homogeneous.
void assignBuffer(const boost::intrusive_ptr<IBuffer>& buffer, unsigned stride, int offsetShift,
                  unsigned mask, CVertexStreams& streams);
// Detaches the buffer assignBuffer attached for a range starting at `start`: returns the buffer
// of the first stream of `mask`, and for it and every later stream of the mask clears the buffer
// and the stride and takes the range shift back out of the offset.
boost::intrusive_ptr<IBuffer> clearBuffer(unsigned start, unsigned mask, CVertexStreams& streams);

}  // namespace detail
}  // namespace video
}  // namespace talvek

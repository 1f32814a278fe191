// The vertex layout of a draw: one SVertexStream per vertex attribute present (bit n of the
// attribute mask = attribute n), in ascending attribute order, followed by the scale-and-offset
// records with which quantised positions and texture coordinates are turned back into floats.
//
// One variable-size block holding header, streams and records, made only by allocate() and held
// through boost::intrusive_ptr (the count starts at 0). Lookups walk the sorted streams without
// allocating. The flags say whether all streams share one buffer (homogeneous), whether values
// are quantised, and whether every buffer has a client copy; the setters keep the homogeneous
// flag up to date, updateStates() recomputes both. Renderer thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/ISharedMemoryBlockHeader.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector3d.h"
#include "talvek/video/SVertexStream.h"

namespace talvek {
namespace video {

class CVertexStreams : public ISharedMemoryBlockHeader<CVertexStreams> {
public:
    enum E_FLAG : std::uint16_t {
        EVSF_HOMOGENEOUS = 1,
        // Positions are scaled and offset by the position record.
        EVSF_QUANTIZED_POSITION = 2,
        EVSF_CLIENT_DATA = 4,
        // Texture-coordinate set k is quantised: EVSF_QUANTIZED_TEXCOORD0 << k.
        EVSF_QUANTIZED_TEXCOORD0 = 8
    };
    static constexpr std::uint16_t INITIAL_FLAGS = EVSF_HOMOGENEOUS | EVSF_CLIENT_DATA;
    // The attribute bits of TexCoord0 to TexCoord7, which allocate(mask) counts.
    static constexpr unsigned TEXCOORD0_7_MASK = 0x1FE;

    // value = stored x Scale + Offset.
    struct STransform {
        core::vector3d<float> Scale;
        core::vector3d<float> Offset;
    };

    // A block with the vertex count and mask, one record for the position and one per texture
    // coordinate set; the streams (one per mask bit, in bit order) and the records are copied
    // from the arrays, or empty and zero without them. `streamCount` must be the number of mask
    // bits. Null when the block cannot be allocated (logged).
    static boost::intrusive_ptr<CVertexStreams>
    allocate(unsigned vertexCount, unsigned mask, unsigned char texCoordSetCount,
             unsigned char streamCount, const SVertexStream* streams, const STransform* transforms);
    // Position always, bits 24 and up dropped, and TexCoord0 up to the given count of sets (at
    // most 16) added to the mask; vertex count 0, empty streams.
    static boost::intrusive_ptr<CVertexStreams> allocate(unsigned char texCoordSetCount,
                                                         unsigned mask);
    // The TexCoord0-TexCoord7 bits of the mask become that many sets from TexCoord0 on.
    static boost::intrusive_ptr<CVertexStreams> allocate(unsigned mask);

    // The same counts, streams (sharing their buffers), records and flags.
    boost::intrusive_ptr<CVertexStreams> clone() const;

    unsigned getAttributeMask() const { return m_attributeMask; }
    // The attributes whose stream has a buffer.
    unsigned getActiveAttributeMask() const;
    unsigned getVertexCount() const { return m_vertexCount; }
    void setVertexCount(unsigned count) { m_vertexCount = count; }
    unsigned char getTexCoordSetCount() const { return m_texCoordSetCount; }
    unsigned char getStreamCount() const { return m_streamCount; }
    std::uint16_t getFlags() const { return m_flags; }
    bool hasFlag(E_FLAG flag) const { return (m_flags & flag) != 0; }
    void setFlag(E_FLAG flag, bool on)
    {
        m_flags = static_cast<std::uint16_t>(on ? m_flags | flag : m_flags & ~flag);
    }

    SVertexStream* begin() { return reinterpret_cast<SVertexStream*>(blockAt(streamsOffset())); }
    SVertexStream* end() { return m_endOfStreams; }
    const SVertexStream* begin() const { return const_cast<CVertexStreams*>(this)->begin(); }
    const SVertexStream* end() const { return m_endOfStreams; }
    // Record 0 is the position's, record 1 + k texture-coordinate set k's; there are
    // getTexCoordSetCount() + 1.
    STransform& getTransform(unsigned record) { return transforms()[record]; }
    const STransform& getTransform(unsigned record) const
    {
        return const_cast<CVertexStreams*>(this)->transforms()[record];
    }

    // Walks from `first` (up to `last`) to the first stream whose attribute is not below
    // `attribute` and returns it when it is that attribute, else end(). Pass the previous result
    // as `first` to walk attributes in ascending order.
    SVertexStream* getStream(unsigned attribute, SVertexStream* first, SVertexStream* last);
    const SVertexStream* getStream(unsigned attribute, const SVertexStream* first,
                                   const SVertexStream* last) const;
    SVertexStream* getStream(unsigned attribute) { return getStream(attribute, begin(), end()); }
    const SVertexStream* getStream(unsigned attribute) const
    {
        return getStream(attribute, begin(), end());
    }

    // The setters below update the homogeneous flag afterwards; `notHomogeneous` clears it.
    void setStream(SVertexStream* stream, const SVertexStreamData& data,
                   bool notHomogeneous = false);
    // Copies the source's buffer, format and stride, with its offset moved by offsetDelta.
    void setStream(SVertexStream* stream, const SVertexStream& source, int offsetDelta,
                   bool notHomogeneous = false);
    void setStreamBuffer(SVertexStream* stream, const boost::intrusive_ptr<IBuffer>& buffer,
                         bool notHomogeneous = false);
    // setStream(stream, source stream, offsetDelta) for each attribute in mask, this block's and
    // the source's mask, in ascending order; returns the attributes set.
    unsigned setStreams(const CVertexStreams& source, unsigned mask, int offsetDelta,
                        bool notHomogeneous = false);

    // Lays one interleaved vertex out in `buffer`: the streams of `mask` get the buffer and
    // their attribute's default format one after another, and the common stride; the others
    // are cleared. Returns the stride.
    unsigned setupStreams(const boost::intrusive_ptr<IBuffer>& buffer, unsigned mask);
    // `data` holds one element per stream of this block: the streams in mask take theirs, the
    // others are cleared. Returns mask & this block's mask.
    unsigned setupStreams(const SVertexStreamData* data, unsigned mask,
                          bool notHomogeneous = false);

    // Copies vertices [first, last) of the source to this block's vertices from
    // destinationFirst on, for each attribute in mask and both blocks whose streams both have
    // buffers and the same format. Returns the attributes copied.
    unsigned copyStreams(const CVertexStreams& source, unsigned first, unsigned last,
                         unsigned destinationFirst, unsigned mask);

    void addOffset(int delta);

    // Whether the streams with buffers among the attributes of mask all share one buffer (true
    // when none has one).
    bool isHomogeneous(unsigned mask) const;

    // The box of the positions of vertices [first, last), dequantised when the positions are;
    // all zero without position data or vertices, or when the range lies outside the buffer
    // (logged).
    void computeBoundingBox(unsigned first, unsigned last, core::aabbox3d<float>& box) const;

    // Recomputes the homogeneous and the client-data flag.
    void updateStates(bool notHomogeneous = false);
    void updateHomogeneityInternal(bool notHomogeneous);

private:
    template <typename U>
    friend void ::talvek::intrusive_ptr_release(const ISharedMemoryBlockHeader<U>*);

    CVertexStreams(unsigned vertexCount, unsigned mask, unsigned char texCoordSetCount,
                   unsigned char streamCount, const SVertexStream* streams,
                   const STransform* transforms);
    ~CVertexStreams();
    CVertexStreams(const CVertexStreams&) = delete;
    CVertexStreams& operator=(const CVertexStreams&) = delete;

    // Calls f(own stream, source stream) for each attribute of mask in ascending order; every
    // attribute of mask must be in both blocks.
    template <class F> void forEachSharedStream(const CVertexStreams& source, unsigned mask, F&& f);

    static std::size_t streamsOffset();
    static std::size_t transformsOffset(unsigned streamCount);
    unsigned char* blockAt(std::size_t offset)
    {
        return reinterpret_cast<unsigned char*>(this) + offset;
    }
    STransform* transforms()
    {
        return reinterpret_cast<STransform*>(blockAt(transformsOffset(m_streamCount)));
    }

    std::uint32_t m_attributeMask;
    std::uint32_t m_vertexCount;
    std::uint8_t m_texCoordSetCount;
    std::uint8_t m_streamCount;
    std::uint16_t m_flags = INITIAL_FLAGS;
    SVertexStream* m_endOfStreams;
};

}  // namespace video
}  // namespace talvek

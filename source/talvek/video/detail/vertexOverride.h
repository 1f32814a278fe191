// What the bakers' vertex copies share: both sides of a copy mapped attribute by attribute, with
// the range checks that keep every read and write inside a buffer, and the colour given to
// vertices that have none. Renderer thread only.
#pragma once

#include "talvek/core/CMatrix4.h"
#include "talvek/video/EVertexAttribute.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {

class CMaterial;
class CVertexStreams;
struct SVertexStream;

namespace detail {

// One side of a copy: the stream feeding each attribute of the mask (none when the map has no
// stream for it, the stream has no buffer or the buffer cannot be mapped) and its mapped data.
// Maps for reading or for writing while it lives; stack arrays only, no allocation.
class CStreamSide {
public:
    // `map` holds EVA_COUNT stream positions (null: no attribute has a stream).
    CStreamSide(const CVertexStreams& streams, const unsigned char* map, unsigned mask, bool write);
    ~CStreamSide();
    CStreamSide(const CStreamSide&) = delete;
    CStreamSide& operator=(const CStreamSide&) = delete;

    const SVertexStream* stream(unsigned attribute) const { return m_streams[attribute]; }
    // Vertex `first` of the attribute, when vertices [first, first + count) of `bytes` each lie
    // inside the stream's buffer; null otherwise (nothing is read or written past its data).
    unsigned char* at(unsigned attribute, unsigned first, unsigned count, unsigned bytes) const;

private:
    const SVertexStream* m_streams[EVA_COUNT];
    unsigned char* m_data[EVA_COUNT];
};

// The value of the material's first Diffuse Color parameter, opaque white without one.
SColor firstDiffuseColor(const CMaterial& material);

// Writes the colour into `count` vertices `stride` bytes apart.
void fillColor(unsigned char* to, unsigned stride, unsigned count, SColor colour);

// One draw's vertices on their way into a batch: vertices [SourceFirst, SourceFirst + Count) of
// the source side go to vertices from TargetFirst on of the target side.
struct SVertexCopy {
    const CVertexStreams& Source;  // for its quantisation records
    const CStreamSide& From;
    const CStreamSide& To;
    unsigned SourceFirst;
    unsigned TargetFirst;
    unsigned Count;
    const core::CMatrix4<float>& World;
    SColor Diffuse;
};

enum E_ATTRIBUTE_COPY {
    EAC_WRITTEN,
    // The batch layout has no place for it, the target no stream, or the source neither a
    // stream nor a value type the copy reads.
    EAC_NOT_WRITTEN,
    // Some vertex of the range lies outside the source's or the target's buffer: nothing written.
    EAC_OUT_OF_RANGE
};

// Copies one attribute into the float layout of the batches: Position as 3 floats through the
// world transform, TexCoord0 to TexCoord7 as 2 floats through textureMatrix, both dequantised by
// the source's records (folded into the matrix when it is not the identity); Normal as 3 floats
// turned by the world's 3 x 3; Color0 as its 4 bytes, or the diffuse colour when the source has
// none. Other attributes are not written.
E_ATTRIBUTE_COPY copyAttribute(const SVertexCopy& copy, unsigned attribute,
                               const core::CMatrix4<float>& textureMatrix);

}  // namespace detail
}  // namespace video
}  // namespace talvek

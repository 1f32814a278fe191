// The map from the vertex attributes a shader consumes to the vertex streams that feed them: one
// byte per E_VERTEX_ATTRIBUTE holding the index of its stream, 255 for none. Held through
// boost::intrusive_ptr (the count starts at 0). Declared so far only as far as batch bakers hand
// maps around.
#pragma once

#include <cstring>

#include "talvek/ISharedObject.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace video {

class CVertexAttributeMap : public ISharedObject<CVertexAttributeMap> {
public:
    static constexpr unsigned char NO_STREAM = 255;

    // Every attribute without a stream.
    CVertexAttributeMap() { std::memset(m_streams, NO_STREAM, sizeof(m_streams)); }
    // Copies EVA_COUNT bytes.
    explicit CVertexAttributeMap(const unsigned char* bytes)
    {
        std::memcpy(m_streams, bytes, sizeof(m_streams));
    }

    // EVA_COUNT bytes.
    const unsigned char* getBytes() const { return m_streams; }

private:
    unsigned char m_streams[EVA_COUNT];
};

}  // namespace video
}  // namespace talvek

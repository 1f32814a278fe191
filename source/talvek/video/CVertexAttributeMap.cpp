#include "talvek/video/CVertexAttributeMap.h"

#include "talvek/video/CVertexStreams.h"

namespace talvek {
namespace video {

unsigned char* makeDefaultAttributeMap(const CVertexStreams* streams, unsigned char* map)
{
    std::memset(map, CVertexAttributeMap::NO_STREAM, EVA_COUNT);
    if (!streams)
        return map;
    unsigned index = 0;
    for (const SVertexStream* stream = streams->begin(); stream != streams->end();
         ++stream, ++index) {
        if (stream->Attribute < EVA_COUNT)
            map[stream->Attribute] = static_cast<unsigned char>(index);
    }
    return map;
}

CVertexAttributeMap::CVertexAttributeMap(const CVertexStreams* streams)
{
    makeDefaultAttributeMap(streams, m_streams);
}

CVertexAttributeMap::CVertexAttributeMap(const CVertexStreams* streams, unsigned count,
                                         const unsigned char* pairs, bool sorted)
    : CVertexAttributeMap()
{
    if (streams)
        set(streams, count, pairs, sorted);
}

void CVertexAttributeMap::set(const CVertexStreams* streams, unsigned count,
                              const unsigned char* pairs, bool sorted)
{
    const SVertexStream* from = streams->begin();
    for (unsigned i = 0; i < count; ++i) {
        const unsigned shaderAttribute = pairs[2 * i];
        const SVertexStream* found =
            streams->getStream(pairs[2 * i + 1], sorted ? from : streams->begin(), streams->end());
        if (found == streams->end() || shaderAttribute >= EVA_COUNT)
            continue;
        m_streams[shaderAttribute] = static_cast<unsigned char>(found - streams->begin());
        from = found;
    }
}

}  // namespace video
}  // namespace talvek

#include "talvek/video/EVertexAttribute.h"

#include <cstddef>

namespace talvek {
namespace video {

namespace {

const char* const VertexAttributeNames[] = {
    "Position",   "TexCoord0",  "TexCoord1",   "TexCoord2",   "TexCoord3",
    "TexCoord4",  "TexCoord5",  "TexCoord6",   "TexCoord7",   "TexCoord8",
    "TexCoord9",  "TexCoord10", "TexCoord11",  "TexCoord12",  "TexCoord13",
    "TexCoord14", "TexCoord15", "Normal",      "Color0",      "Color1",
    "Tangent",    "Binormal",   "SkinWeights", "SkinIndices", nullptr};

static_assert(sizeof(VertexAttributeNames) / sizeof(VertexAttributeNames[0]) ==
                  std::size_t(EVA_COUNT) + 1,
              "one name per vertex attribute and a null entry");

}  // namespace

const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE*)
{
    return VertexAttributeNames;
}

}  // namespace video
}  // namespace talvek

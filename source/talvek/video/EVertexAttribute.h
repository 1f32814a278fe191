// The vertex attributes a shader may read; each is one bit in the attribute masks of shaders and
// vertex streams. Stored in 16 bits; 255 means no attribute.
#pragma once

namespace talvek {
namespace video {

enum E_VERTEX_ATTRIBUTE : unsigned short {
    EVA_POSITION = 0,
    EVA_TEXCOORD0,
    EVA_TEXCOORD1,
    EVA_TEXCOORD2,
    EVA_TEXCOORD3,
    EVA_TEXCOORD4,
    EVA_TEXCOORD5,
    EVA_TEXCOORD6,
    EVA_TEXCOORD7,
    EVA_TEXCOORD8,
    EVA_TEXCOORD9,
    EVA_TEXCOORD10,
    EVA_TEXCOORD11,
    EVA_TEXCOORD12,
    EVA_TEXCOORD13,
    EVA_TEXCOORD14,
    EVA_TEXCOORD15,
    EVA_NORMAL,
    EVA_COLOR0,
    EVA_COLOR1,
    EVA_TANGENT,
    EVA_BINORMAL,
    EVA_SKIN_WEIGHTS,
    EVA_SKIN_INDICES,
    EVA_COUNT,
    EVA_NONE = 255
};

// The attribute names ("Position", "TexCoord0" ... "SkinIndices"), in value order, closed by a
// null entry; the pointer argument only selects the overload.
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE*);

}  // namespace video
}  // namespace talvek

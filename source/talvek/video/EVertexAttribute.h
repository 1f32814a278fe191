// The vertex attributes a shader may read, and the value types their data may have; each
// attribute is one bit in the attribute masks of shaders and vertex streams. Attributes are stored
// in 16 bits with 255 meaning none. detail/EVertexAttributeDetail.h gives each attribute's default
// format and each value type's size.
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

// The value type of an attribute's components. Stored in 16 bits; 255 means none.
enum E_VERTEX_ATTRIBUTE_VALUE_TYPE : unsigned short {
    EVAVT_BYTE = 0,
    EVAVT_UBYTE,
    EVAVT_SHORT,
    EVAVT_USHORT,
    EVAVT_INT,
    EVAVT_UINT,
    EVAVT_FLOAT,
    EVAVT_COUNT,
    EVAVT_NONE = 255
};

// The mask bit of an attribute.
constexpr unsigned vertexAttributeBit(unsigned attribute)
{
    return 1u << attribute;
}

// The attribute names ("Position", "TexCoord0" ... "SkinIndices") and the value type names
// ("Byte" ... "Float"), in value order, closed by a null entry; the pointer argument only selects
// the overload.
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE*);
const char* const* getStringsInternal(E_VERTEX_ATTRIBUTE_VALUE_TYPE*);

// The attribute a shader attribute name stands for, from the names shader authors use
// ("position", "normal", "texcoord2", "color" ...), compared in lower case (ASCII capitals only);
// of a name with a dot only the part after the first dot counts ("gl.TexCoord3"). EVA_NONE for
// null and for names in no alias form.
E_VERTEX_ATTRIBUTE guessShaderVertexAttribute(const char* name);

}  // namespace video
}  // namespace talvek

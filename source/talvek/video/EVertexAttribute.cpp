/*
 * Gives vertex attributes and their value types display names, and recognises attributes by the
 * names used in shaders. These are two separate vocabularies: the display names are listed by enum
 * value, while a shader name is cut at its dot, lowered and looked up in the alias table.
 */
#include "talvek/video/EVertexAttribute.h"

#include <cstring>

#include "talvek/core/CScratchText.h"
#include "talvek/video/detail/nameTable.h"

namespace talvek {
namespace video {

namespace {

// The position is the enum value: sixteen texture coordinates follow "Position", which puts
// "Normal" at 17, the value of EVA_NORMAL.
const char* const VertexAttributeNames[] = {
    "Position",   "TexCoord0",  "TexCoord1",   "TexCoord2",   "TexCoord3",
    "TexCoord4",  "TexCoord5",  "TexCoord6",   "TexCoord7",   "TexCoord8",
    "TexCoord9",  "TexCoord10", "TexCoord11",  "TexCoord12",  "TexCoord13",
    "TexCoord14", "TexCoord15", "Normal",      "Color0",      "Color1",
    "Tangent",    "Binormal",   "SkinWeights", "SkinIndices", nullptr};

const char* const VertexAttributeValueTypeNames[] = {
    "Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int", "Unsigned Int", "Float", nullptr};

// Several rows may share an attribute. A spelling should occur once, since the search stops at its
// first row.
struct SAlias {
    const char* Name;
    E_VERTEX_ATTRIBUTE Attribute;
};

// The names shader authors give their attributes, lower case.
const SAlias Aliases[] = {
    {"vertex", EVA_POSITION},
    {"pos", EVA_POSITION},
    {"position", EVA_POSITION},
    {"vertices", EVA_POSITION},
    {"normal", EVA_NORMAL},
    {"normals", EVA_NORMAL},
    {"tangent", EVA_TANGENT},
    {"tangents", EVA_TANGENT},
    {"binormal", EVA_BINORMAL},
    {"binormals", EVA_BINORMAL},
    {"diffuse", EVA_COLOR0},
    {"color", EVA_COLOR0},
    {"color0", EVA_COLOR0},
    {"color1", EVA_COLOR1},
    {"secondarycolor", EVA_COLOR1},
    {"alternatecolor", EVA_COLOR1},
    {"coord", EVA_TEXCOORD0},
    {"coord0", EVA_TEXCOORD0},
    {"texcoord", EVA_TEXCOORD0},
    {"texcoord0", EVA_TEXCOORD0},
    {"coord1", EVA_TEXCOORD1},
    {"texcoord1", EVA_TEXCOORD1},
    {"coord2", EVA_TEXCOORD2},
    {"texcoord2", EVA_TEXCOORD2},
    {"coord3", EVA_TEXCOORD3},
    {"texcoord3", EVA_TEXCOORD3},
    {"coord4", EVA_TEXCOORD4},
    {"texcoord4", EVA_TEXCOORD4},
    {"coord5", EVA_TEXCOORD5},
    {"texcoord5", EVA_TEXCOORD5},
    {"coord6", EVA_TEXCOORD6},
    {"texcoord6", EVA_TEXCOORD6},
    {"coord7", EVA_TEXCOORD7},
    {"texcoord7", EVA_TEXCOORD7},
    {"skinweights", EVA_SKIN_WEIGHTS},
    {"skinweight", EVA_SKIN_WEIGHTS},
    {"skinindices", EVA_SKIN_INDICES},
    {"skinindex", EVA_SKIN_INDICES},
};

}  // namespace

TALVEK_NAME_TABLE(E_VERTEX_ATTRIBUTE, EVA_COUNT, VertexAttributeNames)
TALVEK_NAME_TABLE(E_VERTEX_ATTRIBUTE_VALUE_TYPE, EVAVT_COUNT, VertexAttributeValueTypeNames)

E_VERTEX_ATTRIBUTE guessShaderVertexAttribute(const char* name)
{
    if (!name)
        return EVA_NONE;
    // Cutting after the first dot turns "gl.TexCoord3" into "TexCoord3". A second dot stays in the
    // text, so "a.b.normal" matches no alias.
    const char* dot = std::strchr(name, '.');
    const core::CScratchText scratch(dot ? dot + 1 : name,
                                     "guessShaderVertexAttribute: no scratch memory for");
    const char* lower = scratch.lowerCopy();
    // Without a lowered copy the result is the same as for an unmatched name, so callers cannot
    // tell the two cases apart.
    if (!lower)
        return EVA_NONE;
    // Whole names are compared, so a new spelling needs its own row, in lower case or it can never
    // match. The texture coordinate rows end at 7: "texcoord8" yields EVA_NONE.
    for (const SAlias& alias : Aliases) {
        if (std::strcmp(alias.Name, lower) == 0)
            return alias.Attribute;
    }
    return EVA_NONE;
}

}  // namespace video
}  // namespace talvek

/*
 * Holds two constant tables of text, one for what a shader parameter means and one for how its
 * value is stored, and hands each out through an overload of one function. A name's position in
 * its table is the value of its enumerator, so text and number convert either way by index alone.
 * Compile-time checks tie each table's length to its enumeration, and a null entry closes each
 * table for callers that walk it without knowing the count. Nothing here is written at run time,
 * and no call has to come before another.
 */
#include "talvek/video/EShaderParameterType.h"

#include <cstddef>

namespace talvek {
namespace video {

namespace {

// The text form of the types in stored files; the spellings (such as "Emsission Color") are
// what existing files hold.
const char* const ShaderParameterTypeNames[] = {"Constant",
                                                "Color",
                                                "Texture",
                                                "Texture Matrix",
                                                "Texture Env Color",
                                                "Ambient Color",
                                                "Diffuse Color",
                                                "Specular Color",
                                                "Emsission Color",
                                                "Shininess",
                                                "Alpha Ref",
                                                "Bone Matrices",
                                                "Bone Texture",
                                                "Bone Texture Params",
                                                "Bone Quaternions",
                                                "Weight Mask",
                                                "Light",
                                                "Light Position",
                                                "Light Direction",
                                                "Light Attenuation",
                                                "Light Ambient Color",
                                                "Light Diffuse Color",
                                                "Light Specular Color",
                                                "Light Spot Exponent",
                                                "Light Spot Cutoff",
                                                "Light Cone Angles",
                                                "Scene Ambient Light",
                                                "Fog Density",
                                                "Fog Start End",
                                                "Fog Color",
                                                "Clip Plane",
                                                "Point Size",
                                                "Model Matrix",
                                                "View Matrix",
                                                "Projection Matrix",
                                                "Model View Matrix",
                                                "Model View Projection Matrix",
                                                "Model Matrix Inverse",
                                                "View Matrix Inverse",
                                                "Model View Inverse",
                                                "Model View Projection Inverse",
                                                "Model Matrix Inverse Transpose",
                                                "View Matrix Inverse Transpose",
                                                "Model View Matrix Inverse Transpose",
                                                "Model View Projection Inverse Transpose",
                                                "Model Matrix Transpose",
                                                "View Matrix Transpose",
                                                "Model View Matrix Transpose",
                                                "Model View Projection Matrix Transpose",
                                                "Projection Matrix Inverse",
                                                "Projection Matrix Transpose",
                                                "Projection Matrix Inverse Transpose",
                                                "Texture Bias",
                                                "Camera Near and Far",
                                                "Viewport",
                                                "Viewport Dimensions",
                                                "Viewport Dimensions Inverse",
                                                "Time",
                                                nullptr};

// Entries follow the enumerators row by row, six to a row: "float2" opens the second row at index
// 6, "sampler1D" the third at 12 and "colorf" the fourth at 18. A new type needs its name at the
// same position here as in the enumeration, or every later name shifts to the wrong value.
const char* const ShaderParameterValueTypeNames[] = {
    "ubyte",     "int",       "int2",        "int3",        "int4",        "float",
    "float2",    "float3",    "float4",      "float2x2",    "float3x3",    "float4x4",
    "sampler1D", "sampler2D", "sampler3D",   "samplerCUBE", "samplerRECT", "color",
    "colorf",    "light",     "TextureBias", nullptr};

// The array takes its length from its initialisers, so a forgotten name, or a lost comma that
// joins two literals into one, stops the build: 58 types need 59 entries. Order is not checked;
// two swapped names still compile and would exchange their meanings.
static_assert(sizeof(ShaderParameterTypeNames) / sizeof(ShaderParameterTypeNames[0]) ==
                  std::size_t(ESPT_COUNT) + 1,
              "one name per parameter type and a null entry");
// Here 21 value types need 22 entries. The unknown value, 255, is not covered by the count and
// lies far past the end of the table, so it must be ruled out before indexing.
static_assert(sizeof(ShaderParameterValueTypeNames) / sizeof(ShaderParameterValueTypeNames[0]) ==
                  std::size_t(ESPVT_COUNT) + 1,
              "one name per value type and a null entry");

}  // namespace

// The argument is never read, so a null pointer of the right enum pointer type will do; a bare
// nullptr would be ambiguous between the overloads.
const char* const* getStringsInternal(E_SHADER_PARAMETER_TYPE*)
{
    return ShaderParameterTypeNames;
}

const char* const* getStringsInternal(E_SHADER_PARAMETER_VALUE_TYPE*)
{
    // The table has static storage: the pointer stays valid for the whole run and must not be
    // freed.
    return ShaderParameterValueTypeNames;
}

}  // namespace video
}  // namespace talvek

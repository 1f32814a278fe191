// The words of the material system for shader parameters: what a parameter means (its parameter
// type) and how its value is stored (its value type). Each enumeration has a name table, its text
// form in attributes; detail/EShaderParameterTypeDetail.h describes the storage of each value type.
#pragma once

namespace talvek {
namespace video {

// What a parameter means. Stored in 16 bits in definitions.
enum E_SHADER_PARAMETER_TYPE : unsigned short {
    ESPT_CONSTANT = 0,  // plain value set by the application
    ESPT_COLOR,         // material colour
    ESPT_TEXTURE,       // the only type a shader's texture uniform may be bound to
    ESPT_TEXTURE_MATRIX,
    ESPT_TEXTURE_ENV_COLOR,
    ESPT_AMBIENT_COLOR,
    ESPT_DIFFUSE_COLOR,
    ESPT_SPECULAR_COLOR,
    ESPT_EMISSION_COLOR,
    ESPT_SHININESS,
    ESPT_ALPHA_REF,
    // Skinning values.
    ESPT_BONE_MATRICES,
    ESPT_BONE_TEXTURE,
    ESPT_BONE_TEXTURE_PARAMS,
    ESPT_BONE_QUATERNIONS,
    ESPT_WEIGHT_MASK,
    // A whole light (value type light).
    ESPT_LIGHT,
    // One property of a light; only shader parameters carry these subtypes.
    ESPT_LIGHT_POSITION,
    ESPT_LIGHT_DIRECTION,
    ESPT_LIGHT_ATTENUATION,
    ESPT_LIGHT_AMBIENT_COLOR,
    ESPT_LIGHT_DIFFUSE_COLOR,
    ESPT_LIGHT_SPECULAR_COLOR,
    ESPT_LIGHT_SPOT_EXPONENT,
    ESPT_LIGHT_SPOT_CUTOFF,
    ESPT_LIGHT_CONE_ANGLES,
    // Bound to the driver's global parameters.
    ESPT_SCENE_AMBIENT_LIGHT,
    ESPT_FOG_DENSITY,
    ESPT_FOG_START_END,
    ESPT_FOG_COLOR,
    ESPT_CLIP_PLANE,  // supplied by the driver
    // From here on the driver computes the value for each draw; these may not be material
    // parameters.
    ESPT_POINT_SIZE,
    ESPT_MODEL_MATRIX,
    ESPT_VIEW_MATRIX,
    ESPT_PROJECTION_MATRIX,
    ESPT_MODEL_VIEW_MATRIX,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX,
    ESPT_MODEL_MATRIX_INVERSE,
    ESPT_VIEW_MATRIX_INVERSE,
    ESPT_MODEL_VIEW_INVERSE,
    ESPT_MODEL_VIEW_PROJECTION_INVERSE,
    ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE,
    ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE,
    ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE,
    ESPT_MODEL_MATRIX_TRANSPOSE,
    ESPT_VIEW_MATRIX_TRANSPOSE,
    ESPT_MODEL_VIEW_MATRIX_TRANSPOSE,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE,
    ESPT_PROJECTION_MATRIX_INVERSE,
    ESPT_PROJECTION_MATRIX_TRANSPOSE,
    ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE,
    ESPT_TEXTURE_BIAS,  // taken from the texture bound with the same sub-ID
    ESPT_CAMERA_NEAR_FAR,
    ESPT_VIEWPORT,
    ESPT_VIEWPORT_DIMENSIONS,
    ESPT_VIEWPORT_DIMENSIONS_INVERSE,
    ESPT_TIME,
    ESPT_COUNT,
    // What every guess returns when nothing matches and every deduction starts from.
    ESPT_UNKNOWN = 255
};

// How a parameter's value is stored. Stored in 8 bits.
enum E_SHADER_PARAMETER_VALUE_TYPE : unsigned char {
    ESPVT_UBYTE = 0,
    ESPVT_INT,
    ESPVT_INT2,
    ESPVT_INT3,
    ESPVT_INT4,
    ESPVT_FLOAT,
    ESPVT_FLOAT2,
    ESPVT_FLOAT3,
    ESPVT_FLOAT4,
    ESPVT_FLOAT2X2,
    ESPVT_FLOAT3X3,
    ESPVT_FLOAT4X4,   // a matrix reference: null stands for the identity
    ESPVT_SAMPLER1D,  // the samplers are texture references
    ESPVT_SAMPLER2D,
    ESPVT_SAMPLER3D,
    ESPVT_SAMPLER_CUBE,
    ESPVT_SAMPLER_RECT,
    ESPVT_COLOR,   // SColor
    ESPVT_COLORF,  // SColorf
    ESPVT_LIGHT,   // a CLight reference
    ESPVT_TEXTURE_BIAS,
    ESPVT_COUNT,
    ESPVT_UNKNOWN = 255
};

// The names of the parameter types ("Constant" ... "Time"), in value order, closed by a null
// entry; the pointer argument only selects the overload.
const char* const* getStringsInternal(E_SHADER_PARAMETER_TYPE*);
// The names of the value types ("ubyte" ... "TextureBias"), the same way.
const char* const* getStringsInternal(E_SHADER_PARAMETER_VALUE_TYPE*);

}  // namespace video
}  // namespace talvek

// Enumerations of the fixed-function shader state: shading, fog, hints, texture environment and
// combiners, texture-coordinate and colour generation, and the PSP-style texture and light modes.
// Their display names (the attribute vocabulary) are in detail/EFixedShaderStateStrings.h.
#pragma once

namespace talvek {
namespace video {

enum E_SHADE_MODEL { ESM_FLAT = 0, ESM_SMOOTH, ESM_COUNT };

enum E_FOG_MODE { EFM_NONE = 0, EFM_LINEAR, EFM_EXP, EFM_EXP2, EFM_COUNT };

enum E_RENDER_HINT { ERH_FASTEST = 0, ERH_NICEST, ERH_DONT_CARE, ERH_COUNT };

enum E_TEXTURE_ENV_MODE {
    ETEM_MODULATE = 0,
    ETEM_REPLACE,
    ETEM_DECAL,
    ETEM_BLEND,
    ETEM_ADD,
    ETEM_COMBINE,
    ETEM_COUNT
};

enum E_TEXTURE_COMBINE_MODE {
    ETCM_MODULATE = 0,
    ETCM_REPLACE,
    ETCM_ADD,
    ETCM_ADD_SIGNED,
    ETCM_INTERPOLATE,
    ETCM_SUBTRACT,
    ETCM_DOT3_RGB,
    ETCM_COUNT
};

enum E_TEXTURE_COMBINE_SOURCE {
    ETCS_TEXTURE = 0,
    ETCS_CONSTANT,
    ETCS_PREVIOUS,
    ETCS_PRIMARY_COLOR,
    ETCS_COUNT
};

enum E_TEXTURE_COMBINE_OPERAND {
    ETCO_SRC_COLOR = 0,
    ETCO_ONE_MINUS_SRC_COLOR,
    ETCO_SRC_ALPHA,
    ETCO_ONE_MINUS_SRC_ALPHA,
    ETCO_COUNT
};

enum E_TEX_GEN_TYPE { ETGT_NONE = 0, ETGT_SIMPLE_SPHERE_MAP, ETGT_SPHERE_MAP, ETGT_COUNT };

// Vertex colours computed from a light: the light direction (or the direction towards a point
// light) encoded as a colour, in object or tangent space.
enum E_COLOR_GEN {
    ECG_NONE = 0,
    ECG_SKINNED_OBJECT_SPACE_DIRECTIONAL_LIGHT,
    ECG_SKINNED_OBJECT_SPACE_POINT_LIGHT,
    ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT,
    ECG_OBJECT_SPACE_POINT_LIGHT,
    ECG_TANGENT_SPACE_DIRECTIONAL_LIGHT,
    ECG_TANGENT_SPACE_POINT_LIGHT,
    ECG_COUNT
};

enum E_PSP_TEXTURE_FUNC_MODE {
    EPTFM_MODULATE = 0,
    EPTFM_REPLACE,
    EPTFM_DECAL,
    EPTFM_BLEND,
    EPTFM_ADD,
    EPTFM_COUNT
};

enum E_PSP_TEXTURE_FUNC_COLOR { EPTFC_RGB = 0, EPTFC_RGBA, EPTFC_COUNT };

enum E_PSP_TEXTURE_MAP_MODE {
    EPTMM_UV_MAP = 0,
    EPTMM_PROJECTION_MAP,
    EPTMM_SHADE_MAP,
    EPTMM_COUNT
};

enum E_PSP_TEXTURE_PROJECTION_MAP_MODE {
    EPTPMM_VERTEX_COORDINATES = 0,
    EPTPMM_TEXTURE_COORDINATES,
    EPTPMM_NORMALIZED_NORMAL_COORDINATES,
    EPTPMM_NORMAL_COORDINATES,
    EPTPMM_COUNT
};

enum E_PSP_LIGHT_MODE { EPLM_SINGLE_COLOR = 0, EPLM_SEPARATE_SPECULAR_COLOR, EPLM_COUNT };

}  // namespace video
}  // namespace talvek

// Enumerations of the render-pass state (blending, face culling, depth and stencil tests,
// polygon modes), taken by the driver's render-state accessors and packed into pass blocks.
// Their display names are in detail/ERenderStatesStrings.h. The "Separate" values are names
// only: they have no GL meaning.
#pragma once

namespace talvek {
namespace video {

enum E_BLEND_FACTOR {
    EBF_ZERO = 0,
    EBF_ONE,
    EBF_SRC_COLOR,
    EBF_ONE_MINUS_SRC_COLOR,
    EBF_SRC_ALPHA,
    EBF_ONE_MINUS_SRC_ALPHA,
    EBF_DST_COLOR,
    EBF_ONE_MINUS_DST_COLOR,
    EBF_DST_ALPHA,
    EBF_ONE_MINUS_DST_ALPHA,
    EBF_CONSTANT_COLOR,
    EBF_ONE_MINUS_CONSTANT_COLOR,
    EBF_CONSTANT_ALPHA,
    EBF_ONE_MINUS_CONSTANT_ALPHA,
    EBF_SRC_ALPHA_SATURATE,
    EBF_SEPARATE,
    EBF_COUNT
};

enum E_BLEND_EQUATION {
    EBE_ADD = 0,
    EBE_SUBTRACT,
    EBE_REVERSE_SUBTRACT,
    EBE_MIN,
    EBE_MAX,
    EBE_SEPARATE,
    EBE_COUNT
};

enum E_FACE_SIDE { EFS_BACK = 0, EFS_FRONT, EFS_FRONT_AND_BACK, EFS_COUNT };

enum E_FACE_WINDING { EFW_COUNTERCLOCKWISE = 0, EFW_CLOCKWISE, EFW_COUNT };

// ECFN_SEPARATE does not fit the 3-bit fields of a pass block and is never stored in one.
enum E_COMPARE_FUNC {
    ECFN_NEVER = 0,
    ECFN_LESS,
    ECFN_EQUAL,
    ECFN_LESS_OR_EQUAL,
    ECFN_GREATER,
    ECFN_NOT_EQUAL,
    ECFN_GREATER_OR_EQUAL,
    ECFN_ALWAYS,
    ECFN_SEPARATE,
    ECFN_COUNT
};

// OpenGL ES has no polygon mode: the drivers keep these values without applying them.
enum E_POLYGON_MODE { EPM_FILL = 0, EPM_LINE, EPM_POINT, EPM_COUNT };

// The drivers apply ESO_SEPARATE as the GL invert operation.
enum E_STENCIL_OP {
    ESO_KEEP = 0,
    ESO_ZERO,
    ESO_REPLACE,
    ESO_INCREMENT,
    ESO_INCREMENT_WRAP,
    ESO_DECREMENT,
    ESO_DECREMENT_WRAP,
    ESO_SEPARATE,
    ESO_COUNT
};

}  // namespace video
}  // namespace talvek

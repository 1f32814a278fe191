/*
 * Holds the texts for the fixed-function shader-state enumerations and binds each table to its
 * enumeration. A name's position in its table is the enumerator's value, so tables and
 * enumerations must change together. Because attributes are written and read through these texts,
 * changing a spelling affects stored data as well as what is displayed.
 */
#include "talvek/video/detail/EFixedShaderStateStrings.h"

#include "talvek/video/detail/nameTable.h"

namespace talvek {
namespace video {

namespace {

// "Flat" is value 0 and "Smooth" value 1; the null at index 2 lets a reader walk the table without
// knowing its length.
const char* const ShadeModelNames[] = {"Flat", "Smooth", nullptr};

// "Exp" is a prefix of "Exp2", so a lookup has to compare whole names.
const char* const FogModeNames[] = {"None", "Linear", "Exp", "Exp2", nullptr};

const char* const RenderHintNames[] = {"Fastest", "Nicest", "Don't Care", nullptr};

const char* const TextureEnvModeNames[] = {"Modulate", "Replace", "Decal", "Blend",
                                           "Add",      "Combine", nullptr};

// "Substract" is the stored spelling: files already carry it.
const char* const TextureCombineModeNames[] = {"Modulate",    "Replace",   "Add",      "Add Signed",
                                               "Interpolate", "Substract", "DOT3 RGB", nullptr};

const char* const TextureCombineSourceNames[] = {"Texture", "Constant", "Previous", "Primary Color",
                                                 nullptr};

// The "1 - " entries are complements: a source alpha of 0.25 gives 0.75 through "1 - Source
// Alpha".
const char* const TextureCombineOperandNames[] = {"Source Color", "1 - Source Color",
                                                  "Source Alpha", "1 - Source Alpha", nullptr};

const char* const TexGenTypeNames[] = {"None", "Simple Sphere Map", "Sphere Map", nullptr};

// The last name keeps its trailing blank: stored shader states spell it that way.
const char* const ColorGenNames[] = {"None",
                                     "Skinned Mesh - ObjectSpace Directional Light",
                                     "Skinned Mesh - ObjectSpace Point Light",
                                     "ObjectSpace Directional Light",
                                     "ObjectSpace Point Light",
                                     "TangentSpace Directional Light",
                                     "TangentSpace Point Light ",
                                     nullptr};

// The same first five texts in the same order as TextureEnvModeNames, but without "Combine"; the
// enumerations are separate, so the tables stay separate too.
const char* const PspTextureFuncModeNames[] = {"Modulate", "Replace", "Decal",
                                               "Blend",    "Add",     nullptr};

const char* const PspTextureFuncColorNames[] = {"RGB", "RGBA", nullptr};

const char* const PspTextureMapModeNames[] = {"UV Map", "Projection Map", "Shade Map", nullptr};

// The commas inside the quotes are part of the names; there are four entries. The normalised form
// divides by the length: a normal of (0, 3, 4) becomes (0, 0.6, 0.8).
const char* const PspTextureProjectionMapModeNames[] = {
    "Projection with Vertex coordinates (Vx, Vy, Vz)",
    "Projection with Texture coordinates (U, V, 0)",
    "Projection with Normalized normal coordinates (Nx/|N|, Ny/|N|, Nz/|N|)",
    "Projection with Normal coordinates (Nx, Ny, Nz)", nullptr};

const char* const PspLightModeNames[] = {"single color", "Separate specular color", nullptr};

}  // namespace

// These stand outside the unnamed namespace because the header declares the overloads in
// talvek::video, while the tables themselves stay local to this file. Each use names the
// enumeration, its count constant and its table, and all three must belong together.
TALVEK_NAME_TABLE(E_SHADE_MODEL, ESM_COUNT, ShadeModelNames)
TALVEK_NAME_TABLE(E_FOG_MODE, EFM_COUNT, FogModeNames)
TALVEK_NAME_TABLE(E_RENDER_HINT, ERH_COUNT, RenderHintNames)
TALVEK_NAME_TABLE(E_TEXTURE_ENV_MODE, ETEM_COUNT, TextureEnvModeNames)
TALVEK_NAME_TABLE(E_TEXTURE_COMBINE_MODE, ETCM_COUNT, TextureCombineModeNames)
TALVEK_NAME_TABLE(E_TEXTURE_COMBINE_SOURCE, ETCS_COUNT, TextureCombineSourceNames)
TALVEK_NAME_TABLE(E_TEXTURE_COMBINE_OPERAND, ETCO_COUNT, TextureCombineOperandNames)
TALVEK_NAME_TABLE(E_TEX_GEN_TYPE, ETGT_COUNT, TexGenTypeNames)
TALVEK_NAME_TABLE(E_COLOR_GEN, ECG_COUNT, ColorGenNames)
TALVEK_NAME_TABLE(E_PSP_TEXTURE_FUNC_MODE, EPTFM_COUNT, PspTextureFuncModeNames)
TALVEK_NAME_TABLE(E_PSP_TEXTURE_FUNC_COLOR, EPTFC_COUNT, PspTextureFuncColorNames)
TALVEK_NAME_TABLE(E_PSP_TEXTURE_MAP_MODE, EPTMM_COUNT, PspTextureMapModeNames)
TALVEK_NAME_TABLE(E_PSP_TEXTURE_PROJECTION_MAP_MODE, EPTPMM_COUNT, PspTextureProjectionMapModeNames)
TALVEK_NAME_TABLE(E_PSP_LIGHT_MODE, EPLM_COUNT, PspLightModeNames)

}  // namespace video
}  // namespace talvek

// The built-in material types: simple materials engine and game code ask for by value instead of
// loading an effect. Each name is also the name of the effect in "./DefaultEffects.bdae" and of the
// renderer built from it (CMaterialRendererManager::createMaterialRenderer). EMT_TODO has no
// effect and is never built.
#pragma once

namespace talvek {
namespace video {

enum E_MATERIAL_TYPE : unsigned {
    EMT_UNLIT_NON_TEXTURED = 0,
    EMT_UNLIT_NON_TEXTURED_BLEND,
    EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR,
    EMT_UNLIT_NON_TEXTURED_NO_DEPTH,
    EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH,
    EMT_TODO,
    EMT_UNLIT_TEXTURED_BLEND,
    EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH,
    EMT_UNLIT_TEXTURED_ADDITIVE_BLEND_NO_DEPTH_NO_CULLING,
    EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING,
    EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH,
    EMT_UNLIT_TEXTURED_NO_DEPTH,
    EMT_UNLIT_TEXTURED_BLEND_COLOR_FILTER,
    EMT_UNLIT_MULTI_TEXTURED_BLEND,
    EMT_COUNT
};

// The names in value order, closed by a null entry.
extern const char* const builtInMaterialTypeNames[EMT_COUNT + 1];
// builtInMaterialTypeNames; the pointer argument only selects the overload.
const char* const* getStringsInternal(E_MATERIAL_TYPE*);

}  // namespace video
}  // namespace talvek

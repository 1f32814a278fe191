// The default effects file of the engine's built-in material types: "DefaultEffects.bdae" with one
// effect per named type, and the GLSL files its programmable passes name.
#pragma once

#include <string>

#include "databuild/Bdae.h"

namespace databuild {

// The file names, relative to the folder the effects file lies in.
constexpr const char* kDefaultEffectsFile = "DefaultEffects.bdae";
constexpr const char* kDefaultEffectsVertexShader = "DefaultEffects.vsh";
constexpr const char* kDefaultEffectsFragmentShader = "DefaultEffects.fsh";

// The 13 effects: each with a fixed-function technique (profile 0) and a programmable one
// (profile 1) of one pass.
bdae::Document defaultEffects();

// Writes the three files into the folder; false with the reason in `error`.
bool writeDefaultEffects(const std::string& folder, std::string& error);

// The game's special effects: "CustomEffect.bdae" and the GLSL files its programmable passes
// name. Five effects, each with a fixed-function technique (the texture modulated by the vertex
// colour) and a programmable one of one pass, every one drawing parameter 0, a texture:
// "WaterDisturbEffect" and "MagmaFluidEffect" opaque, "AlphaWaterDisturbEffect" blended by the
// texture's alpha, "AlphaTestEffect" dropping what is less than half opaque, "FadeOutEffect"
// blended, its texture "myTexture" multiplied by the colour "alphaColor" (parameter 1, white at
// first) in its programmable pass.
constexpr const char* kCustomEffectsFile = "CustomEffect.bdae";
constexpr const char* kCustomEffectsVertexShader = "CustomEffect.vsh";
constexpr const char* kCustomEffectsFragmentShader = "CustomEffect.fsh";
constexpr const char* kFadeOutEffect = "FadeOutEffect";
constexpr const char* kFadeOutTexture = "myTexture";
constexpr const char* kFadeOutColour = "alphaColor";

bdae::Document customEffects();
bool writeCustomEffects(const std::string& folder, std::string& error);

// The stencil shadow volumes' effects: "ShadowVolume.bdae" with the effect "ShadowVolume" and the
// GLSL files its programmable passes name. Five techniques, each one pass, in a fixed-function
// (profile 0) and a programmable (profile 1) form:
// - "DepthPassFirstPass" / "DepthPassSecondPass": front faces, then back faces (the other side
//   culled), decrementing and then incrementing the stencil with wrap where the depth test passes;
// - "DepthFailFirstPass" / "DepthFailSecondPass": back faces decrementing, then front faces
//   incrementing, with wrap, where the depth test fails;
// all four with the depth test Less, no depth writes, the stencil test Always. A point inside k
// volumes ends with the count -k, so the zone,
// - "DrawShadowZone": no depth test, no culling, blended by the vertex alpha, drawn where the
//   stencil reference is less than the stencil value,
// covers exactly the points whose count is not 0. Every pass has the stencil reference 127: the
// largest count of a non-negative value in 8 bits, which the engine lowers to the largest of
// fewer bits.
constexpr const char* kShadowVolumeFile = "ShadowVolume.bdae";
constexpr const char* kShadowVolumeVertexShader = "ShadowVolume.vsh";
constexpr const char* kShadowVolumeFragmentShader = "ShadowVolume.fsh";
constexpr const char* kShadowVolumeEffect = "ShadowVolume";
constexpr unsigned kShadowVolumeStencilReference = 127;

// Leaves out the named technique when `without` is given (for files that lack one).
bdae::Document shadowVolumeEffects(const char* without = nullptr);
bool writeShadowVolumeEffects(const std::string& folder, std::string& error,
                              const char* without = nullptr);

}  // namespace databuild

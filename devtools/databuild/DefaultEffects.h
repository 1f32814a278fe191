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

}  // namespace databuild

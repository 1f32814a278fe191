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

}  // namespace databuild

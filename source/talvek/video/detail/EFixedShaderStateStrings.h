// Display names of the fixed-function shader-state enumerations, the text through which
// attributes write and read them. Each table lists the names in value order, closed by a null
// entry; the pointer argument only selects the overload.
#pragma once

#include "talvek/video/EFixedShaderState.h"

namespace talvek {
namespace video {

const char* const* getStringsInternal(E_SHADE_MODEL*);
const char* const* getStringsInternal(E_FOG_MODE*);
const char* const* getStringsInternal(E_RENDER_HINT*);
const char* const* getStringsInternal(E_TEXTURE_ENV_MODE*);
const char* const* getStringsInternal(E_TEXTURE_COMBINE_MODE*);
const char* const* getStringsInternal(E_TEXTURE_COMBINE_SOURCE*);
const char* const* getStringsInternal(E_TEXTURE_COMBINE_OPERAND*);
const char* const* getStringsInternal(E_TEX_GEN_TYPE*);
const char* const* getStringsInternal(E_COLOR_GEN*);
const char* const* getStringsInternal(E_PSP_TEXTURE_FUNC_MODE*);
const char* const* getStringsInternal(E_PSP_TEXTURE_FUNC_COLOR*);
const char* const* getStringsInternal(E_PSP_TEXTURE_MAP_MODE*);
const char* const* getStringsInternal(E_PSP_TEXTURE_PROJECTION_MAP_MODE*);
const char* const* getStringsInternal(E_PSP_LIGHT_MODE*);

}  // namespace video
}  // namespace talvek

// Display names of the render-state enumerations, the text through which pass blocks serialize
// them. Each table lists the names in value order, closed by a null entry; the pointer argument
// only selects the overload.
#pragma once

#include "talvek/video/ERenderStates.h"

namespace talvek {
namespace video {

const char* const* getStringsInternal(E_BLEND_FACTOR*);
const char* const* getStringsInternal(E_BLEND_EQUATION*);
const char* const* getStringsInternal(E_FACE_SIDE*);
const char* const* getStringsInternal(E_FACE_WINDING*);
const char* const* getStringsInternal(E_COMPARE_FUNC*);
const char* const* getStringsInternal(E_POLYGON_MODE*);
const char* const* getStringsInternal(E_STENCIL_OP*);

}  // namespace video
}  // namespace talvek

/*
 * Holds the names of the built-in material types and hands them out as an array and through the
 * name-table overload.
 */
#include "talvek/video/EMaterialType.h"

#include "talvek/video/detail/nameTable.h"

namespace talvek {
namespace video {

// Names pair with types by position alone. A surplus name exceeds the bound and does not compile,
// while a missing one shifts those after it.
const char* const builtInMaterialTypeNames[EMT_COUNT + 1] = {
    "Unlit Non Textured",
    "Unlit Non Textured Blend",
    "Unlit Non Textured Blend Material Color",
    "Unlit Non Textured No Depth",
    "Unlit Non Textured Blend No Depth",
    "**** TODO ****",
    "Unlit Textured Blend",
    "Unlit Textured Blend No Depth",
    "Unlit Textured Additive Blend No Depth No Culling",
    "Unlit Textured Blend Texture Alpha No Culling",
    "Unlit Textured Blend Texture Alpha No Culling No Depth",
    "Unlit Textured No Depth",
    "Unlit Textured Blend Color Filter",
    "Unlit Multi Textured Blend",
    nullptr};

TALVEK_NAME_TABLE(E_MATERIAL_TYPE, EMT_COUNT, builtInMaterialTypeNames)

}  // namespace video
}  // namespace talvek

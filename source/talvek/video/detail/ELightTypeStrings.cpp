/*
 * Supplies the light type names, whose order must match the values of E_LIGHT_TYPE.
 */
#include "talvek/video/detail/ELightTypeStrings.h"

#include "talvek/video/detail/nameTable.h"

namespace talvek {
namespace video {

namespace {

const char* const LightTypeNames[] = {"Point", "Spot", "Directional", "Ambient", nullptr};

}  // namespace

TALVEK_NAME_TABLE(E_LIGHT_TYPE, ELT_COUNT, LightTypeNames)

}  // namespace video
}  // namespace talvek

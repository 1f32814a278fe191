#include "talvek/collada/SCollada.h"

namespace talvek {
namespace collada {

const std::uint32_t SEffect::PROFILE_OFFSETS[EP_COUNT] = {8, 32, 60, 88};

std::uint32_t SImageIFL::getFrameCount() const
{
    const SAnimationSource* keys = Animation.Sources[0];
    return keys && keys->KeyCount > 0 ? static_cast<std::uint32_t>(keys->KeyCount) : 0;
}

const char* SImageIFL::getFrameFileName(std::uint32_t frame) const
{
    const SAnimationSource* names = Animation.Sources[2];
    if (!names || frame >= getFrameCount())
        return nullptr;
    const res::String* strings = names->Data.as<res::String>().get(getFrameCount());
    return strings ? strings[frame].c_str() : nullptr;
}

}  // namespace collada
}  // namespace talvek

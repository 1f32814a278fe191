#include "talvek/collada/SCollada.h"

namespace talvek {
namespace collada {

const std::uint32_t SEffect::PROFILE_OFFSETS[EP_COUNT] = {8, 32, 60, 88};

std::uint32_t SImageIFL::getFrameCount() const
{
    // Every frame has its file name in the file: the count never passes what the file holds.
    const SAnimationSource* keys = Animation.Sources[0];
    const SAnimationSource* names = Animation.Sources[2];
    if (!keys || !names || keys->KeyCount <= 0)
        return 0;
    const std::uint32_t count = static_cast<std::uint32_t>(keys->KeyCount);
    return names->Data.as<res::String>().get(count) ? count : 0;
}

const char* SImageIFL::getFrameFileName(std::uint32_t frame) const
{
    const SAnimationSource* names = Animation.Sources[2];
    if (!names || frame >= getFrameCount())
        return nullptr;
    return names->Data.as<res::String>().get(getFrameCount())[frame].c_str();
}

}  // namespace collada
}  // namespace talvek

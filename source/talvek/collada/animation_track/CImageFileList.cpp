/*
 * Picks the texture for a frame of an image list and either assigns it to the caller's slot or
 * hands it to the root node. Each path ends in textureOf, which checks the key before asking the
 * resource file. The by-time form first wraps the time by the loop length, computed once at
 * construction, and then looks up the key.
 */
#include "talvek/collada/animation_track/CImageFileList.h"

#include <cstdint>
#include <cstring>

#include "talvek/collada/CRootSceneNode.h"
#include "talvek/video/ITexture.h"

namespace talvek {
namespace collada {
namespace animation_track {

namespace {

// The last element of source 0 when it holds 32-bit (millisecond) times; 0 otherwise.
int loopLengthOf(const SAnimation& animation)
{
    const SAnimationSource* times = animation.Sources[0];
    if (!times || times->Type != SAnimationSource::ET_INT || times->KeyCount <= 0 ||
        times->ComponentCount <= 0)
        return 0;
    // Widened before multiplying so that large counts cannot overflow int. Three keys of one
    // component give 3 elements: 12 bytes are requested and the last time is read at byte 8.
    const std::uint64_t elements =
        std::uint64_t(times->KeyCount) * std::uint64_t(times->ComponentCount);
    const void* data = res::detail::resolve(&times->Data, times->Data.Value,
                                            elements * sizeof(std::int32_t), alignof(std::int32_t));
    if (!data)
        return 0;
    std::int32_t last;
    std::memcpy(&last, static_cast<const unsigned char*>(data) + (elements - 1) * sizeof(last),
                sizeof(last));
    return last;
}

}  // namespace

CImageFileList::CImageFileList(SAnimation& animation, const SImageIFL& list, CResFile* file)
    : CAnimationTrack(animation), m_file(file), m_list(&list), m_loopLength(loopLengthOf(animation))
{
}

bool CImageFileList::textureOf(int key, Texture& texture) const
{
    const SAnimationSampler* sampler = m_animation->getSampler(0);
    const SAnimationSource* input = sampler ? sampler->Input.get() : nullptr;
    if (!input || key < 0 || key >= input->KeyCount)
        return false;
    // Without a resource file the key still counts as found, so callers write a null texture
    // instead of keeping the old one.
    texture = m_file ? m_file->getTexture(m_list, static_cast<std::uint32_t>(key)) : nullptr;
    return true;
}

void CImageFileList::getKeyBasedValue(int key0, int, float, void* out) const
{
    getKeyBasedValue(key0, out);
}

void CImageFileList::applyKeyBasedValue(int key0, int, float, void* target,
                                        CApplicatorInfo* info) const
{
    applyKeyBasedValue(key0, target, info);
}

void CImageFileList::getKeyBasedValue(int key, void* out) const
{
    Texture texture;
    // This is an assignment, so out must already hold a constructed Texture.
    if (textureOf(key, texture))
        *static_cast<Texture*>(out) = texture;
}

void CImageFileList::applyKeyBasedValue(int key, void* target, CApplicatorInfo*) const
{
    Texture texture;
    if (textureOf(key, texture))
        static_cast<CRootSceneNode*>(target)->setIFLAnimationValue(m_animation, texture);
}

void CImageFileList::getValue(int time, void* out) const
{
    // With a loop length of 1000, time 2300 becomes 300 and time 1000 becomes 0. A negative time
    // keeps its sign. The test also prevents a division by zero.
    const int within = m_loopLength > 0 ? time % m_loopLength : time;
    int key = 0;
    m_animation->findKeyFrameNo(0, within, key);
    getKeyBasedValue(key, out);
}

void CImageFileList::getValue(int time, void* out, int&) const
{
    getValue(time, out);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek

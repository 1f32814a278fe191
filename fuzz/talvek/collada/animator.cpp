// A .bdae document from the bytes after a block of 20 updates, loaded by a null-driver device's
// resource-file manager: when it loads, its scene is built with its animator, whose events go to
// a counting callback, and the scene is animated once per update, each at its own device time
// (any, also backwards), timeline scale (any float, NaN and infinities too) and, when the update
// asks, clip index (any, also outside the library) and loop flag; after each, every track's value
// at the animation time is read as well (an image list's as a texture reference). Nothing may read
// outside what the file holds, loop without end, or report an event without a name.
#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <cstring>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/ISceneNodeAnimator.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/scene/ITimelineController.h"
#include "talvek/video/ITexture.h"

#include "AnimatorFuzzInput.h"
#include "DocumentFuzzSupport.h"

namespace {

using namespace talvek;
using fuzzsupport::animator::SUpdate;

// Values are at most 20 bytes.
constexpr int kValueBytes = 64;

struct alignas(16) SValue {
    std::uint8_t Bytes[kValueBytes];
};

struct SCounter {
    unsigned long Events = 0;
    unsigned long NameBytes = 0;

    static void count(const collada::STriggeredEvent& event, void* user)
    {
        fuzzsupport::check(event.Name != nullptr);
        auto& counter = *static_cast<SCounter*>(user);
        ++counter.Events;
        counter.NameBytes += std::strlen(event.Name);
    }
};

void play(const collada::CColladaDatabase& database, const SUpdate (&updates)[SUpdate::kCount])
{
    const boost::intrusive_ptr<collada::CRootSceneNode> root(
        database.constructScene(fuzzsupport::documentDevice().getVideoDriver(), true), false);
    fuzzsupport::check(root != nullptr);
    // A document with nothing to animate has no animator.
    if (root->getAnimators().empty())
        return;
    fuzzsupport::check(root->getAnimators().size() == 1);
    // The scene's one animator is the factory's Collada animator.
    auto& animator = *static_cast<collada::ISceneNodeAnimator*>(root->getAnimators().front());
    scene::ITimelineController* timeline = animator.getTimelineCtrl();
    fuzzsupport::check(timeline != nullptr);
    SCounter counter;
    animator.setEventsCallback(&SCounter::count, &counter);
    for (const SUpdate& update : updates) {
        if (update.Flags & SUpdate::kSetClip)
            timeline->setClip(update.Clip);
        if (update.Flags & SUpdate::kSetLoop)
            timeline->setLoop((update.Flags & SUpdate::kLoop) != 0);
        timeline->setScale(update.Scale);
        root->onAnimate(update.TimeMs);
        for (int i = 0; i < animator.getTargetCount(); ++i) {
            fuzzsupport::check(animator.getTargetSize(i) <= kValueBytes);
            // An image list's values are texture references.
            if (animator.getAnimationTrack(i)->ChannelType ==
                collada::SChannel::ET_IMAGE_FILE_LIST) {
                boost::intrusive_ptr<video::ITexture> texture;
                animator.getAnimationValue(i, timeline->CurrentTime, &texture);
            } else {
                SValue value = {};
                animator.getAnimationValue(i, timeline->CurrentTime, value.Bytes);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < fuzzsupport::animator::kHeaderBytes || size > (1u << 20))
        return 0;
    SUpdate updates[SUpdate::kCount];
    fuzzsupport::animator::readUpdates(data, updates);
    fuzzsupport::forEachLoadedDocument(
        data + fuzzsupport::animator::kHeaderBytes, size - fuzzsupport::animator::kHeaderBytes,
        [&](const collada::CColladaDatabase& database) { play(database, updates); });
    return 0;
}

// The engine makes its mesh buffers with its hinted operator new and frees them with a plain
// delete; the fuzz program keeps the sanitizer's own operators, which would report the pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}

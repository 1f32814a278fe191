/*
 * Plays a set of animation tracks onto their bound targets. Tracks are added first, which also
 * derives the time range from their keys, and setTarget then binds each one by index; a track
 * without a target is skipped during playback. For each frame, play updates the time, converts it
 * to animation time and hands every bound record to a visitor, which either writes plain values or
 * applies them with the record's applicator info. Each record holds a reference to its track and
 * owns its copy of the info, while the target belongs to others.
 */
#include "talvek/collada/CSceneNodeAnimator.h"

#include <cstring>
#include <limits>

#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CApplicatorInfo.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CTimelineController.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/detail/KeySearch.h"
#include "talvek/io/IAttributes.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace collada {

namespace {

// The first and last key times of an animation in milliseconds, and their difference.
struct SKeySpan {
    int First = 0;
    int Last = 0;
    int Duration = 0;
};

// Clamps to the range of int. Keys at -2000000000 and 2000000000 are 4000000000 apart, which
// becomes 2147483647 where a plain int subtraction would overflow.
int saturated(std::int64_t value)
{
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    constexpr std::int64_t highest = std::numeric_limits<int>::max();
    return static_cast<int>(value < lowest ? lowest : value > highest ? highest : value);
}

// Frames become milliseconds in double precision here, truncated: frame 3 is 99 ms, frame 6
// 199 ms (the key search places them at 100 and 200 ms).
template <typename KeyT> std::int64_t millisecondsOf(KeyT key)
{
    // Keys narrower than int are frame numbers and need converting; int keys are already
    // milliseconds.
    if constexpr (sizeof(KeyT) < sizeof(int))
        return static_cast<std::int64_t>(static_cast<double>(key) *
                                         static_cast<double>(detail::kFrameMilliseconds));
    return key;
}

// Only the first and last keys are read, so the keys must be in ascending order. Int keys 500,
// 1200 and 4000 give First 500, Last 4000 and Duration 3500; a single key gives Duration 0.
template <typename KeyT> SKeySpan spanOf(const SAnimationSource& input)
{
    SKeySpan span;
    if (input.KeyCount <= 0)
        return span;
    // Asks for the whole array, not just its start, so that the last key is covered as well. The
    // byte count is multiplied in 64 bits to keep a large key count from overflowing.
    const auto* keys = static_cast<const KeyT*>(res::detail::resolve(
        &input.Data, input.Data.Value, std::uint64_t{sizeof(KeyT)} * std::uint64_t(input.KeyCount),
        alignof(KeyT)));
    if (!keys)
        return span;
    const std::int64_t first = millisecondsOf(keys[0]);
    const std::int64_t last = millisecondsOf(keys[input.KeyCount - 1]);
    span.First = saturated(first);
    span.Last = saturated(last);
    span.Duration = saturated(last - first);
    return span;
}

// The key times of sampler 0's input; all 0 for another encoding or keys not in the file.
SKeySpan spanOf(const SAnimation& animation)
{
    const SAnimationSampler* sampler = animation.getSampler(0);
    const SAnimationSource* input = sampler ? sampler->Input.get() : nullptr;
    if (!input)
        return {};
    switch (input->Type) {
    case SAnimationSource::ET_UBYTE:
        return spanOf<unsigned char>(*input);
    case SAnimationSource::ET_USHORT:
        return spanOf<unsigned short>(*input);
    case SAnimationSource::ET_INT:
        return spanOf<int>(*input);
    default:
        return {};
    }
}

}  // namespace

CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& database,
                                       const SLibraryAnimationClips* clips)
    : m_database(database),
      m_sharedKeyHint(database.getRoot() && database.getRoot()->AnimationFlag != 0), m_clips(clips)
{
    // With clips the timeline starts on clip 0. Without them it gets the still empty range of an
    // animator that has no tracks; addAnimationTrack sets the real one later.
    CTimelineController* timeline = new (memory::EMH_DEFAULT) CTimelineController();
    if (clips && clips->size() > 0) {
        timeline->setClipLibrary(clips);
        timeline->setClip(0);
    } else {
        timeline->setRange(m_start, m_end, true);
    }
    setTimelineCtrl(timeline);
    // Gives up the creator's reference, leaving the timeline to the base class.
    timeline->drop();
}

CSceneNodeAnimator::~CSceneNodeAnimator()
{
    removeAnimationTracks();
}

void CSceneNodeAnimator::serializeAttributes(io::IAttributes* out,
                                             io::SAttributeReadWriteOptions*) const
{
    out->addFloat("BlendOutWeight", m_blendOutWeight, false);
    // Times are kept in milliseconds and written in seconds: 2500 becomes 2.5.
    out->addFloat("Start", static_cast<float>(m_start) / 1000.0f, true);
    out->addFloat("End", static_cast<float>(m_end) / 1000.0f, true);
    out->addFloat("Length", static_cast<float>(m_length) / 1000.0f, true);
    out->addEnum("Interpolation Type", m_interpolationMode,
                 getStringsInternal(static_cast<E_INTERPOLATION_MODE*>(nullptr)), false);
    out->addString("Binded to", m_bindedNode ? m_bindedNode->getUID() : "", true);
    const CResFile* file = m_database.getResFile().get();
    out->addString("Source", file ? file->getName().c_str() : nullptr, true);
}

// The node is ignored, because the tracks write to the targets that setTarget bound.
void CSceneNodeAnimator::animateNode(scene::ISceneNode*, unsigned timeMs)
{
    applyAnimationValues(timeMs);
}

// Clears every target that points at the leaving node, so that later frames do not write to it.
// Targets are untyped, so only equal addresses match, and the root's address as a CRootSceneNode
// may differ from its address as a scene node; hence both are compared.
void CSceneNodeAnimator::onUnbind(scene::ISceneNode* node)
{
    ISceneNodeAnimator::onUnbind(node);
    if (!node)
        return;
    // The image file lists hold the root as the root.
    const void* asNode = node;
    const void* asRoot =
        node->getType() == ESNT_COLLADA_ROOT ? static_cast<CRootSceneNode*>(node) : nullptr;
    for (int j = 0; j < getTargetCount(); ++j) {
        const void* target = m_records[static_cast<std::size_t>(j)].Target;
        if (target && (target == asNode || target == asRoot))
            setTarget(j, nullptr, nullptr);
    }
}

void CSceneNodeAnimator::updateTime(unsigned timeMs)
{
    if (plays())
        ISceneNodeAnimator::updateTime(timeMs);
}

// A timeline decides the time when there is one. Otherwise the time wraps at the length: with a
// length of 3500, time 8000 gives 1000. A length of 0 gives 0, which also avoids dividing by zero.
int CSceneNodeAnimator::animationTime(unsigned timeMs)
{
    if (const scene::ITimelineController* timeline = getTimelineCtrl())
        return timeline->CurrentTime;
    return m_length != 0 ? static_cast<int>(timeMs % static_cast<unsigned>(m_length)) : 0;
}

// The common loop behind computeAnimationValues and applyAnimationValues. It works on a pointer
// into the records and a count taken before the loop, so a visitor must not add or remove tracks.
template <typename Visit> void CSceneNodeAnimator::play(unsigned timeMs, Visit visit)
{
    if (!plays())
        return;
    // Has to come before animationTime, which reads the timeline's current time.
    ISceneNodeAnimator::updateTime(timeMs);
    const int time = animationTime(timeMs);
    const bool interpolate = interpolates();
    STrackRecord* records = m_records.data();
    const std::size_t count = m_records.size();
    // In shared mode every track reads and updates the hint of the first record, even when that
    // record has no target. The count is tested because an empty list has no first record.
    int* shared = m_sharedKeyHint && count ? &records[0].KeyHint : nullptr;
    for (std::size_t j = 0; j < count; ++j) {
        STrackRecord& record = records[j];
        if (record.Target)
            visit(record, time, shared ? *shared : record.KeyHint, interpolate);
    }
}

// Writes each track's value straight into its target, so here the targets must be value buffers of
// the track's type. The applicator info is not used.
void CSceneNodeAnimator::computeAnimationValues(unsigned timeMs)
{
    const float weight = m_blendOutWeight;
    play(timeMs, [weight](STrackRecord& record, int time, int& hint, bool interpolate) {
        if (weight == 1.0f)
            record.Track->getValue(time, record.Target, hint, interpolate);
        else
            record.Track->getValue(time, record.Target, hint, weight, interpolate);
    });
}

// Differs from computeAnimationValues in passing the applicator info along, so the track can apply
// its value to an object and not just store it.
void CSceneNodeAnimator::applyAnimationValues(unsigned timeMs)
{
    const float weight = m_blendOutWeight;
    play(timeMs, [weight](STrackRecord& record, int time, int& hint, bool interpolate) {
        if (weight == 1.0f)
            record.Track->applyValue(time, record.Target, record.Info, hint, interpolate);
        else
            record.Track->applyValue(time, record.Target, record.Info, hint, weight, interpolate);
    });
}

// Despite the name, the result is the first channel of the track's animation, not the track
// itself; null for an index out of range.
const SChannel* CSceneNodeAnimator::getAnimationTrack(int index) const
{
    if (index < 0 || index >= getTargetCount())
        return nullptr;
    return m_records[static_cast<std::size_t>(index)].Track->getAnimation().getChannel(0);
}

const IAnimationTrackEx* CSceneNodeAnimator::getAnimationTrackEx(int index) const
{
    if (index < 0 || index >= getTargetCount())
        return nullptr;
    return m_records[static_cast<std::size_t>(index)].Track->getAnimationTrackEx();
}

void CSceneNodeAnimator::setTarget(int index, void* target, CApplicatorInfo* info)
{
    if (index < 0 || index >= getTargetCount())
        return;
    STrackRecord& record = m_records[static_cast<std::size_t>(index)];
    record.Target = target;
    // The record owns its info, so the old copy is freed and the new one cloned; the caller keeps
    // the object it passed. Two null arguments unbind the track.
    delete record.Info;
    record.Info = info ? info->clone() : nullptr;
}

const char* CSceneNodeAnimator::getBindURI(int index) const
{
    const SChannel* channel = getAnimationTrack(index);
    return channel ? channel->Target.c_str() : nullptr;
}

int CSceneNodeAnimator::getTargetSize(int index) const
{
    if (index < 0 || index >= getTargetCount())
        return 0;
    return m_records[static_cast<std::size_t>(index)].Track->getValueSize();
}

// Sums over all tracks, including those without a target.
int CSceneNodeAnimator::getTargetsSize() const
{
    int size = 0;
    for (const STrackRecord& record : m_records)
        size += record.Track->getValueSize();
    return size;
}

// Samples one track on request, whether or not it has a target or the animator plays. The time is
// used as given, without wrapping, and the search hint is the record's own even in shared mode.
void CSceneNodeAnimator::getAnimationValue(int index, int time, void* out)
{
    if (index < 0 || index >= getTargetCount())
        return;
    STrackRecord& record = m_records[static_cast<std::size_t>(index)];
    // The weighted forms of the object tracks write nothing: a full weight takes the plain one.
    if (m_blendOutWeight == 1.0f)
        record.Track->getValue(time, out, record.KeyHint, interpolates());
    else
        record.Track->getValue(time, out, record.KeyHint, m_blendOutWeight, interpolates());
}

void CSceneNodeAnimator::addAnimationTrack(CAnimationTrack* track)
{
    if (!track)
        return;
    track->grab();
    m_records.push_back({track, nullptr, nullptr, 0});
    const SKeySpan span = spanOf(track->getAnimation());
    // The first track sets the range outright, so values left from earlier tracks do not count.
    if (m_records.size() == 1) {
        m_start = span.First;
        m_end = span.Last;
        m_length = span.Duration;
    } else {
        // Compared as floats.
        if (static_cast<float>(span.First) < static_cast<float>(m_start))
            m_start = span.First;
        if (static_cast<float>(span.Last) > static_cast<float>(m_end))
            m_end = span.Last;
        // The length is that of the longest track, not the distance from start to end. Tracks
        // covering 0 to 1000 and 500 to 3000 give start 0, end 3000 and length 2500.
        if (static_cast<float>(span.Duration) >= static_cast<float>(m_length))
            m_length = span.Duration;
    }
    if (scene::ITimelineController* timeline = getTimelineCtrl())
        timeline->setRange(m_start, m_end, true);
}

void CSceneNodeAnimator::removeAnimationTrack(CAnimationTrack* track)
{
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->Track == track) {
            delete it->Info;
            // The pointer is saved because the erase invalidates the iterator, and the drop comes
            // last because it may destroy the track.
            CAnimationTrack* held = it->Track;
            m_records.erase(it);
            held->drop();
            return;
        }
    }
}

void CSceneNodeAnimator::removeAnimationTracks()
{
    TrackRecords records;
    // Emptying the member before any track is dropped means that code run by a track's destruction
    // finds no half-released records here.
    records.swap(m_records);
    for (STrackRecord& record : records) {
        delete record.Info;
        record.Track->drop();
    }
}

}  // namespace collada
}  // namespace talvek

// The scene-node animator of one ".bdae" file: one record {track, target, applicator info, key
// hint} per animation track, in the order the tracks were added. Each frame it advances its own
// timeline controller and lets every bound track apply its value at the animation time; unbound
// records are skipped. When the document says that all keys lie at the same times, every track
// searches from record 0's key hint.
//
// Owns one reference on each track, its applicator infos, its timeline controller and (through
// the base) its events manager; its copy of the database handle keeps the file loaded. The clip
// library lives in that file. Created with one reference for the creator (CColladaFactory::
// createAnimator). The frame path allocates nothing. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/ISceneNodeAnimator.h"
#include "talvek/collada/SCollada.h"
#include "talvek/core/SAllocator.h"

namespace talvek {
namespace collada {

class CAnimationTrack;

class CSceneNodeAnimator : public ISceneNodeAnimator {
public:
    struct STrackRecord {
        CAnimationTrack* Track;
        // Null while unbound.
        void* Target;
        CApplicatorInfo* Info;
        int KeyHint;
    };
    using TrackRecords = std::vector<STrackRecord, core::SAllocator<STrackRecord>>;

    // With at least one clip in `clips` (null: none) the timeline plays clip 0, else the range
    // the tracks added later cover.
    CSceneNodeAnimator(const CColladaDatabase& database, const SLibraryAnimationClips* clips);
    ~CSceneNodeAnimator() override;

    // BlendOutWeight, Start, End, Length (seconds), Interpolation Type, Binded to, Source.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void animateNode(scene::ISceneNode* node, unsigned timeMs) override;
    // Nothing happens without tracks, unless an events track makes the animator play.
    void updateTime(unsigned timeMs) override;
    scene::ISceneNodeAnimator* createClone() override { return nullptr; }
    // Also unbinds the records that target the node itself: a UID found without regard to case
    // (or the image file lists' root) would otherwise keep pointing at a node that may go.
    void onUnbind(scene::ISceneNode* node) override;
    // The bound tracks' values into their targets, used as buffers of getTargetSize bytes.
    void computeAnimationValues(unsigned timeMs) override;
    // Advances the timeline, then applies every bound track at the animation time.
    void applyAnimationValues(unsigned timeMs) override;

    const SChannel* getAnimationTrack(int index) const override;
    const IAnimationTrackEx* getAnimationTrackEx(int index) const override;
    using ISceneNodeAnimator::setTarget;
    void setTarget(int index, void* target, CApplicatorInfo* info) override;
    const char* getBindURI(int index) const override;
    int getTargetCount() const override { return static_cast<int>(m_records.size()); }
    int getTargetSize(int index) const override;
    int getTargetsSize() const override;
    // With the record's own key hint, never the shared one.
    void getAnimationValue(int index, int time, void* out) override;

    // Holds a reference on the track and widens start, end and length to its keys. Null is
    // ignored.
    void addAnimationTrack(CAnimationTrack* track);
    // The first record of the track; start, end and length stay.
    void removeAnimationTrack(CAnimationTrack* track);
    void removeAnimationTracks();

    const TrackRecords& getTrackRecords() const { return m_records; }
    // Milliseconds: the earliest first key and the latest last key of the tracks.
    int getStart() const { return m_start; }
    int getEnd() const { return m_end; }
    float getBlendOutWeight() const { return m_blendOutWeight; }
    bool hasSharedKeyHint() const { return m_sharedKeyHint; }
    const SLibraryAnimationClips* getClipLibrary() const { return m_clips; }
    const CColladaDatabase& getDatabase() const { return m_database; }

private:
    // The controller's time; without one the device time within the length.
    int animationTime(unsigned timeMs);
    // Whether updates do anything at all.
    bool plays() const { return !m_records.empty() || m_updateWord != 0; }
    // Advances the timeline, then visit(record, time, key hint, interpolate) for every bound
    // record in order.
    template <typename Visit> void play(unsigned timeMs, Visit visit);

    CColladaDatabase m_database;
    float m_blendOutWeight = 1.0f;
    bool m_sharedKeyHint;
    int m_start = 0;
    int m_end = 0;
    const SLibraryAnimationClips* m_clips;
    TrackRecords m_records;
};

}  // namespace collada
}  // namespace talvek

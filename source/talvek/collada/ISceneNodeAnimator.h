// The animator of a Collada scene: plays the animations of one ".bdae" file on the scene built
// from it. Each track writes one target (a scene node, a light, a material, a morph weight, ...)
// that the animator finds by the track's target name below the node it is bound to (onBind); a
// file's named key events reach the event callback while the timeline passes them.
//
// The binding here works on any implementation through the index operations; the targets and
// the bound node belong to the scene and must outlive the binding. Owns one reference on its
// events manager (null without an events track). Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/collada/IEventsManager.h"
#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace collada {

class CEventsManager;
class IAnimationTrackEx;
struct SChannel;
struct SEventsTrack;

namespace animation_track {
class CApplicatorInfo;
}

// Every mode but Step interpolates between keys; Step holds the key at or before the time.
enum E_INTERPOLATION_MODE : std::int32_t { EIM_DEFAULT = 0, EIM_STEP = 1, EIM_LINEAR = 2 };

// "Default", "Step", "Linear", then null.
const char* const* getStringsInternal(E_INTERPOLATION_MODE*);

class ISceneNodeAnimator : public scene::ISceneNodeAnimator {
public:
    using CApplicatorInfo = animation_track::CApplicatorInfo;

    ISceneNodeAnimator() = default;
    ~ISceneNodeAnimator() override;

    // Advances the timeline to the device time and reports the events passed on the way.
    void updateTime(unsigned timeMs) override;
    // Binds every track below the node, unless it is the node already bound.
    void onBind(scene::ISceneNode* node) override;
    // Unbinds the tracks whose target name is the node's UID.
    void onUnbind(scene::ISceneNode* node) override;
    int getLength() const override { return m_length; }

    // The index operations require 0 <= index < getTargetCount(); outside it they do nothing
    // and answer null or 0.
    // Channel 0 of the track's animation: its type and target name decide the binding.
    virtual const SChannel* getAnimationTrack(int index) const = 0;
    virtual const IAnimationTrackEx* getAnimationTrackEx(int index) const = 0;
    // Whether a track of this animator drives what the channel (of another animation) animates.
    virtual bool hasCompatibleTarget(const SChannel& channel) const;
    // Gives the first such track the target; false when there is none.
    virtual bool setCompatibleTarget(const SChannel& channel, void* target);
    // The first track of that target name takes the target, without info.
    virtual void setTarget(const char* name, void* target);
    // Null unbinds. The track keeps a clone of the info (the old one is deleted).
    virtual void setTarget(int index, void* target, CApplicatorInfo* info) = 0;
    virtual const char* getBindURI(int index) const = 0;
    virtual int getTargetCount() const = 0;
    // Bytes of one value of the track; of all tracks together.
    virtual int getTargetSize(int index) const = 0;
    virtual int getTargetsSize() const = 0;
    // The track's value at the animation time into `out` (getTargetSize bytes), bound or not.
    virtual void getAnimationValue(int index, int time, void* out) = 0;
    virtual bool isTrackEnabled(int index) const
    {
        (void)index;
        return true;
    }
    virtual void onUnbindAll() { forceUnbindAll(); }

    // Finds every track's target below the bound node. Only scene-node targets are found below a
    // node that is no Collada root.
    void forceBind();
    // Unbinds every track, takes this animator off the nodes it bound and forgets the bound node.
    void forceUnbindAll();
    // Unbinds the tracks of that target name; the nodes keep this animator in their lists.
    void forceUnbind(const char* uid);

    // Replaces the events manager by one over the track (none for null) with the current
    // callback. A track also makes an animator without animation tracks play, so that a file of
    // events only reports them.
    void setEventsTrack(const SEventsTrack* track);
    // The callback (null: none) and its user data, here and in the events manager.
    void setEventsCallback(EventCallback callback, void* user);
    EventCallback getEventsCallback() const { return m_eventsCallback; }
    void* getEventsUserData() const { return m_eventsUserData; }
    CEventsManager* getEventsManager() const { return m_eventsManager; }

    E_INTERPOLATION_MODE getInterpolationMode() const { return m_interpolationMode; }
    void setInterpolationMode(E_INTERPOLATION_MODE mode) { m_interpolationMode = mode; }
    scene::ISceneNode* getBindedNode() const { return m_bindedNode; }

protected:
    // The first track compatible with the channel; -1 when there is none.
    int findCompatibleTarget(const SChannel& channel) const;
    // Tracks interpolate unless the mode is Step.
    bool interpolates() const { return m_interpolationMode != EIM_STEP; }

    E_INTERPOLATION_MODE m_interpolationMode = EIM_DEFAULT;
    scene::ISceneNode* m_bindedNode = nullptr;
    // Milliseconds: the longest track duration.
    int m_length = 0;
    CEventsManager* m_eventsManager = nullptr;
    EventCallback m_eventsCallback = FxEchoNotHandledEvents;
    void* m_eventsUserData = nullptr;
    // Non-zero: the animator plays even without animation tracks.
    std::uint32_t m_updateWord = 0;
};

}  // namespace collada
}  // namespace talvek

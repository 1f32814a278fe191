// Base of everything that changes a scene node over time. A node drives its animators from its
// animation walk (animateNode, updateTime) and tells them when they are added and removed
// (onBind, onUnbind); a camera forwards input events to those that take them. The clip
// operations go to the animator's timeline controller and do nothing without one.
//
// Created with one reference for the creator; every node list the animator is in holds one more.
// Renderer thread only.
#pragma once

#include "talvek/IEventReceiver.h"
#include "talvek/IObject.h"
#include "talvek/io/IAttributeExchangingObject.h"
#include "talvek/scene/SceneTypes.h"

namespace talvek {
namespace scene {

class ISceneNode;
class ITimelineController;

class ISceneNodeAnimator : public io::IAttributeExchangingObject,
                           public IObject,
                           public IEventReceiver {
public:
    ISceneNodeAnimator() = default;
    ~ISceneNodeAnimator() override;
    ISceneNodeAnimator(const ISceneNodeAnimator&) = delete;
    ISceneNodeAnimator& operator=(const ISceneNodeAnimator&) = delete;

    virtual void animateNode(ISceneNode* node, unsigned timeMs) = 0;
    virtual void updateTime(unsigned timeMs) { (void)timeMs; }
    // One reference for the caller; null when the animator cannot be cloned.
    virtual ISceneNodeAnimator* createClone() = 0;
    virtual bool isEventReceiverEnabled() const { return false; }
    bool onEvent(const SEvent& event) override
    {
        (void)event;
        return false;
    }
    virtual E_SCENE_NODE_ANIMATOR_TYPE getType() const { return ESNAT_UNKNOWN; }
    // After the node has added and grabbed the animator.
    virtual void onBind(ISceneNode* node) { (void)node; }
    // Before the node drops it.
    virtual void onUnbind(ISceneNode* node) { (void)node; }
    virtual void setAnimationClip(int index);
    virtual void setAnimationClip(const char* name);
    // -1 without controller or clip of that name.
    virtual int getAnimationClipIndex(const char* name);
    // Holds the new controller before it lets the old one go.
    virtual void setTimelineCtrl(ITimelineController* controller);
    virtual const ITimelineController* getTimelineCtrl() const { return m_timelineCtrl; }
    virtual ITimelineController* getTimelineCtrl() { return m_timelineCtrl; }
    virtual int getLength() const { return 0; }
    virtual void computeAnimationValues(unsigned timeMs) { (void)timeMs; }
    virtual void applyAnimationValues(unsigned timeMs) { (void)timeMs; }

private:
    ITimelineController* m_timelineCtrl = nullptr;
};

}  // namespace scene
}  // namespace talvek

/*
 * Passes an animator's clip calls on to its timeline controller, on which it owns one reference
 * from setTimelineCtrl until a replacement or the destructor drops it.
 */
#include "talvek/scene/ISceneNodeAnimator.h"

#include "talvek/scene/ITimelineController.h"

namespace talvek {
namespace scene {

ISceneNodeAnimator::~ISceneNodeAnimator()
{
    if (m_timelineCtrl)
        m_timelineCtrl->drop();
}

void ISceneNodeAnimator::setAnimationClip(int index)
{
    if (m_timelineCtrl)
        m_timelineCtrl->setClip(index);
}

void ISceneNodeAnimator::setAnimationClip(const char* name)
{
    if (m_timelineCtrl)
        m_timelineCtrl->setClip(name);
}

int ISceneNodeAnimator::getAnimationClipIndex(const char* name)
{
    return m_timelineCtrl ? m_timelineCtrl->getClipIndex(name) : -1;
}

void ISceneNodeAnimator::setTimelineCtrl(ITimelineController* controller)
{
    // Grabbing first matters when the controller already held is set again: dropping first could
    // destroy it.
    if (controller)
        controller->grab();
    if (m_timelineCtrl)
        m_timelineCtrl->drop();
    m_timelineCtrl = controller;
}

}  // namespace scene
}  // namespace talvek

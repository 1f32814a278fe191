// Removes its node from the scene once a given time has passed, through the scene manager's
// deletion queue (the node goes after the frame). A manager whose parameters set "TALVEK_Editor"
// deletes nothing. Neither the manager nor the node is held. Renderer thread only.
#pragma once

#include "talvek/scene/ISceneNodeAnimator.h"

namespace talvek {
namespace scene {

class CSceneManager;

class CSceneNodeAnimatorDelete : public ISceneNodeAnimator {
public:
    CSceneNodeAnimatorDelete(CSceneManager* manager, unsigned deleteTime);

    void animateNode(ISceneNode* node, unsigned timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_DELETION; }

    unsigned getDeleteTime() const { return m_deleteTime; }

private:
    unsigned m_deleteTime;
    CSceneManager* m_manager;
};

}  // namespace scene
}  // namespace talvek

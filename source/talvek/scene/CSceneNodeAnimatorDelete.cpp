#include "talvek/scene/CSceneNodeAnimatorDelete.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CSceneManager.h"

namespace talvek {
namespace scene {

CSceneNodeAnimatorDelete::CSceneNodeAnimatorDelete(CSceneManager* manager, unsigned deleteTime)
    : m_deleteTime(deleteTime), m_manager(manager)
{
}

void CSceneNodeAnimatorDelete::animateNode(ISceneNode* node, unsigned timeMs)
{
    if (timeMs <= m_deleteTime || !node || !m_manager)
        return;
    // An editor shows the scene as it was saved, so nothing leaves it.
    if (m_manager->getParameters().getBool("TALVEK_Editor"))
        return;
    m_manager->addToDeletionQueue(node);
}

ISceneNodeAnimator* CSceneNodeAnimatorDelete::createClone()
{
    return new (memory::EMH_DEFAULT) CSceneNodeAnimatorDelete(m_manager, m_deleteTime);
}

}  // namespace scene
}  // namespace talvek

#include "talvek/scene/CDefaultSceneNodeAnimatorFactory.h"

#include <cstring>

#include "talvek/gui/ICursorControl.h"

namespace talvek {
namespace scene {

const char* const SceneNodeAnimatorTypeNames[] = {
    "flyCircle", "flyStraight",       "followSpline", "rotation",   "texture",
    "deletion",  "collisionResponse", "cameraFPS",    "cameraMaya", nullptr};

CDefaultSceneNodeAnimatorFactory::CDefaultSceneNodeAnimatorFactory(
    CSceneManager* manager, gui::ICursorControl* cursorControl)
    : m_manager(manager), m_cursorControl(cursorControl)
{
    if (m_cursorControl)
        m_cursorControl->grab();
}

CDefaultSceneNodeAnimatorFactory::~CDefaultSceneNodeAnimatorFactory()
{
    if (m_cursorControl)
        m_cursorControl->drop();
}

ISceneNodeAnimator*
CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE, ISceneNode*)
{
    (void)m_manager;
    return nullptr;
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(const char* typeName,
                                                                              ISceneNode* target)
{
    return createSceneNodeAnimator(getTypeFromName(typeName), target);
}

unsigned CDefaultSceneNodeAnimatorFactory::getCreatableSceneNodeAnimatorTypeCount() const
{
    return ESNAT_COUNT;
}

E_SCENE_NODE_ANIMATOR_TYPE
CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorType(unsigned index) const
{
    return index < ESNAT_COUNT ? static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(index) : ESNAT_UNKNOWN;
}

const char*
CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(unsigned index) const
{
    return index < ESNAT_COUNT ? SceneNodeAnimatorTypeNames[index] : nullptr;
}

const char* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(
    E_SCENE_NODE_ANIMATOR_TYPE type) const
{
    return type >= 0 ? getCreateableSceneNodeAnimatorTypeName(static_cast<unsigned>(type))
                     : nullptr;
}

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getTypeFromName(const char* name)
{
    if (name) {
        for (unsigned i = 0; i < ESNAT_COUNT; ++i) {
            if (std::strcmp(SceneNodeAnimatorTypeNames[i], name) == 0)
                return static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(i);
        }
    }
    return ESNAT_UNKNOWN;
}

}  // namespace scene
}  // namespace talvek

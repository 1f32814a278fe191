// The factory of the built-in animator types: all nine by type or name, with fixed settings
// (a scene file's attributes fill in the rest), timed from the device timer's current time.
#pragma once

#include "talvek/scene/ISceneNodeFactory.h"

namespace talvek {
namespace gui {
class ICursorControl;
}

namespace scene {

class CSceneManager;

// Indexed by E_SCENE_NODE_ANIMATOR_TYPE, null-terminated.
extern const char* const SceneNodeAnimatorTypeNames[];

class CDefaultSceneNodeAnimatorFactory : public ISceneNodeAnimatorFactory {
public:
    // The cursor control is held when given; the manager is not.
    CDefaultSceneNodeAnimatorFactory(CSceneManager* manager, gui::ICursorControl* cursorControl);
    ~CDefaultSceneNodeAnimatorFactory() override;

    // One reference for the caller; a target, when given, holds one more. Null for a type it does
    // not make.
    ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                ISceneNode* target) override;
    ISceneNodeAnimator* createSceneNodeAnimator(const char* typeName, ISceneNode* target) override;
    unsigned getCreatableSceneNodeAnimatorTypeCount() const override;
    // ESNAT_UNKNOWN out of range.
    E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(unsigned index) const override;
    const char* getCreateableSceneNodeAnimatorTypeName(unsigned index) const override;
    const char*
    getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const override;

    // ESNAT_UNKNOWN for a name not in the table (compared exactly).
    static E_SCENE_NODE_ANIMATOR_TYPE getTypeFromName(const char* name);

private:
    CSceneManager* m_manager;
    gui::ICursorControl* m_cursorControl;
};

}  // namespace scene
}  // namespace talvek

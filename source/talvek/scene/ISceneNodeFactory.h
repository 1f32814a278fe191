// Node and animator factories: the scene manager asks them, by type name, for new nodes and
// animators (scene files, the game's "camera" and "empty"). Created with one reference for the
// creator; the manager holds one on each it is given.
#pragma once

#include "talvek/IReferenceCounted.h"
#include "talvek/scene/SceneTypes.h"

namespace talvek {
namespace scene {

class ISceneNode;
class ISceneNodeAnimator;

class ISceneNodeFactory : public virtual IReferenceCounted {
public:
    ~ISceneNodeFactory() override = default;

    // The node is attached to the parent, which holds it; the factory keeps no reference. Null
    // for a type the factory does not make.
    virtual ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) = 0;
    virtual ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent) = 0;
    virtual unsigned getCreatableSceneNodeTypeCount() const = 0;
    virtual E_SCENE_NODE_TYPE getCreateableSceneNodeType(unsigned index) const = 0;
    // Null when the index or the type is not the factory's.
    virtual const char* getCreateableSceneNodeTypeName(unsigned index) const = 0;
    virtual const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const = 0;
};

class ISceneNodeAnimatorFactory : public virtual IReferenceCounted {
public:
    ~ISceneNodeAnimatorFactory() override = default;

    // One reference for the caller; the target node holds another. Null for a type the factory
    // does not make.
    virtual ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                        ISceneNode* target) = 0;
    virtual ISceneNodeAnimator* createSceneNodeAnimator(const char* typeName,
                                                        ISceneNode* target) = 0;
    virtual unsigned getCreatableSceneNodeAnimatorTypeCount() const = 0;
    virtual E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(unsigned index) const = 0;
    // Null when the index or the type is not the factory's.
    virtual const char* getCreateableSceneNodeAnimatorTypeName(unsigned index) const = 0;
    virtual const char*
    getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const = 0;
};

}  // namespace scene
}  // namespace talvek

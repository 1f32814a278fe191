// A 3D object of the world with its scene node. The object holds one reference on the node and
// takes the node out of the scene when it goes. The gameplay builds its objects from the scene
// resources of their metatypes; until it does, the node of a metatype comes from the node maker
// set here (none set, or none made: an object without node), or an object is made around a node
// its maker already has. Its animation is named by SwitchAnim; the stand-in plays none, so its
// end is marked by whoever stands in for the animation (EndAnim). Renderer thread only.
#pragma once

#include <functional>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/ISceneNode.h"

class SceneObject {
public:
    // Makes the node of a metatype (one reference for the caller), or null.
    using NodeMaker = std::function<talvek::scene::ISceneNode*(int metatype)>;
    static void SetNodeMaker(NodeMaker maker);

    // Takes a reference on the node (null: an object without node).
    explicit SceneObject(talvek::scene::ISceneNode* node);
    // The visual object of a metatype.
    SceneObject(int metatype, int, bool, bool);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    talvek::scene::ISceneNode* GetSceneNode() const { return m_node.get(); }
    int GetMetatype() const { return m_metatype; }

    void SwitchAnim(const char* name);
    const std::string& GetAnimName() const { return m_anim; }
    // A non-looping animation has ended.
    bool IsAnimEnd() const { return m_animEnd; }
    void EndAnim() { m_animEnd = true; }

private:
    boost::intrusive_ptr<talvek::scene::ISceneNode> m_node;
    int m_metatype = -1;
    std::string m_anim;
    bool m_animEnd = false;
};

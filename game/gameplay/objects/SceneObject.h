// A 3D object of the world with its scene node. The object holds one reference on the node and
// takes the node out of the scene when it goes. The gameplay builds its objects from scene
// resources; until it does, an object is made around a node its maker already has (the
// stand-in's only constructor). Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/ISceneNode.h"

class SceneObject {
public:
    // Takes a reference on the node (null: an object without node).
    explicit SceneObject(talvek::scene::ISceneNode* node);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    talvek::scene::ISceneNode* GetSceneNode() const { return m_node.get(); }

private:
    boost::intrusive_ptr<talvek::scene::ISceneNode> m_node;
};

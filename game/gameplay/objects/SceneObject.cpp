#include "gameplay/objects/SceneObject.h"

SceneObject::SceneObject(talvek::scene::ISceneNode* node) : m_node(node) {}

SceneObject::~SceneObject()
{
    if (m_node)
        m_node->remove();
}

#include "gameplay/objects/SceneObject.h"

#include <utility>

namespace {

SceneObject::NodeMaker& nodeMaker()
{
    static SceneObject::NodeMaker maker;
    return maker;
}

}  // namespace

void SceneObject::SetNodeMaker(NodeMaker maker)
{
    nodeMaker() = std::move(maker);
}

SceneObject::SceneObject(talvek::scene::ISceneNode* node) : m_node(node) {}

SceneObject::SceneObject(int metatype, int, bool, bool) : m_metatype(metatype)
{
    if (nodeMaker())
        m_node = boost::intrusive_ptr<talvek::scene::ISceneNode>(nodeMaker()(metatype), false);
}

SceneObject::~SceneObject()
{
    if (m_node)
        m_node->remove();
}

void SceneObject::SwitchAnim(const char* name)
{
    m_anim = name ? name : "";
    m_animEnd = false;
}

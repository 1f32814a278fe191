#include "talvek/scene/CDefaultSceneNodeFactory.h"

#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CSceneManager.h"

namespace talvek {
namespace scene {

namespace {

struct SSceneNodeTypePair {
    E_SCENE_NODE_TYPE Type;
    const char* Name;
};

const SSceneNodeTypePair Types[] = {
    {static_cast<E_SCENE_NODE_TYPE>(makeSceneNodeType('c', 'u', 'b', 'e')), "cube"},
    {static_cast<E_SCENE_NODE_TYPE>(makeSceneNodeType('s', 'p', 'h', 'r')), "sphere"},
    {ESNT_TEXT, "text"},
    {ESNT_TERRAIN, "terrain"},
    {ESNT_SKY_BOX, "skyBox"},
    {ESNT_SHADOW_VOLUME, "shadowVolume"},
    {ESNT_MESH, "mesh"},
    {ESNT_LIGHT, "light"},
    {ESNT_EMPTY, "empty"},
    {ESNT_DUMMY_TRANSFORMATION, "dummyTransformation"},
    {ESNT_CAMERA, "camera"},
    {ESNT_BILLBOARD, "billBoard"},
    {ESNT_ANIMATED_MESH, "animatedMesh"},
    {ESNT_PARTICLE_SYSTEM, "particleSystem"},
    {static_cast<E_SCENE_NODE_TYPE>(makeSceneNodeType('c', 'a', 'm', 'M')), "cameraMaya"},
    {static_cast<E_SCENE_NODE_TYPE>(makeSceneNodeType('c', 'a', 'm', 'F')), "cameraFPS"},
};
constexpr unsigned TYPE_COUNT = sizeof(Types) / sizeof(Types[0]);

}  // namespace

CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(
    CSceneManager* manager, gui::ICursorControl* cursorControl,
    const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : m_manager(manager), m_cursorControl(cursorControl), m_fileSystem(fileSystem)
{
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent)
{
    if (type != ESNT_EMPTY)
        return nullptr;
    if (!parent)
        parent = m_manager->getRootSceneNode();
    ISceneNode* node = new (memory::EMH_DEFAULT) CEmptySceneNode(-1);
    parent->addChild(node);
    node->drop();
    return node;
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(const char* typeName, ISceneNode* parent)
{
    return addSceneNode(getTypeFromName(typeName), parent);
}

unsigned CDefaultSceneNodeFactory::getCreatableSceneNodeTypeCount() const
{
    return TYPE_COUNT;
}

E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getCreateableSceneNodeType(unsigned index) const
{
    return index < TYPE_COUNT ? Types[index].Type : ESNT_UNKNOWN;
}

const char* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(unsigned index) const
{
    return index < TYPE_COUNT ? Types[index].Name : nullptr;
}

const char* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const
{
    for (const SSceneNodeTypePair& pair : Types) {
        if (pair.Type == type)
            return pair.Name;
    }
    return nullptr;
}

E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getTypeFromName(const char* name)
{
    if (name) {
        for (const SSceneNodeTypePair& pair : Types) {
            if (std::strcmp(pair.Name, name) == 0)
                return pair.Type;
        }
    }
    return ESNT_UNKNOWN;
}

}  // namespace scene
}  // namespace talvek

/*
 * Makes the built-in scene nodes by type or by name and hangs them under a parent when one is
 * given. A name is resolved through the Types table to a type, makeSceneNode builds the node with
 * the creator's reference, and addSceneNode then settles who owns it. Table and switch are
 * separate lists: the table governs names and enumeration, the switch governs what can be built.
 * The cameras share makeCamera, which also changes the manager's active camera, so making one has
 * an effect beyond the new node.
 */
#include "talvek/scene/CDefaultSceneNodeFactory.h"

#include <cstdint>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CAnimatedMeshSceneNode.h"
#include "talvek/scene/CBillboardSceneNode.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CDummyTransformationSceneNode.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CLightSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CParticleSystemSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CSceneNodeAnimatorCameraFPS.h"
#include "talvek/scene/CSceneNodeAnimatorCameraMaya.h"
#include "talvek/scene/CSkyBoxSceneNode.h"
#include "talvek/scene/CTerrainSceneNode.h"
#include "talvek/scene/CTextSceneNode.h"
#include "talvek/scene/GeometryCreator.h"

namespace talvek {
namespace scene {

namespace {

// Codes of the shapes the factory makes as mesh nodes; no node reports them as its type.
constexpr std::uint32_t CODE_CUBE = makeSceneNodeType('c', 'u', 'b', 'e');
constexpr std::uint32_t CODE_SPHERE = makeSceneNodeType('s', 'p', 'h', 'r');
// Codes of cameras made with an animator; the node itself reports the camera type.
constexpr std::uint32_t CODE_CAMERA_MAYA = makeSceneNodeType('c', 'a', 'm', 'M');
constexpr std::uint32_t CODE_CAMERA_FPS = makeSceneNodeType('c', 'a', 'm', 'F');

struct SSceneNodeTypePair {
    E_SCENE_NODE_TYPE Type;
    const char* Name;
};

// Lookups by name or type scan the rows, so their order matters only to callers who enumerate by
// index. A new type needs a row here and a case in makeSceneNode: without the row no name leads to
// it, and without the case its name resolves but addSceneNode returns null, as with
// "shadowVolume".
const SSceneNodeTypePair Types[] = {
    {static_cast<E_SCENE_NODE_TYPE>(CODE_CUBE), "cube"},
    {static_cast<E_SCENE_NODE_TYPE>(CODE_SPHERE), "sphere"},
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
    {static_cast<E_SCENE_NODE_TYPE>(CODE_CAMERA_MAYA), "cameraMaya"},
    {static_cast<E_SCENE_NODE_TYPE>(CODE_CAMERA_FPS), "cameraFPS"},
};
// Follows the array, so a new row widens the index checks by itself. The table has no null
// terminator and must not get one, since getTypeFromName would pass its null name to strcmp.
constexpr unsigned TYPE_COUNT = sizeof(Types) / sizeof(Types[0]);

// Position, texture coordinates 0, normal and colour 0.
constexpr unsigned MESH_MASK = 0x60003;

// A null mesh is accepted: ESNT_MESH uses that to get a node without geometry, while the shapes go
// through makeShapeNode, which stops a null first.
ISceneNode* makeMeshNode(const boost::intrusive_ptr<IMesh>& mesh)
{
    return new (memory::EMH_DEFAULT)
        CMeshSceneNode(mesh, -1, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                       core::vector3d<float>(1, 1, 1));
}

// A shape that could not be made (its line is logged) makes no node.
ISceneNode* makeShapeNode(const boost::intrusive_ptr<IMesh>& mesh)
{
    return mesh ? makeMeshNode(mesh) : nullptr;
}

}  // namespace

// The cursor control is stored without a grab, so it must stay alive for as long as this factory
// may make cameras with animators.
CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(
    CSceneManager* manager, gui::ICursorControl* cursorControl,
    const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : m_manager(manager), m_cursorControl(cursorControl), m_fileSystem(fileSystem)
{
}

ISceneNode* CDefaultSceneNodeFactory::makeSceneNode(E_SCENE_NODE_TYPE type) const
{
    video::IVideoDriver* driver = m_manager ? m_manager->getRenderDriver() : nullptr;
    // Switched as an integer because the codes defined above are std::uint32_t constants and share
    // one switch with the enumerators.
    switch (static_cast<std::uint32_t>(type)) {
    case CODE_CUBE:
        return makeShapeNode(createCubeMesh(MESH_MASK, driver, 1.0f));
    case CODE_SPHERE:
        return makeShapeNode(createSphereMesh(MESH_MASK, driver, 5.0f, 16, 16));
    case ESNT_MESH:
        return makeMeshNode(nullptr);
    case ESNT_LIGHT:
        return new (memory::EMH_DEFAULT) CLightSceneNode(true);
    case ESNT_EMPTY:
        return new (memory::EMH_DEFAULT) CEmptySceneNode(-1);
    case ESNT_DUMMY_TRANSFORMATION:
        return new (memory::EMH_DEFAULT) CDummyTransformationSceneNode(-1);
    case ESNT_TEXT:
        return new (memory::EMH_DEFAULT) CTextSceneNode(
            -1, nullptr, m_manager ? m_manager->getSceneCollisionManager() : nullptr,
            core::vector3d<float>(0, 0, 0), u"example", video::SColor(255, 255, 255, 100));
    case ESNT_CAMERA:
        return makeCamera(nullptr);
    case CODE_CAMERA_MAYA:
        return makeCamera(new (memory::EMH_DEFAULT)
                              CSceneNodeAnimatorCameraMaya(m_cursorControl, -1500, 200, 1500));
    case CODE_CAMERA_FPS:
        return makeCamera(new (memory::EMH_DEFAULT) CSceneNodeAnimatorCameraFPS(
            m_cursorControl, 100, 500, 0, nullptr, 0, false));
    case ESNT_SKY_BOX:
        return new (memory::EMH_DEFAULT)
            CSkyBoxSceneNode(driver, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
    // Starts with size 0 by 0. The braces confine the local colour, so that later cases do not
    // jump past its initialisation.
    case ESNT_BILLBOARD: {
        const video::SColor white(255, 255, 255, 255);
        return new (memory::EMH_DEFAULT)
            CBillboardSceneNode(driver, -1, core::vector3d<float>(0, 0, 0),
                                core::dimension2d<float>(0, 0), white, white);
    }
    case ESNT_ANIMATED_MESH:
        return new (memory::EMH_DEFAULT)
            CAnimatedMeshSceneNode(nullptr, -1, core::vector3d<float>(0, 0, 0),
                                   core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1));
    // Empty until a height map loads.
    case ESNT_TERRAIN:
        return new (memory::EMH_DEFAULT) CTerrainSceneNode(
            m_fileSystem, -1, MESH_MASK, 4, ETPS_17, core::vector3d<float>(0, 0, 0),
            core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1));
    case ESNT_PARTICLE_SYSTEM:
        return new (memory::EMH_DEFAULT) CParticleSystemSceneNode(
            true, -1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 0),
            core::vector3d<float>(1, 1, 1));
    default:
        // A shadow volume is never made here.
        return nullptr;
    }
}

ISceneNode* CDefaultSceneNodeFactory::makeCamera(ISceneNodeAnimator* animator) const
{
    ICameraSceneNode* camera = new (memory::EMH_DEFAULT) CCameraSceneNode(
        -1, core::vector3d<float>(0, 0, 0), core::vector3d<float>(0, 0, 100), false);
    if (animator) {
        // The camera must take its reference before the creator's is dropped: the animator's count
        // goes from 1 to 2 and back to 1. In the reverse order it would reach 0 and the animator
        // would be gone before it was attached.
        camera->addAnimator(animator);
        animator->drop();
    }
    // Happens before addSceneNode attaches the camera to a parent, and replaces whichever camera
    // was active: of three made in a row, the third stays active.
    if (m_manager)
        m_manager->setActiveCamera(camera);
    return camera;
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent)
{
    ISceneNode* node = makeSceneNode(type);
    // With a parent, addChild takes a reference and the creator's is given up, so the returned
    // pointer is only borrowed and the caller must not drop it. Without one the drop is skipped,
    // and the caller has to release the node.
    if (node && parent) {
        parent->addChild(node);
        node->drop();
    }
    return node;
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(const char* typeName, ISceneNode* parent)
{
    // A null or unknown name becomes ESNT_UNKNOWN, for which makeSceneNode has no case, so the
    // result is null and the parent is unchanged.
    return addSceneNode(getTypeFromName(typeName), parent);
}

unsigned CDefaultSceneNodeFactory::getCreatableSceneNodeTypeCount() const
{
    return TYPE_COUNT;
}

E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getCreateableSceneNodeType(unsigned index) const
{
    // With sixteen rows, index 15 gives the "cameraFPS" code and 16 gives ESNT_UNKNOWN. Index 5 is
    // the shadow volume, so a listed type is not necessarily one that addSceneNode can make.
    return index < TYPE_COUNT ? Types[index].Type : ESNT_UNKNOWN;
}

const char* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(unsigned index) const
{
    return index < TYPE_COUNT ? Types[index].Name : nullptr;
}

const char* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const
{
    // A camera made as "cameraFPS" reports ESNT_CAMERA, so looking up the name of its own type
    // gives "camera"; the variant is not recoverable this way.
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
            // Case counts: "billBoard" matches, "billboard" ends in ESNT_UNKNOWN.
            if (std::strcmp(pair.Name, name) == 0)
                return pair.Type;
        }
    }
    return ESNT_UNKNOWN;
}

}  // namespace scene
}  // namespace talvek

/*
 * Turns the Collada mesh nodes of floor models into Floor objects and answers ellipsoid and
 * segment queries over them. Add fills two fixed slot arrays, one of models and one of floors,
 * which share no index and are tied together by world id. A query walks the floor slots, skips
 * floors whose box misses the point in x and z, and hands the rest to the scene's collision
 * manager. Floors write to nodes owned by the models when they are deleted, so they must go before
 * those models.
 */
#include "gameplay/PhysicalMap.h"

#include <cstring>

#include "gameplay/objects/SceneObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "talvek/IDevice.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/scene/COctTreeTriangleSelector.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/IMeshSceneNode.h"
#include "talvek/scene/ISceneCollisionManager.h"

using talvek::scene::CSceneManager;
using talvek::scene::IMeshSceneNode;
using talvek::scene::ISceneNode;

namespace {

talvek::scene::ISceneCollisionManager* collisionManagerOf(CSceneManager* sceneManager)
{
    return sceneManager ? sceneManager->getSceneCollisionManager() : nullptr;
}

}  // namespace

// A floor without a node keeps this box from -1 to 1, and one without a mesh gets its real box but
// no selector.
PhysicalMap::Floor::Floor(IMeshSceneNode* node, int worldId, CSceneManager* sceneManager)
    : m_worldId(worldId), m_node(node), m_box(vector3df(-1, -1, -1), vector3df(1, 1, 1)),
      m_sceneManager(sceneManager)
{
    if (!m_node)
        return;
    // The box is a copy taken now and does not follow a node that moves later, so transforms have
    // to be up to date before a floor is built.
    m_box = m_node->getTransformedBoundingBox();
    const boost::intrusive_ptr<talvek::scene::IMesh> mesh = m_node->getMesh();
    if (!mesh)
        return;
    auto* selector =
        new talvek::scene::COctTreeTriangleSelector(mesh.get(), m_node, kMinimalPolysPerNode);
    m_node->setTriangleSelector(selector);
    selector->drop();
}

PhysicalMap::Floor::~Floor()
{
    // The node outlives a floor removed by name; it must not keep colliding through a selector
    // nobody queries any more.
    if (m_node)
        m_node->setTriangleSelector(nullptr);
}

// Mesh nodes under one parent give the same name, so RemoveFloor takes such floors one per call,
// lowest slot first.
const char* PhysicalMap::Floor::GetName() const
{
    if (!m_node || !m_node->getParent())
        return "";
    return m_node->getParent()->getName();
}

void PhysicalMap::Floor::Collide(const vector3df& position, const vector3df& radii,
                                 const vector3df& move, const vector3df& gravity,
                                 vector3df& outPosition, bool& outFalling,
                                 triangle3df& outTriangle) const
{
    talvek::scene::ISceneCollisionManager* collision = collisionManagerOf(m_sceneManager);
    if (!collision || !m_node) {
        outPosition = position;
        return;
    }
    outPosition = collision->getCollisionResultPosition(
        m_node->getTriangleSelector(), position, radii, move, outTriangle, outFalling, 0, gravity);
}

bool PhysicalMap::Floor::CollidePoint(const vector3df& start, const vector3df& end,
                                      vector3df& outPoint, triangle3df& outTriangle) const
{
    talvek::scene::ISceneCollisionManager* collision = collisionManagerOf(m_sceneManager);
    if (!collision || !m_node)
        return false;
    return collision->getCollisionPoint(talvek::core::line3d<float>(start, end),
                                        m_node->getTriangleSelector(), outPoint, outTriangle);
}

bool PhysicalMap::Floor::ContainsXZ(const vector3df& point) const
{
    // Height plays no part, so floors stacked above each other can all pass, and the query itself
    // has to tell them apart.
    return point.X >= m_box.MinEdge.X && point.X <= m_box.MaxEdge.X && point.Z >= m_box.MinEdge.Z &&
           point.Z <= m_box.MaxEdge.Z;
}

PhysicalMap::PhysicalMap(CSceneManager* sceneManager) : m_sceneManager(sceneManager)
{
    if (!m_sceneManager && Application::s_instance)
        if (talvek::IDevice* device = Application::s_instance->GetDevice())
            m_sceneManager = device->getSceneManager();
}

PhysicalMap::~PhysicalMap()
{
    // Floors first: their nodes belong to the models.
    for (Floor*& floor : m_floors) {
        delete floor;
        floor = nullptr;
    }
    for (SceneObject*& model : m_models) {
        delete model;
        model = nullptr;
    }
}

// Both slot searches take the first gap, so slots emptied by Remove are filled again. Earlier
// entries of the world are not looked for: a second call with the same world adds to them.
void PhysicalMap::Add(int count, const int* res, int worldId)
{
    if (!res)
        return;
    for (int i = 0; i < count; ++i) {
        int modelSlot = 0;
        while (modelSlot < kMaxModels && m_models[modelSlot])
            ++modelSlot;
        if (modelSlot == kMaxModels) {
            sys::println("PhysicalMap::Add: no free model slot for floor model %d of world %d",
                         res[i], worldId);
            // Gives up the remaining models too, while running out of floor slots below ends only
            // the current model.
            return;
        }
        SceneObject* model = new SceneObject(res[i], worldId, false, false);
        m_models[modelSlot] = model;
        m_modelWorlds[modelSlot] = worldId;
        ISceneNode* root = model->GetSceneNode();
        // The model is already in its slot, so even one without a scene node is found and deleted
        // by Remove.
        if (!root)
            continue;
        // The model stays outside the scene, so nothing else brings its transforms up to date
        // before the floors take their boxes and triangles.
        root->updateAbsolutePosition(true);
        talvek::scene::SceneNodeVector meshes;
        root->getSceneNodesFromType(talvek::collada::ESNT_COLLADA_MESH, meshes);
        // The search moves on from the last slot filled, since no slot is freed during the loop.
        // With slots 0, 1 and 3 taken, two meshes go to 2 and 4.
        int floorSlot = 0;
        for (ISceneNode* node : meshes) {
            while (floorSlot < kMaxFloors && m_floors[floorSlot])
                ++floorSlot;
            if (floorSlot == kMaxFloors) {
                sys::println("PhysicalMap::Add: no free floor slot for a floor of model %d",
                             res[i]);
                break;
            }
            m_floors[floorSlot] =
                new Floor(static_cast<IMeshSceneNode*>(node), worldId, m_sceneManager);
        }
    }
}

void PhysicalMap::Remove(int worldId)
{
    for (Floor*& floor : m_floors)
        if (floor && floor->GetWorldId() == worldId) {
            delete floor;
            floor = nullptr;
        }
    // An emptied slot keeps its old world id, so m_modelWorlds means something only where m_models
    // is not null.
    for (int i = 0; i < kMaxModels; ++i)
        if (m_models[i] && m_modelWorlds[i] == worldId) {
            delete m_models[i];
            m_models[i] = nullptr;
        }
}

// The model stays in its slot until Remove or the destructor. An empty name matches a floor whose
// node has no parent.
bool PhysicalMap::RemoveFloor(const char* name)
{
    if (!name)
        return false;
    for (Floor*& floor : m_floors)
        if (floor && std::strcmp(floor->GetName(), name) == 0) {
            delete floor;
            floor = nullptr;
            return true;
        }
    return false;
}

PhysicalMap::FloorCollision PhysicalMap::CollideFloor(const vector3df& position,
                                                      const vector3df& radii, const vector3df& move,
                                                      const vector3df& gravity) const
{
    FloorCollision result;
    result.position = vector3df(0, 0, 0);
    float best = 0;
    for (int i = 0; i < kMaxFloors; ++i) {
        const Floor* floor = m_floors[i];
        if (!floor || !floor->ContainsXZ(position))
            continue;
        vector3df centre;
        bool falling = false;
        triangle3df triangle;
        floor->Collide(position, radii, move, gravity, centre, falling, triangle);
        // Squared distance from the start, not from the intended target: from height 5, a centre
        // at 3 scores 4 and one at 4 scores 1, so the second wins.
        const float distance = centre.getDistanceFromSQ(position);
        // The -1 test admits the first candidate, so the initial 0 in best is never compared; a
        // tie keeps the lower slot.
        if (result.floor == -1 || distance < best) {
            best = distance;
            result.floor = i;
            result.position = centre;
            result.triangle = triangle;
            result.falling = falling;
        }
    }
    return result;
}

PhysicalMap::FloorPointCollision PhysicalMap::CollideFloorPoint(const vector3df& start,
                                                                const vector3df& end) const
{
    FloorPointCollision result;
    for (int i = 0; i < kMaxFloors; ++i) {
        const Floor* floor = m_floors[i];
        if (!floor || !floor->ContainsXZ(start))
            continue;
        vector3df point;
        triangle3df triangle;
        if (floor->CollidePoint(start, end, point, triangle)) {
            // Hits are not compared by distance and the loop goes on: with hits in slots 2 and 7
            // the result is 7, even if 2 was nearer to the start.
            result.floor = i;
            result.point = point;
            result.triangle = triangle;
        }
    }
    return result;
}

PhysicalMap::Floor* PhysicalMap::GetFloor(int index) const
{
    return index >= 0 && index < kMaxFloors ? m_floors[index] : nullptr;
}

SceneObject* PhysicalMap::GetModel(int index) const
{
    return index >= 0 && index < kMaxModels ? m_models[index] : nullptr;
}

int PhysicalMap::GetFloorCount(int worldId) const
{
    int count = 0;
    for (const Floor* floor : m_floors)
        if (floor && floor->GetWorldId() == worldId)
            ++count;
    return count;
}

int PhysicalMap::GetModelCount(int worldId) const
{
    int count = 0;
    for (int i = 0; i < kMaxModels; ++i)
        if (m_models[i] && m_modelWorlds[i] == worldId)
            ++count;
    return count;
}

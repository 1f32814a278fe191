// The collision floors of all loaded worlds. Every Collada mesh node of a floor model becomes a
// Floor with an oct-tree triangle selector, and a mover is resolved against the floors whose
// boxes hold it in x and z. The models are kept here, outside the scene. Owned by the world
// manager, which keeps two: one for walking, one for the camera. Renderer thread only.
#pragma once

#include "talvek/core/aabbox3d.h"
#include "talvek/core/triangle3d.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace scene {
class CSceneManager;
class IMeshSceneNode;
}  // namespace scene
}  // namespace talvek

class SceneObject;

class PhysicalMap {
public:
    static constexpr int kMaxFloors = 30;
    static constexpr int kMaxModels = 30;
    // Oct-tree nodes are split only above this many triangles.
    static constexpr int kMinimalPolysPerNode = 32;

    using vector3df = talvek::core::vector3d<float>;
    using triangle3df = talvek::core::triangle3d<float>;
    using aabbox3df = talvek::core::aabbox3d<float>;

    // One walkable mesh node of a floor model. The node belongs to the model; the floor gives it
    // its triangle selector.
    class Floor {
    public:
        // The box is the node's transformed bounding box at construction. Without a scene
        // manager the floor answers no query.
        Floor(talvek::scene::IMeshSceneNode* node, int worldId,
              talvek::scene::CSceneManager* sceneManager);
        virtual ~Floor();
        Floor(const Floor&) = delete;
        Floor& operator=(const Floor&) = delete;

        // The name of the node's parent; "" without node or parent.
        const char* GetName() const;
        // The ellipsoid at `position` moved by `move` and then by `gravity`, sliding on the
        // floor's triangles.
        void Collide(const vector3df& position, const vector3df& radii, const vector3df& move,
                     const vector3df& gravity, vector3df& outPosition, bool& outFalling,
                     triangle3df& outTriangle) const;
        // The first hit of the segment; true on a hit.
        bool CollidePoint(const vector3df& start, const vector3df& end, vector3df& outPoint,
                          triangle3df& outTriangle) const;
        // The box holds the point in x and z, borders included.
        bool ContainsXZ(const vector3df& point) const;

        int GetWorldId() const { return m_worldId; }
        talvek::scene::IMeshSceneNode* GetNode() const { return m_node; }
        const aabbox3df& GetBox() const { return m_box; }

    private:
        int m_worldId;
        talvek::scene::IMeshSceneNode* m_node;
        aabbox3df m_box;
        talvek::scene::CSceneManager* m_sceneManager;
    };

    // floor -1: no floor's box holds the position; position is then (0, 0, 0).
    struct FloorCollision {
        int floor = -1;
        vector3df position;
        triangle3df triangle;
        bool falling = false;
    };
    // floor -1: no floor was hit.
    struct FloorPointCollision {
        int floor = -1;
        vector3df point;
        triangle3df triangle;
    };

    // Queries go to that scene manager's collision manager (null: the device's).
    explicit PhysicalMap(talvek::scene::CSceneManager* sceneManager = nullptr);
    virtual ~PhysicalMap();
    PhysicalMap(const PhysicalMap&) = delete;
    PhysicalMap& operator=(const PhysicalMap&) = delete;

    // The floor models of a world, each in the first free model slot, and a floor of each of
    // their Collada mesh nodes in the first free floor slot; with the slots full the rest are
    // not kept (a line).
    void Add(int count, const int* res, int worldId);
    // Deletes every floor and model of that world.
    void Remove(int worldId);
    // Deletes the first floor of that name; false when none has it.
    bool RemoveFloor(const char* name);

    // The floor whose new centre is nearest the position among those whose boxes hold it in x
    // and z. A position that is not finite lies in no box; other non-finite input leaves the
    // centre where it was.
    FloorCollision CollideFloor(const vector3df& position, const vector3df& radii,
                                const vector3df& move, const vector3df& gravity) const;
    // The last floor, in slot order, that the segment hits among those whose boxes hold the
    // start in x and z.
    FloorPointCollision CollideFloorPoint(const vector3df& start, const vector3df& end) const;

    // Slot contents, null when empty or outside 0 to 29.
    Floor* GetFloor(int index) const;
    SceneObject* GetModel(int index) const;
    // Floors and models kept for that world.
    int GetFloorCount(int worldId) const;
    int GetModelCount(int worldId) const;

private:
    Floor* m_floors[kMaxFloors] = {};
    SceneObject* m_models[kMaxModels] = {};
    int m_modelWorlds[kMaxModels] = {};
    talvek::scene::CSceneManager* m_sceneManager;
};

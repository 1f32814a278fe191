/*
 * Runs the common life of a world object: it is loaded from a record, tied to a scene node, moved,
 * linked to riders, saved and heard. Load sets up the data and model; after that Update counts
 * timers, runs the automaton or the animation, resolves the move against objects and floors, then
 * syncs the node and passes the move to linked objects. m_position is the node's origin while
 * m_realPosition caches the centre of the bounding box, and collision works on the latter. Objects
 * refer to one another by id, looked up through the world manager when needed.
 */
#include "gameplay/objects/GameObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/SoundManager.h"
#include "Video/FadeOutManager.h"
#include "gameplay/CameraManager.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/ObjectDataSavingManager.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/Structs.h"
#include "gameplay/TriggerCondition.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/JumpArea.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "talvek/IDevice.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/quaternion.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/ISceneCollisionManager.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/SColor.h"

using talvek::core::aabbox3d;
using talvek::core::CMatrix4;
using talvek::core::vector3d;

// Shared by the whole process: Load hands this out and steps it when a record brings a negative
// id.
int GameObject::CustomGameObjectId = GameObject::kFirstGeneratedId;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
// The metatype whose foot box turns with the object.
constexpr int kTurningFootBoxMetatype = 248;
// Sub-object chains deeper than this are not followed (links refuse cycles; this bounds the
// walk over links made by earlier data all the same).
constexpr int kMaxLinkDepth = 32;
// 3D sounds play only while the camera is this close.
constexpr float kSoundDistance = 8000.0f;
constexpr int kShakeSound = 2262;
constexpr int kFootstepLoop = 2632;
constexpr int kRiverSound = 2592;

const char* nameOf(const GameObject* object)
{
    return object && object->GetName() ? object->GetName() : "";
}

// Adds in 64 bits and clamps, so timers stop at the ends of the int range instead of overflowing:
// INT_MAX plus 16 stays INT_MAX.
int addClamped(int a, int b)
{
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{a} + b, INT_MIN, INT_MAX));
}

// One decimal number at `text` (no sign), stored into `value`; where it ends, or null when there
// is none or it does not fit an int.
const char* readNumber(const char* text, int& value)
{
    if (*text < '0' || *text > '9')
        return nullptr;
    std::int64_t n = 0;
    while (*text >= '0' && *text <= '9') {
        n = n * 10 + (*text - '0');
        // Checked after each digit, so n never grows far enough to overflow its 64 bits however
        // long the text is. "2147483648" is refused here, while "573_574" stores 573 and returns a
        // pointer to the underscore.
        if (n > INT_MAX)
            return nullptr;
        ++text;
    }
    value = static_cast<int>(n);
    return text;
}

// The process-wide memory of the random sound lists.
struct RandomListEntry {
    bool used;
    // The first value of the list, standing for the whole list; lists that begin with the same
    // value therefore share one history.
    int key;
    // Most recent first; `picks` of them are valid.
    int last[3];
    int picks;
};
RandomListEntry s_randomList[GameObject::kRandomListSize];

// A negative id means no sound, and without a sound manager the call is silent, so callers pass
// table entries and picks on unchecked.
void playSound2D(int id)
{
    if (id >= 0 && SoundManager::s_instance)
        SoundManager::s_instance->PlaySFX(id, false, 0);
}

void playSound3D(int id, const vector3d<float>& position)
{
    if (id >= 0 && SoundManager::s_instance)
        SoundManager::s_instance->Play3D(id, position, false, 0, false);
}

// --- The world manager's services, kept in one place.

int gameTime(const WorldManager& world)
{
    return world.GetGameTime();
}

MainCharacter* heroOf(const WorldManager& world)
{
    return world.GetMainCharacter();
}

GameObject* objectById(const WorldManager& world, int id)
{
    // Negative ids name roles relative to a script's object, never an object of the world.
    GameObjectManager* objects = world.GetGameObjectManager();
    return id >= 0 && objects ? objects->GetGameObjectByID(id) : nullptr;
}

void reportState(const WorldManager& world, GameObject& object, char** slot)
{
    if (GameObjectManager* objects = world.GetGameObjectManager())
        objects->GetSavingManager().OnObjectInnerDataChange(&object, slot);
}

// The -1 for a missing manager is also GetMetatype's mark for "not looked up yet", so the lookup
// is tried again on its next call.
int metatypeFromName(const WorldManager& world, const char* name)
{
    GameObjectManager* objects = world.GetGameObjectManager();
    return objects ? objects->GetMetatypeFromName(name) : -1;
}

// Where the game camera is: the scene's active camera; false without one.
bool cameraPosition(const WorldManager& world, vector3d<float>& position)
{
    talvek::scene::CSceneManager* scenes = world.GetSceneManager();
    const talvek::scene::ICameraSceneNode* camera = scenes ? scenes->getActiveCamera() : nullptr;
    if (!camera)
        return false;
    position = camera->getAbsolutePosition();
    return true;
}

// --- Movement helpers.

// The hero's chain weapon, whose node move type 1 aims at.
constexpr int kChainWeapon = 391;
// A target of this metatype is aimed at through its second sub-character.
constexpr int kSecondBodyMetatype = 283;
// Objects of this metatype go home to their initial position raised by half their height.
constexpr int kRaisedHomeMetatype = 37;
constexpr int kFleeRange = 1500;
constexpr float kFleeDistance = 1000.0f;

bool finite(const vector3d<float>& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// In double: far positions square past a float's range.
double distanceOf(const vector3d<float>& a, const vector3d<float>& b)
{
    const double dx = double(a.X) - b.X;
    const double dy = double(a.Y) - b.Y;
    const double dz = double(a.Z) - b.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The unit normal normalize((p1 - p0) x (p2 - p0)) of a floor triangle; it points up on the
// floors that hold. Zero for an empty or degenerate triangle.
vector3d<float> floorNormal(const vector3d<float> (&p)[3])
{
    // Worked in double and divided by the length at the end. For the corners (0,0,0), (0,0,1),
    // (1,0,0) the edges are (0,0,1) and (1,0,0) and the result is (0,1,0), straight up; swapping
    // the last two corners would turn it down.
    const double ax = double(p[1].X) - p[0].X, ay = double(p[1].Y) - p[0].Y,
                 az = double(p[1].Z) - p[0].Z;
    const double bx = double(p[2].X) - p[0].X, by = double(p[2].Y) - p[0].Y,
                 bz = double(p[2].Z) - p[0].Z;
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The negated test catches a NaN length as well as zero, and the second one an overflow to
    // infinity; dividing by any of these would give a useless normal.
    if (!(length > 0) || !std::isfinite(length))
        return vector3d<float>(0, 0, 0);
    return vector3d<float>(float(nx / length), float(ny / length), float(nz / length));
}

// What the physical map makes of the floor probe: the resolved centre, the triangle that stopped
// the fall and whether nothing did. Outside every floor (or without a map) the centre is
// (0, 0, 0) with an empty triangle.
struct FloorStep {
    vector3d<float> position;
    vector3d<float> triangle[3];
    bool falling = false;
};

FloorStep collideFloor(const WorldManager& world, const vector3d<float>& start,
                       const vector3d<float>& radii, const vector3d<float>& move,
                       const vector3d<float>& gravity)
{
    // Returned as it stands when there is no physical map: falling is false and the triangle is
    // empty, which floorNormal turns into a zero normal.
    FloorStep step;
    const PhysicalMap* floors = world.GetPhysicalMap();
    if (!floors)
        return step;
    const PhysicalMap::FloorCollision hit = floors->CollideFloor(start, radii, move, gravity);
    step.position = hit.position;
    step.triangle[0] = hit.triangle.pointA;
    step.triangle[1] = hit.triangle.pointB;
    step.triangle[2] = hit.triangle.pointC;
    step.falling = hit.falling;
    return step;
}

// The point move type 7 aims at: along the active camera's ray through the screen point of the
// metatype, at its distance. False (point untouched) for other metatypes or without a camera.
bool cameraRayTarget(const WorldManager& world, int metatype, vector3d<float>& point)
{
    float screenY;
    float distance;
    // The screen height to aim through and the distance along the ray depend on the metatype; the
    // horizontal place is the middle of the screen for these four.
    switch (metatype) {
    case 80:
        screenY = 100;
        distance = 2000;
        break;
    case 337:
        screenY = 100;
        distance = 3000;
        break;
    case 338:
        screenY = 100;
        distance = 2000;
        break;
    case 383:
        screenY = 50;
        distance = 1500;
        break;
    default:
        return false;
    }
    talvek::scene::CSceneManager* scenes = world.GetSceneManager();
    talvek::scene::ISceneCollisionManager* collision =
        scenes ? scenes->getSceneCollisionManager() : nullptr;
    talvek::video::IVideoDriver* driver = scenes ? scenes->getVideoDriver() : nullptr;
    if (!collision || !driver || !scenes->getActiveCamera())
        return false;
    const talvek::core::rect<int>& viewport = driver->getViewport();
    // The screen point is given on a 480 x 320 screen.
    const float width = float(viewport.getWidth());
    const float height = float(viewport.getHeight());
    // Scales from the 480 x 320 layout to the real viewport. On 960 x 640 with screenY 100, x is
    // 960 / 480 * 240 = 480 and y is 640 / 320 * 100 = 200.
    const talvek::core::position2d<int> at(int(width / 480.0f * 240.0f),
                                           int(height / 320.0f * screenY));
    const talvek::core::line3d<float> ray = collision->getRayFromScreenCoordinates(at, nullptr);
    vector3d<float> direction = ray.end - ray.start;
    // A ray without length or with a non-finite end has no direction to normalize, so the caller
    // keeps the target it had.
    if (direction.getLengthSQ() == 0 || !finite(direction))
        return false;
    direction.normalize();
    point = ray.start + direction * distance;
    return true;
}

// The game camera's shake with its default duration, speed and amplitude.
void shakeCamera(const WorldManager& world)
{
    if (CameraManager* camera = world.GetCameraManager())
        camera->ShakeCamera(-1, -1, -1);
}

}  // namespace

// --- Construction

GameObject::GameObject(int type, GameObject* spawner, WorldManager& worldManager, int worldId)
    : m_type(type), m_spawner(spawner), m_worldManager(worldManager), m_worldId(worldId)
{
}

// The scene object, the name, the automaton and the trigger condition belong to this object and
// end with it. Linked sub-objects are held by id only and are not deleted here.
GameObject::~GameObject()
{
    delete m_sceneObject;
    std::free(m_name);
    if (m_automat) {
        m_automat->Exit();
        delete m_automat;
    }
    delete m_triggerCondition;
}

// --- Automaton callbacks

Structs::SA_State* GameObject::SA_CreateStateData(int type, DataStream& stream)
{
    return StateAutomat::Interface::SA_CreateStateData(type, stream);
}

StateAutomat::State* GameObject::SA_CreateState(StateAutomat& automat,
                                                const Structs::SA_State& record)
{
    return StateAutomat::Interface::SA_CreateState(automat, record);
}

// A plain object knows no conditions, so the answer is 0 whatever is asked.
int GameObject::SA_CheckCondition(const StateAutomat::State&, int, int, int)
{
    return 0;
}

void GameObject::SA_OnFocusGain(StateAutomat::State& state, bool reset)
{
    // Cleared before the default handling, so a value left by the previous state does not carry
    // over into the new one.
    m_skipFootAnchor = 0;
    StateAutomat::Interface::SA_OnFocusGain(state, reset);
}

void GameObject::SA_OnUpdate(StateAutomat::State& state, int ms)
{
    StateAutomat::Interface::SA_OnUpdate(state, ms);
}

void GameObject::SA_OnFocusLost(StateAutomat::State& state)
{
    StateAutomat::Interface::SA_OnFocusLost(state);
}

// --- Loading

bool GameObject::Load(const Structs::GameObjectBasic& record)
{
    if (record.id < 0) {
        m_id = CustomGameObjectId;
        // Past the last int the counter stays: ids repeat rather than turn negative.
        if (CustomGameObjectId < INT_MAX)
            ++CustomGameObjectId;
    } else {
        // Ids given by the record are kept as they are; only negative ones draw from the shared
        // counter above.
        m_id = record.id;
    }
    // The old name is released before the new one is taken, so loading twice does not leak. The
    // buffer belongs to this object from here on and is released with std::free, which is why it
    // must come from the malloc family.
    std::free(m_name);
    m_name = record.name.Take();
    sys::println("Loading game object: %s...", nameOf(this));

    m_cullDistance = record.cullDistance;
    m_radius = record.radius;
    // Kept apart from m_flags, which changes during play and may lose its solid bit further down.
    m_recordFlags = record.flags;
    m_flags = record.flags;
    m_drawObb = record.drawObb != 0;
    m_positionDirty = 1;

    const vector3df position(float(record.position.x), float(record.position.y),
                             float(record.position.z));
    // Loading passes false for the report, so putting the object in its starting place does not
    // count as a change to be saved.
    SetInteriorPosition(position, false);
    m_initialPosition = position;
    m_lastPosition = position;

    // The record keeps the scale in x, z, y order.
    m_scale.set(float(record.scale.x) / 100.0f, float(record.scale.z) / 100.0f,
                float(record.scale.y) / 100.0f);
    // The record gives whole degrees and the rest of the code works in radians: 90 becomes about
    // 1.5708.
    m_rotation.set(float(record.rotation.x) * kDegToRad, float(record.rotation.y) * kDegToRad,
                   float(record.rotation.z) * kDegToRad);
    m_initialRotation = m_rotation;

    m_pushLevel = record.pushLevel;
    m_hideEffectId = record.hideEffectId;
    m_meshResId = record.meshResId;
    m_animatorResId = record.animatorResId;
    m_collisionResponse = record.collisionResponse;
    m_questIndex = record.questIndex;
    m_questFrom = record.questFrom;
    m_questTo = record.questTo;

    // Only an object with neither a quest index nor a quest start gets its model now. The order
    // matters: Load3DData settles the node and m_height, UpdateOBBBox sizes the oriented box from
    // them, and Sync3dObject then gives the node its rotation and scale.
    if (m_questIndex == -1 && m_questFrom == -1) {
        Load3DData();
        UpdateOBBBox();
        Sync3dObject();
    } else {
        // Shown (and solid) once its quest range begins.
        m_flags &= ~FLAG_SOLID;
    }

    // A record without a graph leaves m_automat as it is; when that is null, Update drives the
    // scene object's animation directly.
    if (record.graph.Count() > 0 && record.graph.Values()) {
        delete m_automat;
        m_automat = new StateAutomat(*this, nullptr);
        m_automat->Load(record.graph.Values(), record.graph.Count());
    }

    // The record's speed is kept twice: SetMaxSpeed changes m_maxSpeed, and SetMaxSpeedType(1)
    // goes back to the base value.
    m_baseMaxSpeed = record.speed;
    m_maxSpeed = record.speed;
    return true;
}

// Builds the model from m_meshResId, then derives m_height and m_localBox, which the bounding
// volume, the foot and head positions and the oriented box rest on. It also works without a mesh,
// taking both from the radius.
void GameObject::Load3DData()
{
    if (m_meshResId != -1) {
        SetSceneObject(World::Add3DObject(m_meshResId, m_worldId, true));
        if (talvek::scene::ISceneNode* node = sceneNode()) {
            // The absolute transformation is updated right after the position, because the foot
            // and head dummies are read in absolute coordinates just below.
            node->setPosition(m_position);
            node->updateAbsolutePosition(true);
            if (!(m_flags & FLAG_ACTIVE))
                node->setVisible(false);
            if (m_flags & FLAG_FOOT_ANCHORED) {
                // These dummies belong to the model, so they are looked up again for a new one.
                // The vertical gap between them becomes the object's height; if either is missing,
                // the height falls back to the radius further down.
                m_footNode = FindDummy("foot");
                m_headNode = FindDummy("head");
                if (m_footNode && m_headNode)
                    m_height =
                        m_headNode->getAbsolutePosition().Y - m_footNode->getAbsolutePosition().Y;
            }
            if (m_flags & FLAG_ENV_MAP)
                if (World* world = m_worldManager.GetWorld(m_worldId))
                    SetEnvMap(world->GetEnvironmentMap());
        }
    }
    // Without a measured height the object counts as tall as it is wide: a radius of 40 gives 80.
    // A height that is already set is kept.
    if (m_height == 0)
        m_height = 2.0f * float(m_radius);
    if (talvek::scene::ISceneNode* node = sceneNode()) {
        const aabbox3d<float>& box = node->getBoundingBox();
        const float values[6] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z,
                                 box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
        std::copy(values, values + 6, m_localBox);
    } else {
        // Without a node the box is a cube of the radius, scaled and turned once here. It is
        // stored relative to the object's position, which GetBoundingVolume adds later, so
        // rotations made afterwards do not change it.
        const float r = float(m_radius);
        aabbox3d<float> box(vector3d<float>(-r * m_scale.X, -r * m_scale.Y, -r * m_scale.Z),
                            vector3d<float>(r * m_scale.X, r * m_scale.Y, r * m_scale.Z));
        CMatrix4<float> rotation;
        rotation.setRotationRadians(m_rotation);
        rotation.transformBoxEx(box);
        const float values[6] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z,
                                 box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
        std::copy(values, values + 6, m_localBox);
        m_initialRotation = m_rotation;
    }
    // The animator is attached last, as it needs the scene object created above.
    if (m_animatorResId != -1 && m_sceneObject)
        m_sceneObject->LoadAnimator(m_animatorResId, this);
}

// --- Bounding volume and positions

talvek::scene::ISceneNode* GameObject::sceneNode() const
{
    return m_sceneObject ? m_sceneObject->GetSceneNode() : nullptr;
}

// Picks one of three sources: the foot dummy with radius and height, the node's transformed box,
// or the position plus m_localBox. The real, lower, upper and foot positions are derived from this
// box, so a change here moves collision, culling and targeting together.
void GameObject::GetBoundingVolume(aabbox3df& box) const
{
    if ((m_flags & FLAG_FOOT_ANCHORED) && m_footNode) {
        const vector3d<float> foot = m_footNode->getAbsolutePosition();
        const float r = float(m_radius);
        if (m_metatype == kTurningFootBoxMetatype) {
            // Two opposite corners are turned with the object and may swap sides on the way, so
            // minimum and maximum are sorted out again for each axis.
            const talvek::core::quaternion turn(m_rotation);
            const vector3d<float> a = foot + turn * vector3d<float>(-r, 0, -r);
            const vector3d<float> b = foot + turn * vector3d<float>(r, m_height, r);
            box.MinEdge.set(std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z));
            box.MaxEdge.set(std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z));
            return;
        }
        // The foot is the middle of the underside. With foot (100, 0, 50), radius 30 and height
        // 180 the box runs from (70, 0, 20) to (130, 180, 80).
        box.MinEdge.set(foot.X - r, foot.Y, foot.Z - r);
        box.MaxEdge.set(foot.X + r, foot.Y + m_height, foot.Z + r);
        return;
    }
    if (talvek::scene::ISceneNode* node = sceneNode()) {
        box = node->getTransformedBoundingBox();
        return;
    }
    box.MinEdge.set(m_position.X + m_localBox[0], m_position.Y + m_localBox[1],
                    m_position.Z + m_localBox[2]);
    box.MaxEdge.set(m_position.X + m_localBox[3], m_position.Y + m_localBox[4],
                    m_position.Z + m_localBox[5]);
}

// The centre of the bounding volume, not m_position: for a foot-anchored object it lies half the
// height above the foot. Collision, targeting and sounds measure from here.
GameObject::vector3df GameObject::GetRealPosition() const
{
    aabbox3df box;
    GetBoundingVolume(box);
    return box.getCenter();
}

GameObject::vector3df GameObject::GetDownCenterPosition() const
{
    aabbox3df box;
    GetBoundingVolume(box);
    const vector3df centre = box.getCenter();
    return vector3df(centre.X, box.MinEdge.Y, centre.Z);
}

GameObject::vector3df GameObject::GetUpCenterPosition() const
{
    aabbox3df box;
    GetBoundingVolume(box);
    const vector3df centre = box.getCenter();
    return vector3df(centre.X, box.MaxEdge.Y, centre.Z);
}

GameObject::vector3df GameObject::GetFootPosition() const
{
    if ((m_flags & FLAG_FOOT_ANCHORED) && m_footNode)
        return m_footNode->getAbsolutePosition();
    return GetDownCenterPosition();
}

GameObject::vector3df GameObject::GetHeadPosition() const
{
    // Measured up from the foot by m_height rather than read from the head dummy, so it also works
    // for models that have none.
    vector3df head = GetFootPosition();
    head.Y += m_height;
    return head;
}

GameObject::vector3df GameObject::GetLocalPosition(const vector3df& world) const
{
    talvek::scene::ISceneNode* node = sceneNode();
    if (!node)
        return world - m_position;
    CMatrix4<float> inverse;
    // A transformation that cannot be inverted, such as one scaled to zero, is treated like a
    // missing node: only the position is taken off, without rotation or scale.
    if (!node->getAbsoluteTransformation().getInverse(inverse))
        return world - m_position;
    vector3df local;
    inverse.transformVect(local, world);
    return local;
}

GameObject::vector3df GameObject::GetAbsolutePosition(const vector3df& local) const
{
    talvek::scene::ISceneNode* node = sceneNode();
    if (!node)
        return local + m_position;
    vector3df world;
    node->getAbsoluteTransformation().transformVect(world, local);
    return world;
}

talvek::scene::ISceneNode* GameObject::FindDummy(const char* name) const
{
    talvek::scene::ISceneNode* node = sceneNode();
    return node && name ? node->getSceneNodeFromName(name) : nullptr;
}

// The horizontal unit vector of the yaw alone: 0 faces +Z and -pi/2 faces +X. SetDirection
// computes the angle that gives the same vector back.
GameObject::vector3df GameObject::GetDirection() const
{
    return vector3df(-std::sin(m_rotation.Y), 0, std::cos(m_rotation.Y));
}

// The common way into m_position while playing. The saving manager hears of the change only if the
// caller asks for it, the object is one to be saved and its flags include the position.
void GameObject::SetInteriorPosition(const vector3df& position, bool report)
{
    m_position = position;
    if (report && IsNeedSave() && (m_flags & FLAG_SAVE_POSITION))
        FlushInnerDataToSavingManager();
}

void GameObject::SetPosition(const vector3df& position)
{
    // Update refreshes m_realPosition on seeing this mark, before it moves the object. The node
    // itself is not touched here; it follows at the next Sync3dObject.
    m_positionDirty = 1;
    SetInteriorPosition(position, true);
}

// Unlike SetPosition this moves the node and the cached centre at once, so code running later in
// the same update already sees the new place.
void GameObject::ForceSetPosition(const vector3df& position)
{
    SetInteriorPosition(position, true);
    Sync3dObject();
    m_realPosition = GetRealPosition();
}

// Gives the object a new home as well as a new place: move types 6, 12 and 14 aim from
// m_initialPosition. Only the yaw of the rotation is kept, so the object starts upright.
void GameObject::InitPosition(const vector3df& position, const vector3df& rotation)
{
    m_position = position;
    m_initialPosition = position;
    m_lastPosition = position;
    m_rotation.set(0, rotation.Y, 0);
    m_initialRotation = m_rotation;
    SetPosition(position);
    Sync3dObject();
}

void GameObject::SetDirection(const vector3df& direction, bool moveFoot)
{
    // The quarter turn makes +Z the zero angle. For (1, 0, 0) atan2 gives 0 and the yaw is -pi/2,
    // which GetDirection turns back into (1, 0, 0).
    m_rotation.Y = std::atan2(direction.Z, direction.X) - kPi / 2;
    if (moveFoot && m_footNode) {
        // Turns the object about its foot by placing m_position behind the foot at the distance it
        // had. The direction must be a horizontal unit vector, or the distance would change. With
        // the foot at the origin, a distance of 10 and direction (0, 0, 1), the position becomes
        // (0, 0, -10).
        const vector3df foot = GetFootPosition();
        const float distance = (m_position - foot).getLength();
        SetInteriorPosition(
            vector3df(foot.X - direction.X * distance, foot.Y, foot.Z - direction.Z * distance),
            true);
    }
}

void GameObject::SetDirection3D(const vector3df& direction)
{
    if (m_type != kTypeArrow) {
        SetDirection(direction, false);
        return;
    }
    // Arrows tilt as well as turn: the pitch comes from Y and Z, the yaw from X against what
    // remains. Straight up, (0, 1, 0), gives a pitch of pi/2 and no yaw; (0, 0, 1) gives zero for
    // both.
    m_rotation.X = std::atan2(direction.Y, direction.Z);
    m_rotation.Y =
        -std::atan2(direction.X, std::sqrt(direction.Z * direction.Z + direction.Y * direction.Y));
}

// Type 0 halts the object, type 1 restores the speed from the record, and other types leave the
// limit alone.
void GameObject::SetMaxSpeedType(int type)
{
    if (type == 0)
        SetMaxSpeed(0);
    else if (type == 1)
        SetMaxSpeed(m_baseMaxSpeed);
}

void GameObject::SetMaxSpeed(int speed)
{
    m_maxSpeed = speed;
    const float length = m_speed.getLength();
    // Shortens the current speed to the new limit and keeps its direction: (300, 0, 400) has
    // length 500, so a limit of 250 halves it to (150, 0, 200). A negative limit acts as zero
    // here, since scaling by it would reverse the motion.
    if (length > float(speed) && length > 0)
        SetSpeed(m_speed * (std::max(float(speed), 0.0f) / length));
}

// Copies position, rotation and scale to the node. Code that reads node boxes or dummies after a
// change has to call this first, or it sees the old place.
void GameObject::Sync3dObject()
{
    talvek::scene::ISceneNode* node = sceneNode();
    if (!node)
        return;
    node->setPosition(m_position);
    node->setRotation(talvek::core::quaternion(m_rotation));
    node->setScale(m_scale);
    // The node's own transformation has to be current before the dummies are updated, since theirs
    // build on it; GetBoundingVolume reads the foot right after.
    node->updateAbsolutePosition(true);
    if (m_footNode)
        m_footNode->updateAbsolutePosition(false);
    if (m_headNode)
        m_headNode->updateAbsolutePosition(true);
}

void GameObject::UpdateOBBBox()
{
    const float r = float(m_radius);
    vector3df half(r * m_scale.X, r * m_scale.Y, r * m_scale.Z);
    if (m_flags & FLAG_FOOT_ANCHORED) {
        // A foot-anchored object uses its measured height, so m_height has to be settled before
        // this runs. The other cases take the node's box, or the scaled radius without a node.
        half.set(r, m_height / 2, r);
    } else if (talvek::scene::ISceneNode* node = sceneNode()) {
        const aabbox3d<float>& box = node->getBoundingBox();
        half = (box.MaxEdge - box.MinEdge) / 2.0f;
    }
    m_obb.CreateOBBbox(m_position, m_rotation, half);
}

void GameObject::SetSceneObject(SceneObject* sceneObject)
{
    // Setting the same object again must not reach the delete below, which would destroy the one
    // being kept.
    if (sceneObject == m_sceneObject)
        return;
    delete m_sceneObject;
    m_sceneObject = sceneObject;
    // The dummies lived inside the old model, so these pointers would dangle; Load3DData finds
    // them again for a foot-anchored object.
    m_footNode = nullptr;
    m_headNode = nullptr;
}

void GameObject::SetEnvMap(int id)
{
    if (m_sceneObject)
        m_sceneObject->SetEnvMap(id);
    m_envMapId = id;
    if (m_mountSceneObject)
        m_mountSceneObject->SetEnvMap(id);
}

int GameObject::GetMetatype()
{
    // Looked up by name on first use and cached. A failed lookup leaves -1 and is repeated next
    // time.
    if (m_metatype == -1 && m_name)
        m_metatype = metatypeFromName(m_worldManager, m_name);
    return m_metatype;
}

Character* GameObject::AsCharacter()
{
    // The flag stands in for a run-time type check: the static_cast is valid only if the object
    // really is of that class, so nothing but that class should set it.
    return m_isCharacter ? static_cast<Character*>(this) : nullptr;
}

MainCharacter* GameObject::AsMainCharacter()
{
    return m_isMainCharacter ? static_cast<MainCharacter*>(this) : nullptr;
}

JumpArea* GameObject::AsJumpArea()
{
    return m_isJumpArea ? static_cast<JumpArea*>(this) : nullptr;
}

// --- Update

void GameObject::Update(int ms)
{
    // A negative lifetime means no limit. Otherwise it counts down and is held at 0, the one value
    // NeedToDestroy reacts to; at 50 ms left, an update of 60 ms stops here with 0.
    if (m_lifeTime >= 0) {
        m_lifeTime = addClamped(m_lifeTime, -ms);
        if (m_lifeTime < 0) {
            m_lifeTime = 0;
            return;
        }
    }
    if (m_updateCount < INT_MAX)
        ++m_updateCount;
    // The first update ends here: the lifetime has been counted, but the automaton, the timers and
    // the movement start with the second.
    if (m_updateCount == 1)
        return;
    // Quest gating: without a quest manager an object gated by a quest waits for its range.
    if (m_questIndex != -1)
        return;
    m_elapsed = addClamped(m_elapsed, ms);
    // The cached centre is brought up to date before moving, so a jump made through SetPosition is
    // not mistaken by collidedMove for a drift of the box.
    if (m_positionDirty) {
        m_positionDirty = 0;
        m_realPosition = GetRealPosition();
    }
    // The automaton is entered on the first update that gets this far, not at loading. Either it
    // or the scene object is updated from here, not both.
    if (m_automat) {
        if (!m_automat->IsEntered())
            m_automat->Enter(true);
        m_automat->Update(ms);
    } else if (m_sceneObject) {
        m_sceneObject->Update(ms);
    }
    MainCharacter* hero = heroOf(m_worldManager);
    if (!hero)
        return;
    m_touchedByHero = 0;
    talvek::scene::ISceneNode* node = sceneNode();
    // Inactive objects are hidden and stay put, though their automaton has already run in this
    // update and may make them active again.
    if (!(m_flags & FLAG_ACTIVE)) {
        if (node)
            node->setVisible(false);
        return;
    }
    if (m_cullDistance != -1) {
        vector3df camera;
        // Beyond its cull distance an object is hidden and does not move, while its lifetime and
        // automaton keep running. Without an active camera nothing is culled.
        if (cameraPosition(m_worldManager, camera) &&
            distanceOf(m_realPosition, camera) >= double(m_cullDistance)) {
            if (node)
                node->setVisible(false);
            return;
        }
    }
    if (node)
        node->setVisible(m_nodeVisible != 0);
    // A waiting object stays visible but does not move. With 10 ms left, a 16 ms update clears the
    // wait and moves at once, while a 10 ms update reaches exactly 0, still returns here, and the
    // move follows in the next one.
    if (m_waitTime > 0) {
        m_waitTime = addClamped(m_waitTime, -ms);
        if (m_waitTime >= 0)
            return;
        m_waitTime = 0;
    }
    // Riders leave an elevator they no longer stand on here, once elevators exist.
    if (MainCharacter* self = m_type == kTypeHero ? AsMainCharacter() : nullptr)
        self->SetContactObject(-1);

    const float seconds = float(ms) / 1000.0f;
    vector3df move;
    if (m_flags & (FLAG_FLOOR_COLLISION | FLAG_OBJECT_COLLISION)) {
        move = collidedMove(seconds, ms);
    } else {
        // m_speed is in units per second, while m_forceSpeed is a whole displacement for one
        // update. It is cleared once used, or a single push would repeat in later updates.
        move = m_forceSpeed + m_speed * seconds;
        m_forceSpeed.set(0, 0, 0);
    }
    if (!finite(move)) {
        // A NaN or infinite speed or push would carry the object (and its riders) out of every
        // box and floor for good: it stays where it is.
        if (!m_nonFiniteMoveLogged)
            sys::println("GameObject::Update: dropping a non-finite move of object %d", m_id);
        m_nonFiniteMoveLogged = true;
        move.set(0, 0, 0);
    }
    // The order is fixed: the node has to follow the new position before the linked objects get
    // the move and before the centre is read back from the box.
    m_lastPosition = m_position;
    SetInteriorPosition(m_position + move, true);
    Sync3dObject();
    UpdateSubObj(move);
    m_realPosition = GetRealPosition();
}

// Turns the planned move into the one the world allows, as an offset to add to m_position. It
// sweeps against objects, then lets the floor decide, then updates the in-air and blocked flags,
// and last may send the object back to where it was last free. The sweeps start from
// m_realPosition, the centre stored by the previous update.
GameObject::vector3df GameObject::collidedMove(float seconds, int ms)
{
    aabbox3df box;
    GetBoundingVolume(box);
    const vector3df centre = box.getCenter();
    // What moved the box since the last update (animation, a carrier) joins this frame's move.
    vector3df move = (centre - m_realPosition) + m_speed * seconds + m_forceSpeed;
    m_forceSpeed.set(0, 0, 0);
    const vector3df half = (box.MaxEdge - box.MinEdge) / 2.0f;
    vector3df gravity;
    if (!(m_flags & FLAG_NO_GRAVITY))
        gravity.set(0, -kFallSpeed * seconds, 0);
    // A copy from before the collision steps; comparing it with the final move shows whether
    // something held the object up.
    const vector3df planned = move;
    const bool isHero = m_type == kTypeHero;
    bool noHit = true;
    GameObject* hit = nullptr;

    GameObjectManager* objects = m_worldManager.GetGameObjectManager();
    if ((m_flags & FLAG_OBJECT_COLLISION) && objects) {
        // Tiny moves skip the sweep to save work, except for the hero, who is tested even when
        // standing still.
        if (move.getLengthSQ() > kMinSweepLengthSQ || isHero)
            hit = objects->CollidAllObjects(this, m_realPosition, half, move, true, noHit, 0);
        if (gravity.getLengthSQ() > kMinSweepLengthSQ || isHero) {
            // What stands below only stops the fall; standing on an elevator links the object
            // to it once elevators exist.
            objects->CollidAllObjects(this, m_realPosition, half, gravity, false, noHit, 0);
        }
    }

    bool floorRan = false;
    bool falling = false;
    if (m_flags & FLAG_FLOOR_COLLISION) {
        floorRan = true;
        // The probe starts a little above the object and falls the same bit further, so that a
        // floor just under it is met from above.
        vector3df start = m_realPosition;
        // Raising the start and lengthening the fall by the same lift cancel out, so open space
        // gives the same end point. Without gravity the probe still reaches down by the lift.
        start.Y += kFloorProbeLift;
        vector3df probe = gravity;
        probe.Y -= kFloorProbeLift;
        const FloorStep step = collideFloor(m_worldManager, start, half, move, probe);
        falling = step.falling;
        vector3df resolved = step.position;
        if (!falling) {
            // Written as a negation so a NaN normal also counts as too steep. Taking
            // m_realPosition undoes the drift of the box along with the planned move.
            const vector3df n = floorNormal(step.triangle);
            // Too steep, no floor (an empty triangle) or a degenerate answer: the object stays.
            if (!(n.Y >= GetMaxMoveSlope()) || !finite(resolved)) {
                resolved = m_realPosition;
            } else if (n.Y >= kWalkableNormalY) {
                // Kept only for walkable floors. On a slope that is allowed but steeper, the
                // triangle stored earlier stays in place.
                for (int corner = 0; corner < 3; ++corner) {
                    m_floorTriangle[3 * corner] = step.triangle[corner].X;
                    m_floorTriangle[3 * corner + 1] = step.triangle[corner].Y;
                    m_floorTriangle[3 * corner + 2] = step.triangle[corner].Z;
                }
            }
        }
        // The box already sits at its current centre, so the offset is taken from there and not
        // from m_realPosition where the probe began; otherwise the drift would be applied twice.
        move = resolved - centre;
    }

    // Time in the air grows while nothing stops the fall, or when no floor test ran at all. The
    // flag is set only past a threshold, so a small step down does not count as flying; a landing,
    // or having no gravity, clears both.
    if (gravity.Y != 0 && (falling || !floorRan)) {
        m_airTime = addClamped(m_airTime, ms);
        if (m_airTime > kAirTimeInAir)
            m_flags |= FLAG_IN_AIR;
    } else {
        m_airTime = 0;
        m_flags &= ~FLAG_IN_AIR;
    }

    if ((move - planned).getLength() >= kBlockedThreshold || !noHit)
        m_flags |= FLAG_BLOCKED;
    else
        m_flags &= ~FLAG_BLOCKED;

    // Remembered only when no object was hit, which makes it the place to return to in the cases
    // below.
    if (noHit) {
        m_lastFreePosition = m_realPosition;
        return move;
    }
    // hit comes from the first sweep alone, so it is null when that sweep was skipped. An obstacle
    // with response 1 does not send the object back, and boxes are never sent back.
    if (!hit || hit->GetCollisionResponse() == 1 || m_type == kTypeBox)
        return move;
    const vector3df back = m_lastFreePosition - centre;
    switch (hit->GetCollisionResponse()) {
    case 2:
        // A one-way obstacle: moving along its facing is let through, moving against it or
        // sideways returns the object to its last free place.
        if (hit->GetDirection().dotProduct(move) <= 0)
            return back;
        break;
    case 0:
        // Lets the object leave an obstacle but not go deeper. With the free place at (-5, 0, 0)
        // from here, a move of (3, 0, 0) gives -15 and is sent back, while (-3, 0, 0) gives 15 and
        // stands. A stored place of exactly (0, 0, 0) counts as none.
        if (m_lastFreePosition != vector3df(0, 0, 0) && back.dotProduct(move) <= 0)
            return back;
        break;
    default:
        break;
    }
    return move;
}

// Works out m_moveTarget by type, then records the start and turns the object towards the target.
// Several types leave the old target in place when what they aim at cannot be found.
void GameObject::SetMoveToTargetType(int type, int value)
{
    m_moveToTargetType = type;
    MainCharacter* hero = heroOf(m_worldManager);
    const vector3df real = GetRealPosition();
    switch (type) {
    case 1:
        if (talvek::scene::ISceneNode* weapon = hero ? hero->GetWeaponNode(kChainWeapon) : nullptr)
            m_moveTarget = weapon->getAbsolutePosition();
        break;
    case 2:
    case 5:
    case 8:
        m_moveTargetId = value;
        if (GameObject* target = findObject(value)) {
            if (target->GetMetatype() == kSecondBodyMetatype) {
                GameObjectManager* objects = m_worldManager.GetGameObjectManager();
                if (GameObject* body = objects ? objects->GetObjectRespawnedById(
                                                     GameObjectManager::kFirstSubChar - 1, target)
                                               : nullptr)
                    m_moveTarget = body->GetRealPosition();
            } else {
                m_moveTarget = target->GetRealPosition();
            }
        }
        break;
    case 3: {
        GameObject* target = hero ? hero->GetCurrentTarget() : nullptr;
        // Leaves at once without a target, so the start point and the facing keep their old values
        // as well; the other types go on to the common end.
        if (!target)
            return;
        Character* character =
            (target->GetFlags() & FLAG_CHARACTER) ? target->AsCharacter() : nullptr;
        m_moveTarget = character ? character->GetBeAttackPos() : target->GetRealPosition();
        break;
    }
    case 4:
        // Without a route GetCurrentPatrolPoint does not touch its argument, so the previous
        // target stays.
        if (Character* self = AsCharacter())
            self->GetCurrentPatrolPoint(m_moveTarget);
        break;
    case 6:
        m_moveTarget = m_initialPosition;
        if (GetMetatype() == kRaisedHomeMetatype)
            m_moveTarget.Y += m_height / 2;
        break;
    case 7:
        cameraRayTarget(m_worldManager, GetMetatype(), m_moveTarget);
        break;
    case 11:
        // Takes the hero's place on the ground plane but keeps this object's own height, so it
        // does not climb or sink.
        if (hero)
            m_moveTarget.set(hero->GetRealPosition().X, real.Y, hero->GetRealPosition().Z);
        break;
    case 12:
        m_moveTarget.set(real.X, m_initialPosition.Y + m_height / 2, real.Z);
        break;
    case 13: {
        const Character* self = AsCharacter();
        // The lowest accepted priority is -1. No threat within 1500 means staying where it is.
        const Character* threat = self ? self->GetNearestTarget(-1, kFleeRange) : nullptr;
        if (!threat) {
            m_moveTarget = real;
            break;
        }
        // Runs straight away from the threat: standing at the origin with the threat at (300, 0,
        // 0), the direction is (-1, 0, 0) and the target (-1000, 0, 0).
        vector3df away = real - threat->GetRealPosition();
        away.normalize();
        m_moveTarget = real + away * kFleeDistance;
        break;
    }
    case 14: {
        const Character* self = AsCharacter();
        const int w = self ? std::max(self->GetWanderRadius(), 0) : 0;
        m_moveTarget = m_initialPosition;
        if (w > 0) {
            // Whole offsets from -w to w - 1, drawn for x, then z.
            const std::int64_t span = 2 * std::int64_t{w};
            const std::int64_t dx = std::int64_t(lrand48()) % span - w;
            const std::int64_t dz = std::int64_t(lrand48()) % span - w;
            m_moveTarget.X += float(dx);
            m_moveTarget.Z += float(dz);
        }
        break;
    }
    default:
        if (hero)
            m_moveTarget = hero->GetRealPosition();
        break;
    }
    m_moveStart = real;
    vector3df direction = m_moveTarget - real;
    direction.normalize();
    // A target on the object itself gives no direction: the facing stays.
    if (finite(direction) && (direction.X != 0 || direction.Z != 0))
        SetDirection(direction, false);
}

void GameObject::ProcessScriptInstruction(int, int, int, char*) {}

// Tells whether b fits inside a on the ground plane when a is widened by the margin along X only
// or along Z only. Sticking out over a corner, on both axes at once, fails. Height is ignored, and
// swapping the boxes can change the answer.
bool GameObject::NearBy(const aabbox3df& a, const aabbox3df& b)
{
    const bool alongX = b.MaxEdge.X <= a.MaxEdge.X + kNearByMargin && b.MaxEdge.Z <= a.MaxEdge.Z &&
                        b.MinEdge.X >= a.MinEdge.X - kNearByMargin && b.MinEdge.Z >= a.MinEdge.Z;
    const bool alongZ = b.MaxEdge.X <= a.MaxEdge.X && b.MaxEdge.Z <= a.MaxEdge.Z + kNearByMargin &&
                        b.MinEdge.X >= a.MinEdge.X && b.MinEdge.Z >= a.MinEdge.Z - kNearByMargin;
    return alongX || alongZ;
}

bool GameObject::NearBy(GameObject* obj)
{
    if (!obj)
        return false;
    aabbox3df a;
    aabbox3df b;
    GetBoundingVolume(a);
    obj->GetBoundingVolume(b);
    return NearBy(a, b);
}

// Stops the object, drops its movement flags and lets go of what it carries. It also ends the
// hero's invulnerability, whichever object is being reset.
void GameObject::Reset(bool)
{
    m_speed.set(0, 0, 0);
    if (MainCharacter* hero = heroOf(m_worldManager))
        hero->SetFlags(hero->GetFlags() & ~FLAG_INVULNERABLE);
    m_flags &= ~(FLAG_PASS_JUMP | FLAG_BLOCKING);
    m_flags &= ~(FLAG_PASS_ORDINARY | FLAG_NO_GRAVITY);
    UnlinkAllSubObj();
}

// --- Sub-objects

GameObject* GameObject::findObject(int id) const
{
    return objectById(m_worldManager, id);
}

int GameObject::GetSubObjectId(int slot) const
{
    if (slot < 0 || slot >= kSubObjectSlots || !m_subUsed[slot])
        return -1;
    return m_subObjects[slot];
}

// Compares ids rather than pointers, since the slots hold ids; the used mark is tested as well
// because a freed slot keeps the value 0.
bool GameObject::IsSubObj(GameObject* obj)
{
    if (!obj)
        return false;
    for (int i = 0; i < kSubObjectSlots; ++i)
        if (m_subUsed[i] && m_subObjects[i] == obj->GetId())
            return true;
    return false;
}

GameObject* GameObject::GetParentObj() const
{
    return m_hasParent ? findObject(m_parentId) : nullptr;
}

bool GameObject::ridesOn(const GameObject* carrier) const
{
    // Whether `carrier` is this object or one it rides on, up the parent chain.
    const GameObject* at = this;
    for (int depth = 0; at && depth < kMaxLinkDepth; ++depth) {
        if (at == carrier)
            return true;
        at = at->GetParentObj();
    }
    // True when the walk gave up with a parent still left. LinkSubObj then refuses the link, so a
    // chain that is too deep or circular is treated like a cycle.
    return at != nullptr;
}

// Both sides of a link are kept in step: the slot here and the parent id in the child. Nothing
// happens for a null child, one already linked here, one that would close a circle, or when the
// slots are full.
void GameObject::LinkSubObj(GameObject* child)
{
    if (!child || IsSubObj(child))
        return;
    // An elevator does not take a child away from another carrier; other carriers do, further
    // down.
    if (m_type == kTypeElevator && child->m_hasParent)
        return;
    // A child that carries this object (or is it) would carry itself round for ever.
    if (ridesOn(child))
        return;
    // The slot is looked for before the old link is cut, so a child refused by a full carrier
    // stays with the one it had.
    const bool* freeSlot = std::find(m_subUsed, m_subUsed + kSubObjectSlots, false);
    if (freeSlot == m_subUsed + kSubObjectSlots)
        return;
    const int slot = int(freeSlot - m_subUsed);
    if (child->m_hasParent) {
        if (GameObject* previous = child->GetParentObj())
            previous->UnlinkSubObj(child, false);
        // Needed for a previous parent that no longer exists, as nobody else would clear the
        // child's side then.
        child->m_hasParent = false;
        child->m_parentId = 0;
    }
    m_subObjects[slot] = child->GetId();
    m_subUsed[slot] = true;
    child->m_parentId = m_id;
    child->m_hasParent = true;
    m_positionDirty = 1;
    sys::println("---- [%s] linked to [%s]", nameOf(child), nameOf(this));
}

void GameObject::UnlinkSubObj(GameObject* child, bool keep)
{
    if (!child)
        return;
    for (int i = 0; i < kSubObjectSlots; ++i) {
        if (!m_subUsed[i] || m_subObjects[i] != child->GetId())
            continue;
        sys::println("---- [%s] unlinked to [%s]", nameOf(child), nameOf(this));
        child->m_hasParent = false;
        child->m_parentId = 0;
        child->m_positionDirty = 1;
        m_subUsed[i] = false;
        m_subObjects[i] = 0;
        // With keep the centre is read again at once; otherwise that waits for the next update
        // through the dirty mark.
        if (keep)
            m_realPosition = GetRealPosition();
        else
            m_positionDirty = 1;
        return;
    }
}

void GameObject::UnlinkAllSubObj()
{
    for (int i = 0; i < kSubObjectSlots; ++i) {
        if (!m_subUsed[i])
            continue;
        if (GameObject* child = findObject(m_subObjects[i])) {
            UnlinkSubObj(child, false);
        } else {
            // The child is gone: its slot must not claim a later object of the same id.
            m_subUsed[i] = false;
            m_subObjects[i] = 0;
        }
    }
}

void GameObject::UpdateSubObj(const vector3df& move)
{
    updateSubObj(move, 0);
}

void GameObject::updateSubObj(const vector3df& move, int depth)
{
    if (depth >= kMaxLinkDepth)
        return;
    for (int i = 0; i < kSubObjectSlots; ++i) {
        if (!m_subUsed[i])
            continue;
        GameObject* child = findObject(m_subObjects[i]);
        if (!child || child == this)
            continue;
        // The move travels down the chain first, so the child's own riders get it before the child
        // does. The depth limit ends the walk even if the links form a ring.
        child->updateSubObj(move, depth + 1);
        if (m_type == kTypeElevator) {
            // An elevator moves its riders at once, position and node together. Their
            // m_realPosition is left alone, so a rider that collides sees the ride as drift in its
            // next collidedMove and tests it there.
            child->SetInteriorPosition(child->GetPosition() + move, true);
            child->Sync3dObject();
        } else {
            // Other carriers only add a push, which the child spends in its own update, through
            // its own collision if it has any. Adding to the present value keeps pushes from other
            // sources.
            child->SetForceSpeed(child->GetForceSpeed() + move);
        }
    }
}

// --- Status and saving

void GameObject::SetFlag(int bits, bool on, bool report)
{
    if (on)
        m_flags |= bits;
    else
        m_flags &= ~bits;
    if (report)
        FlushInnerDataToSavingManager();
}

void GameObject::SetStatus(int status)
{
    if ((m_status & 0xFF) == status)
        return;
    // Only the low byte is the status; the upper bits hold other data and must survive. Status 5
    // on 0x1203 gives 0x1205.
    m_status = int((unsigned(m_status) & ~0xFFu) | (unsigned(status) & 0xFFu));
    // Stamped only on a real change, since setting the present status again returns above and
    // keeps the earlier time.
    m_statusTime = gameTime(m_worldManager);
    FlushInnerDataToSavingManager();
}

void GameObject::FlushInnerDataToSavingManager()
{
    if (!IsNeedSave())
        return;
    // The custom data goes into the status before the change is reported, so the report does not
    // go out with the old values.
    SaveCustomDataToStatus();
    reportState(m_worldManager, *this, &m_saveSlot);
}

// Only a lifetime of exactly 0 ends an object; negative means no limit. The id is reset after its
// fade-out is removed, so asking again does not remove it twice.
bool GameObject::NeedToDestroy()
{
    if (m_lifeTime != 0)
        return false;
    if (m_fadeOutId != -1) {
        FadeOutManager::GetInstance()->RemoveById(m_fadeOutId);
        m_fadeOutId = -1;
    }
    return true;
}

void GameObject::SetTriggerCondition(int kind, int value, const char* ids)
{
    // A null list is printed as an empty text, because printing a null pointer as a string is
    // undefined.
    sys::println("Set trigger condition %d, %d, %s", kind, value, ids ? ids : "");
    delete m_triggerCondition;
    m_triggerCondition = CreateTriggerCondition(kind, value, ids);
}

// --- Random sound choice

void GameObject::initSFXRandomList()
{
    for (RandomListEntry& entry : s_randomList)
        entry = RandomListEntry{};
}

// Draws a value from a list while avoiding its latest picks: modes 1 to 3 avoid that many, other
// modes none. Whatever the mode, the pick is recorded. An empty or null list gives -1, which
// playEffect ignores.
int GameObject::SFXRandom(int mode, int count, const int* values)
{
    if (count <= 0 || !values)
        return -1;
    const int key = values[0];
    // The last entry is the fallback: once the table is full, lists without an entry of their own
    // share its history. Entries fill from the front, so the first unused one means the key is
    // new.
    RandomListEntry* entry = &s_randomList[kRandomListSize - 1];
    for (RandomListEntry& e : s_randomList) {
        if (!e.used) {
            e.used = true;
            e.key = key;
            e.picks = 0;
            entry = &e;
            break;
        }
        if (e.key == key) {
            entry = &e;
            break;
        }
    }
    // Never looks at more picks than were recorded. With values 520, 521, 702, mode 2 and the
    // latest picks 521 and 520, only 702 can come out, and the history becomes 702, 521, 520.
    const int avoid = (mode >= 1 && mode <= 3) ? std::min(mode, entry->picks) : 0;
    const auto avoided = [&](int value) {
        for (int i = 0; i < avoid; ++i)
            if (entry->last[i] == value)
                return true;
        return false;
    };
    // Redrawing only ends when some value may be chosen: a short list, or one whose values are
    // all among the ones to avoid, is drawn once.
    bool restricted = mode >= 1 && mode <= 3 && count > mode;
    if (restricted) {
        restricted = false;
        for (int i = 0; i < count && !restricted; ++i)
            restricted = !avoided(values[i]);
    }
    int choice = values[lrand48() % count];
    while (restricted && avoided(choice))
        choice = values[lrand48() % count];
    // Shifted from the back, since copying the newest first would overwrite a pick that still has
    // to move down.
    entry->last[2] = entry->last[1];
    entry->last[1] = entry->last[0];
    entry->last[0] = choice;
    entry->picks = std::min(entry->picks + 1, 3);
    return choice;
}

// --- Animation events

void GameObject::playEffect(int effect)
{
    // This also swallows the -1 that SFXRandom and randomEffect return for "nothing to play", so
    // their callers need not check.
    if (effect < 0 || effect >= kSoundCount)
        return;
    const int sound = s_sounds[effect];
    static constexpr int kFlat[] = {73, 77, 210, 211, 410, 414};
    const bool flat = effect <= 26 || (effect >= 103 && effect <= 127) ||
                      std::find(std::begin(kFlat), std::end(kFlat), effect) != std::end(kFlat);
    // Flat effects play at the same level wherever the object is; the rest go on to the distance
    // test.
    if (flat) {
        playSound2D(sound);
        return;
    }
    // Effect 88 is flat for most objects, but for these two ids it depends on the camera's
    // distance and plays the river sound instead.
    if (effect == 88 && m_id != 5049 && m_id != 5050) {
        playSound2D(sound);
        return;
    }
    vector3df camera;
    const vector3df at = GetRealPosition();
    // Compared as squares to spare a root: the limit is 8000 * 8000 = 64,000,000. Without a camera
    // there is no distance to judge, so nothing is played.
    if (!cameraPosition(m_worldManager, camera) ||
        camera.getDistanceFromSQ(at) > kSoundDistance * kSoundDistance)
        return;
    if (effect == 88)
        playSound2D(kRiverSound);
    else
        playSound3D(sound, at);
}

// Reads the event's text: "shake", "sfx_" with a number, "sfx_f" with a footstep case, or "sfx_r"
// with a random list. "sfx_12" plays effect 12. Other names are ignored.
void GameObject::OnAnimEvent(const char* name)
{
    if (!name)
        return;
    if (std::strcmp(name, "shake") == 0) {
        shakeCamera(m_worldManager);
        playSound2D(kShakeSound);
        return;
    }
    if (std::strncmp(name, "sfx_", 4) != 0)
        return;
    const char* text = name + 4;
    int effect = -1;
    if (*text == 'f') {
        int k = 0;
        if (!readNumber(text + 1, k))
            return;
        const MainCharacter* hero = heroOf(m_worldManager);
        const bool high = hero && hero->GetAbilityMask() > 3;
        switch (k) {
        case 1:
            // The sound started here is the one case 8 stops, so the two events belong together in
            // an animation.
            if (SoundManager::s_instance)
                SoundManager::s_instance->PlaySFX(kFootstepLoop, true, 0);
            effect = high ? 12 : 11;
            break;
        case 2:
        case 3:
        case 4: {
            const int high3[] = {23, 24, 25};
            const int low3[] = {15, 16, 17};
            effect = SFXRandom(0, 3, high ? high3 : low3);
            break;
        }
        case 5:
            effect = high ? 26 : 18;
            break;
        case 6: {
            // These lists begin with 23 and 15 like the ones of cases 2 to 4 and so share their
            // history: the pick avoided here may have been made there.
            const int high2[] = {23, 25};
            const int low2[] = {15, 17};
            effect = SFXRandom(1, 2, high ? high2 : low2);
            break;
        }
        case 7: {
            const int high2[] = {151, 152};
            const int low2[] = {153, 154};
            effect = SFXRandom(1, 2, high ? high2 : low2);
            break;
        }
        case 8:
            if (SoundManager::s_instance)
                SoundManager::s_instance->Stop(kFootstepLoop, 0.1f);
            effect = high ? 131 : 0;
            break;
        case 9: {
            const int steps[] = {520, 521, 702};
            effect = SFXRandom(1, 3, steps);
            break;
        }
        default:
            return;
        }
    } else if (*text == 'r') {
        effect = randomEffect(text + 1);
    } else if (!readNumber(text, effect)) {
        return;
    }
    playEffect(effect);
}

// Reads a mode, an optional chance and a list. "1_t30_573_574" has mode 1, goes on in 30 of 100
// draws and then picks 573 or 574, but not the one chosen last. Returns -1 when the text does not
// fit or the draw fails.
int GameObject::randomEffect(const char* text)
{
    // <mode digit>[_t<percent>]_<n>_<n>...
    if (*text < '0' || *text > '9')
        return -1;
    const int mode = *text++ - '0';
    if (text[0] == '_' && text[1] == 't') {
        int percent = 0;
        const char* end = readNumber(text + 2, percent);
        if (!end)
            return -1;
        text = end;
        // The draw is 0 to 99, so 0 percent never plays and 100 or more always goes on.
        if (lrand48() % 100 >= percent)
            return -1;
    }
    int values[kMaxRandomValues];
    int count = 0;
    // Stops at the first part that is not a number or when the array is full; the values read so
    // far still count. With none, SFXRandom answers -1.
    while (*text == '_' && count < kMaxRandomValues) {
        const char* end = readNumber(text + 1, values[count]);
        if (!end)
            break;
        ++count;
        text = end;
    }
    int pick = SFXRandom(mode, count, values);
    const Character* character = AsCharacter();
    // Done after the normal pick, so that pick enters its list's history even when it is replaced.
    if (pick >= 0 && character && character->GetHP() <= 0) {
        // The dying voice of the same sound family.
        struct Family {
            int first;
            int last;
            int values[4];
            int count;
        };
        static constexpr Family kDying[] = {
            {573, 576, {584, 585, 586, 587}, 4}, {592, 595, {599, 600}, 2},
            {564, 566, {570, 571, 572}, 3},      {522, 524, {525, 526, 527}, 3},
            {703, 703, {525, 526, 527}, 3},
        };
        for (const Family& family : kDying)
            if (pick >= family.first && pick <= family.last) {
                // A pick of 574 lies within 573 to 576 and becomes one of 584 to 587, avoiding the
                // last one used. The break keeps the new value from being matched against later
                // families.
                pick = SFXRandom(1, family.count, family.values);
                break;
            }
    }
    return pick;
}

// --- Debug drawing

void GameObject::drawDebugBox()
{
    talvek::IDevice* device =
        Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    if (talvek::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr)
        drawDebugBox(*driver);
}

void GameObject::drawDebugBox(talvek::video::IVideoDriver& driver)
{
    if (m_drawObb) {
        m_obb.draw(driver);
        return;
    }
    // The box and the line are given in world coordinates, so a transformation left by an earlier
    // draw has to be replaced by the identity.
    driver.setTransform(talvek::video::ETS_WORLD, CMatrix4<float>());
    aabbox3df box;
    GetBoundingVolume(box);
    const bool invulnerable = (m_flags & FLAG_INVULNERABLE) != 0;
    driver.draw3DBox(box, invulnerable ? talvek::video::SColor(0, 0, 255, 255)
                                       : talvek::video::SColor(255, 0, 0, 255));
    // Shows the facing as a line of 100 units from the centre of the box; GetDirection is
    // horizontal, so pitch is not visible.
    const vector3df from = GetRealPosition();
    driver.draw3DLine(from, from + GetDirection() * 100.0f, talvek::video::SColor(0, 255, 0, 255));
}

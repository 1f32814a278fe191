// The base of every object that lives in a world: the hero, enemies, zones, props, traps and
// puzzle pieces. The game-object manager creates an object by its record's type id, lets it load
// the common record, keeps it in its one intrusive list (the links below) and deletes it when it
// asks to go or its world is unloaded. An object owns its scene object (null while it shows
// nothing), its script automaton, whose callbacks it answers, its trigger condition and its name.
// Up to eight other objects ride along with it (sub-objects), named by id.
//
// Objects with an id below 10000 keep state across loads: every change of status, of flags asked
// to report, and (with flag 0x4000) of position is written to the object manager's state saver.
//
// Bad data (names, effect numbers, lists in animation events) is refused with nothing done;
// objects named by id that no longer exist are skipped. Renderer thread only.
#pragma once

#include "automat/StateAutomat.h"
#include "gameplay/objects/obbbox.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector3d.h"

namespace Structs {
struct GameObjectBasic;
}
namespace talvek {
namespace scene {
class ISceneNode;
}
namespace video {
class IVideoDriver;
}
}  // namespace talvek

class Character;
class GameObjectList;
class JumpArea;
class MainCharacter;
class SceneObject;
class TriggerCondition;
class WorldManager;

class GameObject : public StateAutomat::Interface {
public:
    using vector3df = talvek::core::vector3d<float>;
    using aabbox3df = talvek::core::aabbox3d<float>;

    // Flag bits of GetFlags (the record gives the first word).
    enum Flag {
        FLAG_PASS_AREA = 0x1,
        FLAG_ACTIVE = 0x2,
        FLAG_FLOOR_COLLISION = 0x4,
        FLAG_OBJECT_COLLISION = 0x8,
        FLAG_SOLID = 0x10,
        FLAG_FOOT_ANCHORED = 0x20,
        FLAG_BLOCKED = 0x40,
        FLAG_IN_AIR = 0x80,
        FLAG_PASS_ORDINARY = 0x100,
        FLAG_PASS_JUMP = 0x200,
        FLAG_NO_GRAVITY = 0x400,
        FLAG_COLLISION_CANDIDATE = 0x800,
        FLAG_MIND_CONTROL = 0x1000,
        FLAG_BLOCKING = 0x2000,
        FLAG_SAVE_POSITION = 0x4000,
        FLAG_CHARACTER = 0x8000,
        FLAG_FACTION_A = 0x10000,
        FLAG_FACTION_B = 0x20000,
        FLAG_IMMORTAL = 0x40000,
        FLAG_INVULNERABLE = 0x80000,
        FLAG_ENV_MAP = 0x100000,
    };

    // Object type ids the base itself tells apart.
    static constexpr int kTypeHero = 11;
    static constexpr int kTypeBox = 12;
    static constexpr int kTypeElevator = 17;
    static constexpr int kTypeArrow = 25;

    // Ids from here on are generated (records with a negative id) and never saved.
    static constexpr int kFirstGeneratedId = 10000;
    static constexpr int kSubObjectSlots = 8;
    // Entries of s_sounds: effect numbers 0 to kSoundCount - 1.
    static constexpr int kSoundCount = 781;
    static constexpr int kRandomListSize = 100;

    // Movement: the fall speed (units per second, straight down), how far the floor probe starts
    // above the object, the least squared move worth an object sweep, the ms of falling before
    // the in-air flag, the change of move that counts as blocked, the slope a floor triangle
    // must have to be remembered, and the margin of NearBy.
    static constexpr float kFallSpeed = 1500.0f;
    static constexpr float kFloorProbeLift = 10.0f;
    static constexpr float kMinSweepLengthSQ = 0.001f;
    static constexpr int kAirTimeInAir = 99;
    static constexpr float kBlockedThreshold = 1.0f;
    static constexpr float kWalkableNormalY = 0.3f;
    static constexpr float kNearByMargin = 150.0f;
    // Values a random sound list of an animation event may hold; more are ignored.
    static constexpr int kMaxRandomValues = 32;

    // The next generated id, shared by every world of the process; starts at 10000.
    static int CustomGameObjectId;
    // Sound resource id of each effect number of the animation events; -1 none. The sound data
    // may replace entries.
    static int (&s_sounds)[kSoundCount];

    // Nothing is loaded: every field takes its start value. `spawner` may be null.
    GameObject(int type, GameObject* spawner, WorldManager& worldManager, int worldId);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // --- Automaton callbacks. Behaviour states and script conditions come with the kinds; the
    // base reads plain records, makes plain states and answers 0.
    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override;
    StateAutomat::State* SA_CreateState(StateAutomat& automat,
                                        const Structs::SA_State& record) override;
    int SA_CheckCondition(const StateAutomat::State& state, int type, int a, int b) override;
    void SA_OnFocusGain(StateAutomat::State& state, bool reset) override;
    void SA_OnUpdate(StateAutomat::State& state, int ms) override;
    void SA_OnFocusLost(StateAutomat::State& state) override;

    // Deletes the scene object and the name, exits and deletes the automaton, deletes the
    // trigger condition.
    ~GameObject() override;

    // --- The object's own operations (kinds override them).
    virtual void SetWorldId(int worldId) { m_worldId = worldId; }
    // Takes the common fields of the record; the record keeps its own buffers (the name is
    // copied). Always true for the base.
    virtual bool Load(const Structs::GameObjectBasic& record);
    // The world box of the object: its scene node's, its upright foot box, or position plus the
    // local box for an object without node.
    virtual void GetBoundingVolume(aabbox3df& box) const;
    virtual void InitPosition(const vector3df& position, const vector3df& rotation);
    virtual void SetPosition(const vector3df& position);
    virtual void SetLastPosition(const vector3df& position) { m_lastPosition = position; }
    virtual void ForceSetPosition(const vector3df& position);
    virtual void SetRotation(const vector3df& rotation) { m_rotation = rotation; }
    // Faces along `direction` (only its x and z count); with moveFoot an object with a foot
    // dummy turns about its foot.
    virtual void SetDirection(const vector3df& direction, bool moveFoot);
    virtual void SetDirection3D(const vector3df& direction);
    virtual void SetScale(const vector3df& scale) { m_scale = scale; }
    virtual void SetSpeed(const vector3df& speed) { m_speed = speed; }
    // 0 stops the object, 1 restores the record's speed limit; others do nothing here.
    virtual void SetMaxSpeedType(int type);
    virtual void SetForceSpeed(const vector3df& force) { m_forceSpeed = force; }
    // The frame's step (ms of scaled time): life timer, quest gating, automaton, culling, then
    // the move by speed and push, collided with the other objects (flag 0x8) and the floors of
    // the world manager's physical map (flag 0x4), falling at kFallSpeed unless flag 0x400;
    // sub-objects are carried along. A move that is not finite is dropped (one line).
    virtual void Update(int ms);
    // Puts position, rotation and scale on the scene node, when there is one.
    virtual void Sync3dObject();
    virtual void ProcessScriptInstruction(int id, int p1, int p2, char* text);
    // Whether obj's id is in one of the sub-object slots.
    virtual bool IsSubObj(GameObject* obj);
    // Plays the sound an animation event names ("shake", "sfx_<n>", "sfx_f<k>", "sfx_r...").
    virtual void OnAnimEvent(const char* name);
    // Whether obj's footprint lies inside this one's widened by kNearByMargin along x only or
    // along z only; heights are not compared. False for null.
    virtual bool NearBy(GameObject* obj);
    virtual int GetPushLevel() { return m_pushLevel; }
    virtual void SaveCustomDataToStatus() {}
    virtual void OnRestoreFromSaveStatus(int status) { m_status = status; }
    // Draws the oriented box or the bounding volume with a facing line, through the device's
    // driver (nothing without one).
    virtual void drawDebugBox();
    virtual bool OnHorse() { return m_mountSceneObject != nullptr; }
    virtual bool ShouldCollide(GameObject*) { return true; }
    virtual float GetMaxMoveSlope() { return 0.3f; }
    virtual void Reset(bool respawn);
    // Makes the 3D representation (the mesh resource's model in the object's world, with its
    // foot and head dummies and its animation set) and the local box: the node's box, or without
    // node the radius box turned by the rotation. A resource without scene leaves the object
    // mesh-less.
    virtual void Load3DData();

    // --- Identity.
    int GetId() const { return m_id; }
    int GetType() const { return m_type; }
    // Null for an object without name.
    const char* GetName() const { return m_name; }
    int GetRecordFlags() const { return m_recordFlags; }
    int GetFlags() const { return m_flags; }
    // Replaces the whole flag word without reporting (restoring saved state).
    void SetFlags(int flags) { m_flags = flags; }
    int GetWorldId() const { return m_worldId; }
    // Looked up from the name on first use; -1 when none matches.
    int GetMetatype();
    void SetMetatype(int metatype) { m_metatype = metatype; }
    GameObject* GetSpawner() const { return m_spawner; }
    WorldManager& GetWorldManager() const { return m_worldManager; }
    // The object as a character, or null: only objects built as a Character answer one.
    Character* AsCharacter();
    // The object as the hero or as a jump area, or null: only objects built as one answer it.
    MainCharacter* AsMainCharacter();
    JumpArea* AsJumpArea();

    // --- Place and movement.
    const vector3df& GetPosition() const { return m_position; }
    const vector3df& GetInitialPosition() const { return m_initialPosition; }
    const vector3df& GetLastPosition() const { return m_lastPosition; }
    const vector3df& GetRotation() const { return m_rotation; }
    const vector3df& GetInitialRotation() const { return m_initialRotation; }
    const vector3df& GetScale() const { return m_scale; }
    const vector3df& GetSpeed() const { return m_speed; }
    const vector3df& GetForceSpeed() const { return m_forceSpeed; }
    vector3df GetPositionDelta() const { return m_position - m_lastPosition; }
    // (-sin yaw, 0, cos yaw).
    vector3df GetDirection() const;
    // Centre of the bounding volume.
    vector3df GetRealPosition() const;
    // The real position as the last update (or position change) left it.
    const vector3df& GetCachedRealPosition() const { return m_realPosition; }
    vector3df GetDownCenterPosition() const;
    vector3df GetUpCenterPosition() const;
    vector3df GetFootPosition() const;
    vector3df GetHeadPosition() const;
    vector3df GetLocalPosition(const vector3df& world) const;
    vector3df GetAbsolutePosition(const vector3df& local) const;
    // The named node below the object's scene node, or null.
    talvek::scene::ISceneNode* FindDummy(const char* name) const;
    // Stores the position; reports it to the state saver when asked and the object saves its
    // position (IsNeedSave and flag 0x4000).
    void SetInteriorPosition(const vector3df& position, bool report);
    bool IsPositionDirty() const { return m_positionDirty != 0; }
    int GetMaxSpeed() const { return m_maxSpeed; }
    int GetBaseMaxSpeed() const { return m_baseMaxSpeed; }
    // The limit; a longer current speed is shortened to it.
    void SetMaxSpeed(int speed);
    // Stores the mode, picks the target point (see the mode list in the definition), remembers
    // the real position as the start and faces the target. Objects named that no longer exist
    // leave the previous target.
    void SetMoveToTargetType(int type, int value);
    int GetMoveToTargetType() const { return m_moveToTargetType; }
    int GetMoveTargetId() const { return m_moveTargetId; }
    const vector3df& GetMoveTarget() const { return m_moveTarget; }
    const vector3df& GetMoveStart() const { return m_moveStart; }
    // The box test of NearBy over two boxes: b inside a widened by the margin along x or z.
    static bool NearBy(const aabbox3df& a, const aabbox3df& b);
    // Ms spent falling; the in-air flag (0x80) is on once this passes kAirTimeInAir.
    int GetAirTime() const { return m_airTime; }
    // The last floor triangle stood on that was walkable (normal y of kWalkableNormalY or more):
    // three corners, x y z each.
    const float* GetFloorTriangle() const { return m_floorTriangle; }
    // The real position at the last update that hit no object.
    const vector3df& GetLastFreePosition() const { return m_lastFreePosition; }
    int GetRadius() const { return m_radius; }
    float GetHeight() const { return m_height; }
    const float* GetLocalBox() const { return m_localBox; }
    // Builds the oriented box around the position from the radius (and height or scale).
    void UpdateOBBBox();
    const obbbox& GetOBB() const { return m_obb; }
    bool GetDrawObb() const { return m_drawObb != 0; }
    // Set by the object collision sweep when the hero's movement met the object.
    bool IsTouchedByHero() const { return m_touchedByHero != 0; }
    void SetTouchedByHero(bool touched) { m_touchedByHero = touched ? 1 : 0; }

    // --- Scene representation.
    // Null while the object shows nothing.
    SceneObject* GetSceneObject() const { return m_sceneObject; }
    // Gives the object its scene object (owned; a previous one is deleted).
    void SetSceneObject(SceneObject* sceneObject);
    void SetEnvMap(int id);
    int GetEnvMapId() const { return m_envMapId; }
    int GetMeshResId() const { return m_meshResId; }
    int GetAnimatorResId() const { return m_animatorResId; }
    int GetCullDistance() const { return m_cullDistance; }
    int GetHideEffectId() const { return m_hideEffectId; }
    int GetCollisionResponse() const { return m_collisionResponse; }
    int GetQuestIndex() const { return m_questIndex; }
    int GetQuestFrom() const { return m_questFrom; }
    int GetQuestTo() const { return m_questTo; }

    // --- Script.
    // Null when the record has no graph.
    StateAutomat* GetAutomat() const { return m_automat; }
    int GetUpdateCount() const { return m_updateCount; }
    int GetElapsed() const { return m_elapsed; }
    int GetLifeTime() const { return m_lifeTime; }
    // -1 unlimited; at 0 the manager destroys the object.
    void SetLifeTime(int ms) { m_lifeTime = ms; }
    // The object's fade-out element, -1 none; removed when the object goes.
    int GetFadeOutId() const { return m_fadeOutId; }
    void SetFadeOutId(int id) { m_fadeOutId = id; }
    // Ms during which updates stop after the automaton's step.
    int GetWaitTime() const { return m_waitTime; }
    void SetWaitTime(int ms) { m_waitTime = ms; }
    // Replaces the object's trigger condition (owned) by one of the kind over the ids.
    void SetTriggerCondition(int kind, int value, const char* ids);
    // Null until one is set.
    TriggerCondition* GetTriggerCondition() const { return m_triggerCondition; }

    // --- Sub-objects, by id.
    void LinkSubObj(GameObject* child);
    void UnlinkSubObj(GameObject* child, bool keep);
    void UnlinkAllSubObj();
    // Null without parent or when it no longer exists.
    GameObject* GetParentObj() const;
    // Whether the object rides on another one (its parent id stands apart from object id 0).
    bool HasParent() const { return m_hasParent; }
    int GetParentId() const { return m_parentId; }
    // The id in a slot, -1 for a free one (object id 0 may be linked).
    int GetSubObjectId(int slot) const;
    // Moves the linked objects along with this one's move.
    void UpdateSubObj(const vector3df& move);

    // --- Status and saving.
    // Ids 0 to 9999; an object not loaded yet (id -1) has nothing to save.
    bool IsNeedSave() const { return m_id >= 0 && m_id < kFirstGeneratedId; }
    // Sets or clears the bits; with report the object is flushed to the state saver.
    void SetFlag(int bits, bool on, bool report);
    // The status word; its low byte is the status proper.
    int GetStatus() const { return m_status; }
    // Replaces the low byte and flushes, unless it already equals `status`; keeps the world
    // manager's game time as the status time.
    void SetStatus(int status);
    // Game time (ms) of the last status change, 0 before any.
    int GetStatusTime() const { return m_statusTime; }
    void FlushInnerDataToSavingManager();
    // The object's record in the state saver's buffer, null until first saved.
    char*& GetSaveSlot() { return m_saveSlot; }
    // True when the life time reached 0 (the fade-out element, if any, is removed).
    bool NeedToDestroy();

    // --- Random sound choice, shared by the process.
    static void initSFXRandomList();
    // One of the `count` values: mode 1, 2, 3 avoid the last one, two, three picks of the list
    // (keyed by its first value); other modes draw once. -1 when there are no values.
    static int SFXRandom(int mode, int count, const int* values);

    // Draws through the given driver (drawDebugBox takes the device's).
    void drawDebugBox(talvek::video::IVideoDriver& driver);

protected:
    // Plays an effect number: 2D, 3D near the camera, or nothing (see OnAnimEvent).
    void playEffect(int effect);
    // The world manager's object by id, or null (negative ids name none).
    GameObject* findObject(int id) const;
    // Null while the object shows nothing.
    talvek::scene::ISceneNode* sceneNode() const;

    int m_spawnedId = -1;
    int m_id = -1;
    int m_type;
    // Taken from the record (malloc'ed); null without name.
    char* m_name = nullptr;
    int m_recordFlags = 0;
    int m_flags = 0;
    // min x, y, z, max x, y, z relative to the position.
    float m_localBox[6] = {};
    obbbox m_obb;
    int m_updateCount = 0;
    unsigned char m_positionDirty = 0;
    int m_radius = 0;
    int m_pushLevel = 0;
    GameObject* m_spawner;
    int m_lifeTime = -1;
    int m_cullDistance = 5000;
    unsigned char m_nodeVisible = 1;
    unsigned char m_touchedByHero = 0;

private:
    friend class GameObjectList;
    // Links of the object list the object is in (at most one).
    GameObject* m_listPrev = nullptr;
    GameObject* m_listNext = nullptr;
    GameObject* m_hashNext = nullptr;

protected:
    WorldManager& m_worldManager;
    int m_worldId;
    int m_metatype = -1;
    SceneObject* m_sceneObject = nullptr;
    talvek::scene::ISceneNode* m_footNode = nullptr;
    talvek::scene::ISceneNode* m_headNode = nullptr;
    float m_height = 0;
    int m_meshResId = -1;
    int m_animatorResId = -1;
    StateAutomat* m_automat = nullptr;
    vector3df m_position;
    vector3df m_initialPosition;
    vector3df m_lastPosition;
    vector3df m_realPosition;
    vector3df m_lastFreePosition;
    vector3df m_rotation;
    vector3df m_initialRotation;
    vector3df m_scale{1, 1, 1};
    vector3df m_speed;
    int m_maxSpeed = 0;
    int m_baseMaxSpeed = 0;
    vector3df m_forceSpeed;
    // Linked ids; a slot is free while its m_subUsed is false.
    int m_subObjects[kSubObjectSlots] = {};
    bool m_subUsed[kSubObjectSlots] = {};
    int m_parentId = 0;
    bool m_hasParent = false;
    int m_scriptTargetId = -1;
    int m_moveToTargetType = 0;
    int m_moveTargetId = 0;
    vector3df m_moveTarget;
    vector3df m_moveStart;
    float m_floorTriangle[9] = {};
    int m_status = 0;
    int m_statusTime = 0;
    unsigned char m_drawObb = 0;
    int m_elapsed = 0;
    SceneObject* m_mountSceneObject = nullptr;
    int m_airTime = 0;
    int m_fadeOutId = -1;
    int m_waitTime = 0;
    char* m_saveSlot = nullptr;
    TriggerCondition* m_triggerCondition = nullptr;
    int m_envMapId = -1;
    unsigned char m_skipFootAnchor = 0;
    int m_questIndex = -1;
    int m_questFrom = -1;
    int m_questTo = -1;
    int m_hideEffectId = -1;
    int m_collisionResponse = 0;

private:
    // Step 13 of the update: the move of this frame with object and floor collision.
    vector3df collidedMove(float seconds, int ms);
    // Whether `carrier` is this object or one it rides on.
    bool ridesOn(const GameObject* carrier) const;
    void updateSubObj(const vector3df& move, int depth);
    // The effect number of a random list event ("<mode>[_t<percent>]_<n>_<n>..."), -1 none.
    int randomEffect(const char* text);

    // Set by the kinds' constructors: what AsCharacter, AsMainCharacter and AsJumpArea may cast.
    friend class Character;
    friend class JumpArea;
    friend class MainCharacter;
    bool m_isCharacter = false;
    bool m_isMainCharacter = false;
    bool m_isJumpArea = false;
    // A non-finite move is reported once per object, not every frame.
    bool m_nonFiniteMoveLogged = false;
};

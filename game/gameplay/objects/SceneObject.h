// The 3D representation of anything the game shows from a Collada resource: maps, sky boxes,
// floors, the models of game objects, effects. The resource file is loaded once per process (the
// Collada resource-file manager keeps it) and the scene is built with the game's Collada factory.
// An animation set may be attached whose timeline is driven by clip names; its events reach a game
// object's OnAnimEvent. Three levels of detail ("lod0" to "lod2" children of the root) switch by
// camera distance; the root may turn to face the camera. Static walkers over a node tree switch
// lighting, fog, culling, highlight and the special materials.
//
// The object owns its root: one reference, and the destructor takes the root out of its parent.
// A resource that is missing or no scene gives an object without root (one log line); every
// operation on it does nothing and the queries answer as for no animation. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/IEventsManager.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace collada {
class CResFile;
class CTimelineController;
}  // namespace collada
namespace scene {
class ISceneNodeAnimator;
}  // namespace scene
}  // namespace talvek

class GameObject;

// Routes a triggered animation event to the game object given as `owner` (OnAnimEvent).
void callBack(const talvek::collada::STriggeredEvent& event, void* owner);

class SceneObject {
public:
    // Distances (world units) up to which level 0, then level 1 shows; level 2 beyond.
    static constexpr int kLevel0Distance = 1000;
    static constexpr int kLevel1Distance = 1500;
    static constexpr int kLevelCount = 3;

    // A tree walker: true stops the descent below the node.
    using WalkFunction = bool (*)(talvek::scene::ISceneNode* node, void* data);

    // Builds the scene of resource `res`; with `animated` the scene's own animator drives the
    // timeline. `lighting` selects the lit techniques of its materials.
    SceneObject(int res, int worldId, bool animated, bool lighting);
    // An object around a node made elsewhere (one reference taken; null: no root).
    explicit SceneObject(talvek::scene::ISceneNode* node);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // The shared resource file of a resource id: the one the Collada resource-file manager holds
    // under its dvd name, else loaded into it. Null (logged) when it cannot be had.
    static talvek::collada::CResFile* LoadSharedResFile(int res);

    talvek::scene::ISceneNode* GetRootNode() const { return m_root.get(); }
    talvek::scene::ISceneNode* GetSceneNode() const { return m_root.get(); }
    int GetResource() const { return m_resource; }
    int GetWorldId() const { return m_worldId; }
    talvek::collada::CTimelineController* GetTimeline() const { return m_timeline; }
    // Level node 0 to 2, or null.
    talvek::scene::ISceneNode* GetLevelNode(int level) const;

    // Animation set of resource `res` on the root; its events go to `owner` when given.
    void LoadAnimator(int res, GameObject* owner);
    // The root's first animator's events go to `owner`.
    void SetEventCallBack(GameObject* owner);

    // Clips of the timeline, by name.
    void SwitchAnim(const char* name);
    void JumpToAnimEnd(const char* name);
    bool HasAnim() const { return m_timeline != nullptr; }
    bool HasAnim(const char* name) const;
    void SetLoop(bool loop);
    void SetScale(float scale);
    // Switches looping off; true when stopped or at the clip's end.
    bool IsAnimEnd();
    bool IsCurrentAnim(const char* name) const;
    // "" when none.
    const char* GetCurrentAnim() const;
    void StopAnim();
    void PauseAnim();
    void ResumeAnim();
    bool IsPlayingAnim(const char* name) const;
    // Plays the clip once over the time a move of `distance` at `speed` (units per second)
    // takes. A zero distance or speed, or a result that is not finite, keeps the scale.
    void SetScaleByDistance(int clip, float distance, float speed);
    void SetScaleByDistance(const char* clip, float distance, float speed);

    void SetFaceCamera(bool faces, bool upright = false)
    {
        m_facesCamera = faces;
        m_upright = upright;
    }
    bool FacesCamera() const { return m_facesCamera; }
    bool IsUpright() const { return m_upright; }

    // Below the root, by name (without ASCII case); null when none or without root.
    talvek::scene::ISceneNode* FindNode(const char* name) const;
    // The first node in walk order whose name begins with `prefix`.
    talvek::scene::ISceneNode* FindNodeByPrefix(const char* prefix) const;
    // Brings the boxes of plain and root Collada nodes up to date from their children; true when
    // the node has a box to give its parent.
    static bool ComputeBoundingBox(talvek::scene::ISceneNode* node);
    // The texture of resource `res` as the second texture of every material that has two.
    void SetEnvMap(int res);

    // Levels by camera distance, then facing; nothing while hidden or without active camera.
    void Update(int dt);

    // fn(node, data); when it answers false, the walk goes on into each child in order.
    static void CallRecursively(WalkFunction fn, void* data, talvek::scene::ISceneNode* node);
    void DeleteAllLight();
    static void EnableLighting(talvek::scene::ISceneNode* node, bool on);
    static void EnableFog(talvek::scene::ISceneNode* node, bool on);
    static void EnableAutomaticalCulling(talvek::scene::ISceneNode* node, bool on);
    // Every buffer of every Collada mesh node gets a new material of the built-in type.
    static void ForceMaterialType(talvek::scene::ISceneNode* node, int type);
    static void SetHighLight(talvek::scene::ISceneNode* node);

    // The first Collada mesh node below the root becomes a sky box node in its parent.
    void SetSkyBox();
    // Water, alpha water and lava materials (OpenGL ES 2.0 only).
    void EnableSpecialEffect();
    // "opacity_solid" and its first mesh nodes get solid alpha-test materials.
    void ForceOpacityToSolid();

private:
    void findLevelNodes();
    int clipIndex(const char* name) const;
    // The current clip's end time minus 1 ms.
    int currentEndTime() const;

    int m_resource = -1;
    int m_worldId = -1;
    boost::intrusive_ptr<talvek::scene::ISceneNode> m_root;
    talvek::collada::CTimelineController* m_timeline = nullptr;
    bool m_facesCamera = false;
    bool m_upright = false;
    talvek::scene::ISceneNode* m_levels[kLevelCount] = {};
};

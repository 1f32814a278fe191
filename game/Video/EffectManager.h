// How each frame's 3D picture is produced, and the game's short-lived visual effect objects.
//
// A stack of effect states; the state on top selects one of the five proxies (the first in list
// order of that type), which the application's draw step updates and renders between the
// driver's begin and end of scene. Game code pushes states to show an item, to fade the screen to
// or from black while chosen objects stay visible, or to flash an image; a fade asked for while
// another is showing waits for that one's time to pass. The manager also keeps the special-effect
// material renderers read from "CustomEffect.bdae", and it spawns and moves effect objects:
// ghosts that rise from a defeated enemy and fly to the hero, village energy, hit and death
// effects. Every effect object is the scene object of its metatype record's mesh resource (with
// the record's animation resource when it names one), its root hanging below the scene manager's
// root; a metatype without record or scene makes no effect. Full slots: the new effect is not
// made.
//
// One instance, made on first use with the device of the application (or the one given to
// GetInstance first); the device must outlive it. Renderer thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Video/IEffectProxy.h"
#include "talvek/core/vector3d.h"
#include "talvek/core/vector4d.h"

namespace talvek {
class IDevice;
namespace video {
class CMaterial;
class CMaterialRenderer;
}  // namespace video
}  // namespace talvek

class Character;
class DefaultEffectProxy;
class FlickerImageEffectProxy;
class GameNightEffectProxy;
class NightEffectProxy;
class SceneObject;
class ShowItemEffectProxy;

class EffectManager {
public:
    static constexpr int kGhostSlots = 20;
    static constexpr int kEffectSlots = 20;
    static constexpr int kDeadEffectSlots = 10;
    // No fade waiting.
    static constexpr int kNoPendingFade = 3;
    // The file of the special-effect materials, and their names in the map.
    static constexpr const char* kSpecialEffectFile = "CustomEffect.bdae";

    // Ghost timings (ms) and speeds (units per second).
    static constexpr int kRiseTime = 500;
    static constexpr float kDriftSpeed = 300;
    static constexpr float kHomingSpeed = 1800;
    // A homing ghost this close to the hero is collected.
    static constexpr float kCollectDistance = 50;
    // The metatypes of the effect objects and the sounds they make.
    static constexpr int kGhostMetatypeA = 435;
    static constexpr int kGhostMetatypeB = 429;
    static constexpr int kBonusItemMetatype = 342;
    static constexpr int kSoundGhostOutA = 2329;
    static constexpr int kSoundGhostOutB = 2258;
    static constexpr int kSoundGhostInA = 2328;
    static constexpr int kSoundGhostInB = 2257;

    enum VillageEnergy { VILLAGE_ENERGY_0 = 0, VILLAGE_ENERGY_1 = 1, VILLAGE_ENERGY_2 = 2 };

    struct Ghost {
        enum State { FREE = 0, RISING = 1, DRIFTING = 2, HOMING = 3 };
        SceneObject* object = nullptr;
        int amountA = 0;
        int amountB = 0;
        talvek::core::vector3d<float> direction;
        int timer = 0;         // ms
        int moveDuration = 0;  // ms
        int state = FREE;
        // Destroys the object and clears the record.
        void Destroy();
    };

    // The manager, made on first use with `device` (null: the application's device).
    static EffectManager* GetInstance(talvek::IDevice* device = nullptr);
    static void DestroyInstance();

    explicit EffectManager(talvek::IDevice* device);
    ~EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    // Destroys every effect object; the stack holds state 0 alone.
    void Reset();

    void pushState(EFFECTSTATE state);
    // With more than one state: the current proxy's reinit, pop, the new top current.
    void popState();
    // The top state replaced (reinit on the current proxy first).
    void switchState(EFFECTSTATE state);
    // The first proxy of that type becomes current; a state without a proxy changes nothing.
    void setCurrentState(EFFECTSTATE state);
    EFFECTSTATE getCurrentState() const;
    const std::vector<EFFECTSTATE>& getStateStack() const { return m_stack; }

    // One frame of ms milliseconds: the proxy, the effect objects, a waiting fade, auto-pop.
    void update(int ms);
    void render();

    // Fades of the night proxy over s seconds: to black (mode 0), from black (1), the chosen
    // objects emerging from black (2). The first two wait while a fade is showing. NaN or a
    // negative time fades at once.
    void setScreenFadeIn(float seconds);
    void setScreenFadeOut(float seconds);
    void setScreenFadeOutTwo(float seconds);
    // The night state current (pushed when another is) and the game object kept visible.
    void setVisibleObject(int id);
    // Pushes the flicker state showing a texture resource for a number of frames.
    void SetFlickerImageEffect(int textureId, int frames);

    // A colour parameter of a material from components in 0 to 1 (clamped, NaN 0): four floats
    // when the parameter keeps four floats, else 8-bit ARGB, each channel 255 x its component,
    // truncated. A parameter index of -1, or one the material does not have, does nothing.
    static void processMaterialColor(talvek::video::CMaterial* material, short parameter,
                                     const talvek::core::vector4d<float>& colour);

    // Builds the special-effect map from "CustomEffect.bdae" (its water effects only on OpenGL
    // ES 2.0); a name already in the map keeps its first renderer. Without the file: a line and
    // an empty map.
    void InitSpecialEffectMateiral();
    // The renderer of a map name (a new reference), or null.
    boost::intrusive_ptr<talvek::video::CMaterialRenderer> QueryFXMaterial(const char* name) const;
    void Clear();
    std::size_t GetSpecialEffectCount() const { return m_specialEffects.size(); }

    // Ghosts of kind A (amount A) and B (amount B) at a position, countA and countB of them, the
    // first of each batch carrying the batch's amount.
    void AddGhost(const talvek::core::vector3d<float>& position, int amountA, int amountB,
                  int countA, int countB);
    // Energy flying from a game object to the hero; unknown kinds, objects that are not
    // characters and full slots make none.
    void AddVillageEnergy(VillageEnergy kind, int objectId);
    void AddEffect(const talvek::core::vector3d<float>& position, int metatype);
    // An effect on a character's surface towards a point, at the character's attack height.
    void AddHitEffect(Character* character, const talvek::core::vector3d<float>& point,
                      int metatype);
    void AddDeadEffect(const talvek::core::vector3d<float>& position, int metatype);

    const Ghost& GetGhost(int slot) const { return m_ghosts[slot]; }
    SceneObject* GetEffect(int slot) const { return m_effects[slot]; }
    SceneObject* GetDeadEffect(int slot) const { return m_deadEffects[slot]; }
    float GetPendingFadeSeconds() const { return m_pendingFadeSeconds; }
    int GetPendingFadeMode() const { return m_pendingFadeMode; }

    DefaultEffectProxy* GetDefaultProxy() const;
    ShowItemEffectProxy* GetShowItemProxy() const;
    NightEffectProxy* GetNightProxy() const;
    GameNightEffectProxy* GetGameNightProxy() const;
    FlickerImageEffectProxy* GetFlickerProxy() const;
    IEffectProxy* GetCurrentProxy() const { return m_current; }

private:
    void startFade(int mode, float seconds, bool deferWhileShowing);
    void updateGhosts(int ms);
    void destroyEffects();
    // A new effect object of a metatype at a position, its node under the scene's root; null
    // when the object has no node.
    SceneObject* makeEffectObject(int metatype, const talvek::core::vector3d<float>& position);
    void addEffectIn(SceneObject** slots, int count, const talvek::core::vector3d<float>& position,
                     int metatype);
    void addGhostBatch(const talvek::core::vector3d<float>& position, int metatype, int amount,
                       bool kindA, int count);
    void setGhostRandomMove(const talvek::core::vector3d<float>& position,
                            talvek::core::vector3d<float>& direction, int& duration, int count);

    talvek::IDevice* m_device;
    std::map<std::string, boost::intrusive_ptr<talvek::video::CMaterialRenderer>> m_specialEffects;
    Ghost m_ghosts[kGhostSlots];
    SceneObject* m_effects[kEffectSlots] = {};
    SceneObject* m_deadEffects[kDeadEffectSlots] = {};
    std::vector<EFFECTSTATE> m_stack;
    // DefaultEffectProxy, ShowItemEffectProxy, NightEffectProxy, GameNightEffectProxy,
    // FlickerImageEffectProxy.
    std::vector<std::unique_ptr<IEffectProxy>> m_proxies;
    IEffectProxy* m_current = nullptr;
    float m_pendingFadeSeconds = -1;
    int m_pendingFadeMode = kNoPendingFade;
};

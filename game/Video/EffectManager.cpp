/*
 * Runs the stack of effect states and the three slot arrays that own the spawned effect objects.
 * The stack's top picks the current proxy, and update and render go to that proxy alone. Spawned
 * objects come out of makeEffectObject, sit in a fixed slot and are destroyed from update: plain
 * effects when their animation ends, ghosts when they reach the hero, and all of them once no
 * world is left. A fade asked for while the night state shows is parked in two pending fields
 * until update can hand it to the night proxy. The special-effect map is filled by a call of its
 * own and then serves lookups by name.
 */
#include "Video/EffectManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Audio/SoundManager.h"
#include "Video/DefaultEffectProxy.h"
#include "Video/FlickerImageEffectProxy.h"
#include "Video/GameNightEffectProxy.h"
#include "Video/NightEffectProxy.h"
#include "Video/ShowItemEffectProxy.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "talvek/IDevice.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/SColor.h"

using namespace talvek;

namespace {

// Set by GetInstance and freed by DestroyInstance; a manager built directly through the public
// constructor is not recorded here.
EffectManager* s_manager = nullptr;

// The side the next ghost of a batch turns to, +1 or -1, alternating over the whole process.
float s_ghostSide = 1;

// The special effects of the file: the effect, its name in the map, made on OpenGL ES 2.0 only.
struct SpecialEffect {
    const char* effect;
    // The key that QueryFXMaterial looks up. FadeOutManager asks for "fadeOut", so renaming a key
    // here must be matched at its users.
    const char* name;
    bool gles2Only;
};
constexpr SpecialEffect kSpecialEffects[] = {
    {"WaterDisturbEffect", "waterFluidFX", true},
    {"AlphaWaterDisturbEffect", "alphaWaterFluidFX", true},
    {"MagmaFluidEffect", "magmaFluidFX", false},
    {"AlphaTestEffect", "alphaTest", false},
    {"FadeOutEffect", "fadeOut", false},
};

float unitComponent(float value)
{
    // NaN needs its own test: clamp's comparisons are both false for it, so it would pass through
    // and later be converted to an integer channel, which is undefined.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// Callers form their sums in 64 bits and narrow them here, so a result beyond the range of int
// stops at the limit instead of overflowing.
int clampedInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// The amount with a bonus of `percent` percent, A += A x percent / 100.
int withBonus(int amount, int percent)
{
    // The bonus is divided before it is added and truncates toward zero: amount 7 with 15 percent
    // gives 7 + 105 / 100 = 8.
    return clampedInt(std::int64_t{amount} + std::int64_t{amount} * percent / 100);
}

// An effect's duration in ms from seconds: 0, NaN and negative times end at once (1000 of 1000).
int fadeDuration(float seconds)
{
    // Negated on purpose: NaN > 0 is false, so NaN takes this exit together with zero and negative
    // times.
    if (!(seconds > 0))
        return 0;
    // Worked in double, where INT_MAX is exact; converting a larger value to int would be
    // undefined, hence the cap.
    const double ms = double(seconds) * 1000.0;
    return ms >= double(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// Destroys the objects whose animation has ended and frees their slots.
void freeEnded(SceneObject** slots, int count)
{
    for (int i = 0; i < count; ++i)
        if (slots[i] && slots[i]->IsAnimEnd()) {
            // The slot must become null along with the delete: addEffectIn looks for null to reuse
            // it, and destroyEffects deletes whatever is still there.
            delete slots[i];
            slots[i] = nullptr;
        }
}

MainCharacter* currentHero()
{
    // Asked for anew instead of kept in the manager, because the world can be gone by the next
    // frame. Callers have to handle null.
    WorldManager* world = Gameplay::CurrentWorld();
    return world ? world->GetMainCharacter() : nullptr;
}

scene::ISceneNode* nodeOf(const SceneObject* object)
{
    return object ? object->GetSceneNode() : nullptr;
}

// A sound at a point of the world, volume and pitch 1, once; nothing without a sound manager.
void playSoundAt(int sound, const core::vector3d<float>& position)
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->PlayEx(sound, &position, false, 1, 1, 0, false);
}

// A sound without place, once.
void playSound(int sound)
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->PlaySFX(sound, false, 0);
}

// The scene and animation resources of a metatype's record in the current world's table.
bool effectResources(int metatype, int& mesh, int& animator)
{
    // The two results are written only on success, so the caller's own defaults survive a failure.
    WorldManager* world = Gameplay::CurrentWorld();
    GameObjectManager* objects = world ? world->GetGameObjectManager() : nullptr;
    int size = 0;
    const unsigned char* record = objects ? objects->GetMetatypeRecord(metatype, &size) : nullptr;
    if (!record) {
        sys::println("EffectManager: no metatype %d", metatype);
        return false;
    }
    // The cast only satisfies the stream's parameter type; the record belongs to the object
    // manager and is not freed here.
    BufferStream buffer(1, size, const_cast<unsigned char*>(record));
    DataStream stream(buffer, DataStream::Endian(0));
    Structs::GameObjectBasic basic;
    if (!basic.Read(stream, size)) {
        sys::println("EffectManager: metatype %d has no object record", metatype);
        return false;
    }
    mesh = basic.meshResId;
    animator = basic.animatorResId;
    return true;
}

}  // namespace

// Works on a free slot too, since deleting null does nothing. The direction keeps its old value:
// only DRIFTING reads it, and a ghost bound for that state gets a new one from setGhostRandomMove
// first.
void EffectManager::Ghost::Destroy()
{
    delete object;
    object = nullptr;
    amountA = 0;
    amountB = 0;
    timer = 0;
    moveDuration = 0;
    state = FREE;
}

// The device counts only on the call that creates the manager; later calls ignore it. With neither
// an argument nor an application the manager is still made, with a null device, and the methods
// that need the device test for that.
EffectManager* EffectManager::GetInstance(IDevice* device)
{
    if (!s_manager) {
        if (!device && Application::s_instance)
            device = Application::s_instance->GetDevice();
        s_manager = new EffectManager(device);
    }
    return s_manager;
}

void EffectManager::DestroyInstance()
{
    // Clearing the pointer lets a later GetInstance build a fresh manager instead of returning a
    // deleted one.
    delete s_manager;
    s_manager = nullptr;
}

EffectManager::EffectManager(IDevice* device) : m_device(device)
{
    // The order of these five is fixed: the typed getters below fetch them by index and cast
    // without a check. A new proxy belongs at the end, or the indices must change with it.
    m_proxies.push_back(std::make_unique<DefaultEffectProxy>(device));
    m_proxies.push_back(std::make_unique<ShowItemEffectProxy>(device));
    m_proxies.push_back(std::make_unique<NightEffectProxy>(device));
    m_proxies.push_back(std::make_unique<GameNightEffectProxy>(device));
    m_proxies.push_back(std::make_unique<FlickerImageEffectProxy>(device));
    // Set before the first push so that m_current is valid even if setCurrentState finds no match,
    // as the methods below use it without a null test.
    m_current = m_proxies.front().get();
    pushState(EFFECTSTATE_DEFAULT);
}

EffectManager::~EffectManager()
{
    destroyEffects();
}

DefaultEffectProxy* EffectManager::GetDefaultProxy() const
{
    // The cast rests on the constructor's push order alone, here and in the four getters that
    // follow.
    return static_cast<DefaultEffectProxy*>(m_proxies[0].get());
}

ShowItemEffectProxy* EffectManager::GetShowItemProxy() const
{
    return static_cast<ShowItemEffectProxy*>(m_proxies[1].get());
}

NightEffectProxy* EffectManager::GetNightProxy() const
{
    return static_cast<NightEffectProxy*>(m_proxies[2].get());
}

GameNightEffectProxy* EffectManager::GetGameNightProxy() const
{
    return static_cast<GameNightEffectProxy*>(m_proxies[3].get());
}

FlickerImageEffectProxy* EffectManager::GetFlickerProxy() const
{
    return static_cast<FlickerImageEffectProxy*>(m_proxies[4].get());
}

// The slots own their objects through raw pointers. Each is nulled after its delete, so running
// this again does nothing; update relies on that, calling it every frame while there is no world.
void EffectManager::destroyEffects()
{
    for (Ghost& ghost : m_ghosts)
        ghost.Destroy();
    for (SceneObject*& effect : m_effects) {
        delete effect;
        effect = nullptr;
    }
    for (SceneObject*& effect : m_deadEffects) {
        delete effect;
        effect = nullptr;
    }
}

void EffectManager::Reset()
{
    destroyEffects();
    m_stack.clear();
    // Besides refilling the stack, this moves m_current off the proxy of the state that was on top
    // before the clear.
    pushState(EFFECTSTATE_DEFAULT);
}

// The proxy being covered is not reinitialised, so it is left as it was for when a pop uncovers
// it. Pushing a state that is already on top adds a second entry, which needs its own pop.
void EffectManager::pushState(EFFECTSTATE state)
{
    m_stack.push_back(state);
    setCurrentState(state);
}

void EffectManager::popState()
{
    // The last state stays, which keeps m_stack.back() below valid.
    if (m_stack.size() <= 1)
        return;
    // Must run before setCurrentState, while m_current is still the proxy of the state being
    // removed.
    m_current->reinit();
    m_stack.pop_back();
    setCurrentState(m_stack.back());
}

void EffectManager::switchState(EFFECTSTATE state)
{
    // Unlike popState this may take off the last entry, because the push below refills the stack
    // at once.
    if (!m_stack.empty()) {
        m_current->reinit();
        m_stack.pop_back();
    }
    pushState(state);
}

void EffectManager::setCurrentState(EFFECTSTATE state)
{
    for (const auto& proxy : m_proxies)
        if (proxy->getType() == state) {
            m_current = proxy.get();
            return;
        }
}

// Gives the type of the proxy in use, not the top of the stack; the two differ after a state
// without a proxy was pushed.
EFFECTSTATE EffectManager::getCurrentState() const
{
    return m_current->getType();
}

void EffectManager::update(int ms)
{
    m_current->update(ms);
    WorldManager* world = Gameplay::CurrentWorld();
    // Without a world the rest of the frame is skipped as well, so a waiting fade and an auto-pop
    // are held until there is one.
    if (!world) {
        destroyEffects();
        return;
    }
    // A pause freezes only the ghosts; effects whose animation has ended are still freed below.
    if (!Gameplay::s_instance->IsPaused())
        updateGhosts(ms);
    freeEnded(m_effects, kEffectSlots);
    freeEnded(m_deadEffects, kDeadEffectSlots);
    // Only the night proxies fade; a fade waits while the current one runs.
    if (m_pendingFadeMode != kNoPendingFade) {
        const EFFECTSTATE type = m_current->getType();
        if (type == EFFECTSTATE_NIGHT || type == EFFECTSTATE_GAME_NIGHT) {
            // One cast serves both states, so it depends on the game-night proxy being a kind of
            // NightEffectProxy.
            auto* night = static_cast<NightEffectProxy*>(m_current);
            // The auto-pop flag marks the running fade as finished. This block has to come before
            // the canAutoPop test at the end, so that the waiting fade can take over the state
            // before it is popped.
            if (night->GetAutoPop()) {
                const int duration = fadeDuration(m_pendingFadeSeconds);
                night->SetMode(m_pendingFadeMode);
                // A duration of 0 is passed on as 1000 ms with all 1000 elapsed, which is a fade
                // already complete; 0.25 seconds becomes 250 ms with 0 elapsed.
                night->SetDuration(duration > 0 ? duration : 1000);
                night->SetElapsed(duration > 0 ? 0 : 1000);
                night->SetAutoPop(false);
                night->SetAlpha(255);
                m_pendingFadeMode = kNoPendingFade;
            }
        }
    }
    // Tested once, so at most one state leaves the stack per frame this way.
    if (m_current->canAutoPop())
        popState();
}

void EffectManager::render()
{
    m_current->render();
}

void EffectManager::startFade(int mode, float seconds, bool deferWhileShowing)
{
    // A game-night state gives way first. The state is read again afterwards, since the pop may
    // uncover a night state, and then the deferral below applies.
    if (getCurrentState() == EFFECTSTATE_GAME_NIGHT)
        popState();
    if (deferWhileShowing && getCurrentState() == EFFECTSTATE_NIGHT) {
        // There is room for one waiting fade: a second request made before the first has started
        // replaces it.
        m_pendingFadeSeconds = seconds;
        m_pendingFadeMode = mode;
        return;
    }
    // A night state already on top is reused, so a fade that does not wait restarts the running
    // one in place and adds no stack entry.
    if (getCurrentState() != EFFECTSTATE_NIGHT)
        pushState(EFFECTSTATE_NIGHT);
    NightEffectProxy* night = GetNightProxy();
    // Times below one millisecond truncate to 0 and count as instant: 0.0004 seconds gives 0, and
    // so 1000 of 1000, while 1.5 seconds gives 1500 with 0 elapsed.
    const int duration = fadeDuration(seconds);
    night->SetMode(mode);
    night->SetDuration(duration > 0 ? duration : 1000);
    night->SetElapsed(duration > 0 ? 0 : 1000);
    night->SetAutoPop(false);
    night->SetAlpha(255);
}

void EffectManager::setScreenFadeIn(float seconds)
{
    startFade(NightEffectProxy::FADE_TO_BLACK, seconds, true);
}

void EffectManager::setScreenFadeOut(float seconds)
{
    startFade(NightEffectProxy::FADE_FROM_BLACK, seconds, true);
}

void EffectManager::setScreenFadeOutTwo(float seconds)
{
    // With false the running fade is overwritten at once; a fade already waiting stays parked and
    // follows this one.
    startFade(NightEffectProxy::EMERGE_FROM_BLACK, seconds, false);
}

void EffectManager::setVisibleObject(int id)
{
    // Pushing only when needed keeps a single night entry on the stack however many objects are
    // added in a row.
    if (getCurrentState() != EFFECTSTATE_NIGHT)
        pushState(EFFECTSTATE_NIGHT);
    GetNightProxy()->AddVisibleObject(id);
}

void EffectManager::SetFlickerImageEffect(int textureId, int frames)
{
    // The push is unconditional, so each call adds an entry even when a flicker is already on top.
    pushState(EFFECTSTATE_FLICKER_IMAGE);
    GetFlickerProxy()->CreateFlickerEffect(textureId, frames);
}

void EffectManager::processMaterialColor(video::CMaterial* material, short parameter,
                                         const core::vector4d<float>& colour)
{
    if (!material || parameter == -1)
        return;
    // Undoes the narrowing to short: an id above 32767 arrives negative and gets its value back
    // here.
    const auto id = static_cast<unsigned short>(parameter);
    const video::SShaderParameterDef* def = material->getParameterDef(id);
    if (!def)
        return;
    const core::vector4d<float> unit(unitComponent(colour.X), unitComponent(colour.Y),
                                     unitComponent(colour.Z), unitComponent(colour.W));
    if (def->ValueType == video::ESPVT_FLOAT4) {
        material->setParameter(id, 0, unit);
        return;
    }
    // The components are already within 0 to 1, so the product fits a channel: 0.5 becomes 127,
    // and 255 needs a full 1.0.
    const auto channel = [](float c) { return static_cast<unsigned>(c * 255.0f); };
    material->setParameterCvt(
        id, 0, video::SColor(channel(unit.X), channel(unit.Y), channel(unit.Z), channel(unit.W)));
}

void EffectManager::InitSpecialEffectMateiral()
{
    video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    if (!driver) {
        sys::println("EffectManager::InitSpecialEffectMateiral: no driver");
        return;
    }
    const collada::CColladaDatabase database(kSpecialEffectFile, nullptr);
    if (!database.hasData()) {
        sys::println("EffectManager::InitSpecialEffectMateiral: %s does not load",
                     kSpecialEffectFile);
        return;
    }
    const bool gles2 = driver->getDriverType() == video::EDT_OGLES2;
    for (const SpecialEffect& special : kSpecialEffects) {
        // On other drivers the name never enters the map, so QueryFXMaterial returns null for it
        // and callers must expect that.
        if (special.gles2Only && !gles2)
            continue;
        // Makes a repeated call cheap and useful: names already present are kept, and effects that
        // failed earlier are tried again.
        if (m_specialEffects.count(special.name))
            continue;
        boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            database.constructEffect(driver, special.effect);
        if (!renderer) {
            sys::println("EffectManager::InitSpecialEffectMateiral: %s has no effect %s",
                         kSpecialEffectFile, special.effect);
            // One effect missing from the file does not stop the others from being built.
            continue;
        }
        m_specialEffects.emplace(special.name, std::move(renderer));
    }
}

boost::intrusive_ptr<video::CMaterialRenderer>
EffectManager::QueryFXMaterial(const char* name) const
{
    // The map's key is a std::string, which must not be constructed from a null pointer.
    if (!name)
        return nullptr;
    const auto it = m_specialEffects.find(name);
    return it == m_specialEffects.end() ? nullptr : it->second;
}

void EffectManager::Clear()
{
    // Drops only the map's references; a renderer still held elsewhere lives on.
    // InitSpecialEffectMateiral can fill the map again.
    m_specialEffects.clear();
}

// The caller owns the returned object and has to store it in a slot or delete it. Every failure
// returns null with nothing left allocated by this method.
SceneObject* EffectManager::makeEffectObject(int metatype, const core::vector3d<float>& position)
{
    // -1 stands for no resource; an animator still at -1 is not loaded below.
    int mesh = -1;
    int animator = -1;
    if (!effectResources(metatype, mesh, animator))
        return nullptr;
    auto* object = new SceneObject(mesh, -1, true, false);
    scene::ISceneNode* node = object->GetSceneNode();
    if (!node) {
        sys::println("EffectManager: metatype %d has no scene node", metatype);
        delete object;
        return nullptr;
    }
    if (animator != -1)
        object->LoadAnimator(animator, nullptr);
    node->setPosition(position);
    scene::CSceneManager* scenes = m_device ? m_device->getSceneManager() : nullptr;
    // Without a scene root the object is still returned, only unattached, and it takes up its slot
    // like any other.
    if (scenes && scenes->getRootSceneNode())
        scenes->getRootSceneNode()->addChild(node);
    return object;
}

void EffectManager::addEffectIn(SceneObject** slots, int count,
                                const core::vector3d<float>& position, int metatype)
{
    // The first null entry is the free slot. If the object cannot be made, null is stored back and
    // the slot simply stays free.
    SceneObject** slot = std::find(slots, slots + count, nullptr);
    if (slot != slots + count)
        *slot = makeEffectObject(metatype, position);
}

void EffectManager::AddEffect(const core::vector3d<float>& position, int metatype)
{
    addEffectIn(m_effects, kEffectSlots, position, metatype);
}

void EffectManager::AddDeadEffect(const core::vector3d<float>& position, int metatype)
{
    addEffectIn(m_deadEffects, kDeadEffectSlots, position, metatype);
}

void EffectManager::AddHitEffect(Character* character, const core::vector3d<float>& point,
                                 int metatype)
{
    if (!character)
        return;
    const core::vector3d<float> attack = character->GetBeAttackPos();
    // Taking the attack height for Y makes the direction purely horizontal. With the attack
    // position at (0, 10, 0), the point at (3, 99, 4) and a radius of 50, the direction is (0.6,
    // 0, 0.8) and the effect appears at (30, 10, 40).
    core::vector3d<float> toward(point.X, attack.Y, point.Z);
    toward -= attack;
    toward.normalize();
    AddEffect(attack + toward * character->GetBodyRadius(), metatype);
}

void EffectManager::AddGhost(const core::vector3d<float>& position, int amountA, int amountB,
                             int countA, int countB)
{
    if (MainCharacter* hero = currentHero()) {
        const ItemInventory& items = hero->GetInventory();
        const int carried = items.GetItemCount(kBonusItemMetatype);
        const ItemRecord* item = items.GetItemByMetatype(kBonusItemMetatype);
        // The number carried picks the bonus pair: 5 to 8 use the first, exactly 9 the second, and
        // other counts leave the amounts alone. With 6 items and a bonusA1 of 20, an amountA of 50
        // becomes 60.
        if (item && carried >= 5 && carried <= 8) {
            amountA = withBonus(amountA, item->bonusA1);
            amountB = withBonus(amountB, item->bonusB1);
        } else if (item && carried == 9) {
            amountA = withBonus(amountA, item->bonusA2);
            amountB = withBonus(amountB, item->bonusB2);
        }
    }
    // Tested after the bonus, which cannot turn 0 into something, so a kind with no amount makes
    // no ghosts whatever its count. Kind A takes slots first; when few are free, kind B gets what
    // is left.
    if (amountA > 0)
        addGhostBatch(position, kGhostMetatypeA, amountA, true, countA);
    if (amountB > 0)
        addGhostBatch(position, kGhostMetatypeB, amountB, false, countB);
}

void EffectManager::addGhostBatch(const core::vector3d<float>& position, int metatype, int amount,
                                  bool kindA, int count)
{
    int made = 0;
    for (Ghost& ghost : m_ghosts) {
        if (made >= count)
            break;
        if (ghost.state != Ghost::FREE)
            continue;
        SceneObject* object = makeEffectObject(metatype, position);
        // Gives up on the whole batch, because every further slot would ask for the same metatype.
        if (!object)
            return;
        object->SwitchAnim("move");
        ghost.object = object;
        // The amount is not divided: 30 over 3 ghosts is 30, 0 and 0. The hero therefore gets the
        // full sum even if the slots run out after the first ghost. The empty ones are for show,
        // and updateGhosts hides them while they rise.
        const int carried = made == 0 ? amount : 0;
        ghost.amountA = kindA ? carried : 0;
        ghost.amountB = kindA ? 0 : carried;
        ghost.timer = 0;
        // Gets the count asked for, not the number made, so a batch cut short by full slots still
        // scatters.
        setGhostRandomMove(position, ghost.direction, ghost.moveDuration, count);
        ghost.state = Ghost::RISING;
        ++made;
    }
}

void EffectManager::setGhostRandomMove(const core::vector3d<float>& position,
                                       core::vector3d<float>& direction, int& duration, int count)
{
    // A lone ghost goes straight up for 500 ms, which at the drift speed is about 150 units.
    if (count == 1) {
        direction.set(0, 1, 0);
        duration = kRiseTime;
        return;
    }
    core::vector3d<float> toHero;
    if (MainCharacter* hero = currentHero())
        toHero = hero->GetRealPosition() - position;
    // The random height of 0 to 299 is mixed with the real horizontal distance, so the path is
    // steep when the hero is near and flat when far away.
    direction.set(toHero.X, float(lrand48() % 300), toHero.Z);
    direction.normalize();
    // The draw gives a factor of 0.6 to 1.399 on a quarter turn, about 54 to 126 degrees: ghosts
    // leave sideways of the line to the hero before homing in. A draw of 400 gives exactly 90
    // degrees.
    const double angle =
        (double(lrand48() % 800) / 1000.0 + 0.6) * M_PI * double(s_ghostSide) * 0.5;
    // Flipped for each scattered ghost, so neighbours in a batch go to opposite sides.
    s_ghostSide = -s_ghostSide;
    // About the vertical axis: x towards -z for a positive angle.
    const double c = std::cos(angle), s = std::sin(angle);
    direction.set(float(direction.X * c + direction.Z * s), direction.Y,
                  float(-direction.X * s + direction.Z * c));
    direction.normalize();
    // 800 to 1399 ms, or roughly 240 to 420 units at the drift speed.
    duration = 800 + int(lrand48() % 600);
}

void EffectManager::AddVillageEnergy(VillageEnergy kind, int objectId)
{
    // Indexed by kind, so the order must follow the enum; the range test below guards the access.
    static constexpr int kMetatypes[] = {434, 433, 432};
    if (kind < VILLAGE_ENERGY_0 || kind > VILLAGE_ENERGY_2)
        return;
    WorldManager* world = Gameplay::CurrentWorld();
    GameObject* source =
        world ? world->GetGameObjectManager()->GetObjectRespawnedById(objectId, nullptr) : nullptr;
    Character* character = source ? source->AsCharacter() : nullptr;
    if (!character)
        return;
    // The slot is looked for before the object is made, so a full array costs nothing and leaves
    // no object without an owner.
    Ghost* ghost = std::find_if(std::begin(m_ghosts), std::end(m_ghosts),
                                [](const Ghost& g) { return g.state == Ghost::FREE; });
    if (ghost == std::end(m_ghosts))
        return;
    SceneObject* object = makeEffectObject(kMetatypes[kind], character->GetBeAttackPos());
    if (!object)
        return;
    object->SwitchAnim("move");
    ghost->object = object;
    ghost->amountA = 0;
    ghost->amountB = 0;
    ghost->timer = 0;
    // Starts in the last state, without rising or drifting, which is why direction and
    // moveDuration are not set. With both amounts 0 its arrival plays no sound, yet it still adds
    // to the hero's collected count.
    ghost->state = Ghost::HOMING;
}

void EffectManager::updateGhosts(int ms)
{
    MainCharacter* hero = currentHero();
    for (Ghost& ghost : m_ghosts) {
        // Free slots hold no object, so they drop out here before their state is looked at.
        scene::ISceneNode* node = nodeOf(ghost.object);
        if (!node)
            continue;
        switch (ghost.state) {
        case Ghost::RISING:
            // Each ghost handles one state per call, so a long frame cannot carry it through
            // several at once.
            ghost.timer = clampedInt(std::int64_t{ghost.timer} + ms);
            if (ghost.timer >= kRiseTime) {
                ghost.state = Ghost::DRIFTING;
                // Time beyond the rise is dropped: a ghost that reaches 510 ms starts its drift at
                // 0, not 10.
                ghost.timer = 0;
                node->setVisible(true);
                if (ghost.amountB > 0)
                    playSoundAt(kSoundGhostOutB, node->getPosition());
                if (ghost.amountA > 0)
                    playSoundAt(kSoundGhostOutA, node->getPosition());
            } else if (ghost.amountA == 0 && ghost.amountB == 0) {
                // Only the ghost carrying the amount shows during the rise; the others become
                // visible when the drift begins.
                node->setVisible(false);
            }
            break;
        case Ghost::DRIFTING:
            ghost.timer = clampedInt(std::int64_t{ghost.timer} + ms);
            // The timer is advanced before the test, so the frame that reaches moveDuration moves
            // nothing and only changes state. A 16 ms frame drifts 4.8 units.
            if (ghost.timer < ghost.moveDuration)
                node->setPosition(node->getPosition() +
                                  ghost.direction * (float(ms) * kDriftSpeed / 1000.0f));
            else
                ghost.state = Ghost::HOMING;
            break;
        case Ghost::HOMING: {
            // Without a hero the ghost stays where it is and tries again next frame.
            if (!hero)
                break;
            core::vector3d<float> toHero = hero->GetRealPosition() - node->getPosition();
            const float distance = toHero.getLength();
            if (distance <= kCollectDistance) {
                // The amounts are handed over and the sounds chosen before Destroy, which sets
                // both amounts to 0.
                hero->AddGhost(ghost.amountA, ghost.amountB);
                hero->IncCollectedGhosts();
                if (ghost.amountB > 0)
                    playSound(kSoundGhostInB);
                if (ghost.amountA > 0)
                    playSound(kSoundGhostInA);
                ghost.Destroy();
                break;
            }
            // Capped at the distance so that a long frame cannot overshoot: at 120 units, 100 ms
            // would allow 180, but the ghost moves 120 and is collected on the next update.
            const float step = std::min(distance, float(ms) * kHomingSpeed / 1000.0f);
            toHero.normalize();
            node->setPosition(node->getPosition() + toHero * step);
            break;
        }
        default:
            break;
        }
    }
}

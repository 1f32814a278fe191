/*
 * Turns elapsed time into an overlay alpha and draws the scene, the overlay and the listed objects
 * in an order that depends on the mode. update computes the alpha that render uses, so a frame
 * shows the state of the update before it. Objects are kept as ids and looked up again at each
 * use, so no scene node is held between frames.
 */
#include "Video/NightEffectProxy.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/SceneObject.h"
#include "talvek/IDevice.h"
#include "talvek/scene/CSceneManager.h"

using namespace talvek;

NightEffectProxy::NightEffectProxy(IDevice* device)
    : m_device(device), m_overlay(device ? device->getVideoDriver() : nullptr)
{
}

// Duration, alpha and the auto-pop flag keep their values. A fade from black started with the flag
// still set asks to be popped at once, so the starter has to clear it.
void NightEffectProxy::reinit()
{
    m_visible.clear();
    m_elapsed = 0;
    m_mode = IDLE;
}

void NightEffectProxy::update(int ms)
{
    if (m_mode == IDLE)
        return;
    // Tested before the time is added, so the flag comes one update after the duration is passed:
    // at 2990 of 3000, 20 ms more gives 3010 and full alpha, and the next update sets it.
    const bool over = m_elapsed > m_duration;
    if (over)
        m_autoPop = true;
    else
        m_elapsed = static_cast<int>(
            std::clamp<std::int64_t>(std::int64_t{m_elapsed} + ms, INT_MIN, INT_MAX));
    // A fade without duration keeps its end alpha; a fade that has run its time keeps its last.
    if (over && m_duration > 0)
        return;
    // In 64 bits: a long fade's elapsed time x 255 passes 32 bits.
    std::int64_t faded = 255;
    // For example, 1500 of 3000 ms gives 127, which the two modes from black turn into 128.
    if (m_duration > 0)
        faded = std::clamp<std::int64_t>(std::int64_t{m_elapsed} * 255 / m_duration, 0, 255);
    const int alpha = static_cast<int>(faded);
    m_alpha = m_mode == FADE_FROM_BLACK || m_mode == EMERGE_FROM_BLACK ? 255 - alpha : alpha;
}

scene::ISceneNode* NightEffectProxy::visibleNode(int id) const
{
    WorldManager* world = Gameplay::CurrentWorld();
    GameObject* object =
        world ? world->GetGameObjectManager()->GetObjectRespawnedById(id, nullptr) : nullptr;
    SceneObject* sceneObject = object ? object->GetSceneObject() : nullptr;
    return sceneObject ? sceneObject->GetSceneNode() : nullptr;
}

void NightEffectProxy::drawVisibleObjects()
{
    scene::CSceneManager* scenes = m_device ? m_device->getSceneManager() : nullptr;
    for (const int id : m_visible) {
        scene::ISceneNode* node = visibleNode(id);
        if (!node)
            continue;
        // Undoes the hiding done by render, without which the node would stay hidden after the
        // fade.
        node->setVisible(true);
        if (scenes)
            scenes->drawAll(node);
    }
}

void NightEffectProxy::render()
{
    scene::CSceneManager* scenes = m_device ? m_device->getSceneManager() : nullptr;
    if (m_mode == FADE_TO_BLACK || m_mode == FADE_FROM_BLACK) {
        // The listed objects are drawn over the overlay, not under it.
        for (const int id : m_visible)
            if (scene::ISceneNode* node = visibleNode(id))
                node->setVisible(false);
        if (scenes)
            scenes->drawAll();
    } else if (m_mode == EMERGE_FROM_BLACK) {
        // Opaque black replaces the scene here; the overlay drawn after the objects then thins out
        // as m_alpha falls, which lets them emerge.
        m_overlay.SetColor(video::SColor(0, 0, 0, 255));
        m_overlay.Draw();
        drawVisibleObjects();
    }
    m_overlay.SetColor(video::SColor(0, 0, 0, static_cast<unsigned>(std::clamp(m_alpha, 0, 255))));
    m_overlay.Draw();
    if (m_mode == FADE_TO_BLACK || m_mode == FADE_FROM_BLACK)
        drawVisibleObjects();
}

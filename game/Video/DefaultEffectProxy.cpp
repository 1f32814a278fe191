/*
 * Draws the whole scene first and the debug boxes after it. A missing device, scene manager or
 * world skips its own half without stopping the other.
 */
#include "Video/DefaultEffectProxy.h"

#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "talvek/IDevice.h"
#include "talvek/scene/CSceneManager.h"

void DefaultEffectProxy::render()
{
    if (talvek::scene::CSceneManager* scenes = m_device ? m_device->getSceneManager() : nullptr)
        scenes->drawAll();
    if (WorldManager* world = Gameplay::CurrentWorld())
        world->GetGameObjectManager()->drawDebugBox();
}

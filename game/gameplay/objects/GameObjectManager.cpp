/*
 * Keeps unowned object pointers in the order they were added and finds an id by walking them from
 * the newest back, after two negative ids have been answered from the caller's argument and the
 * hero pointer.
 */
#include "gameplay/objects/GameObjectManager.h"

#include <algorithm>

#include "gameplay/objects/MainCharacter.h"

void GameObjectManager::AddObject(GameObject* object)
{
    if (object)
        m_objects.push_back(object);
}

void GameObjectManager::RemoveObject(GameObject* object)
{
    // AddObject accepts the same pointer twice, so this erases each entry that matches it.
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
    if (m_hero == object)
        m_hero = nullptr;
}

GameObject* GameObjectManager::GetObjectRespawnedById(int id, GameObject* given) const
{
    if (id == kGivenObject)
        return given;
    if (id == kHero)
        return m_hero;
    if (id < 0)
        return nullptr;
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
        if ((*it)->GetId() == id)
            return *it;
    return nullptr;
}

void GameObjectManager::drawDebugBox()
{
    if (m_debugBoxHook)
        m_debugBoxHook();
}

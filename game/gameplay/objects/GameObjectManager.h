// The game objects of the loaded world, found by id. The gameplay fills it as it loads a world
// and respawns objects; until it does, whoever builds a world adds the objects (not owned: each
// must stay until it is removed or the manager goes). The debug-box hook is for tools that draw
// the objects' boxes: none by default, and drawDebugBox then draws nothing. Renderer thread only.
#pragma once

#include <functional>
#include <vector>

class GameObject;
class MainCharacter;

class GameObjectManager {
public:
    // The ids that name an object by its role rather than by its own id.
    static constexpr int kGivenObject = -1;
    static constexpr int kHero = -2;

    // A later object of an id hides an earlier one until that later one is removed.
    void AddObject(GameObject* object);
    void RemoveObject(GameObject* object);
    void SetHero(MainCharacter* hero) { m_hero = hero; }
    MainCharacter* GetHero() const { return m_hero; }

    // The object of an id, or null: -1 names `given`, -2 the hero; the other negative ids (a
    // given object's sub-characters) name none here.
    GameObject* GetObjectRespawnedById(int id, GameObject* given) const;

    void drawDebugBox();
    void SetDebugBoxHook(std::function<void()> hook) { m_debugBoxHook = std::move(hook); }

private:
    std::vector<GameObject*> m_objects;
    MainCharacter* m_hero = nullptr;
    std::function<void()> m_debugBoxHook;
};

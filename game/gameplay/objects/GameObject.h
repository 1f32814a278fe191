// The game objects of a world: an id and, for objects that show, their scene object. The hero is
// one of them. The gameplay gives them their behaviour and state; the stand-in keeps only what
// the screen effects read. Neither owns its scene object. Renderer thread only.
#pragma once

class SceneObject;

class GameObject {
public:
    explicit GameObject(int id, SceneObject* sceneObject = nullptr)
        : m_id(id), m_sceneObject(sceneObject)
    {
    }
    virtual ~GameObject() = default;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    int GetId() const { return m_id; }
    // Null for an object that does not show.
    SceneObject* GetSceneObject() const { return m_sceneObject; }

private:
    int m_id;
    SceneObject* m_sceneObject;
};

// The hero of the current world.
class MainCharacter : public GameObject {
public:
    using GameObject::GameObject;
};

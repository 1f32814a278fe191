// Fades 3D objects out: a faded node's textured Collada mesh materials (of "daem", "daes" and
// "daeM" nodes, the node's and its subtree's) are switched to the effect manager's "fadeOut"
// material, whose "alphaColor" then falls from 1 to 0 over the fade's duration. Materials
// without a texture keep their look. When a fade ends, or is removed, the materials stay as it
// left them.
//
// The manager is a process-wide singleton that owns its elements; each element holds one
// reference on its node. The draw step advances it with the frame time in milliseconds.
// Renderer thread only.
#pragma once

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace talvek {
namespace scene {
class ISceneNode;
}
}  // namespace talvek

class FadeOutElement {
public:
    // Switches the node's materials (null: nothing to fade) and starts the fade, elapsed 0.
    FadeOutElement(talvek::scene::ISceneNode* node, float duration, int id);
    ~FadeOutElement();
    FadeOutElement(const FadeOutElement&) = delete;
    FadeOutElement& operator=(const FadeOutElement&) = delete;

    // Advances the fade by dt ms: true once it is over (the alpha is then left as it was),
    // otherwise sets the alpha (duration - elapsed) / duration. A duration that is negative or
    // not a number, or an elapsed time that is not a number, ends the fade at once.
    bool update(float dt);

    int getId() const { return m_id; }
    float getDuration() const { return m_duration; }
    float getElapsed() const { return m_elapsed; }
    talvek::scene::ISceneNode* getNode() const { return m_node.get(); }

private:
    boost::intrusive_ptr<talvek::scene::ISceneNode> m_node;
    float m_duration;
    float m_elapsed = 0.0f;
    int m_id;
};

class FadeOutManager {
public:
    // Made empty on first use.
    static FadeOutManager* GetInstance();
    // Ends every fade and the manager; the next GetInstance makes a new one.
    static void DestroyInstance();

    // Starts a fade of the node over `duration` ms; answers its id (0, 1, 2, ... in call order).
    int addFadeOutElement(talvek::scene::ISceneNode* node, float duration);
    // Advances every fade by dt ms, in the order they started, and drops those that are over.
    void update(float dt);
    // Drops every fade of that id; the nodes keep their current materials.
    void RemoveById(int id);

    // The fades running, in the order they started.
    const std::vector<std::unique_ptr<FadeOutElement>>& getElements() const { return m_elements; }

    // Gives each textured material of the subtree's Collada meshes a "fadeOut" material showing
    // the same texture at alpha 1. Without that material, one line and nothing changes.
    static void switchMaterial(talvek::scene::ISceneNode* node);
    // Sets "alphaColor" of every material of the subtree's Collada meshes to (a, a, a, a);
    // materials without that parameter are left alone.
    static void setSceneNodeAlpha(talvek::scene::ISceneNode* node, float alpha);

private:
    FadeOutManager() = default;

    std::vector<std::unique_ptr<FadeOutElement>> m_elements;
    int m_nextId = 0;
};

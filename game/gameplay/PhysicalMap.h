// The collision floors of all loaded worlds. Until floor models and their triangle selectors
// arrive, the map only keeps which world each floor resource came from, so that unloading a
// world can drop them. Owned by the world manager (one for walking, one for the camera).
// Renderer thread only.
#pragma once

#include <vector>

class PhysicalMap {
public:
    static constexpr int kMaxModels = 30;

    PhysicalMap() = default;
    virtual ~PhysicalMap() = default;
    PhysicalMap(const PhysicalMap&) = delete;
    PhysicalMap& operator=(const PhysicalMap&) = delete;

    // The floor models of a world; beyond 30 models in the map the rest are not kept.
    void Add(int count, const int* res, int worldId);
    // Drops every floor of that world.
    void Remove(int worldId);
    // Floor models kept for that world.
    int GetModelCount(int worldId) const;

private:
    struct Model {
        int res;
        int worldId;
    };
    std::vector<Model> m_models;
};

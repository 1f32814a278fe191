#include "gameplay/PhysicalMap.h"

#include <algorithm>

void PhysicalMap::Add(int count, const int* res, int worldId)
{
    for (int i = 0; i < count && res; ++i) {
        if (static_cast<int>(m_models.size()) >= kMaxModels)
            return;
        m_models.push_back({res[i], worldId});
    }
}

void PhysicalMap::Remove(int worldId)
{
    m_models.erase(std::remove_if(m_models.begin(), m_models.end(),
                                  [worldId](const Model& m) { return m.worldId == worldId; }),
                   m_models.end());
}

int PhysicalMap::GetModelCount(int worldId) const
{
    return static_cast<int>(
        std::count_if(m_models.begin(), m_models.end(),
                      [worldId](const Model& m) { return m.worldId == worldId; }));
}

// Game objects for tests that need an object of a given id without loading a record: the id is
// what a loaded record would have given it, everything else keeps its start value.
#pragma once

#include <cstdlib>
#include <cstring>

#include "gameplay/objects/GameObject.h"

class WorldManager;

namespace gametest {

template <class T = GameObject> class WithId : public T {
public:
    WithId(WorldManager& world, int id, int type = 0, int worldId = 0)
        : T(type, nullptr, world, worldId)
    {
        this->m_id = id;
    }

    // Gives the object a name, as its record would.
    void Named(const char* name)
    {
        std::free(this->m_name);
        this->m_name = strdup(name);
    }
};

}  // namespace gametest

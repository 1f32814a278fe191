// The sound resource of each effect number that animation events name. The table belongs with
// the game's sound data, which may replace it; the entries known to the code are set, the rest
// play nothing.
#include "gameplay/objects/GameObject.h"

namespace {

struct SoundTable {
    int ids[GameObject::kSoundCount];

    constexpr SoundTable() : ids()
    {
        for (int& id : ids)
            id = -1;
        ids[1] = 2449;
        ids[11] = 2453;
        ids[12] = 2634;
        ids[14] = 2425;
    }
};

// Constant-initialised: ready before any object's constructor runs.
SoundTable s_table;

}  // namespace

int (&GameObject::s_sounds)[GameObject::kSoundCount] = s_table.ids;

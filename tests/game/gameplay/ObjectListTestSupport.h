// Objects for the object-list and object-manager tests: plain objects loaded from a record made
// in memory, and objects that log their updates and may act during them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/testsupport/GameLog.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"

namespace objectlisttest {

struct ObjectTraits {
    int type = 0;
    int id = -1;
    const char* name = nullptr;
    int flags = 0x2;
    int world = 0;
};

// A basic record with these traits, no quest gating and no script.
inline void fill(Structs::GameObjectBasic& record, const ObjectTraits& traits)
{
    record.type = traits.type;
    record.id = traits.id;
    record.name.Reset(traits.name ? strdup(traits.name) : nullptr);
    record.flags = traits.flags;
    record.questFrom = -1;
    record.questTo = -1;
    record.questIndex = -1;
    record.hideEffectId = -1;
    record.cullDistance = 5000;
    record.scale = {100, 100, 100};
}

// Counts the objects of this kind that are alive, and logs every update into `updates` (when
// set) before running `onUpdate`.
class RecordingObject : public GameObject {
public:
    RecordingObject(WorldManager& world, const ObjectTraits& traits,
                    std::vector<int>* updates = nullptr)
        : GameObject(traits.type, nullptr, world, traits.world), m_updates(updates)
    {
        Structs::GameObjectBasic record;
        fill(record, traits);
        Load(record);
        ++s_alive;
    }
    ~RecordingObject() override { --s_alive; }

    void Update(int ms) override
    {
        GameObject::Update(ms);
        if (m_updates)
            m_updates->push_back(GetId());
        if (onUpdate)
            onUpdate(*this);
    }

    std::function<void(RecordingObject&)> onUpdate;
    static int s_alive;

private:
    std::vector<int>* m_updates;
};

inline int RecordingObject::s_alive = 0;

inline RecordingObject* make(WorldManager& world, const ObjectTraits& traits,
                             std::vector<int>* updates = nullptr)
{
    return new RecordingObject(world, traits, updates);
}

// The ids of a list in list order.
template <class List> std::vector<int> idsOf(const List& list)
{
    std::vector<int> ids;
    for (GameObject* object = list.GetHead(); object; object = List::GetNext(object))
        ids.push_back(object->GetId());
    return ids;
}

// The manager's own lines (the objects log their loading besides).
inline std::vector<std::string> managerLines(const testsupport::LogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : gamelog::lines(log))
        if (line.rfind("GameObjectManager", 0) == 0 || line.rfind("WARNING", 0) == 0 ||
            line.rfind("Unknown object type", 0) == 0)
            lines.push_back(line);
    return lines;
}

}  // namespace objectlisttest

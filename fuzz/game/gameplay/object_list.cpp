// A metatype table and an object list from any bytes: the first four bytes (little-endian) give
// the length of the table, which follows; the rest is the object list. The list is loaded into
// two worlds, every metatype (and the indices around the table) is built and spawned, the
// look-ups run, three frames are walked and the worlds unloaded. The id table keeps finding
// every listed object, sizes stay consistent, and nothing is read outside the two resources.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "databuild/ResArray.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/IterationCondition.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/res/FileManager.h"
#include "talvek/AppPath.h"

using fuzzsupport::check;

namespace {

constexpr int kTableRes = 1;
constexpr int kListRes = 2;

std::string pathOf(int id)
{
    return "data/gameplay_" + std::to_string(id) + ".bin";
}

// A data root in a fresh folder holding the two resources, indexed once.
const std::string& dataRoot()
{
    static const std::string root = [] {
        char folder[] = "/tmp/object-list-fuzz-XXXXXX";
        check(mkdtemp(folder) != nullptr);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder);
        std::vector<databuild::RootFile> files;
        for (int id : {kTableRes, kListRes})
            files.push_back({{pathOf(id), id, {}}, "", false});
        check(databuild::writeDataRoot(folder, files, false).ok);
        FileManager::Init();
        std::atexit([] { std::filesystem::remove_all(std::string(m_gAppPath)); });
        return std::string(folder);
    }();
    return root;
}

void write(int id, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen((dataRoot() + "/" + pathOf(id)).c_str(), "wb");
    check(file != nullptr);
    check(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
}

// Every listed object of a non-negative id is found by it (perhaps as an older one of that id),
// and the walk and the count agree.
void checkList(GameObjectManager& objects)
{
    int walked = 0;
    for (GameObject* object = objects.GetHead(); object; object = GameObjectList::GetNext(object)) {
        ++walked;
        if (object->GetId() >= 0) {
            GameObject* found = objects.GetGameObjectByID(object->GetId());
            check(found != nullptr && found->GetId() == object->GetId());
        }
        check(GameObjectList::GetNext(object) != nullptr || object == objects.GetTail());
    }
    check(walked == objects.Size());
    int counted = -1;
    check(objects.FillList(nullptr, walked, nullptr, counted) && counted == walked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    size_t tableSize = 0;
    if (size >= 4) {
        uint32_t stated;
        std::memcpy(&stated, data, 4);
        tableSize = stated % (size - 3);
        data += 4;
        size -= 4;
    }
    write(kTableRes, data, tableSize);
    write(kListRes, data + tableSize, size - tableSize);

    WorldManager world;
    GameObjectManager& objects = *world.GetGameObjectManager();
    check(objects.LoadMetatypes(kTableRes));
    const int count = objects.GetMetatypeCount();
    check(count >= 0 && static_cast<size_t>(count) <= tableSize / 4);
    const int first = objects.Load(kListRes, 0);
    const int second = objects.Load(kListRes, 1);
    check(first >= 0 && first == second && objects.Size() == first + second);
    checkList(objects);

    for (int index = -1; index <= count && index < 64; ++index) {
        if (GameObject* made = objects.CreateGameObjectFromMetatype(index, 2, nullptr)) {
            check(made->GetMetatype() == index);
            delete made;
        }
        if (GameObject* spawned = objects.SpawnGameObject(index, index % 3, objects.GetHead())) {
            if (spawned->GetType() == GameObject::kTypeHero && !world.GetMainCharacter())
                world.SetMainCharacter(static_cast<MainCharacter*>(spawned));
        }
        if (const char* name = objects.GetMetatypeName(index)) {
            int length;
            std::memcpy(&length, name, 4);
            check(length >= 0);
        }
    }
    int types = 0;
    for (int type = -1; type <= 31; ++type)
        types += objects.GetMetatypeListByType(type, nullptr);
    check(types <= count);
    checkList(objects);

    for (GameObject* object = objects.GetHead(); object; object = GameObjectList::GetNext(object)) {
        const int metatype = objects.GetMetatypeFromName(object->GetName());
        check(metatype >= -1 && metatype < count);
        if (object->GetName()) {
            check(objects.GetGameObjectByName(object->GetName()) != nullptr);
            check(objects.GetGameObjectByPrefix(object->GetName()) != nullptr);
        }
        objects.GetRandomGameObjectByPrefix(object->GetName());
        for (int id = -12; id <= 3; ++id)
            objects.GetObjectRespawnedById(id, object);
        const IterationConditionCanAttack attackable(object, 0xFF);
        int found = 0;
        objects.FillList(&attackable, GameObjectList::kMaxFound, GameObjectList::s_gameObjectsFound,
                         found);
        check(found >= 0 && found <= GameObjectList::kMaxFound);
    }

    for (int ms : {0, 33, 1000}) {
        objects.UpdateGameObjects(ms);
        checkList(objects);
    }
    GameObject* hero = world.GetMainCharacter();
    objects.RemoveWorldObjects(0);
    check(world.GetMainCharacter() == hero);
    check(objects.GetRoomList().empty() && objects.GetDoorList().empty());
    checkList(objects);
    objects.RemoveWorldObjects(1);
    objects.RemoveWorldObjects(2);
    check(objects.Size() == (hero ? 1 : 0));
    return 0;
}

// The object manager's hot paths against their limits: one frame's walk over 500 idle objects
// against one virtual call per object; 1,000 id look-ups in the 32-chain id table against
// std::unordered_map; loading an object list of 2,000 entries against reading its bytes as ints.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "databuild/GameRecords.h"
#include "databuild/ResArray.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/res/FileManager.h"
#include "talvek/AppPath.h"

namespace {

namespace records = databuild::records;

constexpr int kIdleObjects = 500;
constexpr int kLookUps = 1000;
constexpr int kEntries = 2000;
// The id the list is written under in makeRoot; both load benchmarks ask for it by this id.
constexpr int kListRes = 1;

// One entry of the list: the name carries the id, so id 7 gives "Rock_7" and entries differ in
// length as the ids gain digits.
records::Basic basic(int id)
{
    records::Basic record;
    record.header.type = 0;
    record.header.id = id;
    record.header.name = "Rock_" + std::to_string(id);
    record.flags = 0x2;
    return record;
}

std::vector<uint8_t> listBytes()
{
    records::EntryList list;
    for (int id = 0; id < kEntries; ++id)
        list.entries.push_back(basic(id));
    return records::writeObjectList(list);
}

// The data root with the 2,000-entry list, made once for the program.
void makeRoot()
{
    // The static's initialiser runs on the first call only, so each load benchmark can call
    // makeRoot and whichever comes second reuses the folder.
    static const bool made = [] {
        // A writable array, because mkdtemp replaces the six X's in place.
        char folder[] = "/tmp/object-manager-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder);
        const std::vector<uint8_t> bytes = listBytes();
        databuild::RootFile file{
            {"data/list.bin", kListRes, {}}, std::string(bytes.begin(), bytes.end()), false};
        if (!databuild::writeDataRoot(folder, {file}, false).ok)
            std::abort();
        FileManager::Init();
        // atexit takes a plain function pointer, so the lambda can capture nothing and reads the
        // folder back from m_gAppPath at exit. That global must therefore still name this folder
        // when the program ends, since everything below it is removed.
        std::atexit([] { std::filesystem::remove_all(std::string(m_gAppPath)); });
        return true;
    }();
    (void)made;
}

// An object with nothing to do in a frame.
class IdleObject : public GameObject {
public:
    // Fills a basic record by hand and passes it to Load, so the objects need no data root; only
    // the id differs between them.
    IdleObject(WorldManager& world, int id) : GameObject(0, nullptr, world, 0)
    {
        Structs::GameObjectBasic record;
        record.id = id;
        record.flags = 0x2;
        record.questFrom = record.questTo = record.questIndex = -1;
        Load(record);
    }
    // Adds to a member, so each call leaves a result that can be checked: after n frames of 16 ms,
    // m_ms is 16 * n.
    void Update(int ms) override { m_ms += ms; }
    long long m_ms = 0;
};

void BM_UpdateGameObjects(benchmark::State& state)
{
    WorldManager world;
    GameObjectManager& objects = *world.GetGameObjectManager();
    for (int id = 0; id < kIdleObjects; ++id)
        objects.Add(new IdleObject(world, id));
    for (auto _ : state) {
        objects.UpdateGameObjects(16);
        // Makes the compiler treat the m_ms totals as read, so the frame's writes are not dropped.
        benchmark::ClobberMemory();
    }
    // Looks at the head only. The cast holds because the objects added above are all IdleObjects.
    if (static_cast<IdleObject*>(objects.GetHead())->m_ms == 0)
        state.SkipWithError("nothing was updated");
    state.SetItemsProcessed(state.iterations() * kIdleObjects);
}
BENCHMARK(BM_UpdateGameObjects);

// The same objects, each called once through its virtual Update from an array.
void BM_UpdateGameObjects_floor_virtual_call(benchmark::State& state)
{
    WorldManager world;
    // Declared after the world, so the objects are destroyed before the world they were built
    // with.
    std::vector<std::unique_ptr<GameObject>> objects;
    for (int id = 0; id < kIdleObjects; ++id)
        objects.emplace_back(new IdleObject(world, id));
    for (auto _ : state) {
        for (const auto& object : objects)
            object->Update(16);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kIdleObjects);
}
BENCHMARK(BM_UpdateGameObjects_floor_virtual_call);

// Ids 0 to 999 in a shuffled order, every one present.
std::vector<int> lookUpOrder()
{
    std::vector<int> ids;
    // 7919 shares no factor with 1000, so the remainders visit each id once: 0, 919, 838, 757 and
    // so on. A kLookUps that is a multiple of 7919 would break this.
    for (int i = 0; i < kLookUps; ++i)
        ids.push_back((i * 7919) % kLookUps);
    return ids;
}

void BM_GetGameObjectByID(benchmark::State& state)
{
    WorldManager world;
    GameObjectManager& objects = *world.GetGameObjectManager();
    for (int id = 0; id < kLookUps; ++id)
        objects.Add(new IdleObject(world, id));
    const std::vector<int> ids = lookUpOrder();
    for (auto _ : state) {
        for (int id : ids)
            benchmark::DoNotOptimize(objects.GetGameObjectByID(id));
    }
    state.SetItemsProcessed(state.iterations() * kLookUps);
}
BENCHMARK(BM_GetGameObjectByID);

void BM_GetGameObjectByID_peer_unordered_map(benchmark::State& state)
{
    WorldManager world;
    std::vector<std::unique_ptr<GameObject>> owned;
    // Holds plain pointers; owned keeps the objects alive for as long as the map is used.
    std::unordered_map<int, GameObject*> byId;
    for (int id = 0; id < kLookUps; ++id) {
        owned.emplace_back(new IdleObject(world, id));
        byId.emplace(id, owned.back().get());
    }
    const std::vector<int> ids = lookUpOrder();
    for (auto _ : state) {
        for (int id : ids) {
            auto found = byId.find(id);
            // The end test gives a missing id a null result instead of reading through the end
            // iterator, although every id here is present.
            benchmark::DoNotOptimize(found == byId.end() ? nullptr : found->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookUps);
}
BENCHMARK(BM_GetGameObjectByID_peer_unordered_map);

void BM_LoadObjectList(benchmark::State& state)
{
    makeRoot();
    WorldManager world;
    for (auto _ : state) {
        // A new manager for each pass, so no load meets the entries of the one before; making and
        // destroying it is part of the measured time, while the world is made once outside the
        // loop.
        GameObjectManager objects(&world);
        // Load's result is compared with the entry count, so a list read only in part is not
        // reported as a valid timing.
        if (objects.Load(kListRes, 0) != kEntries)
            state.SkipWithError("the list did not load whole");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LoadObjectList);

// The same resource loaded and every int of it read.
void BM_LoadObjectList_floor_ReadInt(benchmark::State& state)
{
    makeRoot();
    for (auto _ : state) {
        int size = 0;
        void* block = FileManager::s_mgr->_Load(kListRes, &size);
        BufferStream bytes(1, size, block);
        DataStream stream(bytes, DataStream::ENDIAN_LITTLE);
        int sum = 0;
        // Counts whole ints, leaving out up to three bytes at the end. Names have varying lengths,
        // so the ints do not line up with the records' fields and the sum has no meaning beyond
        // keeping the reads alive.
        for (int left = size / 4; left > 0; --left)
            sum += stream.ReadInt();
        benchmark::DoNotOptimize(sum);
        // Gives back the block from _Load on each pass, after the last read through the stream
        // that lies over it.
        FileManager::s_mgr->_Unload(block);
    }
    // Counted in entries, not ints, so the per-item rate compares directly with BM_LoadObjectList.
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LoadObjectList_floor_ReadInt);

}  // namespace

// The object collision sweep against its limit: 100 movers, each sweeping its box through a
// world of 300 objects (the movers among them) on a grid, against a plain loop over the same
// 300 boxes testing the same swept-box overlaps. Most sweeps meet nothing, so both walk the
// whole list; the few that meet a neighbour stop early in both.
#include <benchmark/benchmark.h>

#include <vector>

#include "gameplay/GameObjectManager.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector3d.h"

namespace {

using vector3df = talvek::core::vector3d<float>;
using aabbox3df = talvek::core::aabbox3d<float>;

constexpr int kObjects = 300;
constexpr int kMovers = 100;
constexpr int kColumns = 20;
constexpr float kSpacing = 60;
constexpr int kRadius = 20;

// A solid object of radius 20 without a mesh: its box is its position +- 20.
class Rock : public GameObject {
public:
    Rock(WorldManager& world, int id) : GameObject(0, nullptr, world, 0)
    {
        Structs::GameObjectBasic record;
        record.id = id;
        record.flags = GameObject::FLAG_ACTIVE | GameObject::FLAG_SOLID;
        record.radius = kRadius;
        record.scale = {100, 100, 100};
        record.position = {int(id % kColumns * kSpacing), 0, int(id / kColumns * kSpacing)};
        record.questFrom = record.questTo = record.questIndex = -1;
        Load(record);
    }
};

// Every third object moves, each frame a little way along x and z.
struct Scene {
    Scene()
    {
        for (int id = 0; id < kObjects; ++id) {
            Rock* rock = new Rock(world, id);
            objects.Add(rock);
            if (id % 3 == 0)
                movers.push_back(rock);
        }
        for (int i = 0; i < kMovers; ++i)
            moves.push_back(vector3df(float(i % 7) - 3, 0, float(i % 5) - 2) * 4.0f);
    }

    WorldManager world;
    GameObjectManager& objects = *world.GetGameObjectManager();
    std::vector<GameObject*> movers;
    std::vector<vector3df> moves;
};

const vector3df kHalf(kRadius, kRadius, kRadius);

void BM_CollidAllObjects(benchmark::State& state)
{
    Scene scene;
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMovers; ++i) {
            GameObject* mover = scene.movers[i];
            vector3df move = scene.moves[i];
            bool free = true;
            hits += scene.objects.CollidAllObjects(mover, mover->GetPosition(), kHalf, move, true,
                                                   free, 0) != nullptr;
            benchmark::DoNotOptimize(move);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_CollidAllObjects);

// The same overlaps of each mover's swept box against every other object's box, the boxes
// gathered beforehand into an array; stops at the first overlap as the sweep does.
void BM_CollidAllObjects_floor_boxloop(benchmark::State& state)
{
    Scene scene;
    std::vector<aabbox3df> boxes;
    std::vector<GameObject*> owners;
    for (GameObject* o = scene.objects.GetHead(); o; o = GameObjectList::GetNext(o)) {
        aabbox3df box;
        o->GetBoundingVolume(box);
        boxes.push_back(box);
        owners.push_back(o);
    }
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMovers; ++i) {
            const GameObject* mover = scene.movers[i];
            const vector3df& at = mover->GetPosition();
            aabbox3df swept(at - kHalf, at + kHalf);
            swept.addInternalBox(
                aabbox3df(swept.MinEdge + scene.moves[i], swept.MaxEdge + scene.moves[i]));
            for (int k = 0; k < kObjects; ++k) {
                if (owners[k] != mover && boxes[k].intersectsWithBox(swept)) {
                    ++hits;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_CollidAllObjects_floor_boxloop);

}  // namespace

// Scene construction from a kit document of 1,000 nodes (ten root nodes, each with nine children
// of ten children each; no instances), the root released again:
// - BM_ConstructScene: constructScene of the document, its tree placed and its box computed;
// - BM_ConstructScene_floor_addChild: the same tree from the same records, each node made by the
//   default factory's createNode and added with addChild, nothing else: the limit
//   (counter ns_per_node).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "databuild/Bdae.h"
#include "talvek/InitSteps.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

using namespace talvek;
namespace bdae = databuild::bdae;

constexpr int kNodes = 1000;

bdae::Node node(const std::string& id)
{
    bdae::Node n;
    n.id = id;
    n.name = id;
    n.position = {1, 2, 3};
    return n;
}

bdae::Document thousandNodes()
{
    bdae::Document d;
    d.visualScenes.push_back({"main", "Main", {}});
    for (int i = 0; i < 10; ++i) {
        bdae::Node top = node("n" + std::to_string(i));
        for (int j = 0; j < 9; ++j) {
            bdae::Node middle = node(top.id + "." + std::to_string(j));
            for (int k = 0; k < 10; ++k)
                middle.children.push_back(node(middle.id + "." + std::to_string(k)));
            top.children.push_back(middle);
        }
        d.visualScenes[0].nodes.push_back(top);
    }
    bdae::Instance scene;
    scene.kind = databuild::layout::bdae::scene::kVisualScene;
    scene.url = "#main";
    d.scene.push_back(scene);
    return d;
}

struct SDocument {
    SDocument()
    {
        // The engine may have been started by another benchmark of the program already.
        talvek::init();
        collada::CResFile* file = testsupport::loadDocument(manager, "nodes.bdae", thousandNodes());
        if (!file)
            std::abort();
        database = collada::CColladaDatabase(boost::intrusive_ptr<collada::CResFile>(file));
    }

    collada::CResFileManager manager{nullptr};
    collada::CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>()};
};

const SDocument& document()
{
    static const SDocument made;
    return made;
}

void setNodeCounter(benchmark::State& state)
{
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(kNodes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ConstructScene(benchmark::State& state)
{
    const collada::CColladaDatabase& database = document().database;
    for (auto _ : state) {
        collada::CRootSceneNode* root = database.constructScene(nullptr);
        benchmark::DoNotOptimize(root);
        root->drop();
    }
    setNodeCounter(state);
}
BENCHMARK(BM_ConstructScene)->Unit(benchmark::kMicrosecond);

void addTree(const collada::CColladaDatabase& database, const collada::SNode& record,
             scene::ISceneNode& parent)
{
    scene::ISceneNode* made =
        collada::CColladaDatabase::DefaultFactory.createNode(database, &record);
    for (const collada::SNode& child : record.Children)
        addTree(database, child, *made);
    parent.addChild(made);
    made->drop();
}

void BM_ConstructScene_floor_addChild(benchmark::State& state)
{
    const collada::CColladaDatabase& database = document().database;
    collada::CColladaFactory& factory = collada::CColladaDatabase::DefaultFactory;
    for (auto _ : state) {
        collada::CRootSceneNode* root = factory.createScene(database);
        for (const collada::SNode& record : database.getVisualScene(0)->Nodes)
            addTree(database, record, *root);
        benchmark::DoNotOptimize(root);
        root->drop();
    }
    setNodeCounter(state);
}
BENCHMARK(BM_ConstructScene_floor_addChild)->Unit(benchmark::kMicrosecond);

}  // namespace

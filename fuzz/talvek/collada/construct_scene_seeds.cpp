// Writes the seed corpus of the construct_scene fuzz target: kit-made ".bdae" scenes with every
// instance kind, billboards, materials by index and by file, controllers and forces of each kind,
// two visual scenes, and trees whose records loop back, run deep or share children, into the
// folder named on the command line. The corpus keeps what this writes (a test compares them),
// beside the crash inputs added to it later.
//   fuzz_seeds_talvek_collada_construct_scene <corpus folder>
#include <cstdint>
#include <string>
#include <vector>

#include "DocumentSeeds.h"
#include "databuild/Bdae.h"
#include "databuild/BdaeSamples.h"

namespace {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

bdae::Node node(const std::string& id, std::vector<bdae::Node> children = {},
                std::vector<bdae::Instance> instances = {})
{
    bdae::Node n;
    n.id = id;
    n.name = id + " name";
    n.children = std::move(children);
    n.instances = std::move(instances);
    return n;
}

bdae::Instance instance(std::uint32_t kind, const std::string& url,
                        std::vector<bdae::InstanceMaterial> materials = {})
{
    return {kind, url, std::nullopt, std::move(materials)};
}

// Every instance kind below plain and billboard nodes, in two visual scenes.
bdae::Document kinds()
{
    bdae::Document d;
    // The target is no ancestor of the camera: a camera holds its target, which would hold it.
    d.cameras = {{"cam", 0, 60, 1.5f, 1, 100, std::string("#turning")}};
    d.lights = {{"sun", {255, 255, 255, 255}, 3, 1}, {""}};
    d.geometries = {bdae::samples::separateTriangle(), bdae::samples::interleavedLine()};
    bdae::Material wood;
    wood.id = "wood";
    d.materials = {wood};
    bdae::Controller morph;
    morph.id = "morph";
    morph.morph = {"#triangle", 0, {0, 1}, {0.5f, 0.5f}};
    bdae::Controller skin;
    skin.kind = L::controller::kSkin;
    skin.id = "skin";
    d.controllers = {morph, skin};
    d.emitters = {"smoke"};
    d.forces = {"pull"};
    std::vector<bdae::Instance> all = {
        instance(L::scene::kCamera, "#cam"),
        instance(L::scene::kLight, "#sun"),
        instance(L::scene::kLight, "#"),
        instance(L::scene::kLight, ""),
        instance(L::scene::kGeometry, "#triangle",
                 {{std::nullopt, "#wood", 0}, {std::nullopt, "#wood", -1}, {"lib.bdae", "#m", 0}}),
        instance(L::scene::kController, "#morph", {{std::nullopt, "#wood", 1}}),
        instance(L::scene::kController, "#skin"),
        instance(L::scene::kEmitter, "#smoke"),
        instance(L::scene::kForce, "#pull"),
        instance(0, "#sun"),
        instance(5, "#sun"),
        instance(255, "#sun"),
    };
    bdae::Instance external = instance(L::scene::kGeometry, "#line");
    external.file = "lib.bdae";
    all.push_back(external);
    bdae::Node top = node("top", {node("child", {node("leaf")}, all)}, all);
    top.userData = "props";
    bdae::Node turning = node("turning", {node("under")}, {instance(L::scene::kLight, "#sun")});
    turning.billboard = bdae::Billboard{2, 2, {0, 0, 1}, {0, 1, 0}};
    d.visualScenes = {{"main", "Main", {top, turning}}, {"second", "Second", {node("s")}}};
    d.scene = {instance(L::scene::kVisualScene, "#main"), instance(L::scene::kVisualScene, ""),
               instance(L::scene::kGeometry, "#main"), instance(L::scene::kVisualScene, "#second")};
    return d;
}

bdae::Document chain(int depth)
{
    bdae::Node below = node("end");
    for (int k = depth - 1; k >= 0; --k)
        below = node("d" + std::to_string(k), {below}, {instance(L::scene::kLight, "#sun")});
    bdae::Document d;
    d.lights = {{"sun"}};
    d.visualScenes = {{"main", "Main", {below, node("next")}}};
    d.scene = {instance(L::scene::kVisualScene, "#main")};
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mid = "visualScenes[0].nodes[0].children[0]";
    const std::uint32_t children = L::scene::kNodeChildren + 4;
    // A child array pointing at the node that holds it, and one pointing at the parent.
    bdae::Hooks self;
    self.references[{mid, children}] = mid;
    bdae::Hooks parent;
    parent.references[{mid, children}] = "visualScenes[0].nodes[0]";
    // Ten levels of a node with two children, the second's array re-aimed at the first's: the
    // tree doubles at every level.
    bdae::Node below = node("end");
    for (int k = 9; k >= 0; --k)
        below = node("l" + std::to_string(k), {node("a", {below}), node("b", {node("x")})});
    bdae::Document doubling = chain(0);
    doubling.visualScenes[0].nodes = {below};
    bdae::Hooks shared;
    std::string at = "visualScenes[0].nodes[0]";
    for (int k = 0; k < 10; ++k, at += ".children[0].children[0]")
        shared.references[{at + ".children[1]", children}] = at + ".children[0].children[0]";
    // The geometry of the triangle instance says it is no mesh, a controller of kind 7.
    bdae::Hooks odd;
    odd.words[{"geometries[0]", L::geometry::kKind}] = 3;
    odd.words[{"controllers[0]", L::controller::kKind}] = 7;
    odd.words[{"forces[0]", 8}] = 2;
    return fuzzsupport::writeSeeds(argc, argv,
                                   {
                                       {"kinds.bdae", kinds(), {}},
                                       {"odd-kinds.bdae", kinds(), odd},
                                       {"chain-300.bdae", chain(300), {}},
                                       {"cycle-self.bdae", chain(3), self},
                                       {"cycle-parent.bdae", chain(3), parent},
                                       {"shared.bdae", doubling, shared},
                                   });
}

// Writes the seed corpus of the deforming_meshes fuzz target: kit-made ".bdae" scenes with skins
// (one to four influences, joints under the skinned node and beside it, a joint that no node
// names, a skin over a morph, a skin over itself), morphs (normalized and relative, targets of
// fewer vertices, of no mesh, none) and modular skins (categories of skin modules, a default
// that names no module, extra slots, a module of no controller), and the same records hooked
// wrong (an index at the joint count, maximum influences 0 and 5, disagreeing counts, influence
// records cut short, target indices past the geometries), and the kit's scene with its arm and
// morph, into the folder named on the command line. The corpus keeps what this writes (a test
// compares them), beside the crash inputs added to it later.
//   fuzz_seeds_talvek_collada_deforming_meshes <corpus folder>
#include <cstdint>
#include <string>
#include <vector>

#include "DocumentSeeds.h"
#include "databuild/Bdae.h"
#include "databuild/BdaeSamples.h"
#include "databuild/KitScene.h"

namespace {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

bdae::Node node(const std::string& id, std::vector<bdae::Node> children = {},
                std::vector<bdae::Instance> instances = {})
{
    bdae::Node n;
    n.id = n.name = n.scopeId = id;
    n.children = std::move(children);
    n.instances = std::move(instances);
    return n;
}

bdae::Instance controller(const std::string& url)
{
    return {L::scene::kController, url, std::nullopt, {{std::nullopt, "#skin-material", 0}}};
}

std::array<float, 16> translation(float x, float y, float z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// Four vertices in two triangles, with normals: a strip up the y axis for the joints to bend.
bdae::Geometry strip(const std::string& id, float shift)
{
    bdae::Geometry g;
    g.id = id;
    g.streams = {{L::Float, 3, {0, 0, 0, 1, 0, 0, 1, 2 + shift, 0, 0, 2 + shift, 0}},
                 {L::Float, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}}};
    bdae::MeshBuffer b;
    b.sources[0] = 0;
    b.sources[5] = 1;
    b.lastVertex = 3;
    b.indices = {0, 1, 2, 0, 2, 3};
    g.buffers = {b};
    g.box = {0, 0, 0, 1, 2 + shift, 0};
    return g;
}

// A skin of `joints` joints over `source`, each vertex weighted by up to `influences` joints.
bdae::Controller skin(const std::string& id, const std::string& source, unsigned joints,
                      unsigned influences, unsigned vertices = 4)
{
    bdae::Controller c;
    c.kind = L::controller::kSkin;
    c.id = id;
    c.skin.source = source;
    c.skin.bindShape = translation(0, 0.5f, 0);
    for (unsigned j = 0; j < joints; ++j) {
        c.skin.joints.push_back("joint" + std::to_string(j));
        c.skin.inverseBinds.push_back(translation(0, -float(j), 0));
        c.skin.boxes.push_back({-1, -1, -1, 1, 1, 1});
    }
    c.skin.maxInfluences = std::uint8_t(influences);
    for (unsigned v = 0; v < vertices; ++v) {
        bdae::Influence influence;
        for (unsigned k = 0; k < influences; ++k) {
            influence.joints[k] = std::uint8_t((v + k) % joints);
            influence.weights.push_back(1.0f / float(influences + k));
        }
        c.skin.influences.push_back(influence);
    }
    return c;
}

bdae::Controller morph(const std::string& id, const std::string& source, std::uint32_t method,
                       std::vector<std::int32_t> targets, std::vector<float> weights)
{
    bdae::Controller c;
    c.kind = L::controller::kMorph;
    c.id = id;
    c.morph = {source, method, std::move(targets), std::move(weights)};
    return c;
}

// The material every deformed instance binds: an effect without techniques.
void material(bdae::Document& d)
{
    bdae::Effect effect;
    effect.id = "skin-fx";
    d.effects = {effect};
    bdae::Material m;
    m.id = "skin-material";
    m.effectUrl = "#skin-fx";
    d.materials = {m};
}

// The skeleton: joint0 at the root, joint1 above it, joint2 beside the skinned node.
std::vector<bdae::Node> skeleton(std::vector<bdae::Instance> instances)
{
    bdae::Node elbow = node("joint1", {node("hand")});
    elbow.position = {0, 1, 0};
    elbow.rotation = {0, 0, 0.38268343f, 0.9238795f};
    return {node("joint0", {elbow}), node("body", {node("joint2")}, std::move(instances))};
}

bdae::Document scene(std::vector<bdae::Controller> controllers,
                     std::vector<bdae::Instance> instances)
{
    bdae::Document d;
    material(d);
    d.geometries = {strip("strip", 0), strip("bent", 0.5f), strip("leaning", -0.5f),
                    bdae::samples::separateTriangle()};
    d.controllers = std::move(controllers);
    d.visualScenes = {{"main", "Main", skeleton(std::move(instances))}};
    d.scene = {{L::scene::kVisualScene, "#main", std::nullopt, {}}};
    return d;
}

// Skins of one to four influences over two and three joints, one naming a joint no node has.
bdae::Document skins()
{
    std::vector<bdae::Controller> controllers;
    std::vector<bdae::Instance> instances;
    for (unsigned influences = 1; influences <= 4; ++influences) {
        const std::string id = "skin" + std::to_string(influences);
        controllers.push_back(skin(id, "#strip", influences < 3 ? 2 : 3, influences));
        instances.push_back(controller("#" + id));
    }
    bdae::Controller lost = skin("lost", "#strip", 4, 2);
    lost.skin.joints[3] = "nowhere";
    lost.skin.boxes.clear();
    controllers.push_back(lost);
    instances.push_back(controller("#lost"));
    return scene(std::move(controllers), std::move(instances));
}

// Morphs of each method, one of two targets, and a skin deforming a morph.
bdae::Document morphs()
{
    return scene({morph("normalized", "#strip", 0, {1, 2}, {0.25f, 0.5f}),
                  morph("relative", "#strip", 1, {1}, {0.5f}),
                  morph("short", "#strip", 0, {3, 1}, {0.5f, 0.25f}),
                  morph("empty", "#strip", 0, {}, {}), skin("over-morph", "#normalized", 2, 2)},
                 {controller("#normalized"), controller("#relative"), controller("#short"),
                  controller("#empty"), controller("#over-morph")});
}

// Controllers whose sources lead back to themselves.
bdae::Document cycles()
{
    return scene({skin("self", "#self", 2, 1), morph("ping", "#pong", 0, {1}, {0.5f}),
                  morph("pong", "#ping", 0, {2}, {0.5f}), skin("over-ping", "#ping", 2, 1)},
                 {controller("#self"), controller("#ping"), controller("#over-ping")});
}

// A modular skin of two categories of skin modules and one extra slot; a default naming no
// module, and a module whose controller the document lacks.
bdae::Document modular()
{
    bdae::Instance instance;
    instance.kind = L::scene::kModularSkin;
    instance.modular.categories = {
        {"arm", "#skin2", {controller("#skin1"), controller("#skin2")}},
        {"leg", "#missing", {controller("#skin3"), controller("#absent")}},
        {"extra", "#skin1", {controller("#skin1")}},
    };
    instance.modular.extraSlots = 1;
    return scene({skin("skin1", "#strip", 2, 1), skin("skin2", "#bent", 2, 2),
                  skin("skin3", "#leaning", 3, 3)},
                 {instance});
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string first = "controllers[0].skin";
    namespace C = L::controller;
    auto hooked = [&](std::uint32_t offset, std::uint32_t value) {
        bdae::Hooks h;
        h.words[{first, offset}] = value;
        return h;
    };
    // The first vertex's first joint index at the joint count (2).
    bdae::Hooks index;
    index.words[{first + ".influences", 0}] = 2;
    bdae::Hooks cut;
    cut.dataBytes[first + ".influences"] = 20;
    bdae::Hooks targets;
    targets.words[{"controllers[0].morph.targets", 4}] = 99;
    targets.words[{"controllers[1].morph", C::kMorphTargetCount}] = 5;
    bdae::Hooks categories;
    const std::string record = "visualScenes[0].nodes[1].instances[0].record";
    categories.words[{record, 0}] = 7;
    categories.words[{record + ".categories[0]", 8}] = 9;
    return fuzzsupport::writeSeeds(
        argc, argv,
        {
            {"skins.bdae", skins(), {}},
            {"skin-index-at-count.bdae", skins(), index},
            {"skin-influences-0.bdae", skins(), hooked(C::kSkinMaxInfluences, 0)},
            {"skin-influences-5.bdae", skins(), hooked(C::kSkinMaxInfluences, 5)},
            {"skin-matrices-disagree.bdae", skins(), hooked(C::kSkinInverseBindCount, 1)},
            {"skin-joints-past.bdae", skins(), hooked(C::kSkinJointCount, 300)},
            {"skin-boxes-disagree.bdae", skins(), hooked(C::kSkinBoxCount, 1)},
            {"skin-influences-cut.bdae", skins(), cut},
            {"morphs.bdae", morphs(), {}},
            {"morph-targets-past.bdae", morphs(), targets},
            {"cycles.bdae", cycles(), {}},
            {"modular.bdae", modular(), {}},
            {"modular-counts-past.bdae", modular(), categories},
            {"kit-scene.bdae", databuild::kitScene(), {}},
        });
}

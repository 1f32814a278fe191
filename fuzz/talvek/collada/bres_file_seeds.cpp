// Writes the seed corpus of the bres_file fuzz target: kit-made ".bdae" documents, a few for each
// record family, into the folder named on the command line. The corpus keeps what this writes
// (a test compares them), beside the crash inputs added to it later.
//   fuzz_seeds_talvek_collada_bres_file <corpus folder>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DocumentSeeds.h"
#include "databuild/Bdae.h"
#include "databuild/BdaeSamples.h"

namespace {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

// Copies the floats' memory as it stands, four bytes for each and in the host's byte order, so {1,
// 2, 3} gives 12 bytes.
std::vector<std::uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<std::uint8_t> out(4 * values.size());
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// The name differs from the id ("leaf name" against "leaf"), so a lookup that mixes the two up
// shows. Children are held by value: a node must be complete before it goes into its parent, as
// later changes to the original don't reach the tree.
bdae::Node node(const std::string& id, std::vector<bdae::Node> children = {})
{
    bdae::Node n;
    n.id = id;
    n.name = id + " name";
    n.scopeId = id;
    n.children = std::move(children);
    return n;
}

// Source 0 holds one time per key and source 1 three values per key, all 1.5: three times give
// nine values. Callers then replace or extend single parts, and rely on this order of the sources.
bdae::Animation animation(const std::string& id, std::uint32_t timeType, std::vector<double> times)
{
    bdae::Animation a;
    a.id = id;
    a.sources = {{timeType, 1, times}, {L::Float, 3, std::vector<double>(3 * times.size(), 1.5)}};
    a.samplers = {{1, 0, 1, {-1, -1}}};
    a.channels = {{"root", 1, 0, ""}};
    return a;
}

bdae::Document animations()
{
    bdae::Document d;
    d.animationFlag = 1;
    bdae::Animation quantised = animation("quantised", L::U16, {0, 600, 1200});
    // Nine values are three keys of three components, matching the three times, and they take in
    // both ends of the signed byte range.
    quantised.sources[1] = {L::S8, 3, {-128, 0, 127, 1, -1, 2, 3, 4, 5}};
    quantised.quantisation = bdae::AnimationQuantisation{0, {0.5f, 1, 2}, {-1, 0, 1}};
    quantised.defaults = bdae::AnimationDefaults{7, 3, floatBytes({1, 2, 3})};
    // Added to the sampler the helper made, with the two source indices the other way round.
    quantised.samplers.push_back({0, 1, 0, {0, 7}});
    bdae::Animation colour = animation("colour", L::S32, {0, 500});
    colour.channels = {{"brick", 62, 0, "Diffuse Color"}, {"blend", 14, 1, ""}};
    // An output of fewer keys than the input, an index past the sources.
    bdae::Animation shortOutput = animation("short", L::U8, {0, 15, 30});
    // Keeps three of the nine values, which is one key against three times.
    shortOutput.sources[1].values.resize(3);
    // There are two sources, so the indices 2 and 5 are both past the end.
    shortOutput.samplers.push_back({1, 2, 5, {-1, 1}});
    d.animations = {animation("move", L::U8, {0, 15, 30}), quantised, colour, shortOutput};
    // Two clips share the name "walk", with different ranges.
    d.clips = {{"walk", 0, 1000}, {"run", 1000, 1500}, {"walk", 5, 6}};
    return d;
}

bdae::Document materials()
{
    bdae::Document d;
    // The order matters, since materials refer to images by index: 0 is "wall", 1 "flames", 2
    // "floor". "flames" has three file names and as many time values.
    d.images = {{"wall", "wall.png", {}, {}},
                {"flames", "", {L::S32, 1, {0, 100, 250}}, {"a.png", "b.png", "c.png"}},
                {"floor", "floor.tga", {}, {}}};
    bdae::Effect lit;
    lit.id = "lit";
    lit.profiles[0].techniques = {"fixed"};
    lit.profiles[1].techniques = {"shaded", "outline"};
    // The index 9 of "missing" is past the three images, while 0 and 2 of "texture" are within
    // them.
    lit.profiles[1].params = {{"texture", 12, 13, 1, 2, {}, {0, 2}},
                              {"shine", 4, 5, 1, 1, floatBytes({0.25f}), {}},
                              {"missing", 12, 13, 1, 1, {}, {9}}};
    bdae::Effect plain;
    plain.id = "plain";
    d.effects = {lit, plain};
    bdae::Material brick;
    brick.id = "brick";
    brick.effectUrl = "#lit";
    brick.settings = {{"texture", 12, 0, 1, 2, {}, {1, -1}},
                      {"tint", 4, 0, 1, 1, {1, 2, 3, 4}, {}}};
    brick.images = {0, 2};
    bdae::Material stone;
    stone.id = "stone";
    stone.effectUrl = "#plain";
    // The position of "plain" in the effects list, so index and url agree; reordering that list
    // means changing this too.
    stone.effect = 1;
    // Neither value is a valid index into three images: one is too large, the other negative.
    stone.images = {5, -1};
    // An effect of another file, which does not load here.
    bdae::Material outside;
    outside.id = "outside";
    outside.effectFile = "fx.bdae";
    outside.effectUrl = "#far";
    outside.effect = -1;
    d.materials = {brick, stone, outside};
    return d;
}

bdae::Document scene()
{
    bdae::Document d;
    d.cameras = {{"camera"}, {"top"}};
    d.lights = {{"sun", {10, 20, 30, 255}}, {"lamp", {255, 200, 100, 255}}};
    d.emitters = {"smoke"};
    d.forces = {"wind", "gravity"};
    // "twin" occurs here and again below "sibling", so one id stands at two places of the same
    // tree.
    bdae::Node child = node("child", {node("leaf"), node("twin")});
    child.visible = 0;
    child.userData = "props";
    // No record has an id such as "target1", so these urls lead nowhere.
    for (std::uint32_t kind : {1u, 4u, 6u, 9u, 10u})
        child.instances.push_back({kind, "#target" + std::to_string(kind), std::nullopt, {}});
    // This document has no geometries, controllers or materials of its own. In everything()
    // "#brick" does have its material, at the index 0 given here.
    child.instances.push_back(
        {L::scene::kGeometry, "#triangle", std::nullopt, {{std::nullopt, "#brick", 0}}});
    // In everything() "#blend" finds its controller, but the index 3 is still past the three
    // materials.
    child.instances.push_back({L::scene::kController,
                               "#blend",
                               std::nullopt,
                               {{"other.bdae", "#m", -1}, {std::nullopt, "#n", 3}}});
    // Copies "child", so all its instances have to be added before this line.
    bdae::Node root = node("root", {child, node("sibling", {node("twin")})});
    root.position = {1, 2, 3};
    // Not of unit length: the squares add up to 0.25 + 0.5625 = 0.8125.
    root.rotation = {0, 0.5f, 0, 0.75f};
    root.scale = {2, 2, 2};
    d.visualScenes = {{"scene", "Scene", {root, node("second")}}, {"other", "Other", {node("o")}}};
    d.scene = {{L::scene::kVisualScene, "#scene", std::nullopt, {}}};
    return d;
}

bdae::Document geometries()
{
    bdae::Document d;
    bdae::Geometry spline;
    spline.id = "spline";
    spline.kind = 2;
    d.geometries = {bdae::samples::separateTriangle(), bdae::samples::interleavedLine(), spline};
    bdae::Controller blend;
    blend.id = "blend";
    // Targets are indices into the three geometries: 0 and 1 exist, 7 does not. Each target has
    // one weight.
    blend.morph = {"#triangle", 1, {0, 1, 7}, {0.5f, 0.25f, 1}};
    bdae::Controller skin;
    skin.kind = L::controller::kSkin;
    skin.id = "skin";
    bdae::Controller still;
    still.id = "still";
    // Only the source is set, so this morph keeps the default targets and weights.
    still.morph.source = "#line";
    d.controllers = {blend, skin, still};
    return d;
}

// Every family at once, the same id in several libraries (find's order decides).
bdae::Document everything()
{
    // Starts from the scene and takes over only the lists named below; the animationFlag that
    // animations() sets is not among them.
    bdae::Document d = scene();
    const bdae::Document a = animations();
    const bdae::Document m = materials();
    const bdae::Document g = geometries();
    d.animations = a.animations;
    d.clips = a.clips;
    d.images = m.images;
    d.effects = m.effects;
    d.materials = m.materials;
    d.geometries = g.geometries;
    d.controllers = g.controllers;
    // Index 2 is "spline", the last geometry made by geometries(). Its new id is also that of two
    // clips.
    d.geometries[2].id = "walk";
    // Shares its id with the effect "lit".
    d.cameras.push_back({"lit"});
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    bdae::Document withDependency = materials();
    withDependency.dependency = "shared.bdae";
    bdae::Document slotOne = everything();
    slotOne.origin = 0x80000000u;
    bdae::Document otherVersion = scene();
    otherVersion.version = "0,0,0,720";
    // The empty last member of each entry is the place for hooks, so these documents are written
    // without any record altered afterwards.
    return fuzzsupport::writeSeeds(argc, argv,
                                   {
                                       {"empty.bdae", bdae::Document(), {}},
                                       {"animations.bdae", animations(), {}},
                                       {"materials.bdae", materials(), {}},
                                       {"scene.bdae", scene(), {}},
                                       {"geometries.bdae", geometries(), {}},
                                       {"everything.bdae", everything(), {}},
                                       {"dependency.bdae", withDependency, {}},
                                       {"slot1.bdae", slotOne, {}},
                                       {"other-version.bdae", otherVersion, {}},
                                   });
}

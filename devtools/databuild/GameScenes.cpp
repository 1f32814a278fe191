/*
 * Builds small test scenes in memory and serialises them into files for a data root. Visible
 * scenes start as nested boxes, which become nodes, geometries and shared materials of one
 * document; floors start as quads and become a single mesh with positions only. The finished
 * document then goes through one function that writes its bytes under a given name and id.
 * References inside a document are kept both as "#id" strings and as indices, so ids must stay
 * unique and later edits must change both forms.
 */
#include "databuild/GameScenes.h"

#include <algorithm>
#include <cmath>

#include "databuild/DefaultEffects.h"
#include "databuild/KitScene.h"
#include "databuild/layout.h"

namespace databuild {

namespace {

namespace L = layout::bdae;
namespace E = layout::bdae::effect;

// Vertex attributes as mesh buffers name them.
constexpr size_t kPosition = 0, kColour = 6;
constexpr uint32_t kSmoothShading = 1u << 2;
// The techniques the game's switches select: bit 0 fog, bit 1 lighting.
const char* const kTechniques[] = {"default", "fog", "lit", "lit-fog"};

// Vertex colours through the default effects' shaders, the same pass in every technique.
bdae::Effect colourEffect(const std::string& id, bool culling)
{
    // Both profiles offer all four technique names, so whichever way fog and lighting are
    // switched, a lookup by name finds a pass with the same look. The fixed pass carries its
    // shading in the vertex state, while the programmable one names shader files instead.
    bdae::RenderState state;
    state.flag(E::kCullFaceBit, culling);
    bdae::Effect effect;
    effect.id = id;
    bdae::Pass fixed;
    fixed.renderState = state;
    fixed.vertexState = kSmoothShading;
    bdae::Pass programmable;
    programmable.renderState = state;
    programmable.vertexFile = kDefaultEffectsVertexShader;
    programmable.fragmentFile = kDefaultEffectsFragmentShader;
    for (const char* name : kTechniques) {
        effect.profiles[E::kFixedProfile].techniques.emplace_back(name,
                                                                  std::vector<bdae::Pass>{fixed});
        effect.profiles[E::kProgrammableProfile].techniques.emplace_back(
            name, std::vector<bdae::Pass>{programmable});
    }
    return effect;
}

// 24 vertices, four a face, counter-clockwise seen from outside (inward: from inside).
bdae::Geometry boxGeometry(const std::string& id, const SceneBox& box)
{
    // Corners are scaled about the origin, because the box's centre goes into its node's position.
    // Stream 0 holds positions and stream 1 colours, one entry a vertex in each, so the two must
    // grow together.
    bdae::Geometry g;
    g.id = id;
    g.streams = {{L::Float, 3, {}}, {L::U8, 4, {}}};
    for (const CubeCorner& corner : cubeCorners()) {
        for (int k = 0; k < 3; ++k)
            g.streams[0].values.push_back(box.half[k] * corner.position[k]);
        g.streams[1].values.insert(g.streams[1].values.end(), box.colour.begin(), box.colour.end());
    }
    bdae::MeshBuffer buffer;
    buffer.sources[kPosition] = 0;
    buffer.sources[kColour] = 1;
    // The last index of 24 vertices. This and the index loop rely on cubeCorners() giving its
    // corners face by face, four at a time.
    buffer.lastVertex = 23;
    for (uint32_t q = 0; q < 6; ++q) {
        // Face q owns vertices 4q to 4q + 3: face 2 outward gives 8, 9, 10 and 8, 10, 11. The
        // inward order swaps the last two corners of each triangle, which reverses its turn and
        // makes it face the inside.
        const uint32_t outward[] = {0, 1, 2, 0, 2, 3}, inward[] = {0, 2, 1, 0, 3, 2};
        for (uint32_t k : box.inward ? inward : outward)
            buffer.indices.push_back(4 * q + k);
    }
    g.buffers = {buffer};
    g.box = {-box.half[0], -box.half[1], -box.half[2], box.half[0], box.half[1], box.half[2]};
    return g;
}

// The index of the material of an effect, made with the effect on first use.
int32_t materialOf(bdae::Document& d, const std::string& effect, bool culling)
{
    // Boxes that name no effect share one of two default ids, chosen by culling. A named effect is
    // matched by id alone, so the culling of its first use holds for later boxes of that name in
    // the document.
    const std::string id = !effect.empty() ? effect
                           : culling       ? "game-colour"
                                           : "game-colour-two-sided";
    for (size_t i = 0; i < d.effects.size(); ++i)
        if (d.effects[i].id == id)
            return int32_t(i);
    d.effects.push_back(colourEffect(id, culling));
    bdae::Material material;
    material.id = id + "-material";
    material.effectUrl = "#" + id;
    // Effects and materials are appended in pairs here, so one index serves for both and the
    // search over effects can return a material index. Adding a lone material before a later call
    // would break that.
    material.effect = int32_t(d.effects.size() - 1);
    d.materials.push_back(material);
    return material.effect;
}

// The box's node and geometry (and its children's), appended to the document.
bdae::Node boxNode(bdae::Document& d, const SceneBox& box, bool culling)
{
    // Recursive: a parent's geometry is appended before its children's, and the children hang
    // below the parent's node, with their own centres as node positions.
    bdae::Node node;
    node.id = node.name = box.node;
    node.position = box.centre;
    // A half size of 0 makes a plain node that only holds its children.
    if (box.half[0] > 0 || box.half[1] > 0 || box.half[2] > 0) {
        // The geometry id comes from the node name, so two boxes of one document need different
        // names, or their urls would be ambiguous.
        const std::string geometry = box.node + "-geometry";
        d.geometries.push_back(boxGeometry(geometry, box));
        bdae::Instance instance;
        instance.kind = L::scene::kGeometry;
        instance.url = "#" + geometry;
        const int32_t index = materialOf(d, box.effect, culling);
        bdae::InstanceMaterial material;
        material.url = "#" + d.materials[size_t(index)].id;
        material.index = index;
        instance.materials = {material};
        node.instances = {instance};
    }
    for (const SceneBox& child : box.children)
        node.children.push_back(boxNode(d, child, culling));
    return node;
}

}  // namespace

bdae::Document boxScene(const std::vector<SceneBox>& boxes, bool culling)
{
    bdae::Document d;
    bdae::VisualScene scene;
    scene.id = scene.name = "game-scene";
    for (const SceneBox& box : boxes)
        scene.nodes.push_back(boxNode(d, box, culling));
    d.visualScenes = {scene};
    bdae::Instance instance;
    instance.kind = L::scene::kVisualScene;
    // Must match the visual scene's id set above, since the document's root finds the scene by
    // this url.
    instance.url = "#game-scene";
    d.scene = {instance};
    return d;
}

bdae::Document skyScene()
{
    // The camera is meant to be inside this box: the faces are wound inward, and with culling off
    // they are drawn from either side.
    SceneBox sky{"sky", {0, 0, 0}, {kSkyHalfSize, kSkyHalfSize, kSkyHalfSize}, kSkyColour, true};
    return boxScene({sky}, false);
}

bdae::Document blockScene()
{
    return boxScene(
        {{"block", {0, 0, 0}, {kBlockHalfSize, kBlockHalfSize, kBlockHalfSize}, kBlockColour}});
}

bdae::Document heroScene()
{
    // The box stands on the node's origin: its centre is half its height up.
    SceneBox body{"hero-body", {0, kHeroHalfSize[1], 0}, kHeroHalfSize, kHeroColour};
    // The outer node has half sizes of 0, so it gets no geometry and serves as the origin that
    // carries the body.
    return boxScene({{"hero", {0, 0, 0}, {0, 0, 0}, kHeroColour, false, {body}}});
}

bdae::Document lodScene()
{
    // The three cubes coincide and differ only in colour, so the colour on screen tells which one
    // is shown.
    const std::array<float, 3> half = {kLodHalfSize, kLodHalfSize, kLodHalfSize};
    SceneBox glow{"glow", {0, 0, 0}, half, kGlowColour};
    // An effect id of its own gives the glow a separate material, not the one the cubes share.
    glow.effect = "game-glow";
    return boxScene(
        {{"lod0", {0, 0, 0}, half, kLodColours[0]},
         {"lod1", {0, 0, 0}, half, kLodColours[1]},
         {"lod2", {0, 0, 0}, half, kLodColours[2]},
         {"highlight", {kHighlightOffset, 0, 0}, {0, 0, 0}, kGlowColour, false, {glow}}});
}

bdae::Document animScene()
{
    bdae::Document d = boxScene({{"body", {0, 0, 0}, {50, 50, 50}, kLodColours[0]}});
    // The sine and cosine of 45 degrees, half the turn: the quaternion (0, s, 0, s), with w last,
    // is 90 degrees about y. The keys go from no turn at 0 to 90 degrees at kAnimLength and back
    // at twice that, so the first clip turns the body out and the second turns it back.
    const double s = std::sqrt(0.5);
    bdae::Animation turn;
    turn.id = "body-turn";
    turn.sources = {{L::S32, 1, {0, double(kAnimLength), double(2 * kAnimLength)}},
                    {L::Float, 4, {0, 0, 0, 1, 0, s, 0, s, 0, 0, 0, 1}}};
    turn.samplers = {{1, 0, 1, {-1, -1}}};
    turn.channels = {{"body", L::animation::kRotationChannel, 0, ""}};
    d.animations = {turn};
    d.clips = {{kAnimClipAuto, 0, kAnimLength}, {kAnimClipWalk, kAnimLength, 2 * kAnimLength}};
    bdae::EventsTrack events{L::S32, {double(kAnimEventTime)}, {{std::string(kAnimEvent)}}};
    d.events = events;
    return d;
}

RootFile sceneFile(int id, const std::string& dvdName, const bdae::Document& document)
{
    const std::vector<uint8_t> bytes = bdae::write(document);
    RootFile file;
    file.entry.dvdName = dvdName;
    file.entry.id = id;
    file.content.assign(bytes.begin(), bytes.end());
    return file;
}

std::vector<RootFile> sceneObjectFiles()
{
    return {sceneFile(kSkySceneId, kSkySceneName, skyScene()),
            sceneFile(kBlockSceneId, kBlockSceneName, blockScene()),
            sceneFile(kHeroSceneId, kHeroSceneName, heroScene()),
            sceneFile(kLodSceneId, kLodSceneName, lodScene()),
            sceneFile(kAnimSceneId, kAnimSceneName, animScene())};
}

// ---- Floors and maps ---------------------------------------------------------------------------

namespace {

namespace FL = layout::bdae;

// A quad of the floor in the xz plane at height y, wound to hold: x0 < x1, z0 < z1.
FloorQuad flatQuad(float x0, float z0, float x1, float z1, float y)
{
    // Corners run (x0, z0), (x0, z1), (x1, z1), (x1, z0), counter-clockwise seen from above.
    // Swapping the bounds of one axis would turn the quad face down.
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}}};
}

}  // namespace

bdae::Document floorScene(const std::string& node, const std::vector<FloorQuad>& quads,
                          bool reversed)
{
    bdae::Geometry g;
    g.id = node + "-geometry";
    g.streams = {{FL::Float, 3, {}}};
    // Starts inside out, so that the first corner replaces every bound.
    std::array<float, 6> box = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    bdae::MeshBuffer buffer;
    for (size_t q = 0; q < quads.size(); ++q) {
        for (const std::array<float, 3>& corner : quads[q]) {
            g.streams[0].values.insert(g.streams[0].values.end(), corner.begin(), corner.end());
            for (int k = 0; k < 3; ++k) {
                box[k] = std::min(box[k], corner[k]);
                box[k + 3] = std::max(box[k + 3], corner[k]);
            }
        }
        // Each quad has four vertices of its own, shared with no neighbour: quad 1 starts at 4,
        // and its holding order gives 4, 6, 5 and 4, 7, 6.
        const uint32_t base = uint32_t(4 * q);
        // The triangle selector takes a triangle's corners in reverse stored order: stored the
        // other way round, the quad's turn comes back to it.
        const uint32_t holding[6] = {0, 2, 1, 0, 3, 2};
        const uint32_t other[6] = {0, 1, 2, 0, 2, 3};
        for (uint32_t k : reversed ? other : holding)
            buffer.indices.push_back(base + k);
    }
    buffer.sources[0] = 0;
    // Two quads give 7. Without the test for an empty list, 0 - 1 would wrap to a huge index; the
    // bounding box likewise falls back to zeros instead of the inside-out start.
    buffer.lastVertex = quads.empty() ? 0 : uint32_t(4 * quads.size() - 1);
    g.buffers = {buffer};
    g.box = quads.empty() ? std::array<float, 6>{} : box;

    bdae::Document d;
    d.geometries = {g};
    bdae::Node floor;
    floor.id = floor.name = node;
    bdae::Instance instance;
    instance.kind = FL::scene::kGeometry;
    instance.url = "#" + g.id;
    floor.instances = {instance};
    bdae::VisualScene scene;
    scene.id = scene.name = node + "-scene";
    scene.nodes = {floor};
    d.visualScenes = {scene};
    bdae::Instance visual;
    visual.kind = FL::scene::kVisualScene;
    visual.url = "#" + scene.id;
    d.scene = {visual};
    return d;
}

bdae::Document floor1Scene()
{
    const float h = kFloorHalfSize;
    // Rises along z, from 0 at kRampZ0 to kRampHeight at kRampZ1. The corners follow flatQuad's
    // order, so the ramp is wound the same way as the flat ground.
    const FloorQuad ramp = {{{kRampX0, 0, kRampZ0},
                             {kRampX0, kRampHeight, kRampZ1},
                             {kRampX1, kRampHeight, kRampZ1},
                             {kRampX1, 0, kRampZ0}}};
    return floorScene(kFloorNodeName, {flatQuad(-h, -h, h, h, 0), ramp});
}

bdae::Document floor2Scene()
{
    return floorScene(kFloor2NodeName, {flatQuad(kFloor2X0, -kFloor2HalfDepth, kFloor2X1,
                                                 kFloor2HalfDepth, kFloor2Height)});
}

bdae::Document mapScene()
{
    // The ground box has the half size of the first floor's flat quad, and its top is at -5 + 5 =
    // 0, the quad's height. Path and water reach from 0 to 1, so their tops do not coincide with
    // the ground's.
    const float h = kFloorHalfSize;
    SceneBox pillar{"pillar", kMapPillar, {50, 150, 50}, kMapPillarColour};
    // An effect of its own: a renderer the batcher cannot merge with the ground's.
    pillar.effect = "map-pillar";
    bdae::Document d = boxScene(
        {{"ground", {0, -5, 0}, {h, 5, h}, kMapGroundColour},
         {"path", {0, 0.5f, 0}, {100, 0.5f, h}, kMapPathColour},
         pillar,
         {"water", {kMapWater[0], 0.5f, kMapWater[2]}, {300, 0.5f, 300}, kMapWaterColour}});
    // The path's material is the ground's under another name: compatible, so the two batch
    // together.
    bdae::Material path = d.materials.at(0);
    // The ground is the first box, so material 0 is its own. Only the id changes in the copy,
    // which still points at the same effect. It is appended after boxScene has finished, when no
    // more materials are looked up by effect index.
    path.id = "map-path-material";
    d.materials.push_back(path);
    for (bdae::Node& node : d.visualScenes.at(0).nodes)
        if (node.name == "path")
            for (bdae::Instance& instance : node.instances)
                for (bdae::InstanceMaterial& material : instance.materials) {
                    // Index and url are changed together so that they name the same material; the
                    // water stays on the ground's.
                    material.index = int32_t(d.materials.size() - 1);
                    material.url = "#" + path.id;
                }
    return d;
}

std::vector<RootFile> worldSceneFiles()
{
    return {sceneFile(kFloorSceneId, kFloorSceneName, floor1Scene()),
            sceneFile(kFloor2SceneId, kFloor2SceneName, floor2Scene()),
            sceneFile(kMapSceneId, kMapSceneName, mapScene())};
}

}  // namespace databuild

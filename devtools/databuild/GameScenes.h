// The gameplay's own scenes: boxes of vertex colours that the scene objects, the worlds and the
// level frame draw. Every scene's effect has four techniques (plain, fog, lit, lit with fog,
// drawn alike), so that the game's lighting and fog switches always land on a technique; its
// programmable pass runs the default effects' shaders ("DefaultEffects.vsh" and ".fsh"), which
// must lie in the data root beside the scenes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "databuild/ResArray.h"

namespace databuild {

// ---- Scene objects ----------------------------------------------------------------------------

// Resource ids and dvd names of the scene-object scenes.
constexpr int kSkySceneId = 4100;
constexpr int kBlockSceneId = 4101;
constexpr int kHeroSceneId = 4102;
constexpr int kLodSceneId = 4103;
constexpr int kAnimSceneId = 4104;
constexpr const char* kSkySceneName = "data/scenes/sky.bdae";
constexpr const char* kBlockSceneName = "data/scenes/block.bdae";
constexpr const char* kHeroSceneName = "data/scenes/hero.bdae";
constexpr const char* kLodSceneName = "data/scenes/lod.bdae";
constexpr const char* kAnimSceneName = "data/scenes/anim.bdae";

// An axis-aligned box of one colour on a node of its own: its faces turned outwards, or inwards
// (seen from inside, as a sky is).
struct SceneBox {
    std::string node;
    std::array<float, 3> centre = {0, 0, 0};  // the node's position
    std::array<float, 3> half = {1, 1, 1};
    std::array<uint8_t, 4> colour = {255, 255, 255, 255};
    bool inward = false;
    std::vector<SceneBox> children = {};  // nodes below this one, placed relative to it
    // The id of its effect (and material "<effect>-material"): boxes of one effect share its
    // renderer. Empty: "game-colour" ("game-colour-two-sided" in a scene without culling).
    std::string effect = {};
};

// The sky: "sky", a box of half size kSkyHalfSize around the origin seen from inside, drawn
// without culling.
constexpr float kSkyHalfSize = 20000;
constexpr std::array<uint8_t, 4> kSkyColour = {70, 130, 220, 255};
// The block: "block", a cube of half size 100 (a solid object of radius 100).
constexpr float kBlockHalfSize = 100;
constexpr std::array<uint8_t, 4> kBlockColour = {200, 40, 40, 255};
// The hero: "hero", a box 80 wide and deep and 160 high, its base at the node's origin.
constexpr std::array<float, 3> kHeroHalfSize = {40, 80, 40};
constexpr std::array<uint8_t, 4> kHeroColour = {40, 200, 60, 255};
// Levels of detail: "lod0", "lod1", "lod2", cubes of half size 50 in three colours at the
// origin, and "highlight", a node 300 to +x holding the cube "glow" that it highlights (of an
// effect of its own, "game-glow", so that the highlight changes no other box).
constexpr float kLodHalfSize = 50;
constexpr std::array<uint8_t, 4> kLodColours[3] = {
    {250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}};
constexpr std::array<uint8_t, 4> kGlowColour = {100, 100, 100, 255};
constexpr float kHighlightOffset = 300;
// The animated scene: "body", a cube of half size 50 turned about y by a quarter turn over
// [0, kAnimLength] ms and back over [kAnimLength, 2 kAnimLength]; the clips
// "AUTO_Current_Range" [0, kAnimLength] and "walk" [kAnimLength, 2 kAnimLength]; the event
// "sfx_1" at kAnimEventTime ms.
constexpr int kAnimLength = 1000;
constexpr int kAnimEventTime = 500;
constexpr const char* kAnimClipAuto = "AUTO_Current_Range";
constexpr const char* kAnimClipWalk = "walk";
constexpr const char* kAnimEvent = "sfx_1";

// A scene of boxes, each a root node of the scene (with its children), with the game's effects;
// without culling every face is drawn from both sides.
bdae::Document boxScene(const std::vector<SceneBox>& boxes, bool culling = true);

bdae::Document skyScene();
bdae::Document blockScene();
bdae::Document heroScene();
bdae::Document lodScene();
bdae::Document animScene();

// A document as a file of a data root at a pinned id.
RootFile sceneFile(int id, const std::string& dvdName, const bdae::Document& document);
// The five scene-object scenes at their ids.
std::vector<RootFile> sceneObjectFiles();

// ---- Floors and maps ---------------------------------------------------------------------------

// Resource ids and dvd names of the world's floors and map.
constexpr int kFloorSceneId = 4095;
constexpr int kFloor2SceneId = 4096;
constexpr int kMapSceneId = 4097;
constexpr const char* kFloorSceneName = "data/scenes/floor.bdae";
constexpr const char* kFloor2SceneName = "data/scenes/floor2.bdae";
constexpr const char* kMapSceneName = "data/scenes/map.bdae";

// Floor quads are given with their corners turning counter-clockwise about their up side
// ((c1 - c0) x (c2 - c0) points up, or up and towards -z on the ramp) and stored as the
// triangles (c0, c2, c1) and (c0, c3, c2): the winding that holds a dropped ellipsoid, since the
// triangle selector reverses each stored triangle and collision faces (B - A) x (C - A).
// floor.bdae: the node "floor" holding one mesh (its mesh node: the floor) of the 4000 x 4000 quad
// at y = 0 around the origin and the ramp: x from kRampX0 to kRampX1, rising from y = 0 at z =
// kRampZ0 to y = kRampHeight at z = kRampZ1 (about 72 degrees).
constexpr float kFloorHalfSize = 2000;
constexpr float kRampX0 = -1400, kRampX1 = -1000;
constexpr float kRampZ0 = 0, kRampZ1 = 200, kRampHeight = 600;
constexpr const char* kFloorNodeName = "floor";
// floor2.bdae: the node "floor2" holding a quad at y = kFloor2Height over
// x from kFloor2X0 to kFloor2X1 and z within +-kFloor2HalfDepth: its box overlaps the first
// floor's over x from kFloor2X0 to kFloorHalfSize.
constexpr float kFloor2Height = -50;
constexpr float kFloor2X0 = 1500, kFloor2X1 = 3500, kFloor2HalfDepth = 1000;
constexpr const char* kFloor2NodeName = "floor2";

// One floor quad: the corners in order, each {x, y, z}.
using FloorQuad = std::array<std::array<float, 3>, 4>;
// A floor document: the node `node` holding one geometry, one buffer of the quads' triangles
// stored the holding way, no material; the floor takes the node's name. `reversed` stores every
// triangle the other way round, (c0, c1, c2) and (c0, c2, c3).
bdae::Document floorScene(const std::string& node, const std::vector<FloorQuad>& quads,
                          bool reversed = false);
bdae::Document floor1Scene();
bdae::Document floor2Scene();

// The map: root nodes of slabs of vertex colours. "ground" (the floor's 4000 x 4000 face, its
// top at y = 0) and "path" (a strip along z, its top 1 above) have the materials
// "game-colour-material" and "map-path-material" of one effect, which differ only by name and
// so batch together; "pillar" (a column at kMapPillar) has the effect "map-pillar" of its own,
// which batches alone; "water" (a pool, its top 1 above the ground) has the ground's material.
constexpr std::array<float, 3> kMapPillar = {-600, 150, 600};
constexpr std::array<float, 3> kMapWater = {800, 0, -800};
constexpr std::array<uint8_t, 4> kMapGroundColour = {90, 160, 70, 255};
constexpr std::array<uint8_t, 4> kMapPathColour = {150, 140, 120, 255};
constexpr std::array<uint8_t, 4> kMapPillarColour = {230, 200, 60, 255};
constexpr std::array<uint8_t, 4> kMapWaterColour = {40, 90, 200, 255};
bdae::Document mapScene();

// floor.bdae, floor2.bdae and map.bdae at their ids.
std::vector<RootFile> worldSceneFiles();

}  // namespace databuild

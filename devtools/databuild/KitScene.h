// The kit's scene, the one the main job draws: a camera looking at a lit, textured cube with a
// blended pane in front of it, and a point light beside them. The cube's effect reads the light
// through a light parameter that names the light by URL, so moving the light node in the file
// moves the bright side of the cube. Beside the cube stand a skinned arm (a shoulder and an elbow
// joint; the forearm, the "hand", in its own colour) and a morphing pane that rises as its one
// target's weight grows; two animations turn the elbow and raise the weight over a second, one
// clip covers them and an events track names three moments of the arm. Far below and behind the
// morph a box emitter throws textured, blended particles up from just over a deflector floor; a
// gravity pulls them back down onto it, and the emitter's instance names both forces. Two
// documents share the scene: one with float vertices and one whose cube and pane vertices are
// 16-bit integers with dequantisation.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "databuild/Bdae.h"

namespace databuild {

// The file names, relative to the folder the scene lies in. The archive holds both documents;
// the picture and the shaders lie beside it.
constexpr const char* kKitSceneFile = "scene.bdae";
constexpr const char* kKitSceneQuantizedFile = "scene-quantized.bdae";
constexpr const char* kKitSceneArchive = "scene.zip";
constexpr const char* kKitScenePicture = "scene.png";
constexpr const char* kKitSceneLitVertexShader = "scene-lit.vsh";
constexpr const char* kKitSceneLitFragmentShader = "scene-lit.fsh";
constexpr const char* kKitScenePaneVertexShader = "scene-pane.vsh";
constexpr const char* kKitScenePaneFragmentShader = "scene-pane.fsh";
constexpr const char* kKitSceneSkinVertexShader = "scene-skin.vsh";
constexpr const char* kKitSceneParticleVertexShader = "scene-particle.vsh";
constexpr const char* kKitSceneParticleFragmentShader = "scene-particle.fsh";

// The 24 face corners of the cube of half size 1 at the origin, four a face, counter-clockwise
// seen from outside: the corner, its face's normal, and its place on the face (-1 to 1 each).
struct CubeCorner {
    std::array<float, 3> position, normal;
    std::array<float, 2> onFace;
};
std::vector<CubeCorner> cubeCorners();

// Where the scene's parts stand, as the documents place them.
struct KitScenePlacement {
    std::array<float, 3> camera = {3.5f, 2.5f, 5.0f};
    std::array<float, 3> light = {5.0f, 0.5f, 0.5f};
    std::array<float, 3> pane = {0.9f, -0.2f, 1.8f};
    float fov = 50;  // horizontal, degrees
    float aspect = 800.0f / 480.0f;
    float cubeHalfSize = 1;  // the cube stands at the origin, its faces lined up with the axes
    std::array<float, 2> paneHalfSize = {0.6f, 0.5f};  // in the xy plane
    // The arm rises from the shoulder along +y in the xy plane: the upper arm and the forearm
    // each `armSegment` long, `armHalfWidth` to each side. The elbow turns it about z.
    std::array<float, 3> shoulder = {-0.2f, -0.1f, 2.3f};
    float armSegment = 0.8f;
    float armHalfWidth = 0.15f;
    // The morphing pane's bottom edge is centred on `morph`; its target raises the top edge.
    std::array<float, 3> morph = {2.2f, -0.1f, 0.0f};
    std::array<float, 2> morphHalfSize = {0.4f, 0.3f};
    float morphRise = 0.8f;
    // The particles: the emitter's box (width along x, height along y, depth along z) centred on
    // its node, throwing them up along +y; the deflector, a square of `floorSize` on a side in the
    // xz plane centred on its node, turning them back up; the gravity pulling along -y with
    // `gravity` units per second squared, the same everywhere.
    std::array<float, 3> emitter = {0.25f, -4.25f, -5.25f};
    std::array<float, 3> emitterBox = {0.2f, 0.1f, 0.2f};  // width, height, depth
    std::array<float, 3> floor = {0.25f, -4.5f, -5.25f};
    float floorSize = 0.8f;
    std::array<float, 3> gravityNode = {0.25f, 0.0f, -5.25f};
    float gravity = 8;
    float particleSpeed = 2;       // units per second, varying by a tenth either way
    float particleSpread = 0.05f;  // the direction's variation
    float particleSize = 0.2f;
    float particleLife = 1;   // seconds
    float particleRate = 40;  // births per second
    int32_t particleMaximum = 100;
    float floorBounce = 0.5f;
    float floorFriction = 0.3f;
};

// The node ids; the camera looks at the cube's node. The light (its record's id, which the cube's
// material names) hangs below its own node.
constexpr const char* kKitSceneCameraNode = "camera";
constexpr const char* kKitSceneLight = "light";
constexpr const char* kKitSceneLightNode = "light-node";
constexpr const char* kKitSceneCubeNode = "cube";
constexpr const char* kKitScenePaneNode = "pane";
// The joints' scope ids, the nodes holding the arm's skin and the morph, and the animations: the
// elbow's rotation (identity to a quarter turn about z) and the morph target's weight (0 to 1),
// both over [0, kKitSceneAnimationLength] milliseconds; the elbow swings the forearm away from
// the cube.
constexpr const char* kKitSceneShoulderJoint = "shoulder";
constexpr const char* kKitSceneElbowJoint = "elbow";
// The elbow joint's node id: the elbow's animation names its node by it.
constexpr const char* kKitSceneElbowNode = "arm-elbow";
constexpr const char* kKitSceneArmNode = "arm";
constexpr const char* kKitSceneMorphNode = "morph";
constexpr const char* kKitSceneMorphController = "morph-controller";
constexpr const char* kKitSceneElbowAnimation = "elbow-turn";
constexpr const char* kKitSceneMorphAnimation = "morph-rise";
// The emitter's record and node, the forces' records and nodes, the particles' material.
constexpr const char* kKitSceneEmitter = "sparks";
constexpr const char* kKitSceneEmitterNode = "sparks-node";
constexpr const char* kKitSceneGravity = "gravity";
constexpr const char* kKitSceneGravityNode = "gravity-node";
constexpr const char* kKitSceneFloor = "floor";
constexpr const char* kKitSceneFloorNode = "floor-node";
constexpr const char* kKitSceneParticleMaterial = "particle-material";
constexpr int kKitSceneAnimationLength = 1000;
// One clip covers both animations, [0, kKitSceneAnimationLength]; the events track (in
// milliseconds) names the arm's start, middle and end, one event at each key.
constexpr const char* kKitSceneClip = "AUTO_SceneAnims_Range";
struct KitSceneEvent {
    int time;  // ms
    const char* name;
};
constexpr KitSceneEvent kKitSceneEvents[] = {{0, "arm-rest"},
                                             {kKitSceneAnimationLength / 2, "arm-half"},
                                             {kKitSceneAnimationLength, "arm-turned"}};

// The picture's four quarters (RGB): upper left and lower right, the other two.
constexpr uint32_t kKitScenePictureFirst = 0xF0C83C, kKitScenePictureSecond = 0x285AC8;
// The pane's colour, RGBA.
constexpr std::array<uint8_t, 4> kKitScenePaneColour = {255, 64, 64, 128};
// The upper arm's, the hand's (forearm's) and the morphing pane's colours, opaque.
constexpr std::array<uint8_t, 4> kKitSceneArmColour = {170, 170, 170, 255};
constexpr std::array<uint8_t, 4> kKitSceneHandColour = {40, 220, 60, 255};
constexpr std::array<uint8_t, 4> kKitSceneMorphColour = {220, 60, 220, 255};

bdae::Document kitScene(const KitScenePlacement& placement = {}, bool quantized = false);

// The shader sources the documents name.
extern const char* const kKitSceneLitVertexSource;
extern const char* const kKitSceneLitFragmentSource;
extern const char* const kKitScenePaneVertexSource;
extern const char* const kKitScenePaneFragmentSource;
extern const char* const kKitSceneSkinVertexSource;
extern const char* const kKitSceneParticleVertexSource;
extern const char* const kKitSceneParticleFragmentSource;

// Writes both documents, the shaders, the picture (by ImageMagick's convert) and the archive (by
// zip) into the folder; false with the reason in `error`.
bool writeKitScene(const std::string& folder, std::string& error);

}  // namespace databuild

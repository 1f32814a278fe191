// The kit's scene, the one the main job draws: a camera looking at a lit, textured cube with a
// blended pane in front of it, and a point light beside them. The cube's effect reads the light
// through a light parameter that names the light by URL, so moving the light node in the file
// moves the bright side of the cube. Two documents share the scene: one with float vertices and
// one whose vertices are 16-bit integers with dequantisation.
#pragma once

#include <array>
#include <string>

#include "databuild/Bdae.h"

namespace databuild {

// The file names, relative to the folder the scene lies in. The archive holds both documents;
// the picture and the shaders lie beside it; the deforming scene (below) lies beside it too.
constexpr const char* kKitSceneFile = "scene.bdae";
constexpr const char* kKitSceneQuantizedFile = "scene-quantized.bdae";
constexpr const char* kKitSceneArchive = "scene.zip";
constexpr const char* kKitScenePicture = "scene.png";
constexpr const char* kKitSceneLitVertexShader = "scene-lit.vsh";
constexpr const char* kKitSceneLitFragmentShader = "scene-lit.fsh";
constexpr const char* kKitScenePaneVertexShader = "scene-pane.vsh";
constexpr const char* kKitScenePaneFragmentShader = "scene-pane.fsh";

// Where the scene's parts stand, as the documents place them.
struct KitScenePlacement {
    std::array<float, 3> camera = {3.5f, 2.5f, 5.0f};
    std::array<float, 3> light = {5.0f, 0.5f, 0.5f};
    std::array<float, 3> pane = {0.9f, -0.2f, 1.8f};
    float fov = 50;  // horizontal, degrees
    float aspect = 800.0f / 480.0f;
    float cubeHalfSize = 1;  // the cube stands at the origin, its faces lined up with the axes
    std::array<float, 2> paneHalfSize = {0.6f, 0.5f};  // in the xy plane
};

// The node ids; the camera looks at the cube's node. The light (its record's id, which the cube's
// material names) hangs below its own node.
constexpr const char* kKitSceneCameraNode = "camera";
constexpr const char* kKitSceneLight = "light";
constexpr const char* kKitSceneLightNode = "light-node";
constexpr const char* kKitSceneCubeNode = "cube";
constexpr const char* kKitScenePaneNode = "pane";

// The picture's four quarters (RGB): upper left and lower right, the other two.
constexpr uint32_t kKitScenePictureFirst = 0xF0C83C, kKitScenePictureSecond = 0x285AC8;
// The pane's colour, RGBA.
constexpr std::array<uint8_t, 4> kKitScenePaneColour = {255, 64, 64, 128};

bdae::Document kitScene(const KitScenePlacement& placement = {}, bool quantized = false);

// The kit's deforming scene, a document of its own beside the others: a camera looking at a
// skinned arm and a morphing pane. The arm is a strip up the y axis in the xy plane, bound with
// its foot at the shoulder joint (the bind shape moves it there); its two joints, shoulder and
// elbow, are nodes one segment apart, the hand a node one segment above the elbow. Vertices
// below the elbow follow the shoulder, those above it the elbow, the row at the elbow both
// halves. The elbow's rotation animation turns it about z by the angles at the key times (a
// positive angle turns it clockwise seen from the camera, bending the arm towards +x). The pane is
// a morph of a square with one target whose upper edge lies `paneRaise` higher; its weight
// animation sets the target's weight to the weights at the key times (normalized: the base takes
// the rest). Both draw with GLSL effects: the arm's declares a bone-matrix palette of
// `kKitDeformJoints` and a weight mask (the matrix skin technique), the pane's plain positions.
constexpr const char* kKitDeformSceneFile = "scene-deform.bdae";
constexpr const char* kKitSceneSkinVertexShader = "scene-skin.vsh";
constexpr const char* kKitSceneMorphVertexShader = "scene-morph.vsh";
constexpr const char* kKitSceneArmFragmentShader = "scene-arm.fsh";
constexpr const char* kKitScenePaneMorphFragmentShader = "scene-morph.fsh";
constexpr const char* kKitDeformCameraNode = "deform-camera";
constexpr const char* kKitDeformShoulderNode = "shoulder";
constexpr const char* kKitDeformElbowNode = "elbow";
constexpr const char* kKitDeformHandNode = "hand";
constexpr const char* kKitDeformArmNode = "arm";
constexpr const char* kKitDeformPaneNode = "morph-pane";
constexpr const char* kKitDeformArmSkin = "arm-skin";
constexpr const char* kKitDeformPaneMorph = "pane-morph";
constexpr unsigned kKitDeformJoints = 2;
constexpr unsigned kKitDeformKeys = 3;

struct KitDeformPlacement {
    std::array<float, 3> camera = {0, 1, 8};
    std::array<float, 3> target = {0, 1, 0};  // where the camera looks
    float fov = 50;                           // horizontal, degrees
    float aspect = 800.0f / 480.0f;
    std::array<float, 3> shoulder = {-1.5f, -1, 0};
    float segment = 1.5f;       // shoulder to elbow, elbow to hand
    float armHalfWidth = 0.2f;  // along x
    unsigned rowsPerSegment = 3;
    std::array<int32_t, kKitDeformKeys> times = {0, 1000, 2000};  // milliseconds
    std::array<float, kKitDeformKeys> elbowDegrees = {0, 45, 90};
    std::array<float, 3> pane = {1.5f, -1, 0};  // the square's lower left corner
    float paneSize = 1.5f;
    float paneRaise = 1;
    std::array<float, kKitDeformKeys> weights = {0, 0.5f, 1};
};
// The opaque colours the arm's and the pane's fragment shaders write (RGB).
constexpr uint32_t kKitDeformArmColour = 0xFFA020, kKitDeformPaneColour = 0x20C0FF;

bdae::Document kitDeformScene(const KitDeformPlacement& placement = {});

// The shader sources the documents name.
extern const char* const kKitSceneLitVertexSource;
extern const char* const kKitSceneLitFragmentSource;
extern const char* const kKitScenePaneVertexSource;
extern const char* const kKitScenePaneFragmentSource;
extern const char* const kKitSceneSkinVertexSource;
extern const char* const kKitSceneMorphVertexSource;
extern const char* const kKitSceneArmFragmentSource;
extern const char* const kKitScenePaneMorphFragmentSource;

// Writes the three documents, the shaders, the picture (by ImageMagick's convert) and the archive
// (by zip) into the folder; false with the reason in `error`.
bool writeKitScene(const std::string& folder, std::string& error);

}  // namespace databuild

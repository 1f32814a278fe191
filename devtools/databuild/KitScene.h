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
// the picture and the shaders lie beside it.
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

// The shader sources the documents name.
extern const char* const kKitSceneLitVertexSource;
extern const char* const kKitSceneLitFragmentSource;
extern const char* const kKitScenePaneVertexSource;
extern const char* const kKitScenePaneFragmentSource;

// Writes both documents, the shaders, the picture (by ImageMagick's convert) and the archive (by
// zip) into the folder; false with the reason in `error`.
bool writeKitScene(const std::string& folder, std::string& error);

}  // namespace databuild

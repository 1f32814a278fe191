#include "databuild/KitScene.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "databuild/Bytes.h"
#include "databuild/layout.h"

extern char** environ;

namespace databuild {

const char* const kKitSceneLitVertexSource =
    "attribute vec4 position;\n"
    "attribute vec3 normal;\n"
    "attribute vec2 texcoord0;\n"
    "uniform mat4 WorldViewProjection;\n"
    "uniform mat4 World;\n"
    "uniform vec3 lightPosition0;\n"
    "uniform vec3 lightDiffuseColor0;\n"
    "varying vec2 uv;\n"
    "varying vec3 light;\n"
    "void main() {\n"
    "    gl_Position = WorldViewProjection * position;\n"
    "    vec3 worldPosition = (World * position).xyz;\n"
    "    vec3 worldNormal = normalize(mat3(World) * normal);\n"
    "    float diffuse = max(dot(worldNormal, normalize(lightPosition0 - worldPosition)), 0.0);\n"
    "    light = vec3(0.2) + diffuse * lightDiffuseColor0;\n"
    "    uv = texcoord0;\n"
    "}\n";
const char* const kKitSceneLitFragmentSource =
    "precision mediump float;\n"
    "uniform sampler2D texture0;\n"
    "varying vec2 uv;\n"
    "varying vec3 light;\n"
    "void main() {\n"
    "    gl_FragColor = vec4(texture2D(texture0, uv).rgb * light, 1.0);\n"
    "}\n";
const char* const kKitScenePaneVertexSource = "attribute vec4 position;\n"
                                              "attribute vec4 color;\n"
                                              "uniform mat4 WorldViewProjection;\n"
                                              "varying vec4 colour;\n"
                                              "void main() {\n"
                                              "    gl_Position = WorldViewProjection * position;\n"
                                              "    colour = color;\n"
                                              "}\n";
const char* const kKitScenePaneFragmentSource = "precision mediump float;\n"
                                                "varying vec4 colour;\n"
                                                "void main() {\n"
                                                "    gl_FragColor = colour;\n"
                                                "}\n";

// The arm's vertices are skinned by up to two joints of the palette; the world transform of a
// skinned mesh is the identity, so worldViewProjection is the view and projection alone.
const char* const kKitSceneSkinVertexSource =
    "attribute vec3 position;\n"
    "attribute vec4 skinWeights;\n"
    "attribute vec4 skinIndices;\n"
    "uniform mat4 boneMatrices[2];\n"
    "uniform vec4 weightMask;\n"
    "uniform mat4 worldViewProjection;\n"
    "void main() {\n"
    "    vec4 p = vec4(position, 1.0);\n"
    "    vec4 w = skinWeights * weightMask;\n"
    "    vec4 skinned = w.x * (boneMatrices[int(skinIndices.x)] * p) +\n"
    "                   w.y * (boneMatrices[int(skinIndices.y)] * p);\n"
    "    gl_Position = worldViewProjection * vec4(skinned.xyz, 1.0);\n"
    "}\n";
const char* const kKitSceneMorphVertexSource = "attribute vec3 position;\n"
                                               "uniform mat4 worldViewProjection;\n"
                                               "void main() {\n"
                                               "    gl_Position = worldViewProjection * "
                                               "vec4(position, 1.0);\n"
                                               "}\n";
const char* const kKitSceneArmFragmentSource = "precision mediump float;\n"
                                               "void main() {\n"
                                               "    gl_FragColor = vec4(1.0, 0.627451, 0.12549, "
                                               "1.0);\n"
                                               "}\n";
const char* const kKitScenePaneMorphFragmentSource = "precision mediump float;\n"
                                                     "void main() {\n"
                                                     "    gl_FragColor = vec4(0.12549, 0.752941, "
                                                     "1.0, 1.0);\n"
                                                     "}\n";

namespace {

namespace L = layout::bdae;
namespace E = layout::bdae::effect;

// Shader parameter types (the engine's E_SHADER_PARAMETER_TYPE).
constexpr uint16_t kTextureType = 2, kAmbientType = 5, kDiffuseType = 6, kSpecularType = 7,
                   kEmissionType = 8, kShininessType = 9, kLightType = 16, kLightPositionType = 17,
                   kLightAttenuationType = 19, kLightAmbientType = 20, kLightDiffuseType = 21,
                   kLightSpecularType = 22;
// Parameter kinds.
constexpr uint32_t kFloatKind = 4, kColourKind = 15;
// Vertex attributes as mesh buffers name them.
constexpr size_t kPosition = 0, kTexcoord = 1, kNormal = 5, kColour = 6;
// Positions of the quantized document: value = stored / 16384.
constexpr float kQuantum = 1.0f / 16384;

// The fixed-function words: smooth shading, normals normalised (the quantized positions' scale
// reaches the normals through the model-view matrix), one light; texture environment 0
// modulating the texture with the lit colour (the engine's modulate combiner, scales 1).
constexpr uint32_t kNormalize = 1u << 1, kSmoothShading = 1u << 2, kOneLight = 1u << 4;
constexpr uint32_t kModulateCombiner = 0x5862A000u, kOne = 0x3F800000u;
constexpr unsigned kActiveUnitShift = 4;
constexpr uint8_t kAlphaBlend = 0x54;  // source alpha, one minus source alpha

struct Vertex {
    std::array<float, 3> position, normal;
    std::array<float, 2> uv;
};

// 24 vertices, four a face, counter-clockwise seen from outside.
std::vector<Vertex> cubeVertices(float h)
{
    std::vector<Vertex> out;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            std::array<float, 3> n{}, u{}, v{};
            n[axis] = sign;
            u[(axis + (sign > 0 ? 1 : 2)) % 3] = 1;
            v[(axis + (sign > 0 ? 2 : 1)) % 3] = 1;
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                Vertex vertex;
                for (int k = 0; k < 3; ++k)
                    vertex.position[k] = h * (n[k] + c[0] * u[k] + c[1] * v[k]);
                vertex.normal = n;
                vertex.uv = {(c[0] + 1) / 2, (1 - c[1]) / 2};
                out.push_back(vertex);
            }
        }
    return out;
}

std::vector<uint32_t> quadIndices(size_t quads)
{
    std::vector<uint32_t> out;
    for (uint32_t q = 0; q < quads; ++q)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            out.push_back(4 * q + k);
    return out;
}

void appendFloats(std::vector<uint8_t>& bytes, const float* values, size_t count)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(values);
    bytes.insert(bytes.end(), raw, raw + 4 * count);
}

void appendQuantized(std::vector<uint8_t>& bytes, const std::array<float, 3>& position)
{
    for (float p : position) {
        const auto stored = static_cast<int16_t>(std::lround(p / kQuantum));
        bytes.push_back(uint8_t(stored & 0xFF));
        bytes.push_back(uint8_t((stored >> 8) & 0xFF));
    }
    bytes.insert(bytes.end(), {0, 0});  // to 4 bytes
}

bdae::Attribute attribute(uint32_t which, uint16_t offset, uint8_t type, uint8_t components)
{
    bdae::Attribute a;
    a.attribute = which;
    a.offset = offset;
    a.type = type;
    a.components = components;
    if (which == kPosition && type == L::S16)
        a.dequantisation = std::array<float, 6>{kQuantum, kQuantum, kQuantum, 0, 0, 0};
    return a;
}

bdae::Geometry cube(float h, bool quantized)
{
    const std::vector<Vertex> vertices = cubeVertices(h);
    bdae::Geometry g;
    g.id = "cube-geometry";
    bdae::MeshBuffer buffer;
    if (quantized) {
        // Position (8 bytes with padding), normal, texture coordinates.
        g.interleaved = true;
        g.vertexCount = uint32_t(vertices.size());
        g.stride = 28;
        g.attributes = {attribute(kPosition, 0, L::S16, 3), attribute(kNormal, 8, L::Float, 3),
                        attribute(kTexcoord, 20, L::Float, 2)};
        for (const Vertex& v : vertices) {
            appendQuantized(g.vertices, v.position);
            appendFloats(g.vertices, v.normal.data(), 3);
            appendFloats(g.vertices, v.uv.data(), 2);
        }
        buffer.sources[kPosition] = buffer.sources[kNormal] = buffer.sources[kTexcoord] = 0;
    } else {
        g.streams = {{L::Float, 3, {}}, {L::Float, 3, {}}, {L::Float, 2, {}}};
        for (const Vertex& v : vertices) {
            g.streams[0].values.insert(g.streams[0].values.end(), v.position.begin(),
                                       v.position.end());
            g.streams[1].values.insert(g.streams[1].values.end(), v.normal.begin(), v.normal.end());
            g.streams[2].values.insert(g.streams[2].values.end(), v.uv.begin(), v.uv.end());
        }
        buffer.sources[kPosition] = 0;
        buffer.sources[kNormal] = 1;
        buffer.sources[kTexcoord] = 2;
    }
    buffer.lastVertex = uint32_t(vertices.size() - 1);
    buffer.indices = quadIndices(6);
    g.buffers = {buffer};
    g.box = {-h, -h, -h, h, h, h};
    return g;
}

bdae::Geometry pane(const std::array<float, 2>& half, bool quantized)
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    bdae::Geometry g;
    g.id = "pane-geometry";
    bdae::MeshBuffer buffer;
    if (quantized) {
        g.interleaved = true;
        g.vertexCount = 4;
        g.stride = 12;
        g.attributes = {attribute(kPosition, 0, L::S16, 3), attribute(kColour, 8, L::U8, 4)};
        for (const auto& c : corners) {
            appendQuantized(g.vertices, {c[0] * half[0], c[1] * half[1], 0});
            g.vertices.insert(g.vertices.end(), kKitScenePaneColour.begin(),
                              kKitScenePaneColour.end());
        }
        buffer.sources[kPosition] = buffer.sources[kColour] = 0;
    } else {
        g.streams = {{L::Float, 3, {}}, {L::U8, 4, {}}};
        for (const auto& c : corners) {
            g.streams[0].values.insert(g.streams[0].values.end(),
                                       {c[0] * half[0], c[1] * half[1], 0});
            g.streams[1].values.insert(g.streams[1].values.end(), kKitScenePaneColour.begin(),
                                       kKitScenePaneColour.end());
        }
        buffer.sources[kPosition] = 0;
        buffer.sources[kColour] = 1;
    }
    buffer.lastVertex = 3;
    buffer.indices = quadIndices(1);
    g.buffers = {buffer};
    g.box = {-half[0], -half[1], 0, half[0], half[1], 0};
    return g;
}

bdae::Parameter colour(const char* name, uint16_t type, std::array<uint8_t, 4> rgba)
{
    bdae::Parameter p;
    p.name = name;
    p.kind = kColourKind;
    p.shaderType = type;
    p.value.assign(rgba.begin(), rgba.end());
    return p;
}

// The lit effect's parameters: the texture, the light (by URL, in the material), and the
// fixed-function material colours.
std::vector<bdae::Parameter> litParameters(bool fixedFunction)
{
    bdae::Parameter texture;
    texture.name = "texture";
    texture.kind = E::kImageKind;
    texture.shaderType = kTextureType;
    texture.images = {0};
    bdae::Parameter light;
    light.name = "light";
    light.kind = E::kLightKind;
    light.shaderType = kLightType;
    light.urls = {""};
    std::vector<bdae::Parameter> out = {texture, light};
    if (fixedFunction) {
        out.push_back(colour("ambient", kAmbientType, {51, 51, 51, 255}));
        out.push_back(colour("diffuse", kDiffuseType, {255, 255, 255, 255}));
        out.push_back(colour("specular", kSpecularType, {0, 0, 0, 255}));
        out.push_back(colour("emission", kEmissionType, {51, 51, 51, 255}));
        bdae::Parameter shininess;
        shininess.name = "shininess";
        shininess.kind = kFloatKind;
        shininess.shaderType = kShininessType;
        shininess.value = {0, 0, 0, 0};
        out.push_back(shininess);
    }
    return out;
}

bdae::Effect litEffect()
{
    bdae::Effect effect;
    effect.id = "kit-scene-lit";
    bdae::Pass fixed;
    fixed.vertexState = kNormalize | kSmoothShading | kOneLight;
    fixed.fragmentState[0] = 0;  // modulate
    fixed.fragmentState[1] = kModulateCombiner;
    fixed.fragmentState[2] = fixed.fragmentState[3] = kOne;
    fixed.fragmentState[16] = 1u << kActiveUnitShift;
    fixed.fixedBindings = {{kTextureType, 0, 0, 0},          {kLightPositionType, 0, 1, 0},
                           {kLightAttenuationType, 0, 1, 0}, {kLightAmbientType, 0, 1, 0},
                           {kLightDiffuseType, 0, 1, 0},     {kLightSpecularType, 0, 1, 0},
                           {kAmbientType, 0, 2, 0},          {kDiffuseType, 0, 3, 0},
                           {kSpecularType, 0, 4, 0},         {kEmissionType, 0, 5, 0},
                           {kShininessType, 0, 6, 0}};
    effect.profiles[E::kFixedProfile].techniques = {bdae::Technique("default", {fixed})};
    effect.profiles[E::kFixedProfile].params = litParameters(true);
    bdae::Pass programmable;
    programmable.vertexFile = kKitSceneLitVertexShader;
    programmable.fragmentFile = kKitSceneLitFragmentShader;
    programmable.shaderBindings = {
        {"texture0", 0, 0}, {"lightPosition0", 1, 0}, {"lightDiffuseColor0", 1, 0}};
    effect.profiles[E::kProgrammableProfile].techniques = {
        bdae::Technique("default", {programmable})};
    effect.profiles[E::kProgrammableProfile].params = litParameters(false);
    return effect;
}

// Vertex colours, blended, without writing depth; no parameters, so the engine binds the
// shaders' parameters itself.
bdae::Effect paneEffect()
{
    bdae::RenderState state;
    state.words[0] = (state.words[0] & ~0xFFu) | kAlphaBlend;
    state.flag(E::kBlendBit, true).flag(E::kDepthMaskBit, false);
    bdae::Effect effect;
    effect.id = "kit-scene-pane";
    bdae::Pass fixed;
    fixed.renderState = state;
    fixed.vertexState = kSmoothShading;
    effect.profiles[E::kFixedProfile].techniques = {bdae::Technique("default", {fixed})};
    bdae::Pass programmable;
    programmable.renderState = state;
    programmable.vertexFile = kKitScenePaneVertexShader;
    programmable.fragmentFile = kKitScenePaneFragmentShader;
    effect.profiles[E::kProgrammableProfile].techniques = {
        bdae::Technique("default", {programmable})};
    return effect;
}

bdae::Node node(const char* id, const std::array<float, 3>& position, uint32_t kind,
                const std::string& url, int32_t material = -1)
{
    bdae::Node n;
    n.id = n.name = id;
    n.position = position;
    bdae::Instance instance;
    instance.kind = kind;
    instance.url = url;
    if (material >= 0) {
        bdae::InstanceMaterial m;
        m.url = material == 0 ? "#lit-material" : "#pane-material";
        m.index = material;
        instance.materials = {m};
    }
    n.instances = {instance};
    return n;
}

bool writeDocument(const std::string& path, const bdae::Document& document, std::string& error)
{
    const std::vector<uint8_t> bytes = bdae::write(document);
    return writeFileBytes(path, bytes.data(), bytes.size(), error);
}

// Runs a program found on the path, in the folder, without a shell.
bool run(const std::string& folder, std::vector<std::string> arguments, std::string& error)
{
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        error = arguments[0] + " failed in " + folder;
        return false;
    }
    return true;
}

std::string hexColour(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb);
    return text;
}

// Parameter kinds of the skin effect's values: float4, an array of float4x4.
constexpr uint32_t kFloat4Kind = 7, kMatrixArrayKind = 10;
constexpr uint16_t kBoneMatricesType = 11, kWeightMaskType = 15;
// Channel types of the deforming scene's animations.
constexpr uint32_t kRotationChannel = 5, kMorphWeightChannel = 14;

std::vector<uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes;
    appendFloats(bytes, values.data(), values.size());
    return bytes;
}

std::array<float, 16> translation(const std::array<float, 3>& t)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1};
}

// A GLSL effect of one technique whose pass runs the two shaders, with the parameters bound to
// the shader symbols of the same index in `symbols`.
bdae::Effect glslEffect(const char* id, const char* vertexFile, const char* fragmentFile,
                        std::vector<bdae::Parameter> params,
                        const std::vector<const char*>& symbols)
{
    bdae::Pass pass;
    pass.vertexFile = vertexFile;
    pass.fragmentFile = fragmentFile;
    for (size_t i = 0; i < symbols.size(); ++i)
        pass.shaderBindings.push_back({symbols[i], uint16_t(i), 0});
    bdae::Effect effect;
    effect.id = id;
    effect.profiles[E::kProgrammableProfile].techniques = {bdae::Technique("default", {pass})};
    effect.profiles[E::kProgrammableProfile].params = std::move(params);
    return effect;
}

bdae::Effect skinEffect()
{
    const std::array<float, 16> identity = translation({0, 0, 0});
    std::vector<float> palette;
    for (unsigned j = 0; j < kKitDeformJoints; ++j)
        palette.insert(palette.end(), identity.begin(), identity.end());
    bdae::Parameter bones;
    bones.name = "bones";
    bones.kind = kMatrixArrayKind;
    bones.shaderType = kBoneMatricesType;
    bones.elements = kKitDeformJoints;
    bones.value = floatBytes(palette);
    bdae::Parameter mask;
    mask.name = "mask";
    mask.kind = kFloat4Kind;
    mask.shaderType = kWeightMaskType;
    mask.value = floatBytes({0, 0, 0, 0});
    return glslEffect("kit-scene-skin", kKitSceneSkinVertexShader, kKitSceneArmFragmentShader,
                      {bones, mask}, {"boneMatrices[0]", "weightMask"});
}

// A strip of quads in the xy plane from (x0, y0) to (x1, y1), `rows` + 1 rows of two vertices,
// bottom to top, counter-clockwise seen from +z.
bdae::Geometry strip(const char* id, float x0, float y0, float x1, float y1, unsigned rows)
{
    bdae::Geometry g;
    g.id = id;
    g.streams = {{L::Float, 3, {}}};
    for (unsigned r = 0; r <= rows; ++r) {
        const float y = y0 + (y1 - y0) * float(r) / float(rows);
        g.streams[0].values.insert(g.streams[0].values.end(), {x0, y, 0, x1, y, 0});
    }
    bdae::MeshBuffer buffer;
    buffer.sources[kPosition] = 0;
    buffer.lastVertex = 2 * rows + 1;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t k : {0u, 1u, 3u, 0u, 3u, 2u})
            buffer.indices.push_back(2 * r + k);
    g.buffers = {buffer};
    g.box = {x0, y0, 0, x1, y1, 0};
    return g;
}

bdae::Animation keyed(const std::string& id, const std::string& target, uint32_t type,
                      uint32_t parameter, const std::array<int32_t, kKitDeformKeys>& times,
                      bdae::Values values)
{
    bdae::Animation a;
    a.id = id;
    bdae::Values keys{L::S32, 1, {}};
    keys.values.assign(times.begin(), times.end());
    a.sources = {keys, std::move(values)};
    a.samplers = {bdae::AnimationSampler{}};
    a.channels = {{target, type, parameter, ""}};
    return a;
}

bdae::Instance controllerInstance(const std::string& url, const char* material, int32_t index)
{
    bdae::Instance instance;
    instance.kind = L::scene::kController;
    instance.url = url;
    bdae::InstanceMaterial m;
    m.url = std::string("#") + material;
    m.index = index;
    instance.materials = {m};
    return instance;
}

}  // namespace

bdae::Document kitScene(const KitScenePlacement& placement, bool quantized)
{
    bdae::Document d;
    d.upAxis = 1;
    bdae::Image picture;
    picture.id = "picture";
    picture.file = kKitScenePicture;
    d.images = {picture};
    d.effects = {litEffect(), paneEffect()};
    bdae::Material lit;
    lit.id = "lit-material";
    lit.effectUrl = "#kit-scene-lit";
    lit.effect = 0;
    bdae::Parameter texture;
    texture.name = "texture";
    texture.kind = E::kImageKind;
    texture.images = {0};
    bdae::Parameter light;
    light.name = "light";
    light.kind = E::kLightKind;
    light.urls = {std::string("#") + kKitSceneLight};
    lit.settings = {texture, light};
    lit.images[0] = 0;
    bdae::Material paneMaterial;
    paneMaterial.id = "pane-material";
    paneMaterial.effectUrl = "#kit-scene-pane";
    paneMaterial.effect = 1;
    d.materials = {lit, paneMaterial};
    d.geometries = {cube(placement.cubeHalfSize, quantized),
                    pane(placement.paneHalfSize, quantized)};
    bdae::Light point;
    point.id = kKitSceneLight;
    point.kind = 1;
    point.intensity = 1;
    point.extras = bdae::LightExtras{{1, 0, 0}};
    d.lights = {point};
    bdae::Camera camera;
    camera.id = "camera-optics";
    camera.fovOrMag = placement.fov;
    camera.aspect = placement.aspect;
    camera.nearPlane = 0.1f;
    camera.farPlane = 100;
    camera.target = std::string("#") + kKitSceneCubeNode;
    d.cameras = {camera};
    bdae::VisualScene scene;
    scene.id = "kit-scene";
    scene.name = "Kit scene";
    scene.nodes = {
        node(kKitSceneCameraNode, placement.camera, L::scene::kCamera, "#camera-optics"),
        node(kKitSceneLightNode, placement.light, L::scene::kLight,
             std::string("#") + kKitSceneLight),
        node(kKitSceneCubeNode, {0, 0, 0}, L::scene::kGeometry, "#cube-geometry", 0),
        node(kKitScenePaneNode, placement.pane, L::scene::kGeometry, "#pane-geometry", 1)};
    d.visualScenes = {scene};
    bdae::Instance instance;
    instance.kind = L::scene::kVisualScene;
    instance.url = "#kit-scene";
    d.scene = {instance};
    return d;
}

bdae::Document kitDeformScene(const KitDeformPlacement& placement)
{
    const KitDeformPlacement& p = placement;
    bdae::Document d;
    d.upAxis = 1;
    d.effects = {skinEffect(), glslEffect("kit-scene-morph", kKitSceneMorphVertexShader,
                                          kKitScenePaneMorphFragmentShader, {}, {})};
    bdae::Material armMaterial;
    armMaterial.id = "arm-material";
    armMaterial.effectUrl = "#kit-scene-skin";
    armMaterial.effect = 0;
    bdae::Material paneMaterial;
    paneMaterial.id = "pane-material";
    paneMaterial.effectUrl = "#kit-scene-morph";
    paneMaterial.effect = 1;
    d.materials = {armMaterial, paneMaterial};

    // The arm in its own space, foot at the origin; the bind shape puts the foot at the
    // shoulder, where the shoulder joint stands when bound.
    const unsigned rows = 2 * p.rowsPerSegment;
    const float w = p.armHalfWidth;
    const float h = p.paneSize;
    d.geometries = {strip("arm-geometry", -w, 0, w, 2 * p.segment, rows),
                    strip("pane-geometry", 0, 0, h, h, 1), strip("pane-target", 0, 0, h, h, 1)};
    // The target's upper edge raised.
    std::vector<double>& raised = d.geometries[2].streams[0].values;
    raised[7] += p.paneRaise;
    raised[10] += p.paneRaise;
    d.geometries[2].box[4] += p.paneRaise;

    bdae::Controller skin;
    skin.kind = L::controller::kSkin;
    skin.id = kKitDeformArmSkin;
    skin.skin.source = "#arm-geometry";
    skin.skin.bindShape = translation(p.shoulder);
    skin.skin.joints = {kKitDeformShoulderNode, kKitDeformElbowNode};
    for (unsigned j = 0; j < kKitDeformJoints; ++j)
        skin.skin.inverseBinds.push_back(
            translation({-p.shoulder[0], -p.shoulder[1] - float(j) * p.segment, -p.shoulder[2]}));
    skin.skin.maxInfluences = 2;
    for (unsigned r = 0; r <= rows; ++r) {
        bdae::Influence influence;
        if (r == p.rowsPerSegment) {
            influence.joints = {0, 1, 0, 0};
            influence.weights = {0.5f, 0.5f};
        } else {
            influence.joints = {uint8_t(r > p.rowsPerSegment), 0, 0, 0};
            influence.weights = {1};
        }
        skin.skin.influences.insert(skin.skin.influences.end(), 2, influence);
    }
    bdae::Controller morph;
    morph.kind = L::controller::kMorph;
    morph.id = kKitDeformPaneMorph;
    morph.morph = {"#pane-geometry", 0, {2}, {p.weights[0]}};
    d.controllers = {skin, morph};

    bdae::Camera camera;
    camera.id = "deform-optics";
    camera.fovOrMag = p.fov;
    camera.aspect = p.aspect;
    camera.nearPlane = 0.1f;
    camera.farPlane = 100;
    camera.target = "#deform-target";
    d.cameras = {camera};

    auto plain = [](const char* id, const std::array<float, 3>& position) {
        bdae::Node n;
        n.id = n.name = id;
        n.position = position;
        return n;
    };
    bdae::Node hand = plain(kKitDeformHandNode, {0, p.segment, 0});
    bdae::Node elbow = plain(kKitDeformElbowNode, {0, p.segment, 0});
    elbow.scopeId = kKitDeformElbowNode;
    elbow.children = {hand};
    bdae::Node shoulder = plain(kKitDeformShoulderNode, p.shoulder);
    shoulder.scopeId = kKitDeformShoulderNode;
    shoulder.children = {elbow};
    bdae::Node arm = plain(kKitDeformArmNode, {0, 0, 0});
    arm.instances = {controllerInstance(std::string("#") + kKitDeformArmSkin, "arm-material", 0)};
    bdae::Node pane = plain(kKitDeformPaneNode, p.pane);
    pane.instances = {
        controllerInstance(std::string("#") + kKitDeformPaneMorph, "pane-material", 1)};
    bdae::Node cameraNode = plain(kKitDeformCameraNode, p.camera);
    cameraNode.instances = {{L::scene::kCamera, "#deform-optics", std::nullopt, {}}};
    bdae::VisualScene scene;
    scene.id = "kit-deform-scene";
    scene.name = "Kit deforming scene";
    scene.nodes = {cameraNode, plain("deform-target", p.target), shoulder, arm, pane};
    d.visualScenes = {scene};
    d.scene = {{L::scene::kVisualScene, "#kit-deform-scene", std::nullopt, {}}};

    bdae::Values turns{L::Float, 4, {}};
    for (float degrees : p.elbowDegrees) {
        const double half = degrees * 3.14159265358979323846 / 360;
        turns.values.insert(turns.values.end(), {0, 0, std::sin(half), std::cos(half)});
    }
    bdae::Values weights{L::Float, 1, {}};
    weights.values.assign(p.weights.begin(), p.weights.end());
    d.animations = {keyed("elbow-rotation", kKitDeformElbowNode, kRotationChannel, 0, p.times,
                          std::move(turns)),
                    keyed("pane-weight", kKitDeformPaneMorph, kMorphWeightChannel, 0, p.times,
                          std::move(weights))};
    return d;
}

bool writeKitScene(const std::string& folder, std::string& error)
{
    const struct {
        const char* name;
        const char* text;
    } shaders[] = {{kKitSceneLitVertexShader, kKitSceneLitVertexSource},
                   {kKitSceneLitFragmentShader, kKitSceneLitFragmentSource},
                   {kKitScenePaneVertexShader, kKitScenePaneVertexSource},
                   {kKitScenePaneFragmentShader, kKitScenePaneFragmentSource},
                   {kKitSceneSkinVertexShader, kKitSceneSkinVertexSource},
                   {kKitSceneMorphVertexShader, kKitSceneMorphVertexSource},
                   {kKitSceneArmFragmentShader, kKitSceneArmFragmentSource},
                   {kKitScenePaneMorphFragmentShader, kKitScenePaneMorphFragmentSource}};
    for (const auto& shader : shaders)
        if (!writeFileBytes(folder + "/" + shader.name, shader.text, std::strlen(shader.text),
                            error))
            return false;
    return writeDocument(folder + "/" + kKitSceneFile, kitScene(), error) &&
           writeDocument(folder + "/" + kKitSceneQuantizedFile, kitScene({}, true), error) &&
           writeDocument(folder + "/" + kKitDeformSceneFile, kitDeformScene(), error) &&
           run(folder,
               {"convert", "-size", "64x64", "xc:" + hexColour(kKitScenePictureSecond), "-fill",
                hexColour(kKitScenePictureFirst), "-draw", "rectangle 0,0 31,31", "-draw",
                "rectangle 32,32 63,63", std::string("PNG24:") + kKitScenePicture},
               error) &&
           run(folder,
               {"zip", "-q", "-X", "-j", kKitSceneArchive, kKitSceneFile, kKitSceneQuantizedFile,
                kKitDeformSceneFile},
               error);
}

}  // namespace databuild

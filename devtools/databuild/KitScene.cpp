/*
 * Builds a small demonstration scene as a bdae document in memory and writes it to a folder with
 * its shaders, picture and archive. kitScene assembles the document from a placement: the helpers
 * above it make geometries, effects, a skin, an emitter and nodes, which then refer to one another
 * partly by list index and partly by "#id" URL, so an id or a list order changed in one place has
 * to be changed where it is referred to. The quantized flag changes how the cube and the pane
 * store their vertices, not what they show. writeKitScene writes the shader texts first, then the
 * float and the quantized document, and at the end runs external programs that draw the picture
 * and pack the two documents.
 */
#include "databuild/KitScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "databuild/Bytes.h"
#include "databuild/layout.h"

namespace databuild {

// Lights per vertex from a light at a position, in world space. The constant 0.2 is what a face
// turned away from the light still shows, and it equals the 51 of 255 in the fixed-function
// emission colour, so both profiles start from the same base. The normal is normalised after the
// World matrix, which removes a uniform scale from it.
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
// The output alpha is fixed at 1, so an alpha channel in the picture has no effect here.
const char* const kKitSceneLitFragmentSource =
    "precision mediump float;\n"
    "uniform sampler2D texture0;\n"
    "varying vec2 uv;\n"
    "varying vec3 light;\n"
    "void main() {\n"
    "    gl_FragColor = vec4(texture2D(texture0, uv).rgb * light, 1.0);\n"
    "}\n";
// Passes the vertex colour through unlit. The blended and the opaque colour effects both use it;
// they differ in render state, not in shader.
const char* const kKitScenePaneVertexSource = "attribute vec4 position;\n"
                                              "attribute vec4 color;\n"
                                              "uniform mat4 WorldViewProjection;\n"
                                              "varying vec4 colour;\n"
                                              "void main() {\n"
                                              "    gl_Position = WorldViewProjection * position;\n"
                                              "    colour = color;\n"
                                              "}\n";
// Shared by the blended, opaque and skinned effects, so the varying "colour" must keep its name
// and type in both vertex shaders that feed it.
const char* const kKitScenePaneFragmentSource = "precision mediump float;\n"
                                                "varying vec4 colour;\n"
                                                "void main() {\n"
                                                "    gl_FragColor = colour;\n"
                                                "}\n";

// Two influences a vertex; the skinned position is already in world space.
const char* const kKitSceneSkinVertexSource =
    "attribute vec4 position;\n"
    "attribute vec4 color;\n"
    "attribute vec2 skinweights;\n"
    "attribute vec4 skinindices;\n"
    "uniform mat4 WorldViewProjection;\n"
    "uniform mat4 BoneMatrices[2];\n"
    "varying vec4 colour;\n"
    "void main() {\n"
    "    vec4 skinned = skinweights.x * (BoneMatrices[int(skinindices.x)] * position) +\n"
    "                   skinweights.y * (BoneMatrices[int(skinindices.y)] * position);\n"
    "    gl_Position = WorldViewProjection * skinned;\n"
    "    colour = color;\n"
    "}\n";

// The picture modulated by the particle's colour, blended by its alpha.
const char* const kKitSceneParticleVertexSource =
    "attribute vec4 position;\n"
    "attribute vec4 color;\n"
    "attribute vec2 texcoord0;\n"
    "uniform mat4 WorldViewProjection;\n"
    "varying vec4 colour;\n"
    "varying vec2 uv;\n"
    "void main() {\n"
    "    gl_Position = WorldViewProjection * position;\n"
    "    colour = color;\n"
    "    uv = texcoord0;\n"
    "}\n";
// The picture's alpha is multiplied by the vertex alpha, and the result drives the source-alpha
// blending that the effect's render state switches on.
const char* const kKitSceneParticleFragmentSource =
    "precision mediump float;\n"
    "uniform sampler2D texture0;\n"
    "varying vec4 colour;\n"
    "varying vec2 uv;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(texture0, uv) * colour;\n"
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
// The state words are integers, so the scale of one is given as the bit pattern of the float 1.0.
constexpr uint32_t kModulateCombiner = 0x5862A000u, kOne = 0x3F800000u;
constexpr unsigned kActiveUnitShift = 4;
constexpr uint8_t kAlphaBlend = 0x54;  // source alpha, one minus source alpha

// A working form of a cube vertex. Its members are appended to the output one by one, so the
// struct's own layout never reaches the document.
struct Vertex {
    std::array<float, 3> position, normal;
    std::array<float, 2> uv;
};

// 24 vertices, four a face, counter-clockwise seen from outside.
std::vector<Vertex> cubeVertices(float h)
{
    std::vector<Vertex> out;
    for (const CubeCorner& corner : cubeCorners()) {
        Vertex vertex;
        // Corner positions are -1 or 1 on each axis, so h is half the cube's edge: h = 0.5 gives a
        // cube of edge 1.
        for (int k = 0; k < 3; ++k)
            vertex.position[k] = h * corner.position[k];
        vertex.normal = corner.normal;
        // Maps -1..1 on the face to 0..1 and flips v, so the face's upper edge gets v = 0. The
        // corner (-1, -1) becomes (0, 1) and (1, 1) becomes (1, 0).
        vertex.uv = {(corner.onFace[0] + 1) / 2, (1 - corner.onFace[1]) / 2};
        out.push_back(vertex);
    }
    return out;
}

// Splits each quad into two triangles along the diagonal from its corner 0 to its corner 2,
// keeping the winding. It relies on four consecutive vertices a quad, given in order around it:
// quad 1 yields 4, 5, 6, 4, 6, 7.
std::vector<uint32_t> quadIndices(size_t quads)
{
    std::vector<uint32_t> out;
    for (uint32_t q = 0; q < quads; ++q)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            out.push_back(4 * q + k);
    return out;
}

// Appends the floats' bytes as they lie in memory, so the byte order is the host's. The count is
// in floats, not bytes.
void appendFloats(std::vector<uint8_t>& bytes, const float* values, size_t count)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(values);
    bytes.insert(bytes.end(), raw, raw + 4 * count);
}

// Stores three little-endian 16-bit integers and two padding bytes, 8 bytes in all, which is why
// the next attribute starts at offset 8. Coordinates must lie from -2 to just below 2, because 2 *
// 16384 = 32768 no longer fits a signed 16-bit value.
void appendQuantized(std::vector<uint8_t>& bytes, const std::array<float, 3>& position)
{
    for (float p : position) {
        // Rounds to the nearest step instead of truncating, so the error stays within half a
        // quantum. 0.5 becomes 8192, stored as the bytes 00 20; -0.5 becomes -8192, stored as 00
        // E0.
        const auto stored = static_cast<int16_t>(std::lround(p / kQuantum));
        bytes.push_back(uint8_t(stored & 0xFF));
        bytes.push_back(uint8_t((stored >> 8) & 0xFF));
    }
    bytes.insert(bytes.end(), {0, 0});  // to 4 bytes
}

// Describes one attribute of an interleaved vertex. The scale back to model units is attached here
// for 16-bit positions alone, so float attributes and byte colours carry none.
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

// Makes the cube in either layout from the same 24 vertices, so indices, box and vertex order
// agree between the two documents. Corners are not shared between faces because normals and
// texture coordinates differ from face to face.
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
        // Offsets follow the order in which the loop below appends: 8 bytes of position, 12 of
        // normal and 8 of texture coordinates make the stride of 28. Changing one of them means
        // changing the others with it.
        g.attributes = {attribute(kPosition, 0, L::S16, 3), attribute(kNormal, 8, L::Float, 3),
                        attribute(kTexcoord, 20, L::Float, 2)};
        for (const Vertex& v : vertices) {
            appendQuantized(g.vertices, v.position);
            appendFloats(g.vertices, v.normal.data(), 3);
            appendFloats(g.vertices, v.uv.data(), 2);
        }
        // In the interleaved layout the three attributes come from the one vertex block, hence
        // source 0 for each.
        buffer.sources[kPosition] = buffer.sources[kNormal] = buffer.sources[kTexcoord] = 0;
    } else {
        // The stream order position, normal, texture coordinates is what the source numbers 0, 1
        // and 2 below refer to.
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
    // The last vertex is an inclusive index: 23 for 24 vertices.
    buffer.lastVertex = uint32_t(vertices.size() - 1);
    buffer.indices = quadIndices(6);
    g.buffers = {buffer};
    // The box is the minimum corner followed by the maximum corner, in model units even when the
    // stored positions are quantized.
    g.box = {-h, -h, -h, h, h, h};
    return g;
}

// Makes one quad in the plane z = 0, centred on its origin, with the same colour at its four
// corners. As with the cube, the layout changes but the vertex order and the indices do not.
bdae::Geometry pane(const std::array<float, 2>& half, bool quantized)
{
    // Counter-clockwise seen from +z, the order quadIndices needs to give two front-facing
    // triangles on that side.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    bdae::Geometry g;
    g.id = "pane-geometry";
    bdae::MeshBuffer buffer;
    if (quantized) {
        g.interleaved = true;
        g.vertexCount = 4;
        // 8 bytes of padded position and 4 colour bytes.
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

// A float geometry of coloured quads in the xy plane, each {x0, y0, x1, y1} with its colour,
// counter-clockwise seen from +z.
bdae::Geometry
colouredQuads(const char* id,
              const std::vector<std::pair<std::array<float, 4>, std::array<uint8_t, 4>>>& quads)
{
    bdae::Geometry g;
    g.id = id;
    g.streams = {{L::Float, 3, {}}, {L::U8, 4, {}}};
    // Starts inside out, with the minimum above the maximum, so the first corner replaces both. z
    // stays 0 because the quads are flat.
    std::array<float, 6> box = {1e9f, 1e9f, 0, -1e9f, -1e9f, 0};
    for (const auto& [corners, rgba] : quads) {
        const auto [x0, y0, x1, y1] = corners;
        // Walks the corners from lower left counter-clockwise, provided x0 < x1 and y0 < y1;
        // swapping one pair would turn the quad's front side away.
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            g.streams[0].values.insert(g.streams[0].values.end(), {x, y, 0});
            g.streams[1].values.insert(g.streams[1].values.end(), rgba.begin(), rgba.end());
            box = {std::min(box[0], x), std::min(box[1], y), 0,
                   std::max(box[3], x), std::max(box[4], y), 0};
        }
    }
    bdae::MeshBuffer buffer;
    buffer.sources[kPosition] = 0;
    buffer.sources[kColour] = 1;
    // Needs at least one quad: with none, the unsigned subtraction would wrap to the largest
    // 32-bit value. Two quads give 7.
    buffer.lastVertex = uint32_t(4 * quads.size() - 1);
    buffer.indices = quadIndices(quads.size());
    g.buffers = {buffer};
    g.box = box;
    return g;
}

// The offset sits in elements 12 to 14, the last group of four; the skin's bind shape and inverse
// bind matrices all come from here and so share this layout.
std::array<float, 16> translation(float x, float y, float z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The upper arm (the shoulder's) and the forearm (the elbow's) in the shoulder's space, placed at
// the shoulder by the bind shape matrix; each joint bound where its node stands.
bdae::Skin armSkin(const KitScenePlacement& placement)
{
    const float w = placement.armHalfWidth, l = placement.armSegment;
    const auto [sx, sy, sz] = placement.shoulder;
    bdae::Skin skin;
    skin.source = "#arm-geometry";
    skin.bindShape = translation(sx, sy, sz);
    // The order fixes the joint numbers: the shoulder is 0 and the elbow is 1, and the inverse
    // binds, the boxes and the influences below follow it.
    skin.joints = {kKitSceneShoulderJoint, kKitSceneElbowJoint};
    // Each matrix undoes its joint's bind position. The elbow stands one segment above the
    // shoulder, so its y is -(sy + l); that has to match the node positions set in armJoints, or
    // the arm would be distorted at rest.
    skin.inverseBinds = {translation(-sx, -sy, -sz), translation(-sx, -sy - l, -sz)};
    // Each box is in its own joint's space. The forearm spans l to 2l from the shoulder but 0 to l
    // from the elbow, which is why the two boxes are equal.
    skin.boxes = {{-w, 0, 0, w, l, 0}, {-w, 0, 0, w, l, 0}};
    // The skin shader reads two weights and two indices a vertex, so room for two is kept although
    // each vertex follows a single joint.
    skin.maxInfluences = 2;
    // Gives one influence a vertex in the order of the arm geometry: its first four vertices, the
    // upper arm, go to joint 0 and the next four, the forearm, to joint 1. Reordering the quads
    // there would swap the joints.
    for (uint8_t joint : {0, 1})
        for (int k = 0; k < 4; ++k) {
            bdae::Influence influence;
            influence.joints = {joint, 0, 0, 0};
            // The second influence has weight 0, so the joint number beside it adds nothing. The
            // bend is therefore rigid, with no blending at the elbow.
            influence.weights = {1, 0};
            skin.influences.push_back(influence);
        }
    return skin;
}

// Makes a colour parameter whose value is four bytes, red, green, blue and alpha, not four floats.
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
    // The positions in this list are what the bindings in litEffect count by: texture 0, light 1,
    // then ambient 2, diffuse 3, specular 4, emission 5 and shininess 6. Insert new parameters at
    // the end or renumber the bindings.
    std::vector<bdae::Parameter> out = {texture, light};
    if (fixedFunction) {
        // The colours stand in for what the programmable shader computes itself: 51 of 255 is its
        // 0.2, white diffuse leaves the light's colour unchanged, and black specular adds no
        // highlight.
        out.push_back(colour("ambient", kAmbientType, {51, 51, 51, 255}));
        out.push_back(colour("diffuse", kDiffuseType, {255, 255, 255, 255}));
        out.push_back(colour("specular", kSpecularType, {0, 0, 0, 255}));
        out.push_back(colour("emission", kEmissionType, {51, 51, 51, 255}));
        bdae::Parameter shininess;
        shininess.name = "shininess";
        shininess.kind = kFloatKind;
        shininess.shaderType = kShininessType;
        // Four zero bytes, the float 0.
        shininess.value = {0, 0, 0, 0};
        out.push_back(shininess);
    }
    return out;
}

// Describes the textured, lit surface twice, once for the fixed-function profile and once for
// shaders. Both profiles begin their parameters with the texture and the light, so those two keep
// the same index in either.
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
    // The third number in each entry is an index into litParameters(true). The five light entries
    // all point at parameter 1, since one light supplies its position, attenuation and three
    // colours.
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
    // Ties the shader's uniform names to parameters 0 and 1; both light uniforms read the same
    // light. The names must match the GLSL text exactly.
    programmable.shaderBindings = {
        {"texture0", 0, 0}, {"lightPosition0", 1, 0}, {"lightDiffuseColor0", 1, 0}};
    effect.profiles[E::kProgrammableProfile].techniques = {
        bdae::Technique("default", {programmable})};
    // Without the material colours: the shader has no uniforms for them, its constants take their
    // place.
    effect.profiles[E::kProgrammableProfile].params = litParameters(false);
    return effect;
}

// Vertex colours; no parameters, so the engine binds the shaders' parameters itself. The pane
// blends without writing depth; the skinned arm's GLSL skins with bone matrices.
enum class Colours { Blended, Opaque, Skinned };

// Builds the three untextured effects from one body. The kind decides the id, the blending and the
// vertex shader, and the rest is common to them.
bdae::Effect colourEffect(Colours kind)
{
    bdae::RenderState state;
    if (kind == Colours::Blended) {
        // Replaces the low byte, which holds the blend factors, and keeps the other default bits
        // of the word.
        state.words[0] = (state.words[0] & ~0xFFu) | kAlphaBlend;
        // With depth writes off, the pane does not hide something drawn behind it later.
        state.flag(E::kBlendBit, true).flag(E::kDepthMaskBit, false);
    }
    bdae::Effect effect;
    // These ids are what the effect URLs of the materials in kitScene name.
    effect.id = kind == Colours::Blended  ? "kit-scene-pane"
                : kind == Colours::Opaque ? "kit-scene-colour"
                                          : "kit-scene-skin";
    bdae::Pass fixed;
    // The fixed-function pass is the same for the opaque and the skinned kind; bone matrices
    // appear in the programmable pass alone.
    fixed.renderState = state;
    fixed.vertexState = kSmoothShading;
    effect.profiles[E::kFixedProfile].techniques = {bdae::Technique("default", {fixed})};
    bdae::Pass programmable;
    programmable.renderState = state;
    programmable.vertexFile =
        kind == Colours::Skinned ? kKitSceneSkinVertexShader : kKitScenePaneVertexShader;
    programmable.fragmentFile = kKitScenePaneFragmentShader;
    effect.profiles[E::kProgrammableProfile].techniques = {
        bdae::Technique("default", {programmable})};
    return effect;
}

// The particles' picture, modulated by the vertex colour and blended without writing depth.
bdae::Effect particleEffect()
{
    bdae::RenderState state;
    state.words[0] = (state.words[0] & ~0xFFu) | kAlphaBlend;
    state.flag(E::kBlendBit, true).flag(E::kDepthMaskBit, false);
    bdae::Parameter texture;
    texture.name = "texture";
    texture.kind = E::kImageKind;
    texture.shaderType = kTextureType;
    texture.images = {0};
    bdae::Effect effect;
    effect.id = "kit-scene-particle";
    bdae::Pass fixed;
    fixed.renderState = state;
    fixed.vertexState = kSmoothShading;
    fixed.fragmentState[0] = 0;  // modulate
    fixed.fragmentState[1] = kModulateCombiner;
    fixed.fragmentState[2] = fixed.fragmentState[3] = kOne;
    fixed.fragmentState[16] = 1u << kActiveUnitShift;
    fixed.fixedBindings = {{kTextureType, 0, 0, 0}};
    effect.profiles[E::kFixedProfile].techniques = {bdae::Technique("default", {fixed})};
    // The texture is the single parameter of both profiles, so the bindings here use index 0.
    effect.profiles[E::kFixedProfile].params = {texture};
    bdae::Pass programmable;
    programmable.renderState = state;
    programmable.vertexFile = kKitSceneParticleVertexShader;
    programmable.fragmentFile = kKitSceneParticleFragmentShader;
    programmable.shaderBindings = {{"texture0", 0, 0}};
    effect.profiles[E::kProgrammableProfile].techniques = {
        bdae::Technique("default", {programmable})};
    effect.profiles[E::kProgrammableProfile].params = {texture};
    return effect;
}

// A box emitter throwing particles up with the placement's speed, spread and life.
bdae::Emitter sparks(const KitScenePlacement& placement)
{
    bdae::Emitter e(kKitSceneEmitter);
    e.type = 0;
    // The placement gives the box as width, height, depth, while the emitter's shape takes depth
    // first, then width and height.
    const auto [width, height, depth] = placement.emitterBox;
    e.shape = {depth, width, height};
    e.maxParticles = placement.particleMaximum;
    e.birthRate = placement.particleRate;
    e.life = placement.particleLife;
    e.targetSize = placement.particleSize;
    e.speed = placement.particleSpeed;
    e.speedVariation = 0.1f;
    e.directionType = 1;
    // Straight up the y axis, with the spread as the fourth value.
    e.direction = {0, 1, 0, placement.particleSpread};
    return e;
}

// The forces' nodes: their local z axes (the gravity's pull, the floor's normal) turned down
// and up by a quarter turn about x (the node's matrix is the transpose of the quaternion's).
bdae::Node forceNode(const char* id, const std::array<float, 3>& position, const char* force,
                     float turn)
{
    bdae::Node n;
    n.id = n.name = id;
    n.position = position;
    // The square root of one half is the sine and cosine of 45 degrees, half of the quarter turn.
    // Because the node turns by the transposed matrix, a turn of 1 brings local +z to +y, as the
    // floor's normal needs, and -1 brings it to -y, as gravity needs.
    n.rotation = {turn * std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};
    n.instances = {{L::scene::kForce, std::string("#") + force, std::nullopt, {}}};
    return n;
}

// The document's materials, by index.
const char* const kMaterials[] = {"lit-material", "pane-material", "colour-material",
                                  "skin-material", kKitSceneParticleMaterial};

// Makes a node with exactly one instance, using the id as its name too. A material index of -1
// leaves the instance without one; otherwise the index selects both the URL from kMaterials and
// the number stored, so that array and the document's material list must keep the same order.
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
        m.url = std::string("#") + kMaterials[material];
        m.index = material;
        instance.materials = {m};
    }
    n.instances = {instance};
    return n;
}

// The shoulder's node and the elbow's below it, found by their scope ids.
bdae::Node armJoints(const KitScenePlacement& placement)
{
    bdae::Node shoulder;
    shoulder.id = shoulder.name = "arm-shoulder";
    // The skin finds its joints by scope id, while the elbow's animation addresses the node by its
    // id, so the elbow needs both.
    shoulder.scopeId = kKitSceneShoulderJoint;
    shoulder.position = placement.shoulder;
    bdae::Node elbow;
    elbow.id = elbow.name = kKitSceneElbowNode;
    elbow.scopeId = kKitSceneElbowJoint;
    // Relative to the shoulder, so the elbow stands one segment above it, where its inverse bind
    // matrix expects it.
    elbow.position = {0, placement.armSegment, 0};
    shoulder.children = {elbow};
    return shoulder;
}

bool writeDocument(const std::string& path, const bdae::Document& document, std::string& error)
{
    const std::vector<uint8_t> bytes = bdae::write(document);
    return writeFileBytes(path, bytes.data(), bytes.size(), error);
}

// The buffer holds exactly "#", six digits and the terminator, so the value must fit 24 bits.
// Small values are padded with zeros: 0xFF gives "#0000FF".
std::string hexColour(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb);
    return text;
}

}  // namespace

// Lists the corners of a cube from -1 to 1, four a face, with the faces in the order +x, -x, +y,
// -y, +z, -z.
std::vector<CubeCorner> cubeCorners()
{
    std::vector<CubeCorner> out;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            std::array<float, 3> n{}, u{}, v{};
            n[axis] = sign;
            // u and v span the face, and their order is swapped for negative faces so that u cross
            // v points along the outward normal on both. For +x they are y and z; for -x they are
            // z and y. That keeps the corners counter-clockwise from outside.
            u[(axis + (sign > 0 ? 1 : 2)) % 3] = 1;
            v[(axis + (sign > 0 ? 2 : 1)) % 3] = 1;
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                CubeCorner corner;
                // Steps from the face's centre along u and v. On the +x face the corner (1, -1)
                // lands at (1, 1, -1).
                for (int k = 0; k < 3; ++k)
                    corner.position[k] = n[k] + c[0] * u[k] + c[1] * v[k];
                corner.normal = n;
                corner.onFace = {c[0], c[1]};
                out.push_back(corner);
            }
        }
    return out;
}

// Assembles the whole document in memory without touching the disk. Many links are plain numbers,
// so the order of the effects, materials and geometries matters as much as their ids.
bdae::Document kitScene(const KitScenePlacement& placement, bool quantized)
{
    bdae::Document d;
    d.upAxis = 1;
    bdae::Image picture;
    picture.id = "picture";
    picture.file = kKitScenePicture;
    d.images = {picture};
    // The materials below name these by position, 0 to 4, as well as by URL, and the two have to
    // agree.
    d.effects = {litEffect(), colourEffect(Colours::Blended), colourEffect(Colours::Opaque),
                 colourEffect(Colours::Skinned), particleEffect()};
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
    // The settings carry the names of the effect's own parameters, which is how the material
    // supplies its picture and the light for them.
    lit.settings = {texture, light};
    lit.images[0] = 0;
    bdae::Material paneMaterial;
    paneMaterial.id = "pane-material";
    paneMaterial.effectUrl = "#kit-scene-pane";
    paneMaterial.effect = 1;
    bdae::Material colourMaterial;
    colourMaterial.id = kMaterials[2];
    colourMaterial.effectUrl = "#kit-scene-colour";
    colourMaterial.effect = 2;
    bdae::Material skinMaterial;
    skinMaterial.id = kMaterials[3];
    skinMaterial.effectUrl = "#kit-scene-skin";
    skinMaterial.effect = 3;
    bdae::Material particleMaterial;
    particleMaterial.id = kMaterials[4];
    particleMaterial.effectUrl = "#kit-scene-particle";
    particleMaterial.effect = 4;
    particleMaterial.settings = {texture};
    particleMaterial.images[0] = 0;
    // The same order as kMaterials, from which node() takes its URLs.
    d.materials = {lit, paneMaterial, colourMaterial, skinMaterial, particleMaterial};
    d.emitters = {sparks(placement)};
    // The gravity's strength is a thousandth of its pull; no decay, planar.
    const float side = placement.floorSize;
    // The division is by a double, so it stays fractional whatever the placement's number type is.
    // The floor's last two values are its extent, the same on both sides, so the floor is square.
    d.forces = {{kKitSceneGravity, L::force::kGravity, {placement.gravity / 1000.0, 0, 0}},
                {kKitSceneFloor,
                 L::force::kDeflector,
                 {placement.floorBounce, 0, 0, placement.floorFriction, 0, side, side}}};
    const float w = placement.armHalfWidth, l = placement.armSegment;
    const auto [mx, my] = placement.morphHalfSize;
    // The morph controller counts into this list. Base and target have the same four vertices in
    // the same order, with the target's top edge raised by morphRise, so blending them stretches
    // the quad upwards while its foot stays at y = 0.
    d.geometries = {
        cube(placement.cubeHalfSize, quantized), pane(placement.paneHalfSize, quantized),
        colouredQuads("arm-geometry", {{{-w, 0, w, l}, kKitSceneArmColour},
                                       {{-w, l, w, 2 * l}, kKitSceneHandColour}}),
        colouredQuads("morph-base", {{{-mx, 0, mx, 2 * my}, kKitSceneMorphColour}}),
        colouredQuads("morph-target",
                      {{{-mx, 0, mx, 2 * my + placement.morphRise}, kKitSceneMorphColour}})};
    bdae::Controller skin;
    skin.kind = L::controller::kSkin;
    skin.id = "arm-skin";
    skin.skin = armSkin(placement);
    bdae::Controller morph;
    morph.kind = L::controller::kMorph;
    morph.id = kKitSceneMorphController;
    // The 4 in braces is the target's place in d.geometries, after the cube, the pane, the arm and
    // the base. Inserting a geometry before it means changing this number.
    morph.morph = {"#morph-base", 0, {4}, {0}};
    d.controllers = {skin, morph};
    // The sine and cosine of 45 degrees, the half angle of a quarter turn, rather than an angle
    // itself.
    const double halfTurn = std::sqrt(0.5);
    bdae::Animation elbow;
    elbow.id = kKitSceneElbowAnimation;
    // Two keys, the first at time 0 and the second at the animation's length. The elbow goes from
    // no rotation to a quarter turn about z; since the node uses the transposed matrix, the
    // negative z component swings the forearm from +y towards -x.
    elbow.sources = {{L::S32, 1, {0, double(kKitSceneAnimationLength)}},
                     {L::Float, 4, {0, 0, 0, 1, 0, 0, -halfTurn, halfTurn}}};
    elbow.samplers = {{1, 0, 1, {-1, -1}}};
    elbow.channels = {{kKitSceneElbowNode, L::animation::kRotationChannel, 0, ""}};
    bdae::Animation rise;
    rise.id = kKitSceneMorphAnimation;
    // The weight runs from 0, the base shape, to 1, the full target, over the same time as the
    // elbow's bend.
    rise.sources = {{L::S32, 1, {0, double(kKitSceneAnimationLength)}}, {L::Float, 1, {0, 1}}};
    rise.samplers = {{1, 0, 1, {-1, -1}}};
    // The weight belongs to the morph controller, so the channel names the controller and not the
    // node that instantiates it.
    rise.channels = {{kKitSceneMorphController, L::animation::kMorphWeightChannel, 0, ""}};
    d.animations = {elbow, rise};
    // The clip covers exactly the span of both animations' keys.
    d.clips = {{kKitSceneClip, 0, kKitSceneAnimationLength}};
    bdae::EventsTrack events{L::S32, {}, {}};
    for (const KitSceneEvent& event : kKitSceneEvents) {
        // Keys and lists grow together: entry i of the lists holds the names for the time at entry
        // i of the keys, here one name a key.
        events.keys.push_back(event.time);
        events.lists.push_back({event.name});
    }
    d.events = events;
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
    // The camera is aimed by naming the cube's node, so its own node needs a position but no
    // rotation.
    camera.target = std::string("#") + kKitSceneCubeNode;
    d.cameras = {camera};
    // Built before the scene's node list because the force URLs still have to be added to its one
    // instance.
    bdae::Node emitterNode = node(kKitSceneEmitterNode, placement.emitter, L::scene::kEmitter,
                                  std::string("#") + kKitSceneEmitter, 4);
    // The URLs name the nodes that hold the forces: a system binds the force nodes below them.
    emitterNode.instances[0].forces = {std::string("#") + kKitSceneGravityNode,
                                       std::string("#") + kKitSceneFloorNode};
    bdae::VisualScene scene;
    scene.id = "kit-scene";
    scene.name = "Kit scene";
    // The arm's joints and the arm's mesh are separate nodes. The mesh node stays at the origin
    // because the skinned positions are already in world space and the joints alone place the arm.
    scene.nodes = {
        node(kKitSceneCameraNode, placement.camera, L::scene::kCamera, "#camera-optics"),
        node(kKitSceneLightNode, placement.light, L::scene::kLight,
             std::string("#") + kKitSceneLight),
        node(kKitSceneCubeNode, {0, 0, 0}, L::scene::kGeometry, "#cube-geometry", 0),
        node(kKitScenePaneNode, placement.pane, L::scene::kGeometry, "#pane-geometry", 1),
        armJoints(placement),
        node(kKitSceneArmNode, {0, 0, 0}, L::scene::kController, "#arm-skin", 3),
        node(kKitSceneMorphNode, placement.morph, L::scene::kController,
             std::string("#") + kKitSceneMorphController, 2),
        emitterNode,
        forceNode(kKitSceneGravityNode, placement.gravityNode, kKitSceneGravity, -1),
        forceNode(kKitSceneFloorNode, placement.floor, kKitSceneFloor, 1)};
    d.visualScenes = {scene};
    bdae::Instance instance;
    instance.kind = L::scene::kVisualScene;
    // Must name the id given to the visual scene above.
    instance.url = "#kit-scene";
    d.scene = {instance};
    return d;
}

// Writes everything the scene needs into the folder and returns false at the first step that
// fails. Files written before that point stay where they are.
bool writeKitScene(const std::string& folder, std::string& error)
{
    // Pairs each file name with its text. The effects refer to the shaders by these same name
    // constants, so a shader added to an effect needs an entry here too.
    const struct {
        const char* name;
        const char* text;
    } shaders[] = {{kKitSceneLitVertexShader, kKitSceneLitVertexSource},
                   {kKitSceneLitFragmentShader, kKitSceneLitFragmentSource},
                   {kKitScenePaneVertexShader, kKitScenePaneVertexSource},
                   {kKitScenePaneFragmentShader, kKitScenePaneFragmentSource},
                   {kKitSceneSkinVertexShader, kKitSceneSkinVertexSource},
                   {kKitSceneParticleVertexShader, kKitSceneParticleVertexSource},
                   {kKitSceneParticleFragmentShader, kKitSceneParticleFragmentSource}};
    for (const auto& shader : shaders)
        if (!writeFileBytes(folder + "/" + shader.name, shader.text, std::strlen(shader.text),
                            error))
            return false;
    // The order matters: zip packs the two documents, so both must be on disk first, and && stops
    // the chain on failure. The second kitScene call takes the default placement with quantized
    // positions. ImageMagick fills 64 by 64 pixels with the second colour and draws two 32 by 32
    // squares of the first on the diagonal, a two-by-two checkerboard; PNG24 leaves out the alpha
    // channel. Both programs are given bare file names, which are relative to the folder. The
    // picture and the shaders stay outside the archive.
    return writeDocument(folder + "/" + kKitSceneFile, kitScene(), error) &&
           writeDocument(folder + "/" + kKitSceneQuantizedFile, kitScene({}, true), error) &&
           runProgram(folder,
                      {"convert", "-size", "64x64", "xc:" + hexColour(kKitScenePictureSecond),
                       "-fill", hexColour(kKitScenePictureFirst), "-draw", "rectangle 0,0 31,31",
                       "-draw", "rectangle 32,32 63,63", std::string("PNG24:") + kKitScenePicture},
                      error) &&
           runProgram(
               folder,
               {"zip", "-q", "-X", "-j", kKitSceneArchive, kKitSceneFile, kKitSceneQuantizedFile},
               error);
}

}  // namespace databuild

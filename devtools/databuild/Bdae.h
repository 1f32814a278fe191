// A .bdae document as plain values, and the writer that lays it into a BRES container: the
// document record at the root, vertex and index data in the removable tail, everything else in
// the main data. Hooks store wrong fields for tests of the engine's loader; the layout stays
// that of the true file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "databuild/Bres.h"
#include "databuild/layout.h"

namespace databuild {
namespace bdae {

// Numbers stored as one value type (layout::bdae::ValueType), `components` to an element.
struct Values {
    uint32_t type = layout::bdae::Float;
    uint32_t components = 1;
    std::vector<double> values;  // elements x components, converted to the type when written

    uint32_t elements() const { return components ? uint32_t(values.size() / components) : 0; }
};

struct AnimationSampler {
    uint32_t interpolation = 1;  // 0 step
    int32_t input = 0;           // source indices
    int32_t output = 1;
    std::array<int32_t, 2> optional = {-1, -1};
};

struct AnimationChannel {
    std::string target;
    uint32_t type = 1;
    uint32_t parameter = 0;     // the byte, for the types outside 62-67
    std::string parameterName;  // the types 62-67
};

struct AnimationDefaults {
    uint32_t mask = 0;
    int32_t count = 0;
    std::vector<uint8_t> value;  // empty: no value record
};

struct AnimationQuantisation {
    uint32_t encoding = 0;  // 0 s8, 1 s16, 2 float
    std::vector<float> scale;
    std::vector<float> offset;
};

struct Animation {
    std::string id;
    std::vector<Values> sources;  // the elements are the keys
    std::vector<AnimationSampler> samplers;
    std::vector<AnimationChannel> channels;
    std::optional<AnimationDefaults> defaults;
    std::optional<AnimationQuantisation> quantisation;
};

struct Clip {
    std::string id;
    int32_t start = 0;
    int32_t end = 0;
};

// Named key events: key i owns list i, the names reported when an animation passes it.
struct EventsTrack {
    uint32_t keyType = layout::bdae::S32;  // U8 or U16 frame numbers at 30 a second, S32 ms
    std::vector<double> keys;              // converted to the key type when written
    std::vector<std::vector<std::optional<std::string>>> lists;  // a name left out is null
};

// The extra parameters of a point light (the attenuation) or a spot light (all of them).
struct LightExtras {
    std::array<float, 3> attenuation = {1, 0, 0};  // constant, linear, quadratic
    float cone = 45;                               // spots only
    float falloff = 2;
};

struct Light {
    std::string id;
    std::array<uint8_t, 4> colour = {255, 255, 255, 255};
    uint32_t kind = 0;                                 // 0 ambient, 1 point, 2 spot, 3 directional
    float intensity = 0;                               // the colour is scaled by intensity / 255
    std::optional<LightExtras> extras = std::nullopt;  // 12 bytes, 20 for a spot
};

struct Camera {
    std::string id;
    uint32_t orthographic = 0;
    float fovOrMag = 0;  // the horizontal field of view in degrees, or the magnification
    float aspect = 0;
    float nearPlane = 0;
    float farPlane = 0;
    std::optional<std::string> target = std::nullopt;  // "#" + a node's UID
};

// How a node turns towards the camera.
struct Billboard {
    uint32_t mode = 0;    // 2: about the axis only
    uint32_t facing = 0;  // 2: towards the viewing plane
    std::array<float, 3> front = {0, 0, 1};
    std::array<float, 3> axis = {0, 1, 0};
};

struct Image {
    std::string id;
    std::string file;
    // An image file list when there are frames: one key time (`frameTimes`, type 1, 3 or 4) and
    // one file name per frame.
    Values frameTimes{layout::bdae::U8, 1, {}};
    std::vector<std::string> frames;
};

// The vertex inputs of one technique: for each pass, the vertex attribute of each input.
struct VertexInputs {
    std::string technique;
    std::vector<std::vector<uint8_t>> passes;
};

struct InstanceMaterial {
    std::optional<std::string> file;  // external document
    std::string url;                  // "#" + material id
    int32_t index = 0;                // the material's index in this document
    // By driver family, in the record's order (layout::bdae::scene::kInputLists): bits 0x60,
    // 0x7 (fixed-function), 0x18 (programmable), 0x300.
    std::array<std::vector<VertexInputs>, layout::bdae::scene::kInputListCount> inputs = {};
};

struct Instance;

// A category of a modular skin: its modules are controller instances (their kind is not written).
struct ModularCategory {
    std::string name;
    std::string defaultModule;  // a module's name: its URL
    std::vector<Instance> modules;
};

// The categories hold the C + E records: the last `extraSlots` are the extra slots' defaults.
struct ModularSkin {
    std::vector<ModularCategory> categories;
    uint32_t extraSlots = 0;
};

// An instance entry. Kinds 2, 3 and 9 (controller, geometry, emitter) carry a file, instance
// materials and the node's rendering layer, an emitter also the URLs of the forces acting on it;
// kind 11 (modular skin) its categories instead of a URL; the others only the URL.
struct Instance {
    uint32_t kind = layout::bdae::scene::kGeometry;
    std::string url;
    std::optional<std::string> file;
    std::vector<InstanceMaterial> materials;
    uint32_t layer = 0;
    ModularSkin modular = {};
    std::vector<std::string> forces = {};  // "#" + a force's id
};

struct Node {
    std::string id;
    std::string name;
    std::string scopeId;
    std::array<float, 3> position = {0, 0, 0};
    std::array<float, 4> rotation = {0, 0, 0, 1};
    std::array<float, 3> scale = {1, 1, 1};
    uint32_t visible = 1;
    std::vector<Node> children;
    std::vector<Instance> instances;
    std::optional<std::string> userData;  // a record of one string
    std::optional<Billboard> billboard;
};

struct VisualScene {
    std::string id;
    std::string name;
    std::vector<Node> nodes;
};

struct Attribute {
    uint32_t attribute = 0;  // 0 position, 1-4 texcoord, 5 normal, ...
    uint16_t offset = 0;
    uint8_t type = layout::bdae::Float;
    uint8_t components = 3;
    std::optional<std::array<float, 6>> dequantisation;  // scale x, y, z, offset x, y, z
};

struct MeshBuffer {
    uint32_t primitive = 0;  // 0 triangles, 1 strip, 2 lines, 3 line strip, 4 loop
    std::array<int8_t, layout::bdae::geometry::kSourceCount> sources;  // by attribute, -1 absent
    uint32_t firstVertex = 0;
    uint32_t lastVertex = 0;  // from 65536 on the indices are u32
    std::vector<uint32_t> indices;

    MeshBuffer() { sources.fill(-1); }
};

struct Geometry {
    std::string id;
    uint32_t kind = 0;  // 0 mesh
    bool interleaved = false;
    std::vector<Values> streams;  // separate layout
    // Interleaved layout: the vertex count, the stride and the vertex bytes.
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    std::vector<Attribute> attributes;
    std::vector<uint8_t> vertices;
    std::vector<MeshBuffer> buffers;
    std::array<float, 6> box = {0, 0, 0, 0, 0, 0};  // min x, y, z, max x, y, z
};

struct Morph {
    std::string source;  // "#" + geometry or controller id
    uint32_t method = 0;
    std::vector<int32_t> targets;  // geometry indices
    std::vector<float> weights;    // one per target
};

// One source vertex's influences: joint indices and the weights paired with them (written
// padded with zeros to the skin's maximum influences).
struct Influence {
    std::array<uint8_t, layout::bdae::controller::kSkinIndexBytes> joints = {0, 0, 0, 0};
    std::vector<float> weights;
};

struct Skin {
    std::string source;  // "#" + geometry or controller id
    std::array<float, 16> bindShape = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<std::string> joints;                  // scope ids
    std::vector<std::array<float, 16>> inverseBinds;  // one per joint
    std::vector<std::array<float, 6>> boxes;          // none, or one per joint
    uint8_t maxInfluences = 1;
    std::vector<Influence> influences;  // one per source vertex
};

struct Controller {
    uint32_t kind = layout::bdae::controller::kMorph;
    std::string id;
    Morph morph;
    Skin skin;
};

// A parameter setting of a material or an effect parameter. The value of kind 12 is `images`
// (image indices), of kind 17 `urls` (each a string record, also when empty), of kind 20
// `technique`; the other kinds store `value`. (The fields added last have default initializers
// so that the short brace forms stay free of missing-initializer warnings.)
struct Parameter {
    std::string name;
    uint32_t kind = 4;
    uint32_t shaderType = 0;  // effects only
    uint32_t dimensions = 1;  // effects only
    uint32_t elements = 1;
    std::vector<uint8_t> value;
    std::vector<int32_t> images;
    std::vector<std::string> urls = {};
    std::string technique = {};
};

// The 19 words of a pass's render state, the engine's defaults unless changed.
struct RenderState {
    std::array<uint32_t, layout::bdae::effect::kRenderStateWords> words;

    RenderState();
    // One of the enable bits of the flag word (layout::bdae::effect::kBlendBit ...).
    RenderState& flag(unsigned bit, bool on);
};

struct FixedBinding {
    uint16_t shaderType = 0xFF;  // none
    uint16_t occurrence = 0;
    uint16_t parameter = 0;  // the effect parameter's index
    uint16_t stage = 0;
};

struct ShaderBinding {
    std::string symbol;
    uint16_t parameter = 0;  // the effect parameter's index
    uint32_t stage = 0;
};

// A render pass. Profile 0 writes the fixed-function fields, profile 1 the programmable ones.
struct Pass {
    RenderState renderState;
    uint32_t vertexState = 0;
    std::array<uint32_t, layout::bdae::effect::kFragmentStateWords> fragmentState = {};
    std::vector<FixedBinding> fixedBindings;
    std::optional<std::string> vertexFile;
    std::optional<std::string> vertexText;  // put before the file's text
    std::optional<std::string> fragmentFile;
    std::optional<std::string> fragmentText;
    std::vector<ShaderBinding> shaderBindings;
};

// Techniques of profiles 2 and 3 have no passes. A name alone makes a technique without passes.
struct Technique {
    std::string name;
    std::vector<Pass> passes;

    Technique() = default;
    Technique(const char* n) : name(n) {}
    Technique(std::string n, std::vector<Pass> p = {}) : name(std::move(n)), passes(std::move(p)) {}
};

struct Profile {
    std::vector<Technique> techniques;
    std::vector<Parameter> params;
};

struct Effect {
    std::string id;
    std::array<Profile, layout::bdae::effect::kProfileCount> profiles;
};

struct Material {
    std::string id;
    std::optional<std::string> effectFile;  // external effect document
    std::string effectUrl;                  // "#" + effect id
    int32_t effect = 0;                     // -1: external
    std::vector<Parameter> settings;
    std::array<int32_t, 2> images = {-1, -1};
};

// A particle emitter. Times are in seconds; variations are fractions of their base, the life's
// excepted (seconds). An empty float block is written as a null reference.
struct Emitter {
    std::string id;
    int32_t type = 0;  // 0 box, 1 sphere, 2 cylinder
    // Box {depth, width, height}; sphere {radius}; cylinder {radius, height}.
    std::vector<float> shape;
    int32_t maxParticles = 0;
    float birthRate = 0;  // particles a second
    float life = 0;
    float lifeVariation = 0;
    float targetSize = 0;
    float sizeVariation = 0;
    float sizeGrowthTime = 0;
    float sizeFadeTime = 0;
    float speed = 0;  // units a second
    float speedVariation = 0;
    int32_t directionType = 0;  // 0 random, 1 given, 2 variation only
    // Type 1 {x, y, z, variation}; type 2 {unread, variation}.
    std::vector<float> direction;
    float animOffset = 0;
    float animOffsetVariation = 0;
    int32_t animKeyMappingType = 0;  // 1: the animation stretched over the particle's life
    float animLength = 0;
    float animLengthVariation = 0;
    float animScaleMultiplier = 0;
    float animScaleMultiplierVariation = 0;
    float spinTime = 0;  // seconds a turn
    float spinVariation = 0;
    float spinPhase = 0;  // radians
    float spinPhaseVariation = 0;
    int32_t spinAxisType = 0;     // 0 random, 1 given, 2 along the velocity
    std::vector<float> spinAxis;  // type 1 {x, y, z, variation}

    Emitter() = default;
    Emitter(const char* i) : id(i) {}
    Emitter(std::string i) : id(std::move(i)) {}
};

// A force field acting on particles. Its parameters in file order: gravity {strength, decay,
// type}, wind {strength, decay, type, turbulence, frequency, scale}, deflector {bounce,
// variation, chaos, friction, inheritVelocity, width, length}. The type of a gravity or a wind
// (0 planar, else radial) is written as an int, every other value as a float; an empty list is
// written as a null reference.
struct Force {
    std::string id;
    uint32_t kind = 0;  // 0 gravity, 1 wind, 2 deflector
    std::vector<double> parameters;

    Force() = default;
    Force(const char* i) : id(i) {}
    Force(std::string i, uint32_t k = 0, std::vector<double> p = {})
        : id(std::move(i)), kind(k), parameters(std::move(p))
    {
    }
};

struct Document {
    std::string version = layout::bdae::kVersion;
    uint32_t upAxis = 1;
    uint32_t animationFlag = 0;
    uint32_t origin = 0;                    // bit 31: registered in slot 1 (a dependency)
    std::optional<std::string> dependency;  // the file loaded before this one
    std::vector<Animation> animations;
    std::optional<EventsTrack> events;
    std::vector<Clip> clips;
    std::vector<Camera> cameras;
    std::vector<Light> lights;
    std::vector<Image> images;
    std::vector<Effect> effects;
    std::vector<Material> materials;
    std::vector<Geometry> geometries;
    std::vector<Controller> controllers;
    std::vector<Emitter> emitters;
    std::vector<Force> forces;
    std::vector<VisualScene> visualScenes;
    std::vector<Instance> scene;
};

// A record is named by its path from the root: "root", "images[0]", "images[0].list",
// "animations[1].samplers[0]", "animations[1].sources[2]", "animations[1].defaults",
// "animations[1].quantisation", "visualScenes[0].nodes[1].children[0]",
// "visualScenes[0].nodes[1].instances[0]" (the 8-byte entry) and ".instances[0].record",
// an emitter instance's force URL references ".instances[0].forces",
// "emitters[0]" and its float blocks "emitters[0].shape", ".direction", ".spinAxis",
// "forces[0]" and its values "forces[0].parameters",
// "geometries[0].mesh", "geometries[0].streams[1]", "geometries[0].vertices" (interleaved),
// "geometries[0].attributes[2]", "geometries[0].buffers[0]", "controllers[0].morph",
// "controllers[0].skin" and its ".skin.inverseBinds", ".skin.joints" (the string references),
// ".skin.influences", ".skin.boxes" (".skin.influences" also takes a dataBytes cut),
// "materials[0].settings[1]", "effects[0].profiles[1].params[0]", "lights[0]", "clips[0]",
// "lights[0].extras", "cameras[0]", "visualScenes[0].nodes[0].billboard", the events track
// "eventsTrack", its key times "eventsTrack.keys", its 8-byte lists "eventsTrack.lists[1]" and
// their name reference arrays "eventsTrack.lists[1].names" ...
// A parameter's element count is "<parameter>.elements", its value "<parameter>.value" (for
// kind 17 the array of URL references, for kind 20 the 8-byte record).
// Effects: "effects[0].profiles[1].techniques[0]", "...techniques[0].passes[1]",
// "...passes[1].bindings[0]".
// A modular skin instance: "<instance>.record" (the 12-byte record), its categories
// "<instance>.record.categories[0]", their modules "...categories[0].modules[1]" and each
// module's controller instance "...modules[1].controller" (with ".materials[0]" as below).
// Instance materials: "<instance>.materials[0]" (the 60-byte record), its vertex-input entries
// "<instance>.materials[0].inputs[1][0]" (list 1, entry 0), their pass records
// "...inputs[1][0].passes[2]" and the attribute bytes "...passes[2].attributes".
// An image file list's embedded animation is "images[0].list" with fields from 4.
struct Field {
    std::string record;
    uint32_t offset = 0;

    bool operator<(const Field& other) const
    {
        return std::tie(record, offset) < std::tie(other.record, other.offset);
    }
};

struct Hooks {
    BresHooks bres;
    std::map<Field, uint32_t> words;          // the u32 stored at a field
    std::map<Field, std::string> references;  // a listed reference re-aimed at another record
    std::map<std::string, size_t> dataBytes;  // a record's tail data written this short
    // A listed reference re-aimed at the place this many bytes before the file's end (0: the
    // end itself), so that what it names runs past the image.
    std::map<Field, uint32_t> fromEnd;
};

// The container with the document laid into it, and where each record went.
struct Laid {
    Bres file;
    std::map<std::string, BresPlace> records;
};

Laid lay(const Document& document, const std::map<std::string, size_t>& dataBytes = {});
// The file's bytes. Asserts that every hooked record exists and that a re-aimed field holds a
// reference (not null).
std::vector<uint8_t> write(const Document& document, const Hooks& hooks = {});

}  // namespace bdae
}  // namespace databuild

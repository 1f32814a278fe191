/*
 * Builds Document values in memory: two minimal meshes, a wide set of animations, a particle
 * scene, and variants of the last two that carry missing, mismatched or out-of-range data. The
 * animations come from a few helpers: keyed makes one channel over a time source and a value
 * source, nodeAnimation and material specialise it, and textureTransform builds several channels
 * at once. The hook functions pair a document with Hooks that overwrite stored words or re-aim
 * references when the writer runs. Hooks find records by path, such as "animations[2].defaults",
 * so the order in which elements are put into the vectors matters.
 */
#include "databuild/BdaeSamples.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "databuild/Bytes.h"

namespace databuild {
namespace bdae {
namespace samples {

namespace L = layout::bdae;

// Uses the separate layout, with one stream per attribute. Both streams must give the same number
// of elements: 9 floats / 3 components and 6 shorts / 2 components are 3 vertices each.
Geometry separateTriangle()
{
    Geometry g;
    g.id = "triangle";
    g.streams = {{L::Float, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {L::S16, 2, {0, 0, 4096, 0, 0, 4096}}};
    MeshBuffer b;
    // The slot is the attribute and the stored number is the stream, so position reads stream 0
    // and the first texture coordinate stream 1. The other slots keep the -1 of the constructor,
    // which means absent.
    b.sources[0] = 0;
    b.sources[1] = 1;
    // This is the index of the last vertex and not the count, so three vertices give 2.
    b.lastVertex = 2;
    b.indices = {0, 1, 2};
    g.buffers = {b};
    g.box = {0, 0, 0, 1, 1, 0};
    return g;
}

// Uses the interleaved layout, where the attributes share one block of bytes and are found by
// offset and stride.
Geometry interleavedLine()
{
    Geometry g;
    g.id = "line";
    g.interleaved = true;
    g.vertexCount = 2;
    // Three 16-bit positions take bytes 0 to 5, two bytes are padding, and the four colour bytes
    // start at 8, which makes 12. The vertex bytes below must be changed together with these
    // offsets.
    g.stride = 12;
    Attribute position;
    position.type = L::S16;
    // Stored shorts are multiplied by the first three numbers and moved by the last three. The
    // first vertex holds (1, 2, -1) and stands for (1 x 0.5 + 1, 2 x 0.5 + 2, -1 x 0.5 + 3) =
    // (1.5, 3, 2.5).
    position.dequantisation = std::array<float, 6>{0.5f, 0.5f, 0.5f, 1, 2, 3};
    Attribute colour;
    colour.attribute = 6;
    colour.offset = 8;
    colour.type = L::U8;
    colour.components = 4;
    g.attributes = {position, colour};
    // Shorts are stored low byte first: FF FF is -1, and 00 80 in the second vertex is -32768, the
    // lowest value the type holds.
    g.vertices = {1, 0,    2, 0, 0xFF, 0xFF, 0, 0, 10, 20, 30, 40,
                  0, 0x80, 3, 0, 4,    0,    0, 0, 50, 60, 70, 80};
    MeshBuffer b;
    b.primitive = 2;
    // Both attributes name source 0 because there is a single vertex block. The number is not the
    // position in `attributes`, which would be 1 for the colour.
    b.sources[0] = 0;
    b.sources[6] = 0;
    b.lastVertex = 1;
    b.indices = {0, 1};
    g.buffers = {b};
    g.box = {-1, -1, -1, 1, 1, 1};
    return g;
}

namespace {

// Key times of five keys in each encoding: 8-bit frames (0, 100, 499, 999 and 1999 ms), 16-bit
// frames (0, 499, 1499, 9999, 10033 ms) and milliseconds.
const Values kFrames8{L::U8, 1, {0, 3, 15, 30, 60}};
const Values kFrames16{L::U16, 1, {0, 15, 45, 300, 301}};
// The first key lies before time zero and the spacing is uneven, so a reader can assume neither a
// start at 0 nor a fixed step.
const Values kMilliseconds{L::S32, 1, {-40, 0, 250, 1000, 1600}};
// Holds copies of the three tables above. Objects with dynamic initialisation in one source file
// are set up in the order of their definition, so this array must stay below them.
const Values kTimes[] = {kFrames8, kFrames16, kMilliseconds};

std::vector<uint8_t> floatBytes(std::initializer_list<float> values)
{
    Bytes out;
    for (float value : values)
        out.f32(value);
    return out.data();
}

// The sampler reads source 0 as key times and source 1 as values, so `times` and `values` must go
// in that order. Nothing here checks that their element counts agree, and some callers pass lists
// that differ on purpose. The channel gets the name "target" and parameter byte 0; callers that
// need others overwrite channels[0] afterwards.
Animation keyed(const std::string& id, uint32_t channelType, const Values& times,
                const Values& values, uint32_t interpolation = 1)
{
    Animation a;
    a.id = id;
    a.sources = {times, values};
    a.samplers = {{interpolation, 0, 1, {-1, -1}}};
    a.channels = {{"target", channelType, 0, ""}};
    return a;
}

// How a node channel stores its values: floats without a quantisation record, floats with one
// of encoding 2 (its scale and offset unused), s8 and s16 with a scale and offset per component.
enum class Stored { Floats, FloatRecord, S8, S16 };
// addNodeChannel indexes this with a fixed bound of 4, so a new storage needs an entry here, a
// larger bound there and a case in both switches.
constexpr Stored kStored[] = {Stored::Floats, Stored::FloatRecord, Stored::S8, Stored::S16};

const char* storedName(Stored stored)
{
    switch (stored) {
    case Stored::Floats:
        return "float";
    case Stored::FloatRecord:
        return "float2";
    case Stored::S8:
        return "s8";
    case Stored::S16:
        return "s16";
    }
    // Reached only for a value outside the enum, since the cases cover each enumerator and return.
    return "";
}

// Five keys of a node channel of 1, 3 or 4 components in each storage, and its quantisation.
struct NodeKeys {
    // Each list holds five keys times the channel's components, the integers being raw values
    // before scale and offset. The lists need not describe the same motion: the first key of
    // kVectorKeys is (0, 0, 0) as floats, but its s8 x is -128 x 0.5 + 1 = -63.
    std::vector<double> floats, s8, s16;
    // One entry per component, so three for a vector, four for a rotation and one for a single
    // component or an angle.
    std::vector<float> s8Scale, s8Offset, s16Scale, s16Offset;
};

// The s8 and s16 keys include the ends of their ranges, -128 and 127, -32768 and 32767, so sign
// extension is covered as well as scaling.
const NodeKeys kVectorKeys = {
    {0, 0, 0, 1, 2, 3, -4, 5.5, 6.25, 10, -20, 30, 0.1, 0.2, 0.3},
    // Some keys round differently when the product is not rounded before the offset is added
    // (-72 x 0.1 - 2, -25698 x 0.01 + 1, -32551 x 0.001 + 3).
    {-128, 0, 127, 100, -50, 0, 1, 2, 3, -1, -72, -3, 64, 32, 16},
    // Key 0 with scale 0.01 and offset (1, 2, 3) stands for (2, 1.5, 3).
    {100, -50, 0, -32768, 32767, 0, 1000, 2000, 3000, -25698, 13, -32551, 12345, -12345, 1},
    {0.5f, 0.1f, -0.25f},
    {1, -2, 0.3f},
    {0.01f, 0.01f, 0.001f},
    {1, 2, 3},
};

// -102 x 0.3 - 3 and -2497 x 0.001 + 0.5 round differently when the product is not rounded
// first.
const NodeKeys kComponentKeys = {
    {0.5, -1.25, 3, 7, -0.1},
    {-128, 127, 0, -102, -77},
    {100, -32768, 32767, 0, -2497},
    {0.3f},
    {-3},
    {0.001f},
    {0.5f},
};

// Rotations that are equal, a quarter apart, opposite (the shorter arc turns one of them) and
// nearly equal (blended linearly); the quantised forms are not quite unit length.
const NodeKeys kQuaternionKeys = {
    {0,   0,   0,    1,    0,    0.38268343, 0,     0.92387953, 0.5,  0.5,
     0.5, 0.5, -0.5, -0.5, -0.5, -0.5,       -0.49, -0.51,      -0.5, -0.5},
    {0, 0, 0, 127, 0, 49, 0, 117, 64, 64, 64, 64, -64, -64, -64, -64, -62, -65, -64, -64},
    {0,     0,     0,      32767,  0,      12540,  0,      30273,  16384,  16384,
     16384, 16384, -16384, -16384, -16384, -16384, -16056, -16712, -16384, -16384},
    {1.0f / 127, 1.0f / 127, 1.0f / 128, 1.0f / 127},
    {0, 0.001f, -0.001f, 0},
    {1.0f / 32767, 1.0f / 32768, 1.0f / 32767, 1.0f / 32766},
    {0, 0, 0.0001f, 0},
};

// Angles in radians about the default axis.
const NodeKeys kAngleKeys = {
    {0, 0.5, 1.5707964, 3.1415927, -2},
    {0, 10, 31, 63, -40},
    {0, 1000, 3141, 6283, -4000},
    {0.05f},
    {0.1f},
    {0.0005f},
    {-0.25f},
};

// Chooses the value source and its quantisation record together, because the value type and the
// encoding number have to agree: S8 goes with 0, S16 with 1 and floats with 2 or with no record.
// The rest comes from keyed. Defaults are not set here; addNodeChannel adds them where they are
// wanted.
Animation nodeAnimation(const std::string& id, uint32_t channelType, const NodeKeys& keys,
                        uint32_t components, Stored stored, const Values& times,
                        uint32_t interpolation)
{
    Values values{L::Float, components, keys.floats};
    std::optional<AnimationQuantisation> quantisation;
    switch (stored) {
    case Stored::Floats:
        break;
    case Stored::FloatRecord:
        // The numbers are far from neutral, so a reader that wrongly applied them would show it: a
        // key of 1 would become 1 x 4 + 8 = 12.
        quantisation = AnimationQuantisation{2, std::vector<float>(components, 4),
                                             std::vector<float>(components, 8)};
        break;
    case Stored::S8:
        values = {L::S8, components, keys.s8};
        quantisation = AnimationQuantisation{0, keys.s8Scale, keys.s8Offset};
        break;
    case Stored::S16:
        values = {L::S16, components, keys.s16};
        quantisation = AnimationQuantisation{1, keys.s16Scale, keys.s16Offset};
        break;
    }
    Animation a = keyed(id, channelType, times, values, interpolation);
    a.channels[0].target = "node";
    a.quantisation = quantisation;
    return a;
}

// Every storage of a node channel, the key times and the sampler's interpolation (0 step, 1 and
// 7 linear) changing with the storage and the channel type.
void addNodeChannel(std::vector<Animation>& out, const std::string& name, uint32_t channelType,
                    const NodeKeys& keys, uint32_t components,
                    const std::optional<AnimationDefaults>& defaults = std::nullopt)
{
    // Four turns in a row have each remainder by 4 once, so each channel type gets one step
    // sampler, one of interpolation 7 and two of 1. For channel type 1 the turns are 1 to 4:
    // floats get 7 with kTimes[1], the float record 1 with kTimes[2], s8 step with kTimes[0] and
    // s16 1 with kTimes[1].
    for (size_t k = 0; k < 4; ++k) {
        const size_t turn = k + channelType;
        const uint32_t interpolation = turn % 4 == 3 ? 0 : turn % 4 == 1 ? 7 : 1;
        out.push_back(nodeAnimation(name + "." + storedName(kStored[k]), channelType, keys,
                                    components, kStored[k], kTimes[turn % 3], interpolation));
        out.back().defaults = defaults;
    }
}

AnimationDefaults vectorDefaults(float x, float y, float z)
{
    // Mask 7 sets one bit for each of the three components, and the count of 3 matches the three
    // floats (12 bytes) stored.
    return {7, 3, floatBytes({x, y, z})};
}

// The parameter is found by name and not by the parameter byte, so the whole channel from keyed is
// replaced: that one has an empty name.
Animation material(const std::string& id, const std::string& parameter, const Values& times,
                   const Values& values, uint32_t interpolation = 1)
{
    Animation a = keyed(id, L::animation::kNamedParameterFirst, times, values, interpolation);
    a.channels[0] = {"material", L::animation::kNamedParameterFirst, 0, parameter};
    return a;
}

// A one-byte colour channel with its default colour.
Animation colourByte(const std::string& id, uint32_t mask, int32_t count)
{
    // Each key is a single byte, and the mask says which colour component it belongs to. Callers
    // vary mask and count, while the stored default always has four bytes.
    Animation a = material(id, "Diffuse", kFrames16, {L::U8, 1, {0, 99, 255, 128, 7}});
    a.defaults = AnimationDefaults{mask, count, {10, 20, 30, 40}};
    return a;
}

// The times are in the unit of the time type given to textureTransform: 30 is one second of frames
// under U8 or U16, but 30 ms under S32.
struct TransformChannel {
    uint32_t type;  // 63 offset U ... 67 scale V
    std::vector<double> times;
    std::vector<double> values;
    uint32_t interpolation = 1;
};

// A texture transform: channel j keyed by sampler j over sources 2j (times) and 2j + 1.
Animation textureTransform(const std::string& id, uint32_t timeType,
                           const std::vector<TransformChannel>& channels)
{
    Animation a;
    a.id = id;
    // Each channel owns two sources, so its sampler's indices follow from j: channel 1 reads times
    // from source 2 and values from source 3. Sources, samplers and channels must be appended in
    // step for this to hold.
    for (size_t j = 0; j < channels.size(); ++j) {
        const TransformChannel& c = channels[j];
        a.sources.push_back({timeType, 1, c.times});
        a.sources.push_back({L::Float, 1, c.values});
        a.samplers.push_back(
            {c.interpolation, static_cast<int32_t>(2 * j), static_cast<int32_t>(2 * j + 1)});
        a.channels.push_back({"material", c.type, 0, "DiffuseMap"});
    }
    // All five defaults are stored, one per bit of mask 31, whichever channels are keyed. A
    // transform that keys only the rotation therefore still has values for its offsets and scales.
    a.defaults = AnimationDefaults{31, 5, floatBytes({0.1f, 0.2f, 30, 2, 3})};
    return a;
}

}  // namespace

Document trackAnimations()
{
    std::vector<Animation> a;
    // Each call appends four animations, named after the storage: position.float, position.float2,
    // position.s8 and position.s16.
    addNodeChannel(a, "position", 1, kVectorKeys, 3);
    addNodeChannel(a, "scale", 10, kVectorKeys, 3);
    const char* const axes[] = {"x", "y", "z"};
    for (uint32_t k = 0; k < 3; ++k) {
        // Types 2 to 4 key one component of the position and 11 to 13 one of the scale. The three
        // defaults differ from one another, so a component taken from the wrong place is noticed.
        addNodeChannel(a, std::string("position") + axes[k], 2 + k, kComponentKeys, 1,
                       vectorDefaults(1, 2, 3));
        addNodeChannel(a, std::string("scale") + axes[k], 11 + k, kComponentKeys, 1,
                       vectorDefaults(0.5f, 1.5f, -2.5f));
    }
    addNodeChannel(a, "rotation", 5, kQuaternionKeys, 4);
    // The angle channels turn about the axis of their defaults (used as it is, not normalised).
    const float axis[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0.6f, 0.8f}, {0.5f, 1, -2}};
    for (uint32_t k = 0; k < 4; ++k) {
        // The record has mask 8 and count 4, but its value is just the three floats of the axis;
        // the angle itself is what the channel keys.
        addNodeChannel(a, "angle" + std::to_string(6 + k), 6 + k, kAngleKeys, 1,
                       AnimationDefaults{8, 4, floatBytes({axis[k][0], axis[k][1], axis[k][2]})});
    }

    Animation weight = keyed("morph", 14, kFrames8, {L::Float, 1, {0, 0.25, 1, 0.5, 2}});
    // Replaced as a whole because this channel needs parameter byte 2, where keyed leaves 0.
    weight.channels[0] = {"mesh", 14, 2, ""};
    a.push_back(weight);
    // 200 to 100 over the first second.
    Animation light =
        keyed("light", 16, {L::S32, 1, {0, 1000, 1500, 2000, 2600}},
              {L::U8, 3, {200, 200, 200, 100, 100, 100, 250, 250, 250, 0, 128, 255, 255, 128, 0}});
    light.channels[0].target = "light";
    a.push_back(light);
    a.push_back(keyed("light.step", 16, kFrames16,
                      {L::U8, 3, {1, 2, 3, 255, 254, 253, 0, 0, 0, 128, 64, 32, 9, 99, 199}}, 0));
    // The keys include a fraction just below 1 and numbers outside 0 to 1, the edge cases when a
    // float has to become a visible or hidden state.
    a.push_back(keyed("visibility", 20, kFrames8, {L::Float, 1, {0, 0.99, 1, 2.5, -1}}));
    a.push_back(keyed("visibility.step", 20, kMilliseconds, {L::Float, 1, {1, 0, 3, 0.5, 1}}, 0));
    // The particle parameters, 33 and 39 of three components.
    for (uint32_t type = 28; type <= 46; ++type) {
        // These two types need three values a key. With the one-component list they would have 5
        // numbers where 15 are read.
        const bool vector = type == 33 || type == 39;
        // Gives each type its own numbers, so channels that are mixed up do not compare equal:
        // type 28 has f = 1 and keys 1, -1, 0.125, 0, 101, while type 46 has f = 19.
        const double f = type - 27;
        Values values{L::Float, 1, {f, -f, f / 8, 0, 100 + f}};
        if (vector)
            values = {
                L::Float, 3, {0, 0, 0, f, 2 * f, 3 * f, -1, 0.5, 0.25, 7, 7, 7, 1e3, -1e3, 0}};
        // The time encoding rotates with the type, and the types divisible by 5 (30, 35, 40 and
        // 45) are stepped.
        a.push_back(keyed("particle" + std::to_string(type), type, kTimes[type % 3], values,
                          type % 5 == 0 ? 0 : 1));
        a.back().channels[0].target = "particles";
    }

    // Named parameters of one to four floats, then colours of three and four bytes. Each value
    // list is five keys times the components, to match the five key times.
    a.push_back(material("float1", "Shininess", kMilliseconds, {L::Float, 1, {0.5, 1, 64, -3, 0}}));
    a.push_back(material("float2", "Offset", kFrames8,
                         {L::Float, 2, {0, 1, 2, 3, -4, -5, 0.5, 0.25, 8, 9}}));
    a.push_back(material("float3", "LightDir", kFrames16,
                         {L::Float, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, -1, -1, 0.3, 0.6, 0.9}}, 0));
    a.push_back(material(
        "float4", "Tint", kMilliseconds,
        {L::Float, 4, {0, 0, 0, 0, 1, 1, 1, 1, 0.5, 0.25, 0.125, 1, -1, 2, -3, 4, 9, 8, 7, 6}}));
    a.push_back(material("colour3", "Ambient", kFrames8,
                         {L::U8, 3, {0, 0, 0, 255, 255, 255, 250, 5, 128, 1, 2, 3, 200, 100, 50}}));
    a.push_back(material("colour4", "Specular", kMilliseconds,
                         {L::U8, 4, {10, 20,  30,  40,  250, 240, 230, 220, 0, 255,
                                     0,  255, 128, 128, 128, 128, 1,   1,   1, 1}}));
    // Gives masks 1, 2, 4 and 8 with counts 2, 3, 4 and 5, so each colour component is keyed alone
    // once.
    for (uint32_t k = 0; k < 4; ++k)
        a.push_back(colourByte("colour1." + std::to_string(k), 1u << k, 2 + k));
    // One byte and no track: no defaults, a count below 2, a mask of two components.
    Animation alone = colourByte("colour1.nodefaults", 1, 2);
    alone.defaults.reset();
    a.push_back(alone);
    a.push_back(colourByte("colour1.count1", 2, 1));
    a.push_back(colourByte("colour1.mask3", 3, 2));

    a.push_back(textureTransform("uv.rotation", L::U8, {{65, {0, 15, 30}, {0, 90, 180}}}));
    // Each channel keyed at its own times.
    a.push_back(textureTransform(
        "uv.offsetu.rotation", L::S32,
        {{63, {0, 100, 200, 300}, {0, 1, 0.5, -1}}, {65, {0, 500, 1000}, {45, -45, 720}}}));
    a.push_back(textureTransform("uv.offsetv.scales", L::U16,
                                 {{64, {0, 30}, {0.25, 0.75}},
                                  {66, {0, 15, 45}, {1, 2, 0.5}, 0},
                                  {67, {0, 60, 90, 120}, {3, 1, 4, 1}}}));
    // The channels are not in the order of their types, and one has a single key, so a reader must
    // go by the type and not by the position.
    a.push_back(textureTransform("uv.four", L::S32,
                                 {{66, {-100, 100}, {1, 3}},
                                  {63, {0}, {0.5}},
                                  {67, {0, 250, 500, 750, 1000}, {1, 2, 3, 4, 5}, 0},
                                  {64, {0, 1000}, {-0.5, 0.5}}}));
    a.push_back(textureTransform("uv.all", L::U8,
                                 {{63, {0, 3, 15}, {0, 0.1, 0.2}},
                                  {64, {0, 30}, {1, 0}, 0},
                                  {65, {0, 15, 30, 60}, {0, 30, 60, 90}, 7},
                                  {66, {0}, {2}},
                                  {67, {0, 60}, {0.5, 1.5}}}));
    // A channel of another type between two texture channels sets nothing.
    a.push_back(textureTransform(
        "uv.foreign", L::S32,
        {{63, {0, 1000}, {0, 1}}, {20, {0, 1000}, {5, 6}}, {65, {0, 1000}, {0, 90}}}));

    // Records that fall short.
    Animation noKeys =
        nodeAnimation("position.nokeys", 1, kVectorKeys, 3, Stored::Floats, {L::U8, 1, {}}, 1);
    // The time source was passed in empty, so both sources now have no elements, while the sampler
    // still points at them.
    noKeys.sources[1].values.clear();
    a.push_back(noKeys);
    Animation oneKey =
        nodeAnimation("position.onekey", 1, kVectorKeys, 3, Stored::S16, {L::S32, 1, {500}}, 1);
    // Keeps the first key, three components, to match the single time. Its raw (100, -50, 0)
    // stands for (2, 1.5, 3).
    oneKey.sources[1].values.resize(3);
    a.push_back(oneKey);
    Animation noSamplers =
        nodeAnimation("position.nosamplers", 1, kVectorKeys, 3, Stored::Floats, kFrames8, 1);
    noSamplers.samplers.clear();
    a.push_back(noSamplers);
    Animation noOutput =
        nodeAnimation("position.nooutput", 1, kVectorKeys, 3, Stored::Floats, kFrames8, 1);
    // The animation has sources 0 and 1 only, so 2 is one past the last.
    noOutput.samplers[0].output = 2;
    a.push_back(noOutput);
    a.push_back(
        nodeAnimation("positiony.nodefaults", 3, kComponentKeys, 1, Stored::S8, kMilliseconds, 1));
    a.push_back(nodeAnimation("angle9.nodefaults", 9, kAngleKeys, 1, Stored::Floats, kFrames8, 1));
    Animation noTransformDefaults =
        textureTransform("uv.nodefaults", L::S32, {{63, {0, 1000}, {0, 1}}});
    noTransformDefaults.defaults.reset();
    a.push_back(noTransformDefaults);
    Animation fewerSamplers = textureTransform(
        "uv.fewersamplers", L::S32,
        {{63, {0, 1000}, {0, 1}}, {64, {0, 1000}, {1, 0}}, {66, {0, 1000}, {1, 2}}});
    // Leaves three channels with two samplers. The last channel's sources 4 and 5 stay in place,
    // but no sampler refers to them.
    fewerSamplers.samplers.pop_back();
    a.push_back(fewerSamplers);
    // Channel types that no track plays.
    for (uint32_t type : {0u, 17u, 19u, 21u, 26u, 47u, 61u, 68u, 255u})
        a.push_back(
            keyed("type" + std::to_string(type), type, kFrames8, {L::Float, 1, {1, 2, 3, 4, 5}}));

    Document d;
    d.animations = a;
    // The image list whose frames the list track swaps: 1000 ms long.
    d.images = {
        {"flames", "", {L::S32, 1, {0, 250, 500, 1000}}, {"a.png", "b.png", "c.png", "d.png"}}};
    return d;
}

// Collects animations whose data disagrees with what their channel type or records announce. The
// first files need no hooks, as plain document values can express the mismatch; only the last
// overwrites stored words.
std::vector<HookedDocument> trackHooks()
{
    namespace A = L::animation;
    const auto one = [](Animation a) {
        Document d;
        d.animations = {std::move(a)};
        return d;
    };
    std::vector<HookedDocument> out;
    Animation shortOutput =
        nodeAnimation("position.shortoutput", 1, kVectorKeys, 3, Stored::Floats, kFrames8, 1);
    // Twelve numbers are four keys of three components, against five key times.
    shortOutput.sources[1].values.resize(12);
    // As many values as times, of one component where the track reads three.
    Animation narrowOutput =
        nodeAnimation("position.narrowoutput", 1, kComponentKeys, 1, Stored::Floats, kFrames8, 1);
    Document outputs;
    outputs.animations = {shortOutput, narrowOutput};
    out.push_back({"short-outputs.bdae", outputs, {}});
    Animation unknown =
        nodeAnimation("position.encoding3", 1, kVectorKeys, 3, Stored::S16, kMilliseconds, 1);
    // Encodings 0 to 2 are the known ones. The sources and the scale and offset remain those of
    // valid s16 data, so the encoding number alone is out of line.
    unknown.quantisation->encoding = 3;
    out.push_back({"unknown-encoding.bdae", one(unknown), {}});

    // All of these have five keys, so only the layout is unusual: 25 numbers are five components a
    // key, 10 are two.
    Document layouts;
    layouts.animations = {
        material("float5", "Wide", kFrames8, {L::Float, 5, std::vector<double>(25, 0.5)}),
        material("colour2", "Pair", kFrames8, {L::U8, 2, std::vector<double>(10, 9)}),
        material("colour5", "Wide", kFrames8, {L::U8, 5, std::vector<double>(25, 9)}),
        material("ushort1", "Level", kFrames8, {L::U16, 1, {1, 2, 3, 4, 5}}),
        // Every colour component from one byte a key.
        colourByte("colour1.mask15", 15, 2),
    };
    out.push_back({"material-layouts.bdae", layouts, {}});

    // References the file does not hold: outside it, or into its header. A field left out of
    // the offset table keeps the word stored in it.
    const uint32_t outside = 0x3FFFFFF0;
    Animation values =
        nodeAnimation("position.valuesoutside", 1, kVectorKeys, 3, Stored::Floats, kFrames8, 1);
    // The list is emptied so that its data reference is null and not listed in the offset table.
    // The word hooked in below then stays as it is instead of being treated as a listed reference.
    values.sources[1].values.clear();
    Animation times =
        nodeAnimation("position.timesoutside", 1, kVectorKeys, 3, Stored::Floats, kFrames8, 1);
    times.sources[0].values.clear();
    Animation defaults = nodeAnimation("positionz.defaultsoutside", 4, kComponentKeys, 1,
                                       Stored::Floats, kMilliseconds, 1);
    defaults.defaults = AnimationDefaults{7, 3, {}};
    Animation header =
        nodeAnimation("position.valuesinheader", 1, kVectorKeys, 3, Stored::S8, kFrames16, 1);
    header.sources[1].values.clear();
    Document references;
    // The hook paths below use these positions: 0 values, 1 times, 2 defaults, 3 header. A
    // reordering could leave every path valid and still hook the wrong animation, which the
    // writer's check for existing records would not catch.
    references.animations = {values, times, defaults, header};
    HookedDocument outsideFile{"references-outside.bdae", references, {}};
    Hooks& hooks = outsideFile.hooks;
    // An emptied source is written with no keys. The count is set back to 5, equal to the other
    // source of the same animation, so that a reader has a reason to follow the reference.
    for (const char* source :
         {"animations[0].sources[1]", "animations[1].sources[0]", "animations[3].sources[1]"})
        hooks.words[{source, A::kSourceKeys}] = 5;
    hooks.words[{"animations[0].sources[1]", A::kSourceData}] = outside;
    hooks.words[{"animations[1].sources[0]", A::kSourceData}] = outside;
    // Needs no count hook: the mask 7 and count 3 are already stored, and only the value is
    // absent.
    hooks.words[{"animations[2].defaults", A::kDefaultsValue}] = outside;
    hooks.words[{"animations[3].sources[1]", A::kSourceData}] = 8;
    out.push_back(outsideFile);
    return out;
}

namespace {

namespace S = L::scene;

Node particleNode(const std::string& id, const std::array<float, 3>& position, Instance instance)
{
    Node n;
    n.id = n.name = id;
    n.position = position;
    n.instances = {std::move(instance)};
    return n;
}

// The URL and index 0 both refer to the material that particleSystems puts first, so they must
// change together. An empty force list is allowed and means that no force is named.
Instance emitterInstance(const std::string& emitter, std::vector<std::string> forces)
{
    Instance i;
    i.kind = S::kEmitter;
    i.url = "#" + emitter;
    i.materials = {{std::nullopt, "#spark-material", 0}};
    i.layer = 3;
    i.forces = std::move(forces);
    return i;
}

// Every float of an emitter and its blocks, and every value of a force, set to `value`.
void fillFloats(Document& d, float value)
{
    for (Emitter& e : d.emitters) {
        // The list is written out by hand, so a float added to Emitter has to be added here as
        // well. The integer fields are left alone.
        for (float* f :
             {&e.birthRate, &e.life, &e.lifeVariation, &e.targetSize, &e.sizeVariation,
              &e.sizeGrowthTime, &e.sizeFadeTime, &e.speed, &e.speedVariation, &e.animOffset,
              &e.animOffsetVariation, &e.animLength, &e.animLengthVariation, &e.animScaleMultiplier,
              &e.animScaleMultiplierVariation, &e.spinTime, &e.spinVariation, &e.spinPhase,
              &e.spinPhaseVariation})
            *f = value;
        // Overwrites the elements that exist and never resizes, so a block that is empty stays a
        // null reference.
        for (std::vector<float>* block : {&e.shape, &e.direction, &e.spinAxis})
            for (float& f : *block)
                f = value;
    }
    // The type of a gravity or a wind is stored as an int and keeps its value; the breeze keeps
    // its 1 at index 2. A deflector has no such entry, so all seven of its values are replaced.
    for (Force& f : d.forces)
        for (size_t k = 0; k < f.parameters.size(); ++k)
            if (f.kind == L::force::kDeflector || k != L::force::kTypeIndex)
                f.parameters[k] = value;
}

}  // namespace

// Builds one emitter of each shape, one force of each kind, and a scene that connects them.
// particleHooks starts from this document and relies on the box being emitters[0], the gravity
// forces[0] and the deflector forces[2].
Document particleSystems()
{
    namespace P = L::emitter;
    Emitter sparks("sparks");
    sparks.type = 0;
    sparks.shape = {0.5f, 2, 1};
    sparks.maxParticles = 200;
    sparks.birthRate = 40;
    sparks.life = 1.5f;
    sparks.lifeVariation = 0.25f;
    sparks.targetSize = 0.2f;
    sparks.sizeVariation = 0.5f;
    sparks.sizeGrowthTime = 0.25f;
    sparks.sizeFadeTime = 0.5f;
    sparks.speed = 3;
    sparks.speedVariation = 0.125f;
    sparks.directionType = 1;
    sparks.direction = {0, 1, 0, 0.25f};
    sparks.animOffset = 0.1f;
    sparks.animOffsetVariation = 0.5f;
    sparks.animKeyMappingType = 1;
    sparks.animLength = 1;
    sparks.animLengthVariation = 0.25f;
    sparks.animScaleMultiplier = 1;
    sparks.animScaleMultiplierVariation = 0.75f;
    sparks.spinTime = 2;
    sparks.spinVariation = 0.5f;
    sparks.spinPhase = 0.5f;
    sparks.spinPhaseVariation = 0.25f;
    sparks.spinAxisType = 1;
    sparks.spinAxis = {0, 0, 1, 0.125f};
    // The other two emitters are copies, so they need to set only what differs. The blocks must
    // follow their type numbers: shape changes with the type, and direction and spin axis are
    // cleared where the type has no use for them.
    Emitter puff = sparks;
    puff.id = "puff";
    puff.type = 1;
    puff.shape = {1.5f};
    puff.maxParticles = 50;
    puff.directionType = 0;
    puff.direction.clear();
    puff.animKeyMappingType = 0;
    puff.spinAxisType = 2;
    puff.spinAxis.clear();
    Emitter jet = sparks;
    jet.id = "jet";
    jet.type = 2;
    jet.shape = {0.25f, 3};
    jet.maxParticles = 16384;
    jet.directionType = 2;
    // For type 2 the first number is not read, but it has to be there so that the variation is the
    // second.
    jet.direction = {0, 0.5f};
    jet.spinAxisType = 0;
    jet.spinAxis.clear();

    Document d;
    d.emitters = {sparks, puff, jet};
    d.forces = {{"fall", L::force::kGravity, {9.75, 0.5, 0}},
                {"breeze", L::force::kWind, {2, 0.25, 1, 0.5, 3, 1.5}},
                {"floor", L::force::kDeflector, {0.5, 0.125, 0.25, 0.75, 1, 4, 6}}};
    Material spark;
    spark.id = "spark-material";
    // The material's effect index keeps its default of 0, which agrees with this URL because the
    // effect is the only one in the document.
    spark.effectUrl = "#spark-effect";
    Effect effect;
    effect.id = "spark-effect";
    d.effects = {effect};
    d.materials = {spark};

    // Every particle parameter of the box, keyed at 0, 500 and 1000 ms.
    const Values times{L::S32, 1, {0, 500, 1000}};
    // The keys scale with f, which starts at 1 for the first channel with {1, 2, 0.25}, so each
    // channel can be told from its neighbours. The two vector channels take three components a key
    // instead.
    for (uint32_t type = P::kFirstChannel; type <= P::kLastChannel; ++type) {
        const bool vector = type == P::kDirectionChannel || type == P::kSpinAxisChannel;
        const double f = type - P::kFirstChannel + 1;
        const Values values = vector ? Values{L::Float, 3, {0, 1, 0, f, 0, 0, 0, 0, -f}}
                                     : Values{L::Float, 1, {f, 2 * f, f / 4}};
        d.animations.push_back(keyed("sparks." + std::to_string(type), type, times, values));
        d.animations.back().channels[0].target = "sparks";
    }
    // The material's diffuse colour, opaque red to translucent blue, both ways.
    const Values colours{L::U8, 4, {255, 0, 0, 255, 0, 255, 0, 192, 0, 0, 255, 64}};
    Animation diffuse =
        keyed("spark-material.diffuse", L::animation::kNamedParameterFirst, times, colours);
    diffuse.channels[0] = {"spark-material", L::animation::kNamedParameterFirst, 0,
                           "Diffuse Color"};
    // The same keys through a dedicated channel type. It needs no parameter name, so only the
    // target of the keyed channel is changed.
    Animation old = keyed("spark-material.colour", P::kDiffuseColourChannel, times, colours);
    old.channels[0].target = "spark-material";
    Animation uv = textureTransform("spark-material.uv", L::S32,
                                    {{63, {0, 500}, {0, 0.5}},
                                     {64, {0, 250, 750}, {0, 0.25, 0.75}},
                                     {65, {0, 1000}, {0, 1.5}},
                                     {66, {0, 500}, {1, 2}},
                                     {67, {0}, {0.5}}});
    // textureTransform aims its channels at "material", an id this document does not have.
    for (AnimationChannel& c : uv.channels)
        c.target = "spark-material";
    d.animations.insert(d.animations.end(), {diffuse, old, uv});

    // The force URLs name nodes, not the forces themselves. The box is given all three, the sphere
    // only the gravity and the cylinder none.
    Node box =
        particleNode("sparks-node", {0, 1, 0},
                     emitterInstance("sparks", {"#fall-node", "#breeze-node", "#floor-node"}));
    Node sphere = particleNode("puff-node", {3, 1, 0}, emitterInstance("puff", {"#fall-node"}));
    Node cylinder = particleNode("jet-node", {-3, 0, 0}, emitterInstance("jet", {}));
    std::vector<Node> nodes = {box, sphere, cylinder};
    const std::pair<const char*, std::array<float, 3>> forces[] = {
        {"fall", {0, 5, 0}}, {"breeze", {-2, 1, 0}}, {"floor", {0, 0, 0}}};
    // The node ids are made by adding "-node" to the force's id, which must match the URLs given
    // to the emitters above.
    for (const auto& [id, position] : forces)
        nodes.push_back(particleNode(std::string(id) + "-node", position,
                                     {S::kForce, std::string("#") + id, std::nullopt, {}}));
    d.visualScenes = {{"particles", "Particles", nodes}};
    d.scene = {{S::kVisualScene, "#particles", std::nullopt, {}}};
    return d;
}

std::vector<HookedDocument> particleHooks()
{
    namespace P = L::emitter;
    std::vector<HookedDocument> out;
    const Document plain = particleSystems();
    // Each float block of the box and the gravity's values: absent, and starting at the file's
    // last word.
    const struct {
        // Each row pairs the member that is cleared in the document with the offset of its
        // reference in the emitter record. The two must belong to the same block.
        const char* name;
        std::vector<float> Emitter::*block;
        size_t offset;
    } blocks[] = {{"shape", &Emitter::shape, P::kShape},
                  {"direction", &Emitter::direction, P::kDirection},
                  {"spin-axis", &Emitter::spinAxis, P::kSpinAxis}};
    for (const auto& b : blocks) {
        Document d = plain;
        (d.emitters[0].*b.block).clear();
        out.push_back({std::string(b.name) + "-null.bdae", d, {}});
        HookedDocument past{std::string(b.name) + "-past-end.bdae", plain, {}};
        // The box is used because it alone has all three blocks filled, and the writer asserts
        // that a re-aimed field is not null. Starting 4 bytes before the end leaves room for one
        // float: of the shape's 12 bytes, 8 run past the file.
        past.hooks.fromEnd[{"emitters[0]", uint32_t(b.offset)}] = 4;
        out.push_back(past);
    }
    Document noValues = plain;
    noValues.forces[0].parameters.clear();
    out.push_back({"force-values-null.bdae", noValues, {}});
    HookedDocument pastValues{"force-values-past-end.bdae", plain, {}};
    // The deflector has seven values, 28 bytes, of which only the first 4 fit before the end.
    pastValues.hooks.fromEnd[{"forces[2]", uint32_t(L::force::kParameters)}] = 4;
    out.push_back(pastValues);

    // Makes a file that differs from the plain one in a single stored word. Since the hook acts on
    // the stored word and not on the document, the records are still laid out for the original
    // type or kind.
    const auto word = [&](const char* name, const char* record, size_t offset, uint32_t value) {
        HookedDocument h{name, plain, {}};
        h.hooks.words[{record, uint32_t(offset)}] = value;
        out.push_back(h);
    };
    word("emitter-type-7.bdae", "emitters[0]", P::kType, 7);
    // All bits set, which a signed 32-bit field reads as -1.
    word("max-particles-minus-1.bdae", "emitters[0]", P::kMaxParticles, uint32_t(-1));
    word("max-particles-int-max.bdae", "emitters[0]", P::kMaxParticles, 0x7FFFFFFF);
    word("force-kind-3.bdae", "forces[0]", L::force::kKind, 3);
    const std::pair<const char*, float> odd[] = {
        {"nan-floats.bdae", std::numeric_limits<float>::quiet_NaN()},
        {"inf-floats.bdae", std::numeric_limits<float>::infinity()},
        {"minus-inf-floats.bdae", -std::numeric_limits<float>::infinity()}};
    for (const auto& [name, value] : odd) {
        // The values go into a copy of the document and not through hooks, as they fit the float
        // fields without changing any size or reference.
        Document d = plain;
        fillFloats(d, value);
        out.push_back({name, d, {}});
    }
    return out;
}

}  // namespace samples
}  // namespace bdae
}  // namespace databuild

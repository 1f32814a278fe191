/*
 * Checks a binary document writer in three ways: against a Python reader of the same format,
 * against bytes spelled out by hand, and with hooks that replace chosen words, references or data
 * lengths in the written file. The Json helpers turn a Document built in memory into the text the
 * reader should print; canonical brings that text to Python's spelling, so that the comparison is
 * between two strings. The hook tests use position to find where a named record lies in the file,
 * then look at the bytes, at the reader's JSON or at its one line of refusal. Record names such as
 * "materials[0].settings[1]" follow the order in which the document builders fill their lists, so
 * a change to a builder also moves what the hooks and expected lines refer to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "databuild/BdaeSamples.h"
#include "databuild/KitScene.h"
#include "devtools/databuild/KitSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using bdae::Document;
using kitsupport::hex;

// The JSON that the Python reader must print for a document, written from the model's fields.
std::string q(const std::string& text)
{
    return kitsupport::json(text);
}

// An absent string prints as null and a present but empty one as "", so the two stay apart in the
// comparison. The camera without a target and the camera with the target "" in the read-back cases
// depend on this.
std::string q(const std::optional<std::string>& text)
{
    return text ? q(*text) : "null";
}

// The 64-bit parameter holds signed and unsigned 32-bit fields alike without changing them: a
// layer of 0xFFFFFFFF prints as 4294967295 and a stream index of -1 as -1. Bytes also arrive here
// as numbers, so they do not print as characters. Keep this function without overloads, since its
// bare name is passed to list.
std::string n(int64_t value)
{
    return std::to_string(value);
}

// A float as the exact double it widens to; Python reads it back to the same number.
std::string f(float value)
{
    char digits[40];
    // Seventeen significant digits are enough for any double to be read back unchanged, and
    // widening a float to double loses nothing. What Python parses is therefore exactly the stored
    // single-precision value.
    std::snprintf(digits, sizeof digits, "%.17g", static_cast<double>(value));
    std::string out = digits;
    // Python keeps integers and floats apart, so a whole float needs a fraction: 20 becomes "20.0"
    // and -0.0f becomes "-0.0". The search for 'e' leaves exponents as they are, and the search
    // for 'n' leaves both "nan" and "inf" without a suffix.
    if (out.find_first_of(".en") == std::string::npos)
        out += ".0";
    return out;
}

// Visits the items in order and calls `each` once for each of them. Callers rely on this:
// animationJson, forceJson and documentJson pass lambdas that count their calls to know which item
// they are at. The item is handed on by reference, which documentJson needs too, as it compares a
// profile's address.
template <typename T, typename F> std::string list(const T& items, F each)
{
    std::string out = "[";
    // A comma goes in front of an item as soon as the text is longer than the opening bracket, so
    // `each` must return some text for the first item. No items give "[]".
    for (const auto& item : items)
        out += (out.size() > 1 ? "," : "") + each(item);
    return out + "]";
}

// The values are finished JSON and are pasted in as they are; strings must have gone through q
// first. The order of the fields matters, because the tests compare text and Python's json module
// keeps the order it read, so the fields must stand in the order in which the reader prints them.
std::string obj(std::initializer_list<std::pair<const char*, std::string>> fields)
{
    std::string out = "{";
    // The name is made a std::string before the call because a plain const char* converts equally
    // well to both parameter types of q, and the call would be ambiguous.
    for (const auto& [name, value] : fields)
        out += (out.size() > 1 ? "," : "") + q(std::string(name)) + ":" + value;
    return out + "}";
}

std::string floats(const std::vector<float>& values)
{
    return list(values, f);
}

// Fixed-size arrays such as boxes, bind shapes and inverse bind matrices go through the vector
// form, so both kinds of sequence print their floats alike.
template <size_t N> std::string floats(const std::array<float, N>& values)
{
    return floats(std::vector<float>(values.begin(), values.end()));
}

// Each vertex's weights stand padded with zeros to the skin's maximum influences.
std::string skinJson(const bdae::Skin& s)
{
    // The joints of an influence print as the four bytes stored, including those past the maximum
    // influences, while the weights are padded to that maximum. A skin of one influence from
    // skinDocument thus shows four joint numbers, the last of them 9, and one weight.
    return obj({{"inverse_binds", list(s.inverseBinds, [](const auto& m) { return floats(m); })},
                {"bind_shape", floats(s.bindShape)},
                {"source", q(s.source)},
                {"joints", list(s.joints, [](const std::string& j) { return q(j); })},
                {"boxes", list(s.boxes, [](const auto& b) { return floats(b); })},
                {"max_influences", n(s.maxInfluences)},
                {"influences", list(s.influences, [&](const bdae::Influence& v) {
                     // The padding works on a copy, since the skin is const. resize would also cut
                     // a longer list, so weights past the maximum influences do not show in the
                     // expected text.
                     std::vector<float> weights = v.weights;
                     weights.resize(s.maxInfluences, 0.0f);
                     return obj({{"joints", list(v.joints, [](uint8_t j) { return n(j); })},
                                 {"weights", floats(weights)}});
                 })}});
}

// The model keeps numbers of every value type as doubles, and the type decides how they print. A
// Float is narrowed to single precision first, because that is what the file can hold: 0.1 prints
// as 0.10000000149011612. The other types print as integers, so a U32 of 4000000000 keeps its
// value.
std::string numbers(const bdae::Values& v)
{
    return list(v.values, [&](double x) {
        return v.type == L::Float ? f(static_cast<float>(x)) : n(static_cast<int64_t>(x));
    });
}

std::string bytesList(const std::vector<uint8_t>& bytes)
{
    return list(bytes, [](uint8_t b) { return n(b); });
}

// How many bytes of an animation's default value the expected text shows, by the type code of the
// channel. Type 7 gives 12, so a stored default of four floats (16 bytes) shows its first three;
// type 62 gives the 4 bytes of a colour. A code outside the listed ranges gives 0, which prints as
// an empty list and not as null.
size_t defaultSize(uint32_t type)
{
    return type >= 1 && type <= 13    ? 12
           : type == 16 || type == 62 ? 4
           : type >= 63 && type <= 67 ? 20
                                      : 0;
}

// Sampler 0's keys as the reader decodes them: times in milliseconds and the values of each key
// (a colour's bytes as integers).
struct Keys {
    std::vector<int64_t> times;
    // One inner list for each time, in the same order, with as many numbers as the output source
    // has components. A quantised source appears here with its scale and offset already applied.
    std::vector<std::vector<float>> values;
};

std::string keysJson(const bdae::Animation& a, const std::optional<Keys>& keys)
{
    // This test has to come before the samplers are touched: an animation without samplers has no
    // keys, and at(0) would throw for it. Keys that are present but empty print as two empty lists
    // instead of null.
    if (!keys)
        return "null";
    // The type of the source that sampler 0 writes from decides the number form. Stored U8 values
    // print as integers (128), while S8 and S16 values have been turned into floats by the
    // quantisation and so print as floats (-65.0).
    const bool bytes = a.sources.at(a.samplers.at(0).output).type == L::U8;
    return obj({{"times", list(keys->times, n)},
                {"values", list(keys->values, [&](const std::vector<float>& key) {
                     return bytes ? list(key, [](float b) { return n(int64_t(b)); }) : floats(key);
                 })}});
}

// `keys` is left out for an image list's own animation (frames given).
std::string animationJson(const bdae::Animation& a, const std::vector<std::string>* frames,
                          const std::optional<Keys>& keys = std::nullopt)
{
    // Counts the sources of an image list's own animation so that the third one can show file
    // names in place of numbers. The counter moves only when frames are given, because the &&
    // below stops before the increment otherwise.
    size_t k = 0;
    const std::string sources = list(a.sources, [&](const bdae::Values& s) {
        // True for source index 2 of a list's animation. imageJson builds exactly three sources,
        // so the names always find their place there; the type, component count and key count of
        // that source still print from the model.
        const bool names = frames && k++ == 2;
        return obj({{"type", n(s.type)},
                    {"components", n(s.components)},
                    {"keys", n(s.elements())},
                    {"data", names ? list(*frames, [](const std::string& t) { return q(t); })
                                   : numbers(s)}});
    });
    std::string defaults = "null";
    if (a.defaults) {
        // The first channel alone decides the size, even when more channels follow, and an
        // animation without channels gets 0. A default that is not empty must hold at least this
        // many bytes, since the range begin to begin + size is taken without a check.
        const size_t size = a.channels.empty() ? 0 : defaultSize(a.channels[0].type);
        defaults = obj(
            {{"mask", n(a.defaults->mask)},
             {"count", n(a.defaults->count)},
             {"value", a.defaults->value.empty() ? "null"
                                                 : bytesList({a.defaults->value.begin(),
                                                              a.defaults->value.begin() + size})}});
    }
    std::string quantisation = "null";
    if (a.quantisation) {
        quantisation = obj({{"encoding", n(a.quantisation->encoding)},
                            {"scale", floats(a.quantisation->scale)},
                            {"offset", floats(a.quantisation->offset)}});
    }
    // Built without id and keys, because that is the whole text for an image list's animation. For
    // any other animation the return takes off the two braces and puts the id in front and the
    // decoded keys behind, which keeps the field order that the reader prints.
    const std::string fields =
        obj({{"sources", sources},
             {"samplers", list(a.samplers,
                               [](const bdae::AnimationSampler& s) {
                                   return obj({{"interpolation", n(s.interpolation)},
                                               {"input", n(s.input)},
                                               {"output", n(s.output)},
                                               {"optional", list(s.optional, n)}});
                               })},
             {"channels", list(a.channels,
                               [](const bdae::AnimationChannel& c) {
                                   // Channel types 62 to 67 name their parameter by text and the
                                   // others by number. {"brick", 62, 0, "Diffuse Color"} prints
                                   // "Diffuse Color", whereas {"brick", 14, 3, ""} prints 3.
                                   const bool named = c.type >= 62 && c.type <= 67;
                                   return obj({{"target", q(c.target)},
                                               {"type", n(c.type)},
                                               {"parameter",
                                                named ? q(c.parameterName) : n(c.parameter)}});
                               })},
             {"track", "0"},
             {"defaults", defaults},
             {"quantisation", quantisation}});
    // A list's own animation has no id.
    return frames ? fields
                  : "{\"id\":" + q(a.id) + "," + fields.substr(1, fields.size() - 2) +
                        ",\"keys\":" + keysJson(a, keys) + "}";
}

// An image with frames is shown with an animation of its own, which is not in the model and is put
// together here. It has the frame times, two sources of zeros, one sampler, and a channel of type
// 15 aimed at the image's id. A plain image has null in that place.
std::string imageJson(const bdae::Image& image)
{
    std::string frames = "null";
    if (!image.frames.empty()) {
        // One zero per frame, so both extra sources have as many keys as there are frame times.
        // The zeros of the third source do not show, as animationJson puts the file names there,
        // but their number gives its key count.
        const std::vector<double> zeros(image.frames.size(), 0);
        bdae::Animation a;
        a.sources = {image.frameTimes, {L::U32, 1, zeros}, {L::U32, 1, zeros}};
        a.samplers = {{0, 0, 1, {-1, -1}}};
        a.channels = {{image.id, 15, 0, ""}};
        frames = animationJson(a, &image.frames);
    }
    return obj({{"id", q(image.id)},
                {"file", q(image.file)},
                {"list", image.frames.empty() ? "0" : "1"},
                {"frames", frames}});
}

std::string vertexInputsJson(const bdae::VertexInputs& v)
{
    return obj({{"technique", q(v.technique)},
                {"passes", list(v.passes, [](const std::vector<uint8_t>& attributes) {
                     return list(attributes, [](uint8_t a) { return n(a); });
                 })}});
}

std::string materialsJson(const std::vector<bdae::InstanceMaterial>& materials)
{
    // The inputs print as one list per slot, an empty slot as "[]", so the position in the outer
    // list tells which slot a record belongs to.
    return list(materials, [](const bdae::InstanceMaterial& m) {
        return obj(
            {{"file", q(m.file)},
             {"url", q(m.url)},
             {"index", n(m.index)},
             {"inputs", list(m.inputs, [](const auto& l) { return list(l, vertexInputsJson); })}});
    });
}

// A module of a modular skin: a controller instance without its kind.
std::string moduleJson(const bdae::Instance& i)
{
    return obj({{"url", q(i.url)},
                {"file", q(i.file)},
                {"materials", materialsJson(i.materials)},
                {"layer", n(i.layer)}});
}

// The kind decides which fields exist in the text. Emitters add their forces, modular skins
// replace the url and materials by categories, geometries and controllers have the common set, and
// other kinds show their kind and url only.
std::string instanceJson(const bdae::Instance& i)
{
    if (i.kind == L::scene::kEmitter) {
        return obj({{"kind", n(i.kind)},
                    {"url", q(i.url)},
                    {"file", q(i.file)},
                    {"materials", materialsJson(i.materials)},
                    {"layer", n(i.layer)},
                    {"forces", list(i.forces, [](const std::string& u) { return q(u); })}});
    }
    if (i.kind == L::scene::kModularSkin) {
        // The extra slots are the last entries of the categories list, and the file counts them
        // apart from the others. With four categories and one extra slot the text says
        // category_count 3 and extra_slots 1, and then lists all four. The limit keeps the
        // subtraction from wrapping below zero.
        const size_t extra = std::min<size_t>(i.modular.extraSlots, i.modular.categories.size());
        return obj({{"kind", n(i.kind)},
                    {"category_count", n(int64_t(i.modular.categories.size() - extra))},
                    {"extra_slots", n(int64_t(extra))},
                    {"categories", list(i.modular.categories, [](const bdae::ModularCategory& c) {
                         return obj({{"name", q(c.name)},
                                     {"default", q(c.defaultModule)},
                                     {"modules", list(c.modules, moduleJson)}});
                     })}});
    }
    // For these kinds a file, materials or a layer set in the model does not reach the expected
    // text.
    if (i.kind != L::scene::kGeometry && i.kind != L::scene::kController)
        return obj({{"kind", n(i.kind)}, {"url", q(i.url)}});
    return obj({{"kind", n(i.kind)},
                {"url", q(i.url)},
                {"file", q(i.file)},
                {"materials", materialsJson(i.materials)},
                {"layer", n(i.layer)}});
}

// Calls itself for the children through list. The recursion ends because a node holds its children
// by value, so a tree in the model cannot contain itself; a loop can only be made in the file, by
// a hook that re-aims a reference.
std::string nodeJson(const bdae::Node& node)
{
    return obj({{"id", q(node.id)},
                {"name", q(node.name)},
                {"scope_id", q(node.scopeId)},
                {"position", floats(node.position)},
                {"rotation", floats(node.rotation)},
                {"scale", floats(node.scale)},
                {"visible", n(node.visible)},
                {"children", list(node.children, nodeJson)},
                {"instances", list(node.instances, instanceJson)},
                {"user_data", q(node.userData)},
                {"billboard", node.billboard ? obj({{"mode", n(node.billboard->mode)},
                                                    {"facing", n(node.billboard->facing)},
                                                    {"front", floats(node.billboard->front)},
                                                    {"axis", floats(node.billboard->axis)}})
                                             : "null"}});
}

std::string lightJson(const bdae::Light& l)
{
    std::string extras = "null";
    // Only a spot light shows its cone and falloff. The point light of the read-back cases has
    // extras {1, 2, 3}, 9, 9, and its expected text holds the attenuation but neither of the
    // nines.
    if (l.extras && l.kind == L::kSpotLight) {
        extras = obj({{"attenuation", floats(l.extras->attenuation)},
                      {"cone", f(l.extras->cone)},
                      {"falloff", f(l.extras->falloff)}});
    } else if (l.extras) {
        extras = obj({{"attenuation", floats(l.extras->attenuation)}});
    }
    return obj({{"id", q(l.id)},
                {"kind", n(l.kind)},
                {"colour", list(l.colour, [](uint8_t c) { return n(c); })},
                {"intensity", f(l.intensity)},
                {"extras", extras}});
}

std::string cameraJson(const bdae::Camera& c)
{
    return obj({{"id", q(c.id)},
                {"orthographic", n(c.orthographic)},
                {"fov_mag", f(c.fovOrMag)},
                {"aspect", f(c.aspect)},
                {"near", f(c.nearPlane)},
                {"far", f(c.farPlane)},
                {"target", q(c.target)}});
}

std::string meshJson(const bdae::Geometry& g)
{
    // The index buffers print the same way for both vertex layouts, so they are made once before
    // the layouts part. The slot is expected to read back as 0.
    const std::string buffers = list(g.buffers, [](const bdae::MeshBuffer& b) {
        return obj({{"primitive", n(b.primitive)},
                    {"sources", list(b.sources, [](int8_t s) { return n(s); })},
                    {"first", n(b.firstVertex)},
                    {"last", n(b.lastVertex)},
                    {"indices", list(b.indices, [](uint32_t i) { return n(i); })},
                    {"slot", "0"}});
    });
    // Separate streams are already numbers in the model and print directly. An interleaved
    // geometry holds raw bytes, so the code below first has to take each attribute apart.
    if (!g.interleaved) {
        return obj({{"interleaved", "0"},
                    {"count", n(int64_t(g.streams.size()))},
                    {"box", floats(g.box)},
                    {"streams", list(g.streams,
                                     [](const bdae::Values& s) {
                                         return obj({{"type", n(s.type)},
                                                     {"components", n(s.components)},
                                                     {"values", n(int64_t(s.values.size()))},
                                                     {"data", numbers(s)},
                                                     {"slot", "0"}});
                                     })},
                    {"buffers", buffers}});
    }
    const std::string attributes = list(g.attributes, [&](const bdae::Attribute& a) {
        // The attribute's numbers, vertex by vertex, as the bytes hold them.
        bdae::Values v{a.type, a.components, {}};
        // Depends on the type codes rising with the size of the type: up to U8 one byte, up to U16
        // two, and above that four.
        const size_t size = a.type <= L::U8 ? 1 : a.type <= L::U16 ? 2 : 4;
        for (uint32_t k = 0; k < g.vertexCount; ++k) {
            for (size_t c = 0; c < a.components; ++c) {
                // Vertex k starts at k x stride, the attribute lies `offset` bytes into it and its
                // components follow each other closely. With a stride of 16, an offset of 12 and
                // two-byte components, component 1 of vertex 2 is at 32 + 12 + 2 = 46.
                const uint8_t* at = g.vertices.data() + k * g.stride + a.offset + c * size;
                uint32_t bits = 0;
                // Puts the number together from its lowest byte up, so the result depends neither
                // on the machine's byte order nor on the alignment of the attribute.
                for (size_t i = 0; i < size; ++i)
                    bits |= uint32_t(at[i]) << (8 * i);
                float value;
                // Done for every type, but the result is used for Float alone. Copying the bits
                // avoids reading an integer through a float pointer.
                std::memcpy(&value, &bits, 4);
                // The cast to the signed type of the right width brings back the sign: the byte
                // 0xFF gives -1 as S8, and 255 as U8 through the last branch. The double that
                // takes the result holds any 32-bit integer exactly.
                const int64_t whole = a.type == L::S8    ? int8_t(bits)
                                      : a.type == L::S16 ? int16_t(bits)
                                      : a.type == L::S32 ? int32_t(bits)
                                                         : int64_t(bits);
                v.values.push_back(a.type == L::Float ? value : double(whole));
            }
        }
        return obj({{"attribute", n(a.attribute)},
                    {"offset", n(a.offset)},
                    {"type", n(a.type)},
                    {"components", n(a.components)},
                    {"dequantisation", a.dequantisation ? floats(*a.dequantisation) : "null"},
                    {"data", numbers(v)}});
    });
    return obj(
        {{"interleaved", "1"},
         {"count", n(g.vertexCount)},
         {"box", floats(g.box)},
         {"vertices", obj({{"stride", n(g.stride)}, {"attributes", attributes}, {"slot", "0"}})},
         {"buffers", buffers}});
}

std::string parameterJson(const bdae::Parameter& p, bool effect)
{
    // The kind chooses the form of the value: 12 gives image indices, 17 a list of urls, 20 a
    // technique name, and the rest their raw bytes. A kind 17 without urls and a byte value
    // without bytes print null, while a kind 12 without images prints "[]".
    const std::string value =
        p.kind == 12 ? list(p.images, [](int32_t i) { return n(i); })
        : p.kind == 17
            ? (p.urls.empty() ? "null" : list(p.urls, [](const std::string& u) { return q(u); }))
        : p.kind == 20    ? q(p.technique)
        : p.value.empty() ? "null"
                          : bytesList(p.value);
    // A material's setting has no shader type or dimensions in the text; an effect's parameter has
    // both, after the fields they share.
    if (!effect) {
        return obj({{"name", q(p.name)},
                    {"kind", n(p.kind)},
                    {"elements", n(p.elements)},
                    {"value", value}});
    }
    return obj({{"name", q(p.name)},
                {"kind", n(p.kind)},
                {"elements", n(p.elements)},
                {"value", value},
                {"shader_type", n(p.shaderType)},
                {"dimensions", n(p.dimensions)}});
}

template <size_t N> std::string words(const std::array<uint32_t, N>& values)
{
    return list(values, [](uint32_t w) { return n(w); });
}

// Profile 0 has fixed-function passes, profile 1 programmable ones.
std::string techniqueJson(const bdae::Technique& t, bool fixed)
{
    return obj(
        {{"name", q(t.name)},
         {"passes", list(t.passes, [fixed](const bdae::Pass& p) {
              if (fixed) {
                  return obj({{"vertex_state", n(p.vertexState)},
                              {"fragment_state", words(p.fragmentState)},
                              {"render_state", words(p.renderState.words)},
                              {"bindings", list(p.fixedBindings, [](const bdae::FixedBinding& b) {
                                   return obj({{"shader_type", n(b.shaderType)},
                                               {"occurrence", n(b.occurrence)},
                                               {"parameter", n(b.parameter)},
                                               {"stage", n(b.stage)}});
                               })}});
              }
              return obj({{"vertex_file", q(p.vertexFile)},
                          {"vertex_text", q(p.vertexText)},
                          {"fragment_file", q(p.fragmentFile)},
                          {"fragment_text", q(p.fragmentText)},
                          {"render_state", words(p.renderState.words)},
                          {"bindings", list(p.shaderBindings, [](const bdae::ShaderBinding& b) {
                               return obj({{"symbol", q(b.symbol)},
                                           {"parameter", n(b.parameter)},
                                           {"stage", n(b.stage)}});
                           })}});
          })}});
}

// Key times stand as stored; those of a type code the engine reads no keys of are null.
std::string eventsJson(const std::optional<bdae::EventsTrack>& t)
{
    if (!t)
        return "null";
    // Float keys and unknown codes such as 9 come out as null although the model has numbers for
    // them. The name lists print in either case, and their count is independent of the number of
    // keys.
    const bool known = t->keyType == L::U8 || t->keyType == L::U16 || t->keyType == L::S32;
    return obj({{"type", n(t->keyType)},
                {"keys", known ? numbers({t->keyType, 1, t->keys}) : "null"},
                {"lists", list(t->lists, [](const std::vector<std::optional<std::string>>& names) {
                     return list(names,
                                 [](const std::optional<std::string>& name) { return q(name); });
                 })}});
}

// A float block as long as its type field says: null without a reference, empty for a type
// that reads none.
std::string blockJson(const std::vector<float>& block, size_t length)
{
    // Null means that the file has no reference to a block, "[]" that there is one whose type
    // reads no floats. A block that is not empty must have at least `length` floats, because the
    // range is taken without a check; extra floats are left out of the text.
    if (block.empty())
        return "null";
    return floats(std::vector<float>(block.begin(), block.begin() + length));
}

// A small lookup from a type code to the number of floats it reads. A code missing from the table
// gives 0, which is how emitter type 7 comes to show "shape":[] even though its block holds three
// floats.
size_t lengthOf(int32_t type, std::initializer_list<std::pair<int32_t, size_t>> lengths)
{
    for (const auto& [t, length] : lengths)
        if (t == type)
            return length;
    return 0;
}

std::string emitterJson(const bdae::Emitter& e)
{
    // Each of the three blocks has its own type field and its own table of lengths at the end of
    // this call. Emitter type 0 reads 3 shape floats, type 1 one and type 2 two; direction type 1
    // reads 4 and type 2 two; spin axis type 1 reads 4.
    return obj({{"id", q(e.id)},
                {"type", n(e.type)},
                {"max_particles", n(e.maxParticles)},
                {"birth_rate", f(e.birthRate)},
                {"life", f(e.life)},
                {"life_variation", f(e.lifeVariation)},
                {"target_size", f(e.targetSize)},
                {"size_variation", f(e.sizeVariation)},
                {"size_growth_time", f(e.sizeGrowthTime)},
                {"size_fade_time", f(e.sizeFadeTime)},
                {"speed", f(e.speed)},
                {"speed_variation", f(e.speedVariation)},
                {"direction_type", n(e.directionType)},
                {"anim_offset", f(e.animOffset)},
                {"anim_offset_variation", f(e.animOffsetVariation)},
                {"anim_key_mapping_type", n(e.animKeyMappingType)},
                {"anim_length", f(e.animLength)},
                {"anim_length_variation", f(e.animLengthVariation)},
                {"anim_scale_multiplier", f(e.animScaleMultiplier)},
                {"anim_scale_multiplier_variation", f(e.animScaleMultiplierVariation)},
                {"spin_time", f(e.spinTime)},
                {"spin_variation", f(e.spinVariation)},
                {"spin_phase", f(e.spinPhase)},
                {"spin_phase_variation", f(e.spinPhaseVariation)},
                {"spin_axis_type", n(e.spinAxisType)},
                {"shape", blockJson(e.shape, lengthOf(e.type, {{0, 3}, {1, 1}, {2, 2}}))},
                {"direction", blockJson(e.direction, lengthOf(e.directionType, {{1, 4}, {2, 2}}))},
                {"spin_axis", blockJson(e.spinAxis, lengthOf(e.spinAxisType, {{1, 4}}))}});
}

// The type of a gravity or a wind reads back as an int.
std::string forceJson(const bdae::Force& force)
{
    // The comparison guards the table: a kind past the deflector has no entry in kCounts and gets
    // 0, so its parameters print as null even when the model has some.
    const size_t length = force.kind <= L::force::kDeflector ? L::force::kCounts[force.kind] : 0;
    std::string values = "null";
    if (length && !force.parameters.empty()) {
        // Position within the parameters, counted by the lambda, so that the one integer among the
        // floats can be picked out. For a gravity of {9.5, 0.5, 1} the text is 9.5, 0.5, 1 and not
        // 1.0.
        size_t k = 0;
        // The numbers go through as doubles because a float would turn the type 2147483647 of the
        // "gust" force into 2147483648.
        values =
            list(std::vector<double>(force.parameters.begin(), force.parameters.begin() + length),
                 [&](double v) {
                     return k++ == L::force::kTypeIndex && force.kind != L::force::kDeflector
                                ? n(int64_t(v))
                                : f(float(v));
                 });
    }
    return obj({{"id", q(force.id)}, {"kind", n(force.kind)}, {"parameters", values}});
}

// `keys`: the decoded keys of each animation, in library order.
std::string documentJson(const Document& d, const std::vector<std::optional<Keys>>& keys)
{
    // Walks through `keys` beside the animations. The vector must have one entry per animation, as
    // the index is not checked here; the read-back test asserts that before it calls.
    size_t k = 0;
    return obj(
        {{"version", q(d.version)},
         {"linked", "0"},
         {"up_axis", n(d.upAxis)},
         {"processed", "0"},
         {"animation_flag", n(d.animationFlag)},
         {"events_track", eventsJson(d.events)},
         {"animations",
          list(d.animations,
               [&](const bdae::Animation& a) { return animationJson(a, nullptr, keys[k++]); })},
         {"clips", list(d.clips,
                        [](const bdae::Clip& c) {
                            return obj({{"id", q(c.id)}, {"start", n(c.start)}, {"end", n(c.end)}});
                        })},
         {"cameras", list(d.cameras, cameraJson)},
         {"lights", list(d.lights, lightJson)},
         {"images", list(d.images, imageJson)},
         {"effects",
          list(d.effects,
               [](const bdae::Effect& e) {
                   return obj({{"id", q(e.id)},
                               {"profiles", list(e.profiles, [&](const bdae::Profile& p) {
                                    return obj(
                                        {{"techniques", list(p.techniques,
                                                             [&](const bdae::Technique& t) {
                                                                 // Profile 0 is recognised by its address. This works
                                                                 // because list passes the profile itself and not a
                                                                 // copy; taking the parameter by value here would
                                                                 // make each technique print as a programmable one.
                                                                 return techniqueJson(
                                                                     t, &p == &e.profiles[0]);
                                                             })},
                                         {"params", list(p.params, [](const bdae::Parameter& x) {
                                              return parameterJson(x, true);
                                          })}});
                                })}});
               })},
         {"materials", list(d.materials,
                            [](const bdae::Material& m) {
                                return obj({{"id", q(m.id)},
                                            {"effect_file", q(m.effectFile)},
                                            {"effect_url", q(m.effectUrl)},
                                            {"effect", n(m.effect)},
                                            {"settings", list(m.settings,
                                                              [](const bdae::Parameter& x) {
                                                                  return parameterJson(x, false);
                                                              })},
                                            {"images", list(m.images, n)}});
                            })},
         {"geometries",
          list(d.geometries,
               [](const bdae::Geometry& g) {
                   return obj({{"id", q(g.id)}, {"kind", n(g.kind)}, {"mesh", meshJson(g)}});
               })},
         {"controllers",
          list(d.controllers,
               [](const bdae::Controller& c) {
                   // The kind decides which half of the controller is shown, the skin or the
                   // morph. Both exist in the model side by side, so the other half may hold
                   // anything without changing the text.
                   if (c.kind == L::controller::kSkin)
                       return obj({{"kind", "0"}, {"id", q(c.id)}, {"skin", skinJson(c.skin)}});
                   return obj({{"kind", n(c.kind)},
                               {"id", q(c.id)},
                               {"morph", obj({{"source", q(c.morph.source)},
                                              {"method", n(c.morph.method)},
                                              {"targets", list(c.morph.targets, n)},
                                              {"weights", floats(c.morph.weights)}})}});
               })},
         {"emitters", list(d.emitters, emitterJson)},
         {"forces", list(d.forces, forceJson)},
         {"visual_scenes", list(d.visualScenes,
                                [](const bdae::VisualScene& v) {
                                    return obj({{"id", q(v.id)},
                                                {"name", q(v.name)},
                                                {"nodes", list(v.nodes, nodeJson)}});
                                })},
         {"scene", list(d.scene, instanceJson)},
         {"dependency", q(d.dependency)},
         {"origin", n(d.origin)}});
}

// JSON text as the reader prints it (Python's own number forms, the reader's separators).
std::string canonical(const std::string& json)
{
    // Parsing and printing the text again gives Python's shortest form of each number. For
    // -7.00000048f, f writes -7.0000004768371582 and Python prints -7.000000476837158. The order
    // of the fields and the difference between integers and floats survive the round trip.
    return kitsupport::python("import json, sys\n"
                              "print(json.dumps(json.loads(sys.argv[1]), separators=(',', ':')))",
                              testsupport::shellQuote(json));
}

std::string readBdae(const testsupport::TempDir& dir, const std::vector<uint8_t>& bytes)
{
    return kitsupport::readBack("bdae", dir.write("file.bdae", bytes));
}

std::string readerLine(const testsupport::TempDir& dir, const std::vector<uint8_t>& bytes)
{
    const std::string path = dir.write("broken.bdae", bytes);
    // The error stream is joined to the output and the shell adds the exit status, so one string
    // shows both the message and the way the reader ended. This is why the expected lines are
    // compared with "\nexit 1\n" added.
    const std::string out = testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(DATABUILD_READER) +
        " bdae " + testsupport::shellQuote(path) + " 2>&1; echo exit $?");
    // Taking off the script name and the path keeps the temporary directory out of the expected
    // lines. Output that does not start with this prefix, a Python traceback for instance, is
    // returned whole, so a failing comparison shows it.
    const std::string prefix = "read_data.py: " + path + ": ";
    return out.compare(0, prefix.size(), prefix) == 0 ? out.substr(prefix.size()) : out;
}

// Lowest byte first, as the file stores floats. 0.25f has the bits 0x3e800000 and gives the bytes
// 00 00 80 3e.
std::vector<uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<uint8_t> out;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(bits >> (8 * i)));
    }
    return out;
}

// Three keys of a float triple each: source 0 holds the times, source 1 the values, and one
// sampler joins them for a channel of type 1. A caller with another number of times has to replace
// source 1 as well; the refusal case with four times leaves it alone in order to get 4 key times
// for 3 keys.
bdae::Animation positionAnimation(uint32_t timeType, std::vector<double> times)
{
    bdae::Animation a;
    a.id = "move";
    a.sources = {{timeType, 1, times}, {L::Float, 3, {0, 0, 0, 1, 2, 3, 4, 5, 6}}};
    a.samplers = {{1, 0, 1, {-1, -1}}};
    a.channels = {{"node", 1, 0, ""}};
    return a;
}

// positionAnimation's keys at the given times, in milliseconds.
Keys moveKeys(std::vector<int64_t> times)
{
    // Needs three times, because the three triples are fixed.
    return {std::move(times), {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}};
}

// Sampler 0's keys of an animation keyed in milliseconds with unquantised values.
std::optional<Keys> plainKeys(const bdae::Animation& a)
{
    // Works for animations whose keys need no decoding: the times are taken as milliseconds and
    // the values as they stand. Frame-numbered times or a quantisation record would need the
    // conversion that the read-back cases write out by hand.
    const bdae::Values& times = a.sources.at(a.samplers.at(0).input);
    const bdae::Values& values = a.sources.at(a.samplers.at(0).output);
    Keys k;
    for (double t : times.values)
        k.times.push_back(int64_t(t));
    // Goes one key at a time. The component count must not be 0, or the loop would not move on,
    // and the number of values must be a multiple of it, or the last key would reach past the end.
    for (size_t i = 0; i < values.values.size(); i += values.components)
        k.values.emplace_back(values.values.begin() + i,
                              values.values.begin() + i + values.components);
    return k;
}

// Every animation of the document must have a sampler, since at(0) throws for one without. The
// result stands in library order, as documentJson expects.
std::vector<std::optional<Keys>> plainKeys(const Document& d)
{
    std::vector<std::optional<Keys>> out;
    for (const bdae::Animation& a : d.animations)
        out.push_back(plainKeys(a));
    return out;
}

// The id, name and scope id get three different texts, so that a mix-up of two of these fields
// shows in the JSON.
bdae::Node node(const std::string& id)
{
    bdae::Node n;
    n.id = id;
    n.name = id + " name";
    n.scopeId = id + " scope";
    return n;
}

// Every record family once: the document the hook tests change.
Document richDocument()
{
    // The hook tests address these records by position and count on the sizes: two images, one
    // effect, two effect parameters in profile 1, and two settings in the material. Values such as
    // an image index of 2 in those tests mean "one past the last", so adding a record here changes
    // what they test.
    Document d;
    d.animationFlag = 1;
    // Frames 0, 15 and 30 are read back as 0, 499 and 999 milliseconds, which is what richKeys in
    // the read-back test holds.
    d.animations = {positionAnimation(L::U8, {0, 15, 30})};
    d.clips = {{"walk", 0, 1000}};
    // Three U16 keys with lists of one, two and one names. The cases about fewer keys, fewer lists
    // and fewer names cut this down, and the list with two names at index 1 is the one they aim
    // at.
    d.events = bdae::EventsTrack{L::U16, {0, 15, 30}, {{"step"}, {"hit", "sound"}, {"end"}}};
    d.cameras = {{"camera"}};
    d.lights = {{"sun", {10, 20, 30, 255}}};
    bdae::Image list{"flames", "", {L::S32, 1, {0, 100}}, {"a.png", "b.png"}};
    d.images = {{"wall", "wall.png", {}, {}}, list};
    bdae::Effect effect;
    effect.id = "lit";
    bdae::Pass fixed;
    fixed.fixedBindings = {{13, 0, 0, 1}};
    effect.profiles[0].techniques = {{"fixed", {fixed}}};
    bdae::Pass shaded;
    shaded.vertexFile = "a.vsh";
    shaded.fragmentFile = "a.fsh";
    shaded.shaderBindings = {{"u_shine", 1, 1}};
    effect.profiles[1].techniques = {{"shaded", {shaded}}, {"outline"}};
    effect.profiles[1].params = {{"texture", 12, 13, 1, 1, {}, {0}},
                                 {"shine", 4, 5, 1, 1, floatBytes({0.25f}), {}}};
    // This technique has no passes. Profile 2 has no pass layout, so a hook that sets the pass
    // count here to 1 makes the reader refuse the file.
    effect.profiles[2].techniques = {"spare"};
    d.effects = {effect};
    bdae::Material material;
    material.id = "brick";
    material.effectUrl = "#lit";
    bdae::Parameter select;
    select.name = "technique";
    select.kind = L::effect::kTechniqueKind;
    select.technique = "outline";
    // The order matters to the hooks: settings[0] is the texture with the images 1 and -1,
    // settings[1] the selection of a technique.
    material.settings = {{"texture", 12, 0, 1, 2, {}, {1, -1}}, select};
    material.images = {0, -1};
    d.materials = {material};
    // The interleaved line has to stay last. Its two u16 indices are the last four bytes of the
    // file, and the tests that shorten the data or look for the file's end count on that.
    d.geometries = {bdae::samples::separateTriangle(), bdae::samples::interleavedLine()};
    bdae::Controller morph;
    morph.id = "blend";
    morph.morph = {"#triangle", 1, {0, 1}, {0.5f, 0.25f}};
    bdae::Controller skin;
    skin.kind = L::controller::kSkin;
    skin.id = "skin";
    d.controllers = {morph, skin};
    d.emitters = {"smoke"};
    d.forces = {"wind"};
    bdae::Node root = node("root");
    root.position = {1, 2, 3};
    root.rotation = {0, 0.5f, 0, 0.75f};
    root.scale = {2, 2, 2};
    bdae::Node child = node("child");
    child.visible = 0;
    child.userData = "props";
    bdae::InstanceMaterial brick{std::nullopt, "#brick", 0};
    brick.inputs[1] = {{"fixed", {{0, 1}}}};
    child.instances = {{L::scene::kGeometry, "#triangle", std::nullopt, {brick}, 2},
                       {L::scene::kLight, "#sun", std::nullopt, {}}};
    child.children = {node("leaf")};
    // Takes copies, so the child must be complete by now, including its own children; the same
    // holds for the root when the scene takes it in the next statement.
    root.children = {child, node("sibling")};
    d.visualScenes = {{"scene", "Scene", {root}}};
    d.scene = {{L::scene::kVisualScene, "#scene", std::nullopt, {}}};
    return d;
}

// A triangle skinned to `joints` joints, each vertex using up to `maxInfluences` of them; the
// last vertex ends its list early with a zero weight when it can.
Document skinDocument(uint8_t maxInfluences, size_t joints, bool boxes)
{
    Document d;
    d.geometries = {bdae::samples::separateTriangle()};
    bdae::Controller c;
    c.kind = L::controller::kSkin;
    c.id = "skinned";
    bdae::Skin& s = c.skin;
    s.source = "#triangle";
    s.maxInfluences = maxInfluences;
    // Each joint gets a matrix and a box made from k = joint + 1, so no two joints have the same
    // numbers and a swapped order shows in the text. For joint 1, k is 2 and the box runs from -2
    // to 2 along x.
    for (size_t j = 0; j < joints; ++j) {
        const float k = float(j + 1);
        s.joints.push_back("bone" + std::to_string(j));
        s.inverseBinds.push_back({1, 0, 0, 0, 0, k, 0, 0, 0, 0, 1, 0, -k, 0.5f, k / 4, 1});
        if (boxes)
            s.boxes.push_back({-k, -1, -0.25f, k, 1, 0.25f});
    }
    s.bindShape[12] = 3;
    s.bindShape[13] = -2.5f;
    // The weights are 1/2, 1/3, 1/4 and 1/5 in the order of the influences. They do not add up to
    // 1, and the expected text shows them as they are.
    for (uint8_t v = 0; v < 3; ++v) {
        bdae::Influence influence;
        for (uint8_t k = 0; k < maxInfluences; ++k) {
            // The joints follow the vertex and wrap at the joint count. With four influences and
            // five joints, vertex 2 uses 2, 3, 4 and 0; with three influences and two joints,
            // vertex 0 names joint 0 twice.
            influence.joints[k] = uint8_t((v + k) % joints);
            influence.weights.push_back(1.0f / float(k + 2));
        }
        if (v == 2 && maxInfluences > 1)
            influence.weights.back() = 0;
        if (maxInfluences < 4)
            influence.joints[3] = 9;  // past the joints, and never read
        s.influences.push_back(influence);
    }
    d.controllers = {c};
    return d;
}

// Two skins of one triangle as modules of a modular skin: a category of both, one of one module
// with its material, one without modules, and an extra slot whose default is absent.
Document modularDocument()
{
    Document d = skinDocument(2, 3, true);
    // A full copy under another id, so the two skins have the same joints and influences and
    // differ in the file only by name and place.
    bdae::Controller second = d.controllers[0];
    second.id = "armour";
    d.controllers.push_back(second);
    // Makes one module: a controller instance in layer 0 of this same file, without materials
    // unless some are given.
    const auto module = [](const char* url, std::vector<bdae::InstanceMaterial> materials = {}) {
        return bdae::Instance{L::scene::kController, url, std::nullopt, std::move(materials), 0};
    };
    bdae::Instance modular;
    modular.kind = L::scene::kModularSkin;
    modular.modular.categories = {
        {"body", "#armour", {module("#skinned"), module("#armour")}},
        {"head", "#skinned", {module("#skinned", {{std::nullopt, "#steel", 2}})}},
        {"empty", "", {}},
        {"spare", "#nothing", {module("#armour")}}};
    // Counted from the end of the list, this makes "spare" the extra slot and leaves three
    // ordinary categories. The refusal test depends on that 3 and this 1.
    modular.modular.extraSlots = 1;
    bdae::Node n = node("hero");
    n.instances = {modular};
    d.visualScenes = {{"scene", "Scene", {n}}};
    return d;
}

// Bytes of one element of a parameter's value, by kind.
constexpr size_t kParameterSizes[] = {4, 8, 12, 16, 4, 8,  12, 16, 16, 36, 64,
                                      4, 4, 4,  4,  4, 16, 4,  0,  0,  8};

// Both profiles' passes with bindings, effect parameters of every kind, settings of the kinds
// with records of their own, vertex-input lists in each slot and rendering layers.
Document effectDocument()
{
    namespace E = L::effect;
    Document d;
    d.images = {{"wall", "wall.png", {}, {}}};
    bdae::Effect effect;
    effect.id = "lit";
    bdae::Pass fixed;
    fixed.vertexState = 0x12345678;
    // Word i holds the byte i + 1 four times: 0x01010101, then 0x02020202 and so on. A word out of
    // place is visible at once.
    for (size_t i = 0; i < fixed.fragmentState.size(); ++i)
        fixed.fragmentState[i] = uint32_t(0x01010101 * (i + 1));
    fixed.renderState.flag(E::kBlendBit, true).flag(E::kDepthMaskBit, false);
    fixed.renderState.words[10] = 0x40000000;  // point size 2
    // Three bindings with ordinary and extreme numbers. The fields filled with 0xFFFF must read
    // back as large positive numbers.
    fixed.fixedBindings = {{0xFF, 0, 0, 0}, {7, 2, 17, 1}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
    bdae::Pass plain;
    // "fixed" has a pass with changed states and one left at the defaults; "bare" has no passes at
    // all, which must read back as an empty list.
    effect.profiles[0].techniques = {{"fixed", {fixed, plain}}, {"bare"}};
    bdae::Pass shaded;
    shaded.vertexFile = "skin.vsh";
    shaded.vertexText = "#define BONES 4\n";
    shaded.fragmentFile = "lit.fsh";
    shaded.fragmentText = "";
    shaded.renderState.flag(E::kDepthTestBit, false).flag(E::kCullFaceBit, true);
    shaded.shaderBindings = {{"u_texture", 0, 1}, {"", 0xFFFF, 0xFFFFFFFF}, {"u_light", 18, 0}};
    bdae::Pass noShaders;
    effect.profiles[1].techniques = {{"shaded", {shaded}}, {"outline", {noShaders, shaded}}};
    effect.profiles[2].techniques = {"unused"};
    effect.profiles[3].techniques = {"other", "more"};
    // One parameter for each kind from 0 to 19, the even kinds in profile 0 and the odd ones in
    // profile 1. Kind 20, the selection of a technique, appears only among the material's settings
    // below.
    for (uint32_t kind = 0; kind < 20; ++kind) {
        bdae::Parameter p;
        p.name = "p" + std::to_string(kind);
        p.kind = kind;
        p.shaderType = kind + 1;
        p.dimensions = kind % 3;
        // One element for even kinds and two for odd ones. This also fits the two urls that kind
        // 17 gets below.
        p.elements = kind % 2 + 1;
        if (kind == E::kImageKind) {
            p.images = std::vector<int32_t>(p.elements, 0);
        } else if (kind == E::kLightKind) {
            p.urls = {"#sun", ""};
        } else {
            // The bytes start at 16 x kind and count up, cut to 8 bits. Kind 5 has two elements of
            // 8 bytes and holds 80 to 95; kind 16 starts at 256, which wraps to 0. Kinds 18 and 19
            // have size 0, stay empty and print as null.
            for (size_t i = 0; i < kParameterSizes[kind] * p.elements; ++i)
                p.value.push_back(uint8_t(kind * 16 + i));
        }
        effect.profiles[kind % 2].params.push_back(p);
    }
    effect.profiles[3].params = {{"spare", 4, 5, 1, 1, floatBytes({0.5f}), {}}};
    d.effects = {effect};
    bdae::Material material;
    material.id = "brick";
    material.effectUrl = "#lit";
    bdae::Parameter select;
    select.name = "technique";
    select.kind = E::kTechniqueKind;
    select.technique = "outline";
    bdae::Parameter none = select;
    none.technique = "";
    bdae::Parameter lights;
    lights.name = "lights";
    lights.kind = E::kLightKind;
    lights.elements = 3;
    // As many entries as `elements` says. A url of "#" alone and an empty one stand beside a
    // normal one and must read back as they are.
    lights.urls = {"#", "#sun", ""};
    bdae::Parameter texture{"p12", 12, 0, 1, 2, {}, {0, -1}};
    material.settings = {select, lights, none, texture};
    d.materials = {material};
    bdae::InstanceMaterial inputs{std::nullopt, "#brick", 0};
    // Slots 1, 2 and 3 are filled and slot 0 stays empty. The records cover a technique with a
    // pass without attributes, a pass of twelve attributes and a technique without a name or
    // passes.
    inputs.inputs[1] = {{"fixed", {{0, 5, 1}, {}}}, {"bare", {{0}}}};
    inputs.inputs[2] = {{"shaded", {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}}};
    inputs.inputs[3] = {{"", {}}};
    bdae::InstanceMaterial plainInputs{"other.bdae", "#m", -1};
    bdae::Node n = node("n");
    n.instances = {{L::scene::kGeometry, "#g", std::nullopt, {inputs, plainInputs}, 7},
                   {L::scene::kController, "#c", std::nullopt, {}, 0xFFFFFFFF},
                   {L::scene::kLight, "#sun", std::nullopt, {}}};
    d.visualScenes = {{"scene", "Scene", {n}}};
    d.scene = {{L::scene::kVisualScene, "#scene", std::nullopt, {}},
               {L::scene::kGeometry, "#g", std::nullopt, {inputs}, 3}};
    return d;
}

// Each case is written to a file, read by the Python reader and compared, as text, with the JSON
// made from the same model. The decoded animation keys are written out by hand in the table, so
// the conversion of frames and quantised values is checked against numbers that the writer had no
// part in.
TEST(KitBdaeReaderTest, PythonReadsEveryDocumentBack)
{
    struct Case {
        const char* name;
        // A function, so that a document is built when its turn comes, inside the trace that names
        // the case.
        std::function<Document()> build;
        // Frame k lies at k x 33.333332 ms rounded to single precision, then truncated; values
        // are q x scale rounded to single precision, plus offset.
        std::vector<std::optional<Keys>> keys = {};
    };
    // Frame 15 is 499.99998 ms, which stays below 500 in single precision and is cut to 499; frame
    // 30 likewise gives 999 and not 1000.
    const Keys richKeys = moveKeys({0, 499, 999});
    const Case cases[] = {
        {"an empty document", [] { return Document(); }},
        {"every record family", richDocument, {richKeys}},
        {"another version, up axis and ids with bytes past ASCII",
         [] {
             Document d;
             d.version = "0,0,0,720";
             d.upAxis = 2;
             // The bytes 0xE9 are not valid UTF-8 on their own, and the second camera has an empty
             // id. Both must come back as the JSON helper spells them.
             d.cameras = {{"\xe9t\xe9"}, {""}};
             d.forces = {"a\"b\\c"};
             return d;
         }},
        {"node instances of every kind, instance materials of another file",
         [] {
             Document d;
             bdae::Node n = node("n");
             for (uint32_t kind : {1u, 4u, 6u, 9u, 10u})
                 n.instances.push_back({kind, "#t" + std::to_string(kind), std::nullopt, {}});
             n.instances.push_back({L::scene::kController,
                                    "#blend",
                                    std::nullopt,
                                    {{"other.bdae", "#m", -1}, {std::nullopt, "#n", 3}}});
             n.instances.push_back({L::scene::kGeometry, "#g", "shared.bdae", {}});
             d.visualScenes = {{"a", "A", {n}}, {"b", "B", {}}};
             d.scene = {{6, "#a", std::nullopt, {}}, {6, "#b", std::nullopt, {}}};
             return d;
         }},
        {"image file lists with u8, u16 and s32 key times",
         [] {
             Document d;
             // The times of an image list print as stored and are not turned into milliseconds; 15
             // stays 15 whatever the width. An S32 time may be negative.
             d.images = {{"u8", "", {L::U8, 1, {0, 15, 30}}, {"1.png", "2.png", "3.png"}},
                         {"u16", "", {L::U16, 1, {0, 600}}, {"x.png", "y.png"}},
                         {"s32", "", {L::S32, 1, {-5}}, {"only.png"}}};
             return d;
         }},
        {"animations in each key encoding",
         [] {
             Document d;
             // U8 and U16 times are frame numbers and get converted: 1000 gives 33333 ms. S32
             // times are milliseconds already, so -100 and 2147483647 come back unchanged.
             d.animations = {positionAnimation(L::U8, {0, 15, 255}),
                             positionAnimation(L::U16, {0, 1000, 65535}),
                             positionAnimation(L::S32, {-100, 0, 2147483647})};
             return d;
         },
         // Frame 255 at 8499.99966 ms rounds up to 8500 in single precision, 65535 to 2184500.
         {moveKeys({0, 499, 8500}), moveKeys({0, 33333, 2184500}),
          moveKeys({-100, 0, 2147483647})}},
        {"quantised animations, defaults, step samplers and named parameters",
         [] {
             Document d;
             bdae::Animation s8 = positionAnimation(L::U8, {0, 30});
             s8.sources[1] = {L::S8, 3, {-128, 0, 127, 1, -1, 2}};
             // Scale and offset belong to the component. The first key is -128 x 0.5 - 1 = -65, 0
             // x 1 + 0 = 0 and 127 x 2 + 1 = 255; the second is -0.5, -1 and 5.
             s8.quantisation = bdae::AnimationQuantisation{0, {0.5f, 1, 2}, {-1, 0, 1}};
             s8.defaults = bdae::AnimationDefaults{7, 3, floatBytes({1, 2, 3})};
             bdae::Animation s16 = positionAnimation(L::S32, {0, 500});
             s16.sources[1] = {L::S16, 4, {-32768, 0, 32767, 1, 2, 3, 4, 5}};
             // The s16 encoding with four components. Three of them have the scale 1 and pass
             // unchanged, and the last is an eighth: 1 becomes 0.125 and 5 becomes 0.625.
             s16.quantisation = bdae::AnimationQuantisation{1, {1, 1, 1, 0.125f}, {0, 0, 0, 0}};
             s16.channels[0].type = 5;
             s16.samplers[0].interpolation = 0;
             // A second sampler with both optional sources set. The decoded keys come from sampler
             // 0, so this one shows in the sampler list alone.
             s16.samplers.push_back({1, 0, 1, {0, 1}});
             bdae::Animation colour = positionAnimation(L::U16, {0, 10, 20});
             colour.sources[1] = {L::U8, 4, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}};
             // Two channels share the sampler, one with a named parameter and one with a numbered
             // one. The first, of type 62, decides that four bytes of the default are shown.
             colour.channels = {{"brick", 62, 0, "Diffuse Color"}, {"brick", 14, 3, ""}};
             colour.defaults = bdae::AnimationDefaults{15, 2, {1, 2, 3, 4}};
             // No sources, samplers or channels, so its entry in the table is nullopt and its keys
             // print as null. Its default has no value and prints null there as well.
             bdae::Animation empty;
             empty.id = "nothing";
             empty.defaults = bdae::AnimationDefaults{0, 0, {}};
             d.animations = {s8, s16, colour, empty};
             return d;
         },
         {Keys{{0, 999}, {{-65, 0, 255}, {-0.5f, -1, 5}}},
          Keys{{0, 500}, {{-32768, 0, 32767, 0.125f}, {2, 3, 4, 0.625f}}},
          Keys{{0, 333, 666}, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}},
          std::nullopt}},
        {"animations of each value layout and quantisation",
         [] {
             Document d;
             bdae::Animation s8 = positionAnimation(L::U8, {3, 4});
             s8.sources[1] = {L::S8, 3, {-72, 3, -128, 127, 0, 1}};
             // Component 2 gives -128 x 0.25 + 1.5 = -30.5 for the first key and 1 x 0.25 + 1.5 =
             // 1.75 for the second. Frame 4 is 133.33 ms and is cut to 133.
             s8.quantisation =
                 bdae::AnimationQuantisation{0, {0.1f, 0.1f, 0.25f}, {0.2f, 0.2f, 1.5f}};
             bdae::Animation s16 = positionAnimation(L::S32, {7});
             s16.sources[1] = {L::S16, 1, {-24873}};
             s16.channels[0].type = 9;
             s16.quantisation = bdae::AnimationQuantisation{1, {1.0f / 3}, {100}};
             bdae::Animation stored = positionAnimation(L::U16, {0, 1});
             stored.sources[1] = {L::Float, 1, {0.1f, -2.5f}};
             stored.channels[0].type = 3;
             // Encoding 2 stands for values stored as floats: the scale 4 and the offset 8 are
             // present but not applied, and 0.1 and -2.5 come back as they are.
             stored.quantisation = bdae::AnimationQuantisation{2, {4}, {8}};
             bdae::Animation quaternion = positionAnimation(L::S32, {0, 40});
             quaternion.sources[1] = {L::Float, 4, {0, 0, 0, 1, 0.5f, -0.5f, 0.5f, -0.5f}};
             quaternion.channels[0].type = 5;
             // A morph weight reads no quantisation record: its floats stand as stored.
             bdae::Animation weight = positionAnimation(L::U8, {0});
             weight.sources[1] = {L::Float, 1, {0.75f}};
             weight.channels = {{"blend", 14, 1, ""}};
             weight.quantisation = bdae::AnimationQuantisation{0, {2}, {1}};
             bdae::Animation pair = positionAnimation(L::U16, {6, 9});
             pair.sources[1] = {L::Float, 2, {1.5f, 2, -3, 0.25f}};
             pair.channels = {{"brick", 62, 0, "Offset"}};
             bdae::Animation light = positionAnimation(L::U8, {0, 1});
             light.sources[1] = {L::U8, 3, {1, 2, 3, 250, 251, 252}};
             light.channels = {{"sun", 16, 0, ""}};
             bdae::Animation alpha = positionAnimation(L::U8, {0});
             // A single byte for each key, shown as the integer 128. The default still has four
             // bytes, because its size comes from the channel type and not from the components of
             // the source.
             alpha.sources[1] = {L::U8, 1, {128}};
             alpha.channels = {{"brick", 62, 0, "Diffuse Color"}};
             alpha.defaults = bdae::AnimationDefaults{8, 2, {1, 2, 3, 4}};
             // There is a sampler but no key, so the expected keys are two empty lists. This
             // differs from an animation without samplers, whose keys are null.
             bdae::Animation none = positionAnimation(L::U8, {});
             none.sources[1].values.clear();
             d.animations = {s8, s16, stored, quaternion, weight, pair, light, alpha, none};
             return d;
         },
         // -72 x 0.1 rounds to -7.2000003 before 0.2 is added, -24873 / 3 to -8291 before 100;
         // frame 9 at 299.99998 ms rounds to 300 in single precision.
         {Keys{{100, 133}, {{-7.00000048f, 0.5f, -30.5f}, {12.8999996f, 0.2f, 1.75f}}},
          Keys{{7}, {{-8191}}}, Keys{{0, 33}, {{0.1f}, {-2.5f}}},
          Keys{{0, 40}, {{0, 0, 0, 1}, {0.5f, -0.5f, 0.5f, -0.5f}}}, Keys{{0}, {{0.75f}}},
          Keys{{200, 300}, {{1.5f, 2}, {-3, 0.25f}}}, Keys{{0, 33}, {{1, 2, 3}, {250, 251, 252}}},
          Keys{{0}, {{128}}}, Keys{{}, {}}}},
        {"an angle channel's default: its axis, whatever follows",
         [] {
             Document d;
             bdae::Animation angle = positionAnimation(L::S32, {0, 10});
             angle.sources[1] = {L::Float, 1, {0.5f, 1}};
             angle.channels[0].type = 7;
             // The value holds four floats, and type 7 shows the first 12 bytes, that is 0, 1 and
             // 0. The 0.25 is in the file but not in the text.
             angle.defaults = bdae::AnimationDefaults{8, 4, floatBytes({0, 1, 0, 0.25f})};
             d.animations = {angle};
             return d;
         },
         {Keys{{0, 10}, {{0.5f}, {1}}}}},
        {"events of u8 frame keys, a key without names, clips ending early and at the limits",
         [] {
             Document d;
             // The second key has an empty list, and the third mixes an absent name with an empty
             // one, which must read back as null and "".
             d.events =
                 bdae::EventsTrack{L::U8, {0, 15, 255}, {{"a"}, {}, {"b", std::nullopt, "c", ""}}};
             // The clip "back" ends before it starts and the others touch the limits of a signed
             // 32-bit number. They are expected back as stored, without any reordering.
             d.clips = {{"back", 500, 100}, {"low", INT_MIN, 0}, {"high", 0, INT_MAX}, {"", 0, 0}};
             return d;
         }},
        {"events of u16 frame keys, no lists",
         [] {
             Document d;
             d.events = bdae::EventsTrack{L::U16, {1, 65535}, {}};
             return d;
         }},
        {"events of millisecond keys at the s32 limits, names with bytes past ASCII",
         [] {
             Document d;
             d.events = bdae::EventsTrack{
                 L::S32, {INT_MIN, -1, 0, INT_MAX}, {{"\xe9t\xe9"}, {"a\"b"}, {"x"}, {"y", "z"}}};
             return d;
         }},
        {"events without keys beside an animation",
         [] {
             Document d;
             d.events = bdae::EventsTrack{L::S32, {}, {{"lonely"}}};
             d.animations = {positionAnimation(L::U8, {0, 15, 30})};
             return d;
         },
         {richKeys}},
        {"events of float keys",
         [] {
             Document d;
             // The reader decodes no float keys, so the expected text has null for the keys but
             // still shows both name lists.
             d.events = bdae::EventsTrack{L::Float, {0.5, 2}, {{"p"}, {"q"}}};
             return d;
         }},
        {"geometries of each layout, u32 indices, a geometry of another kind",
         [] {
             Document d;
             bdae::Geometry wide = bdae::samples::separateTriangle();
             wide.id = "wide";
             // Vertex numbers above 65535 do not fit into 16 bits. The second buffer keeps its
             // small indices, so one geometry has buffers with both ranges, and the index 1 lies
             // outside the first buffer's vertex range and must survive.
             wide.buffers[0].firstVertex = 65000;
             wide.buffers[0].lastVertex = 70000;
             wide.buffers[0].indices = {65000, 69999, 70000, 1};
             wide.buffers.push_back(bdae::samples::separateTriangle().buffers[0]);
             wide.buffers[1].primitive = 1;
             bdae::Geometry other;
             other.id = "spline";
             other.kind = 2;
             bdae::Geometry u32s = bdae::samples::separateTriangle();
             // 4000000000 is larger than a signed 32-bit number can be, so it shows whether the
             // stream is read as unsigned; the S8 stream beside it needs its sign.
             u32s.streams = {{L::U32, 1, {4000000000.0, 1, 2}}, {L::S8, 4, {-1, 2, -3, 4}}};
             d.geometries = {bdae::samples::separateTriangle(), bdae::samples::interleavedLine(),
                             wide, other, u32s};
             return d;
         }},
        {"a morph of no targets and a skin",
         [] {
             Document d;
             bdae::Controller empty;
             empty.id = "still";
             empty.morph.source = "#g";
             bdae::Controller skin;
             skin.kind = 0;
             skin.id = "skinned";
             d.controllers = {empty, skin};
             return d;
         }},
        {"lights of each kind with and without extras, cameras of both projections, billboards",
         [] {
             Document d;
             d.upAxis = 0;
             bdae::LightExtras spot{{0.5f, 0.25f, 0.125f}, 30, 4};
             d.lights = {{"ambient", {1, 2, 3, 4}, 0, 1.5f, std::nullopt},
                         {"point", {255, 128, 0, 255}, 1, 255, bdae::LightExtras{{1, 2, 3}, 9, 9}},
                         {"spot", {0, 0, 255, 255}, 2, 0.5f, spot},
                         {"sun", {255, 255, 255, 255}, 3, 1, std::nullopt},
                         {"odd", {9, 9, 9, 9}, 255, -1, spot}};
             // The third camera has the target "" and the second has none; the texts are "" and
             // null.
             d.cameras = {{"wide", 0, 90, 1.5f, 0.5f, 1000, "#target"},
                          {"plan", 1, 20, 2, 1, 50, std::nullopt},
                          {"blank", 0, 45, 0, 1, 10, ""}};
             bdae::Node sprite = node("sprite");
             sprite.billboard = bdae::Billboard{2, 2, {1, 0, 0}, {0, 0, 1}};
             bdae::Node facing = node("facing");
             facing.billboard = bdae::Billboard{};
             sprite.children = {facing};
             d.visualScenes = {{"scene", "Scene", {sprite, node("target")}}};
             return d;
         }},
        {"passes of both profiles, bindings, every parameter kind, vertex inputs, layers",
         effectDocument},
        {"a file with a dependency",
         [] {
             Document d = richDocument();
             d.dependency = "common/shared.bdae";
             return d;
         },
         {richKeys}},
        {"a skin of one influence and one joint, no boxes",
         [] { return skinDocument(1, 1, false); }},
        {"a skin of two influences and three joints with boxes",
         [] { return skinDocument(2, 3, true); }},
        {"a skin of three influences and two joints", [] { return skinDocument(3, 2, true); }},
        {"a skin of four influences and five joints with boxes",
         [] { return skinDocument(4, 5, true); }},
        {"a modular skin of categories with and without modules and an extra slot",
         modularDocument},
        {"particle systems: emitters of each shape, direction and spin axis type, forces of "
         "each kind, their instances and tracks",
         bdae::samples::particleSystems, plainKeys(bdae::samples::particleSystems())},
        {"emitters and forces of other types: blocks set where their types read none",
         [] {
             Document d;
             bdae::Emitter odd("odd");
             // None of the three type codes is in the tables of emitterJson, so the blocks stand
             // in the file but read back as empty lists.
             odd.type = 7;
             odd.shape = {1, 2, 3};
             odd.directionType = 5;
             odd.direction = {4};
             odd.spinAxisType = -1;
             odd.spinAxis = {5, 6, 7, 8};
             odd.maxParticles = -1;
             bdae::Emitter wide("wide");
             wide.maxParticles = INT_MAX;
             wide.birthRate = 1e30f;
             // Negative zero must keep its sign: the text is -0.0.
             wide.life = -0.0f;
             d.emitters = {odd, wide, {"bare"}};
             // Kind 3 has no parameter count, so its three numbers print as null. The type of
             // "gust" is the largest signed 32-bit integer, which would be lost if it were stored
             // as a float.
             d.forces = {{"strange", 3, {1, 2, 3}},
                         {"radial", 0, {-1, 0.5, -7}},
                         {"gust", 1, {1, 2, 2147483647, 4, 5, 6}},
                         {"empty", 2, {}}};
             bdae::Node n = node("n");
             bdae::Instance alone{L::scene::kEmitter, "#odd", "other.bdae", {}, 9};
             // The names of forces are plain text to the reader: an empty one and one that no
             // force has are expected back as they stand.
             alone.forces = {"#strange", "", "#missing"};
             n.instances = {alone, {L::scene::kForce, "#radial", std::nullopt, {}}};
             d.visualScenes = {{"s", "S", {n}}};
             d.scene = {{6, "#s", std::nullopt, {}}, alone};
             return d;
         }},
        {"a dependency file, registered in slot 1",
         [] {
             Document d = richDocument();
             d.origin = 0x80000000u;
             return d;
         },
         {richKeys}},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document d = c.build();
        // documentJson indexes the keys by animation without a check, so a table row with too few
        // entries must stop the test here.
        ASSERT_EQ(c.keys.size(), d.animations.size());
        EXPECT_EQ(readBdae(dir, bdae::write(d)), canonical(documentJson(d, c.keys)));
    }
}

// The smallest file with one record, spelled out in hex. It has a header of 48 bytes, a table of
// five entries, the root at 68, the version string, one light and its id: 268 bytes in all
// (0x010c). Numbers are stored with the lowest byte first.
TEST(KitBdaeGoldenTest, TinyDocumentByHand)
{
    Document d;
    d.lights = {{"L", {1, 2, 3, 4}}};
    const std::string zeros(8, '0');
    std::string expected;
    // Written field by field below, so that a wrong byte names its field.
    expected += "42524553"
                "0000"
                "0000"
                "30000000"
                "0c010000"
                "05000000"
                "00000000"
                "30000000";
    // The second word, 0x44, is the place of the root: 68, right after the table, as 48 + 5 x 4 =
    // 68.
    expected += "00000000"
                "44000000"
                "28000000"
                "00000000"
                "00000000";
    // The table lists the places in the file that hold references, not the places they point to.
    // 68 is the root's version field, 120 its reference to the lights and 236 the light's
    // reference to its id.
    expected += "1c000000"
                "20000000"
                "44000000"
                "78000000"
                "ec000000";
    // The root: the version's characters at 224, up axis 1, one light at 236, the rest zero.
    expected += "e0000000" + zeros + "01000000";
    for (int word = 3; word < 12; ++word)
        expected += zeros;
    // A list in the root is a pair of words: the count, then the place of the first record. Words
    // 12 and 13 say one light at 236; word 13 lies at 68 + 13 x 4 = 120, which is the fourth entry
    // of the table above.
    expected += "01000000"
                "ec000000";
    for (int word = 14; word < 38; ++word)
        expected += zeros;
    // The version string, the light (id at 264, colour at 12), the string "L".
    expected += "09000000"
                "302c302c302c373231000000";
    expected += "08010000" + zeros + zeros + "01020304" + zeros + zeros;
    // A string has its length in front, without the terminator, and a reference points past the
    // length to the characters. "L" is stored as 1, the letter and three zero bytes that fill the
    // word, which ends the file at 268.
    expected += "01000000"
                "4c000000";
    EXPECT_EQ(hex(bdae::write(d)), expected);
}

// Where a record's field lies in the file of a document.
uint32_t position(const Document& d, const std::string& record, uint32_t offset = 0);

// One emitter and its three float blocks, as the file holds them after the root (at 80, the
// offset table listing seven references) and the version string (at 232).
TEST(KitBdaeGoldenTest, EmitterByHand)
{
    bdae::Emitter e("E");
    e.type = 2;
    e.shape = {0.5f, 3};        // radius, height
    e.maxParticles = 300;       // 0x12c
    e.birthRate = 20;           // 0x41a00000
    e.life = 1.5f;              // 0x3fc00000
    e.lifeVariation = 0.25f;    // 0x3e800000
    e.targetSize = 2;           // 0x40000000
    e.sizeVariation = 0.5f;     // 0x3f000000
    e.sizeGrowthTime = 1;       // 0x3f800000
    e.sizeFadeTime = -1;        // 0xbf800000
    e.speed = 4;                // 0x40800000
    e.speedVariation = 0.125f;  // 0x3e000000
    e.directionType = 2;
    e.direction = {9, 0.75f};   // unread, variation
    e.animOffset = 8;           // 0x41000000
    e.animOffsetVariation = 3;  // 0x40400000
    e.animKeyMappingType = 1;
    e.animLength = 16;                   // 0x41800000
    e.animLengthVariation = 0.375f;      // 0x3ec00000
    e.animScaleMultiplier = 5;           // 0x40a00000
    e.animScaleMultiplierVariation = 6;  // 0x40c00000
    e.spinTime = 7;                      // 0x40e00000
    e.spinVariation = 10;                // 0x41200000
    e.spinPhase = 12;                    // 0x41400000
    e.spinPhaseVariation = 14;           // 0x41600000
    e.spinAxisType = 1;
    e.spinAxis = {0, 1, 0, 32};  // 32: 0x42000000
    Document d;
    d.emitters = {e};
    const std::string zero = "00000000";
    std::string expected;
    // The record at 248: the id's characters at 396, the type, the shape at 400.
    expected += "8c010000" + zero +
                "02000000"
                "90010000" +
                zero + zero;
    // 300 is 0x12c, which stands in the file as 2c 01 00 00; the birth rate 20.0 follows after a
    // zero word.
    expected += "2c010000" + zero + "0000a041" + zero;
    expected += "0000c03f"
                "0000803e"
                "00000040"
                "0000003f"
                "0000803f"
                "000080bf";
    expected += "00008040"
                "0000003e";
    // The direction type and its floats at 408, the unread words.
    expected += "02000000"
                "98010000" +
                zero + zero + zero;
    expected += "00000041"
                "00004040"
                "01000000"
                "00008041"
                "0000c03e"
                "0000a040"
                "0000c040";
    expected += "0000e040"
                "00002041"
                "00004041"
                "00006041";
    // The spin axis type and its floats at 416.
    expected += "01000000"
                "a0010000";
    // The id "E", then the three blocks.
    expected += "01000000"
                "45000000";
    expected += "0000003f"
                "00004040";
    // Direction type 2 uses the second float, but the block is written with both, so the 9 is in
    // the file.
    expected += "00001041"
                "0000403f";
    expected += "00000000"
                "0000803f"
                "00000000"
                "00000042";
    const std::vector<uint8_t> file = bdae::write(d);
    // The record takes 36 words from 248 to 392 and the id with its length 8 bytes to 400. Then
    // come 8 bytes of shape, 8 of direction and 16 of spin axis, which ends at 432.
    ASSERT_EQ(file.size(), 432u);
    EXPECT_EQ(position(d, "emitters[0]"), 248u);
    EXPECT_EQ(hex({file.begin() + 248, file.end()}), expected);
}

// A deflector's record and its seven floats; a gravity's type is an int among its floats.
TEST(KitBdaeGoldenTest, ForcesByHand)
{
    Document d;
    d.forces = {{"D", 2, {0.5, 0.25, 1, 2, 4, 8, 16}}, {"G", 0, {9.5, 0.5, 1}}};
    const std::string zero = "00000000";
    std::string expected;
    // The records at 248 and 264 (their ids at 284 and 320), the values at 288 and 324.
    expected += "1c010000" + zero +
                "02000000"
                "20010000";
    // The two records of 16 bytes follow each other, and then come the id and values of the first,
    // followed by those of the second.
    expected += "40010000" + zero + zero + "44010000";
    expected += "01000000"
                "44000000";
    expected += "0000003f"
                "0000803e"
                "0000803f"
                "00000040"
                "00008040"
                "00000041"
                "00008041";
    expected += "01000000"
                "47000000";
    // 9.5 and 0.5 are floats, but the type is written as the integer 1 (01000000), not as the
    // float 1.0 (0000803f).
    expected += "00001841"
                "0000003f"
                "01000000";
    const std::vector<uint8_t> file = bdae::write(d);
    // 248 + 2 x 16 = 280, then 8 bytes for "D", 28 for its seven floats, 8 for "G" and 12 for its
    // three values: 336.
    ASSERT_EQ(file.size(), 336u);
    EXPECT_EQ(hex({file.begin() + 248, file.end()}), expected);
}

// Lays the document out without hooks and turns a record's name into its place in the file. at is
// meant to fail on a name the layout does not have, which catches a misspelt record. The place
// also holds for a hooked file as long as the hooks replace words or references, since these do
// not change any size.
uint32_t position(const Document& d, const std::string& record, uint32_t offset)
{
    const bdae::Laid laid = bdae::lay(d);
    return laid.file.position(laid.records.at(record) + offset);
}

// The most common hook: one 32-bit word, `offset` bytes into the named record, gets this value in
// place of the one the writer would store.
bdae::Hooks word(const std::string& record, uint32_t offset, uint32_t value)
{
    bdae::Hooks h;
    h.words[{record, offset}] = value;
    return h;
}

// The render state bytes of a pass in each profile: the engine's defaults (source and
// destination factors, stencil, the packed enables, the line width, point size, polygon offset
// and sample coverage floats) and the enable bits of the flag word.
TEST(KitBdaeGoldenTest, RenderStatesByHand)
{
    namespace E = L::effect;
    // Together with the flag word and the tail this makes 76 bytes, or 19 words: three words here,
    // word 3 with the flags, and fifteen words after it.
    const std::string head = "010100ffff00ffff000f1c00";
    const std::string tail = "000000000000000000000000"
                             "0000803f000000000000803f0000803f0000803f000000000000803f0000803f" +
                             std::string(32, '0');
    // Read as a number, the default flag word is 0x01c03007. Turning blending on sets bit 19 and
    // gives 0x01c83007. Turning depth test and depth mask off clears bits 22 and 23, and culling
    // sets bit 20, which gives 0x01103007.
    const struct {
        const char* name;
        std::function<void(bdae::RenderState&)> change;
        std::string flags;  // word 3
    } cases[] = {
        {"the defaults", [](bdae::RenderState&) {}, "0730c001"},
        {"blend on", [](bdae::RenderState& r) { r.flag(E::kBlendBit, true); }, "0730c801"},
        {"depth test and mask off, cull face on",
         [](bdae::RenderState& r) {
             r.flag(E::kDepthTestBit, false).flag(E::kDepthMaskBit, false);
             r.flag(E::kCullFaceBit, true);
         },
         "07301001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Pass pass;
        c.change(pass.renderState);
        Document d;
        d.effects = {{"e", {}}};
        // The same pass goes into a fixed-function and a programmable profile. The two pass
        // records differ, and the render state lies at another offset in each, but its bytes must
        // be the same.
        d.effects[0].profiles[0].techniques = {{"f", {pass}}};
        d.effects[0].profiles[1].techniques = {{"p", {pass}}};
        const std::vector<uint8_t> file = bdae::write(d);
        const std::pair<std::string, uint32_t> states[] = {
            {"effects[0].profiles[0].techniques[0].passes[0]", E::kFixedRenderState},
            {"effects[0].profiles[1].techniques[0].passes[0]", E::kProgrammableRenderState}};
        for (const auto& [record, offset] : states) {
            const uint32_t at = position(d, record, offset);
            EXPECT_EQ(hex({file.begin() + at, file.begin() + at + 76}), head + c.flags + tail)
                << record;
        }
    }
}

// Writes the same document with and without one hook and compares the files: nothing outside the
// four bytes of the named field may differ, and the field must hold the given value. Where a case
// gives a piece of JSON, the reader must also show the changed value; the cases with an empty text
// are not given to the reader here.
TEST(KitBdaeHookTest, EachHookStoresOnlyItsField)
{
    const Document d = richDocument();
    const std::vector<uint8_t> plain = bdae::write(d);
    bdae::Hooks cycle;
    // A list is a count followed by its reference, so + 4 reaches the reference. The child's list
    // of children then points back at its own parent, and the count stays 1.
    cycle.references[{"visualScenes[0].nodes[0].children[0]", L::scene::kNodeChildren + 4}] =
        "visualScenes[0].nodes[0]";
    const std::string sampler = "animations[0].samplers[0]";
    const std::string technique = "effects[0].profiles[0].techniques[0]";
    const std::string shaded = "effects[0].profiles[1].techniques[0].passes[0]";
    const std::string instance = "visualScenes[0].nodes[0].children[0].instances[0]";
    namespace V = L::events;
    const std::string events = "eventsTrack";
    // Several values sit exactly one past a list: output 2 with two sources, effect 1 with one
    // effect, image 2 with two images, parameter 2 with two parameters. Others are negative or at
    // the limits of 32 bits. Each record and offset is given twice, once for the hook and once for
    // the check.
    const struct {
        const char* name;
        bdae::Hooks hooks;
        std::string record;
        uint32_t offset;
        uint32_t value;
        std::string json;  // what the reader then shows
    } cases[] = {
        {"a child array back at its ancestor", cycle, "visualScenes[0].nodes[0].children[0]",
         L::scene::kNodeChildren + 4, position(d, "visualScenes[0].nodes[0]"), ""},
        {"a library count past the image", word("root", L::document::kImages, UINT32_MAX), "root",
         L::document::kImages, UINT32_MAX, ""},
        {"a sampler input of -2", word(sampler, L::animation::kSamplerInput, uint32_t(-2)), sampler,
         L::animation::kSamplerInput, uint32_t(-2), "\"input\":-2"},
        {"a sampler output at the source count", word(sampler, L::animation::kSamplerOutput, 2),
         sampler, L::animation::kSamplerOutput, 2, "\"output\":2"},
        {"an optional sampler source of INT_MAX",
         word(sampler, L::animation::kSamplerOptional[1], INT_MAX), sampler,
         L::animation::kSamplerOptional[1], INT_MAX, "\"optional\":[-1,2147483647]"},
        {"a material's effect at the effect count",
         word("materials[0]", L::material::kEffectIndex, 1), "materials[0]",
         L::material::kEffectIndex, 1, "\"effect\":1"},
        {"a material image of INT_MAX", word("materials[0]", L::material::kImages[1], INT_MAX),
         "materials[0]", L::material::kImages[1], INT_MAX, "\"images\":[0,2147483647]"},
        {"a setting's image index of -2", word("materials[0].settings[0].value", 4, uint32_t(-2)),
         "materials[0].settings[0].value", 4, uint32_t(-2), "\"value\":[1,-2]"},
        {"an effect parameter's image at the image count",
         word("effects[0].profiles[1].params[0].value", 0, 2),
         "effects[0].profiles[1].params[0].value", 0, 2, "\"value\":[2]"},
        {"a morph target of -2", word("controllers[0].morph.targets", 4, uint32_t(-2)),
         "controllers[0].morph.targets", 4, uint32_t(-2), "\"targets\":[0,-2]"},
        {"a pass count past the image", word(technique, L::effect::kTechniquePassCount, UINT32_MAX),
         technique, L::effect::kTechniquePassCount, UINT32_MAX, ""},
        {"a fixed binding's effect parameter at the parameter count",
         word(technique + ".passes[0].bindings[0]", L::effect::kFixedBindingParameter, 2),
         technique + ".passes[0].bindings[0]", L::effect::kFixedBindingParameter, 2,
         "\"shader_type\":13,\"occurrence\":0,\"parameter\":2"},
        {"a shader binding's stage of -1",
         word(shaded + ".bindings[0]", L::effect::kShaderBindingStage, UINT32_MAX),
         shaded + ".bindings[0]", L::effect::kShaderBindingStage, UINT32_MAX,
         "\"parameter\":1,\"stage\":4294967295"},
        {"a setting's element count past the image",
         word("materials[0].settings[0].elements", 0, UINT32_MAX),
         "materials[0].settings[0].elements", 0, UINT32_MAX, ""},
        {"a vertex-input count past the image",
         word(instance + ".materials[0].inputs[1][0].passes[0]", L::scene::kInputPassCount,
              UINT32_MAX),
         instance + ".materials[0].inputs[1][0].passes[0]", L::scene::kInputPassCount, UINT32_MAX,
         ""},
        {"a rendering layer of -1",
         word(instance + ".record", L::scene::kInstanceLayer, UINT32_MAX), instance + ".record",
         L::scene::kInstanceLayer, UINT32_MAX, "\"layer\":4294967295"},
        {"fewer event lists than keys", word(events, V::kListCount, 2), events, V::kListCount, 2,
         "\"keys\":[0,15,30],\"lists\":[[\"step\"],[\"hit\",\"sound\"]]"},
        {"fewer event keys than lists", word(events, V::kKeyCount, 1), events, V::kKeyCount, 1,
         "\"keys\":[0],\"lists\":[[\"step\"],[\"hit\",\"sound\"],[\"end\"]]"},
        {"an unknown key type", word(events, V::kKeyType, 9), events, V::kKeyType, 9,
         "{\"type\":9,\"keys\":null,"},
        {"frame keys read as milliseconds", word(events, V::kKeyType, L::S32), events, V::kKeyType,
         L::S32, ""},
        {"a negative key count", word(events, V::kKeyCount, uint32_t(-1)), events, V::kKeyCount,
         uint32_t(-1), ""},
        {"a key count of INT_MAX", word(events, V::kKeyCount, INT_MAX), events, V::kKeyCount,
         INT_MAX, ""},
        {"a list count of INT_MIN", word(events, V::kListCount, uint32_t(INT_MIN)), events,
         V::kListCount, uint32_t(INT_MIN), ""},
        {"a list count of INT_MAX", word(events, V::kListCount, INT_MAX), events, V::kListCount,
         INT_MAX, ""},
        {"an event list of no names", word("eventsTrack.lists[1]", 0, 0), "eventsTrack.lists[1]", 0,
         0, "\"lists\":[[\"step\"],[],[\"end\"]]"},
        {"an event list of one name fewer", word("eventsTrack.lists[1]", 0, 1),
         "eventsTrack.lists[1]", 0, 1, "\"lists\":[[\"step\"],[\"hit\"],[\"end\"]]"},
        {"a negative name count", word("eventsTrack.lists[1]", 0, uint32_t(-2)),
         "eventsTrack.lists[1]", 0, uint32_t(-2), ""},
        {"a name count of INT_MAX", word("eventsTrack.lists[0]", 0, INT_MAX),
         "eventsTrack.lists[0]", 0, INT_MAX, ""},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> hooked = bdae::write(d, c.hooks);
        const kitsupport::Difference diff = kitsupport::difference(plain, hooked);
        const uint32_t at = position(d, c.record, c.offset);
        EXPECT_TRUE(diff.sameSize);
        // The limits are inequalities because a hook often changes only some of the four bytes.
        // Replacing the parameter 0 by 2, for example, changes the lowest byte alone.
        EXPECT_GE(diff.first, at);
        EXPECT_LE(diff.last, at + 3);
        uint32_t stored = 0;
        // Puts the word together from its lowest byte, the order in which the golden tests show
        // numbers in the file.
        for (int i = 0; i < 4; ++i)
            stored |= uint32_t(hooked.at(at + i)) << (8 * i);
        EXPECT_EQ(stored, c.value);
        if (!c.json.empty()) {
            EXPECT_NE(readBdae(dir, hooked).find(c.json), std::string::npos) << c.json;
        }
    }
}

// The particle hooks as the reader sees them: the field each one names, or the one line that
// refuses a block running past the file.
TEST(KitBdaeHookTest, ParticleHooksReadBackAsTheyName)
{
    // Keyed by name, so the table below does not depend on the order in which the samples come.
    std::map<std::string, bdae::samples::HookedDocument> hooked;
    for (const bdae::samples::HookedDocument& h : bdae::samples::particleHooks())
        hooked.emplace(h.name, h);
    // Builds the expected line for a block that starts four bytes before the end of the file. A
    // shape of 12 bytes then runs 8 bytes past the end. The line names the size of the block, its
    // start, and the place of the reference that led there.
    const auto refusal = [&](const char* name, const std::string& record, uint32_t offset,
                             size_t bytes) {
        const bdae::samples::HookedDocument& h = hooked.at(name);
        const size_t size = bdae::write(h.document, h.hooks).size();
        return std::to_string(bytes) + " bytes at " + std::to_string(size - 4) +
               " (from the reference at " + std::to_string(position(h.document, record, offset)) +
               ") pass their block\nexit 1\n";
    };
    namespace P = L::emitter;
    const struct {
        const char* name;
        std::vector<std::string> shown;  // what the reader's JSON holds
        std::string line = {};           // or the line refusing the file
    } cases[] = {
        {"shape-null.bdae", {"\"id\":\"sparks\"", "\"shape\":null,\"direction\":[0.0,1.0"}},
        {"direction-null.bdae", {"\"direction\":null,\"spin_axis\":[0.0,0.0,1.0"}},
        {"spin-axis-null.bdae", {"\"direction\":[0.0,1.0,0.0,0.25],\"spin_axis\":null}"}},
        {"force-values-null.bdae", {"\"id\":\"fall\",\"kind\":0,\"parameters\":null"}},
        {"shape-past-end.bdae", {}, refusal("shape-past-end.bdae", "emitters[0]", P::kShape, 12)},
        {"direction-past-end.bdae",
         {},
         refusal("direction-past-end.bdae", "emitters[0]", P::kDirection, 16)},
        {"spin-axis-past-end.bdae",
         {},
         refusal("spin-axis-past-end.bdae", "emitters[0]", P::kSpinAxis, 16)},
        {"force-values-past-end.bdae",
         {},
         refusal("force-values-past-end.bdae", "forces[2]", L::force::kParameters, 28)},
        {"emitter-type-7.bdae", {"\"id\":\"sparks\",\"type\":7,", "\"shape\":[],"}},
        {"max-particles-minus-1.bdae", {"\"type\":0,\"max_particles\":-1,"}},
        {"max-particles-int-max.bdae", {"\"type\":0,\"max_particles\":2147483647,"}},
        {"force-kind-3.bdae", {"\"id\":\"fall\",\"kind\":3,\"parameters\":null"}},
        {"nan-floats.bdae",
         {"\"birth_rate\":NaN,\"life\":NaN,", "\"shape\":[NaN,NaN,NaN]",
          "\"parameters\":[NaN,NaN,1,NaN,NaN,NaN]"}},
        {"inf-floats.bdae",
         {"\"spin_phase_variation\":Infinity,", "\"spin_axis\":[Infinity,Infinity,Infinity,"}},
        {"minus-inf-floats.bdae",
         {"\"speed\":-Infinity,", "\"parameters\":[-Infinity,-Infinity,-Infinity,"}},
    };
    // Makes sure that no sample is left without a row: the lookup by name below would notice a row
    // without a sample, but not the opposite.
    ASSERT_EQ(hooked.size(), std::size(cases));
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bdae::samples::HookedDocument& h = hooked.at(c.name);
        const std::vector<uint8_t> bytes = bdae::write(h.document, h.hooks);
        if (!c.line.empty()) {
            EXPECT_EQ(readerLine(dir, bytes), c.line);
            // A refused file prints no JSON, so the search for pieces of it is left out.
            continue;
        }
        const std::string json = readBdae(dir, bytes);
        for (const std::string& shown : c.shown)
            EXPECT_NE(json.find(shown), std::string::npos) << shown << "\n" << json;
    }
}

// A re-aimed reference names the place that many bytes before the file's end, and only it
// changes.
TEST(KitBdaeHookTest, FromEndAimsAtTheFilesLastBytes)
{
    const Document d = bdae::samples::particleSystems();
    const std::vector<uint8_t> plain = bdae::write(d);
    // 0 aims right behind the last byte, 4 at the last word, and 12 leaves exactly the room of
    // three floats.
    for (uint32_t back : {0u, 4u, 12u}) {
        SCOPED_TRACE(back);
        bdae::Hooks h;
        h.fromEnd[{"emitters[1]", L::emitter::kShape}] = back;
        const std::vector<uint8_t> hooked = bdae::write(d, h);
        const uint32_t at = position(d, "emitters[1]", L::emitter::kShape);
        const kitsupport::Difference diff = kitsupport::difference(plain, hooked);
        EXPECT_TRUE(diff.sameSize);
        EXPECT_GE(diff.first, at);
        EXPECT_LE(diff.last, at + 3);
        uint32_t stored = 0;
        for (int i = 0; i < 4; ++i)
            stored |= uint32_t(hooked.at(at + i)) << (8 * i);
        // The stored number is a place counted from the start of the file. The unhooked size
        // serves for the calculation because the hook does not change the size.
        EXPECT_EQ(stored, plain.size() - back);
    }
}

// The kit scene's particles as the reader finds them: the emitter's instance names both forces
// and the particle material; the gravity's local z axis (its pull) points down and the
// deflector's (its normal) up, the node's matrix being the transpose of its quaternion's; the
// emitter's box lies over the deflector's square, and its particles fall back onto it.
TEST(KitBdaeReaderTest, TheKitScenesParticlesFallOntoTheirFloor)
{
    const databuild::KitScenePlacement placement;
    testsupport::TempDir dir;
    for (const bool quantized : {false, true}) {
        SCOPED_TRACE(quantized);
        const std::string path =
            dir.write("scene.bdae", bdae::write(databuild::kitScene(placement, quantized)));
        // The script takes the one emitter and the one instance of its node apart, so it fails if
        // there are more or fewer. z works out the local z axis from the quaternion: with x =
        // -0.7071 and w = 0.7071 it gives (0, 2xw, 1 - 2xx) = (0, -1, 0), which points down.
        // Rounding and adding 0.0 remove small errors and negative zeros. "over" compares the
        // box's half sizes with half the deflector's side, and "low" is the height of the box's
        // lower face above the floor.
        const std::string out = kitsupport::python(
            "import json, subprocess, sys\n"
            "d = json.loads(subprocess.check_output([sys.executable, sys.argv[1], 'bdae', "
            "sys.argv[2]]))\n"
            "nodes = {n['id']: n for n in d['visual_scenes'][0]['nodes']}\n"
            "forces = {f['id']: f for f in d['forces']}\n"
            "(e,) = d['emitters']\n"
            "(i,) = nodes['sparks-node']['instances']\n"
            "def z(node):\n"
            "    x, y, zz, w = node['rotation']\n"
            "    return [round(v, 6) + 0.0 for v in (2*x*zz - 2*y*w, 2*y*zz + 2*x*w, 1 - 2*x*x - "
            "2*y*y)]\n"
            "floor = nodes['floor-node']['position']\n"
            "side = forces['floor']['parameters'][5] / 2\n"
            "box = nodes['sparks-node']['position']\n"
            "over = all(abs(box[k] - floor[k]) + e['shape'][s] / 2 <= side for k, s in ((0, 1), "
            "(2, 0)))\n"
            "low = box[1] - e['shape'][2] / 2 - floor[1]\n"
            "print(i['kind'], i['url'], i['forces'], [m['url'] for m in i['materials']],\n"
            "      nodes['gravity-node']['instances'][0]['url'], forces['gravity']['kind'],\n"
            "      forces['gravity']['parameters'][2], z(nodes['gravity-node']),\n"
            "      nodes['floor-node']['instances'][0]['url'], forces['floor']['kind'], "
            "z(nodes['floor-node']),\n"
            "      e['type'], e['direction_type'], e['direction'][:3], over, 0 < low < 0.5)\n",
            testsupport::shellQuote(DATABUILD_READER) + " " + testsupport::shellQuote(path));
        // The same line is expected for the plain and the quantised scene. The 0 after the
        // gravity's kind is its type and prints as an integer; the two True at the end say that
        // the box lies inside the square and that its lower face is less than 0.5 above it.
        EXPECT_EQ(out, "9 #sparks ['#gravity', '#floor'] ['#particle-material'] #gravity 0 0 "
                       "[0.0, -1.0, 0.0] #floor 2 [0.0, 1.0, 0.0] 0 1 [0.0, 1.0, 0.0] True "
                       "True\n");
    }
}

// Shows that the length of a data block can be cut without touching the record that describes it,
// which leaves a file whose index count asks for more bytes than there are.
TEST(KitBdaeHookTest, ShortDataEndsTheTailEarly)
{
    const Document d = richDocument();
    const std::string last = "geometries[1].buffers[0]";  // its two u16 indices end the tail
    bdae::Hooks h;
    // Keeps one of the two indices: two bytes instead of four, so the file is two bytes shorter.
    h.dataBytes[last] = 2;
    const std::vector<uint8_t> plain = bdae::write(d);
    const std::vector<uint8_t> hooked = bdae::write(d, h);
    ASSERT_EQ(hooked.size(), plain.size() - 2);
    // Only the header's file and tail sizes tell.
    EXPECT_EQ(kitsupport::difference(plain, hooked).first, databuild::layout::bres::kFileSize);
    // The last byte that differs is the first byte of the tail size, so the loss of two bytes
    // changes no higher byte of that field.
    EXPECT_EQ(kitsupport::difference(plain, hooked).last, databuild::layout::bres::kTailSize);
    // Everything after the 48 bytes of the header is the same up to the new end, including the
    // count of two indices.
    EXPECT_TRUE(std::equal(hooked.begin() + 48, hooked.end(), plain.begin() + 48));
}

// Each broken file must end the reader with one readable line and the exit status 1, not with a
// traceback. The lines contain places in the file, which are worked out with position from the
// unhooked document, so they follow when the document changes.
TEST(KitBdaeReaderTest, PythonRefusesBrokenDocumentsWithOneLine)
{
    const Document d = richDocument();
    bdae::Hooks cycle;
    cycle.references[{"visualScenes[0].nodes[0].children[0]", L::scene::kNodeChildren + 4}] =
        "visualScenes[0].nodes[0]";
    bdae::Hooks shortData;
    shortData.dataBytes["geometries[1].buffers[0]"] = 2;
    bdae::Hooks unlisted;
    unlisted.bres.entries[2] = 0;  // the entry after the root's lists the version field
    const uint32_t root = position(d, "root");
    // The two u16 indices are the last four bytes of the unhooked file. In the shortened file the
    // block still starts here, but only two of its four bytes are left.
    const uint32_t lastIndices = uint32_t(bdae::write(d).size()) - 4;
    const std::string fixedPass = "effects[0].profiles[0].techniques[0].passes[0]";
    const std::string shadedPass = "effects[0].profiles[1].techniques[0].passes[0]";
    const std::string spare = "effects[0].profiles[2].techniques[0]";
    const std::string material = "visualScenes[0].nodes[0].children[0].instances[0].materials[0]";
    namespace V = L::events;
    const std::string events = "eventsTrack";
    const std::string secondList = "eventsTrack.lists[1]";
    const std::string track = std::to_string(position(d, events));
    // Some numbers come from the sizes: 2147483647 keys of two bytes are 4294967294 bytes. In the
    // case of the unterminated string the version points at root + 8. The word before it is 0 and
    // is taken as the length, and the word at root + 8 is the up axis, 1, where a zero byte should
    // end the string.
    const struct {
        const char* name;
        bdae::Hooks hooks;
        std::string line;
    } cases[] = {
        {"a node tree with a cycle", cycle,
         "the node tree loops back to the node at " +
             std::to_string(position(d, "visualScenes[0].nodes[0]"))},
        {"a library count past the image", word("root", L::document::kImages, UINT32_MAX),
         "the vector at " + std::to_string(root + L::document::kImages) +
             " holds 4294967295 records of 20 bytes, past the file"},
        {"indices shorter than their buffer says", shortData,
         "4 bytes at " + std::to_string(lastIndices) + " (from the reference at " +
             std::to_string(position(d, "geometries[1].buffers[0]", L::geometry::kBufferIndices)) +
             ") pass their block"},
        {"an unlisted reference", unlisted,
         "the reference at " + std::to_string(root) + " is not listed"},
        {"vertex data in the main data",
         word("geometries[0].streams[0]", L::geometry::kStreamData, root),
         "the reference at " +
             std::to_string(position(d, "geometries[0].streams[0]", L::geometry::kStreamData)) +
             " points into the main, not the tail"},
        {"a string without its terminator", word("root", L::document::kVersionField, root + 8),
         "the string at " + std::to_string(root) + " (0 bytes) has no terminator in its block"},
        {"a fixed pass with its first word set", word(fixedPass, 0, 1),
         "the fixed pass at " + std::to_string(position(d, fixedPass)) + " has bytes set at 0"},
        {"a programmable pass with a word set after its render state",
         word(shadedPass, L::effect::kProgrammableBindings - 4, 1),
         "the programmable pass at " + std::to_string(position(d, shadedPass)) +
             " has bytes set at 104"},
        {"a technique with passes in a profile without a pass layout",
         word(spare, L::effect::kTechniquePassCount, 1),
         "the technique at " + std::to_string(position(d, spare)) + " of profile 2 has passes"},
        {"an instance material's runtime slot set",
         word(material, L::scene::kInstanceMaterialRuntime + 4, 1),
         "the instance material at " + std::to_string(position(d, material)) +
             " has bytes set at 52"},
        {"a technique selection with its first word set",
         word("materials[0].settings[1].value", 0, 1),
         "the technique selection at " +
             std::to_string(position(d, "materials[0].settings[1].value")) + " has bytes set at 0"},
        {"an events track with its unread word set", word(events, 4, 1),
         "the events track at " + track + " has bytes set at 4"},
        {"a negative key count", word(events, V::kKeyCount, uint32_t(-1)),
         "the events track at " + track + " has -1 keys"},
        {"a list count of INT_MIN", word(events, V::kListCount, uint32_t(INT_MIN)),
         "the events track at " + track + " has -2147483648 lists"},
        {"a negative name count", word(secondList, 0, uint32_t(-2)),
         "the event list at " + std::to_string(position(d, secondList)) + " has -2 names"},
        {"a key count of INT_MAX", word(events, V::kKeyCount, INT_MAX),
         "4294967294 bytes at " + std::to_string(position(d, "eventsTrack.keys")) +
             " (from the reference at " + std::to_string(position(d, events, V::kKeys)) +
             ") pass their block"},
        {"a list count of INT_MAX", word(events, V::kListCount, INT_MAX),
         "2147483647 records of 8 bytes at " + std::to_string(position(d, events, V::kLists)) +
             " pass the file"},
        {"a name count of INT_MAX", word(secondList, 0, INT_MAX),
         "2147483647 records of 4 bytes at " +
             std::to_string(position(d, secondList, V::kListNames)) + " pass the file"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readerLine(dir, bdae::write(d, c.hooks)), c.line + "\nexit 1\n");
    }
}

// A joint index the skin has no joint for stands as stored; a maximum influence count outside 1
// to 4, matrices or boxes that do not match the joints and influence records cut short are
// refused.
TEST(KitBdaeReaderTest, PythonShowsOrRefusesOddSkins)
{
    const Document d = skinDocument(2, 3, true);
    const std::string skin = "controllers[0].skin";
    const std::string influences = skin + ".influences";
    testsupport::TempDir dir;

    Document pastJoints = d;
    // Joint 3 is the first one past the three joints, and 255 the largest number a byte can hold.
    // The hook below writes the same four bytes as one word: 0x0900ff03 is stored as 03 ff 00 09.
    // The file is thus hooked while the expected text comes from the changed model.
    pastJoints.controllers[0].skin.influences[0].joints = {3, 255, 0, 9};
    EXPECT_EQ(readBdae(dir, bdae::write(d, word(influences, 0, 0x0900ff03))),
              canonical(documentJson(pastJoints, {})));

    const uint32_t at = position(d, skin);
    const std::string record = "the skin at " + std::to_string(at);
    bdae::Hooks cut;
    // An influence record has four joint bytes and two float weights, 12 bytes. Three vertices
    // need 36, and the block is cut to 32, so the reader's line speaks of 36 bytes.
    cut.dataBytes[influences] = 3 * 12 - 4;
    // In the first cases a count is changed while the data stays that of three joints and two
    // influences. The reader has to compare the counts with each other before it uses them.
    const struct {
        const char* name;
        bdae::Hooks hooks;
        std::string line;
    } cases[] = {
        {"no maximum influences", word(skin, L::controller::kSkinMaxInfluences, 0),
         record + " has 0 maximum influences, not 1 to 4"},
        {"five maximum influences", word(skin, L::controller::kSkinMaxInfluences, 5),
         record + " has 5 maximum influences, not 1 to 4"},
        {"a joint more than the matrices", word(skin, L::controller::kSkinJointCount, 4),
         record + " has 3 inverse bind matrices for 4 joints"},
        {"boxes for some joints", word(skin, L::controller::kSkinBoxCount, 2),
         record + " has 2 joint boxes for 3 joints"},
        {"a free word set", word(skin, L::controller::kSkinBoxes + 4, 1),
         record + " has bytes set at 140"},
        {"influence records cut short", cut,
         "36 bytes at " + std::to_string(position(d, influences)) + " (from the reference at " +
             std::to_string(at + L::controller::kSkinInfluences) + ") pass their block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readerLine(dir, bdae::write(d, c.hooks)), c.line + "\nexit 1\n");
    }
}

// Hooks reach a modular skin's records by name; the reader refuses a module whose free word is
// set or that names no controller instance, and category counts past their array.
TEST(KitBdaeReaderTest, PythonRefusesBrokenModularSkins)
{
    namespace S = L::scene;
    const Document d = modularDocument();
    const std::string record = "visualScenes[0].nodes[0].instances[0].record";
    const std::string module = record + ".categories[0].modules[1]";
    // Where the record keeps its reference to the categories; both lines about counts name this
    // place.
    const uint32_t categories = position(d, record, S::kModularCategories);
    // The file stores 3 ordinary categories and 1 extra slot, and the reader adds the two.
    // Replacing the first by 4294967295 gives 4294967296, and replacing the second gives
    // 4294967298, so the sum has to be made without wrapping at 32 bits.
    const struct {
        const char* name;
        bdae::Hooks hooks;
        std::string line;
    } cases[] = {
        {"a module's first word set", word(module, 0, 7),
         "the module at " + std::to_string(position(d, module)) + " has bytes set at 0"},
        {"a module without its controller instance", word(module, S::kModuleController, 0),
         "the module at " + std::to_string(position(d, module)) + " has no controller instance"},
        {"a category count past the file", word(record, 0, UINT32_MAX),
         "4294967296 records of 16 bytes at " + std::to_string(categories) + " pass the file"},
        {"an extra slot count past the file", word(record, S::kModularExtraSlots, UINT32_MAX),
         "4294967298 records of 16 bytes at " + std::to_string(categories) + " pass the file"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readerLine(dir, bdae::write(d, c.hooks)), c.line + "\nexit 1\n");
    }
}

// Animations whose keys the engine cannot play as stored: the reader names the animation.
TEST(KitBdaeReaderTest, PythonRefusesAnimationsItCannotDecode)
{
    namespace A = L::animation;
    // An animation with keys at frames 0 and 1, so `values` needs twice as many numbers as there
    // are components. A given encoding adds a quantisation of scale 1 and offset 0 for each
    // component, which lets a case fail on the type or encoding and not on the numbers.
    const auto with = [](uint32_t type, uint32_t components, std::vector<double> values,
                         uint32_t channel, std::optional<uint32_t> encoding) {
        bdae::Animation a = positionAnimation(L::U8, {0, 1});
        a.sources[1] = {type, components, std::move(values)};
        a.channels[0].type = channel;
        if (encoding)
            a.quantisation = bdae::AnimationQuantisation{
                *encoding, std::vector<float>(components, 1), std::vector<float>(components, 0)};
        return a;
    };
    bdae::Animation floatTimes = positionAnimation(L::Float, {0, 0.5, 1});
    bdae::Animation pairedTimes = positionAnimation(L::U8, {0, 1, 2, 3, 4, 5});
    // Six times at two a key make three keys, which fits the three triples. The component count of
    // the times is therefore the one thing the reader has to object to.
    pairedTimes.sources[0].components = 2;
    pairedTimes.sources[1].values.resize(9);
    bdae::Animation huge = with(L::S8, 1, {127, 1}, 2, 0);
    // 127 x 3e38 is far above the largest float, about 3.4e38, so the value becomes infinite once
    // it is dequantised.
    huge.quantisation->scale = {3e38f};
    const struct {
        const char* name;
        bdae::Animation animation;
        bdae::Hooks hooks;
        std::string line;  // after "the animation at <position>"
    } cases[] = {
        {"float key times",
         floatTimes,
         {},
         "the key times of # are of type 6, 1 a key, not one u8, u16 or s32"},
        {"two key times a key",
         pairedTimes,
         {},
         "the key times of # are of type 1, 2 a key, not one u8, u16 or s32"},
        {"fewer values than key times",
         positionAnimation(L::U16, {0, 1, 2, 3}),
         {},
         "# has 4 key times for 3 keys"},
        {"five floats a key",
         with(L::Float, 5, std::vector<double>(10), 62, std::nullopt),
         {},
         "# has 5 values a key, not 1 to 4"},
        {"no values a key", positionAnimation(L::U8, {0, 1, 2}),
         word("animations[0].sources[1]", A::kSourceComponents, 0),
         "# has 0 values a key, not 1 to 4"},
        {"an unknown quantisation encoding",
         with(L::S8, 3, std::vector<double>(6), 1, 3),
         {},
         "# has quantisation encoding 3, not 0, 1 or 2"},
        {"s8 positions without quantisation",
         with(L::S8, 3, std::vector<double>(6), 1, std::nullopt),
         {},
         "# stores its values as type 0, not 6"},
        {"byte positions",
         with(L::U8, 3, std::vector<double>(6), 1, std::nullopt),
         {},
         "# stores its values as type 1, not 6"},
        {"s16 values for the s8 encoding",
         with(L::S16, 3, std::vector<double>(6), 10, 0),
         {},
         "# stores its values as type 2, not 0"},
        {"floats for the s16 encoding",
         with(L::Float, 1, {0, 1}, 4, 1),
         {},
         "# stores its values as type 6, not 2"},
        {"s8 values of a material, which reads no quantisation",
         with(L::S8, 4, std::vector<double>(8), 62, 0),
         {},
         "# stores its values as type 0, not 6 or 1"},
        {"a quantisation without its scale", with(L::S8, 3, std::vector<double>(6), 1, 0),
         word("animations[0].quantisation", A::kQuantisationScale, 0),
         "the quantisation of # has no scale or offset"},
        {"a dequantised value past single precision",
         huge,
         {},
         "# has a key value that is not a finite number"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        d.animations = {c.animation};
        std::string line = c.line;
        // Each expected line has one '#' that stands for the animation's place, which is known
        // only after the document has been laid out. A line without it would make replace throw.
        line.replace(line.find('#'), 1,
                     "the animation at " + std::to_string(position(d, "animations[0]")));
        EXPECT_EQ(readerLine(dir, bdae::write(d, c.hooks)), line + "\nexit 1\n");
    }
}

}  // namespace

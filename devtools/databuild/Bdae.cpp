/*
 * Turns a Document description into the bytes of a BDAE file inside a Bres container. Writer walks
 * the document from the root record down: it lays an array of fixed-size records with their
 * numbers and counts filled in, then goes back over them to lay what they point to and store the
 * references. Along the way it notes the place of records and data blocks under path-like names
 * such as animations[0].sources[1]. lay returns the container with those names, and write turns it
 * into bytes, then uses the names to patch chosen words in place. Names given in hooks must
 * therefore match the ones built here.
 */
#include "databuild/Bdae.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

#include "databuild/Bytes.h"

namespace databuild {
namespace bdae {
namespace {

namespace L = layout::bdae;

// Zeroed bytes of one record or of an array of records, filled field by field.
class Record {
public:
    // The size is fixed here and the bytes start at zero, so a field that is not written stays
    // zero. Reference words rely on this: they are left zero in the record and filled in later
    // through Writer::ref.
    explicit Record(size_t size) : m_data(size, 0) {}

    // The setters go through vector::at, so an offset past the record's end throws
    // std::out_of_range instead of writing outside the buffer.
    void u8(size_t at, uint8_t value) { m_data.at(at) = value; }
    void u16(size_t at, uint32_t value)
    {
        // Stores the low byte first and drops bits above the sixteenth: 0x1234 becomes 34 12, and
        // 0x12345 becomes 45 23.
        for (size_t i = 0; i < 2; ++i)
            m_data.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    void u32(size_t at, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            m_data.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    // The cast keeps the two's complement pattern, so -1 is stored as ff ff ff ff.
    void i32(size_t at, int32_t value) { u32(at, static_cast<uint32_t>(value)); }
    void f32(size_t at, float value)
    {
        uint32_t bits;
        // Copies the float's bits through memcpy, which avoids the aliasing trouble of a pointer
        // cast; u32 then fixes the byte order whatever the host's is.
        std::memcpy(&bits, &value, sizeof bits);
        u32(at, bits);
    }
    template <size_t N> void floats(size_t at, const std::array<float, N>& values)
    {
        for (size_t i = 0; i < N; ++i)
            f32(at + 4 * i, values[i]);
    }

    // Hands out a reference into the record. Calls such as main(name, Record(4).data()) work
    // because the temporary lives until the end of the full expression; keeping that reference for
    // longer would leave it dangling.
    const std::vector<uint8_t>& data() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

// Converts the values to the element type named by values.type and returns them packed, with no
// padding between elements or components. A type outside the six integer cases is written as
// floats.
std::vector<uint8_t> encode(const Values& values)
{
    Bytes out;
    for (double value : values.values) {
        // Integer types drop the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The value
        // has to fit int64_t even for a float type, since the conversion runs before the type is
        // looked at.
        const int64_t whole = static_cast<int64_t>(value);
        switch (values.type) {
        case L::S8:
        case L::U8:
            out.u8(static_cast<uint8_t>(whole));
            break;
        case L::S16:
        case L::U16:
            out.i16(static_cast<int32_t>(whole));
            break;
        case L::S32:
        case L::U32:
            // Going through uint32_t lets one branch serve both signs: 4294967295 and -1 both end
            // up as the pattern ffffffff.
            out.i32(static_cast<int32_t>(static_cast<uint32_t>(whole)));
            break;
        default:
            out.f32(static_cast<float>(value));
            break;
        }
    }
    return out.data();
}

std::vector<uint8_t> words(const std::vector<int32_t>& values)
{
    Bytes out;
    for (int32_t value : values)
        out.i32(value);
    return out.data();
}

std::vector<uint8_t> floatBytes(const std::vector<float>& values)
{
    Bytes out;
    for (float value : values)
        out.f32(value);
    return out.data();
}

// Builds the names under which array elements are recorded, for instance element("nodes", 2) gives
// "nodes[2]". Hooks look records up by these exact strings, so changing the format breaks them.
std::string element(const std::string& array, size_t index)
{
    return array + "[" + std::to_string(index) + "]";
}

// Narrows a size to the 32-bit width that counts and offsets have in the file; a size of 2^32 or
// more would lose its upper bits.
uint32_t count(size_t size)
{
    return static_cast<uint32_t>(size);
}

// Holds the container being built and the names given out so far. Most methods work in two steps:
// numbers and counts go into a Record before it is laid, references are added once the record has
// a place. A count and its reference are thus often written by different methods, and both must be
// kept in step when a field is added.
class Writer {
public:
    explicit Writer(const std::map<std::string, size_t>& dataBytes) : m_dataBytes(dataBytes) {}

    // Moves the result out, so the writer has nothing useful left afterwards; lay calls this last.
    Laid take() { return std::move(m_laid); }
    Bres& file() { return m_laid.file; }

    // Lays a block in the main data and records its place under the name. A name used twice keeps
    // the later place, so names have to be unique for hooks to reach the right block.
    BresPlace main(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const BresPlace at = file().main(bytes);
        m_laid.records[name] = at;
        return at;
    }

    // Data bytes cut when a hook asks for it.
    std::vector<uint8_t> cut(const std::string& owner, std::vector<uint8_t> bytes) const
    {
        const auto to = m_dataBytes.find(owner);
        // A limit can shorten the data but not lengthen it: with 12 bytes, a limit of 8 leaves 8,
        // while 12 or 20 leaves them as they are. The counts in the records still describe the
        // full data.
        if (to != m_dataBytes.end() && to->second < bytes.size())
            bytes.resize(to->second);
        return bytes;
    }
    // Tail data of a record.
    BresPlace tail(const std::string& owner, std::vector<uint8_t> bytes)
    {
        return file().tail(cut(owner, std::move(bytes)));
    }

    // An array of `n` records of `size` bytes, each named after the array; nothing when empty.
    std::optional<BresPlace> array(const std::string& name, size_t size, size_t n,
                                   const std::function<void(Record&, size_t, size_t)>& fill)
    {
        // An empty array has no place. Callers pass the nullopt straight on to ref, and
        // dereference the result only inside loops that do not run for zero items.
        if (n == 0)
            return std::nullopt;
        // The records form one contiguous block. The fill callback gets the shared Record, the
        // offset of its own element and the index: with a size of 16, the elements start at 0, 16
        // and 32. Field offsets must be added to that base.
        Record records(size * n);
        for (size_t i = 0; i < n; ++i)
            fill(records, i * size, i);
        const BresPlace at = file().main(records.data());
        // Records the elements' names but not the array's own, so the first element is reached as
        // name[0] and not as name.
        for (size_t i = 0; i < n; ++i)
            m_laid.records[element(name, i)] = at + count(i * size);
        return at;
    }

    void ref(BresPlace at, std::optional<BresPlace> target) { file().ref(at, target); }
    // Floats referenced from `at`, a null reference when there are none.
    void floatBlock(const std::string& name, BresPlace at, const std::vector<float>& values)
    {
        if (!values.empty())
            ref(at, main(name, floatBytes(values)));
    }
    // A string reference names the first character, after the record's length.
    void string(BresPlace at, const std::string& text) { ref(at, file().string(text) + 4); }
    // Overload for strings that may be missing. Dereferencing gives a plain std::string, which
    // selects the overload above, so the call does not recurse.
    void string(BresPlace at, const std::optional<std::string>& text)
    {
        if (text)
            string(at, *text);
        else
            ref(at, std::nullopt);
    }

    void document(const Document& d);

private:
    // When frameNames is given, the third source's data becomes references to these strings
    // instead of encoded values.
    void animation(const std::string& name, BresPlace at, const Animation& a,
                   const std::vector<std::string>* frameNames = nullptr);
    void image(const std::string& name, BresPlace at, const Image& image);
    void events(BresPlace reference, const EventsTrack& track);
    void nodes(const std::string& name, BresPlace vector, const std::vector<Node>& nodes);
    void instances(const std::string& name, BresPlace vector,
                   const std::vector<Instance>& instances);
    // A geometry or controller instance record `name` referenced from `reference`; its
    // materials are named after `prefix`.
    void meshInstance(const std::string& prefix, const std::string& name, BresPlace reference,
                      const Instance& instance);
    void modularSkin(const std::string& name, BresPlace reference, const ModularSkin& skin);
    void geometry(const std::string& name, BresPlace at, const Geometry& g);
    void controller(const std::string& name, BresPlace at, const Controller& c);
    void skin(const std::string& name, BresPlace reference, const Skin& s);
    void parameters(const std::string& name, BresPlace vector, const std::vector<Parameter>& p,
                    bool inEffect);
    void passes(const std::string& name, BresPlace technique, size_t profile,
                const std::vector<Pass>& items);
    void effect(const std::string& name, BresPlace at, const Effect& e);
    void vertexInputs(const std::string& name, BresPlace vector,
                      const std::vector<VertexInputs>& items);
    void material(const std::string& name, BresPlace at, const Material& m);

    Laid m_laid;
    const std::map<std::string, size_t>& m_dataBytes;
};

// Each library: the array of its records (count written by the caller into the vector), then
// what each record refers to.
template <typename T>
void library(Writer& w, BresPlace vector, const std::string& name, size_t size,
             const std::vector<T>& items,
             const std::function<void(Record&, size_t, const T&)>& fill,
             const std::function<void(const std::string&, BresPlace, const T&)>& links)
{
    // The whole array is laid before any of the links run, which keeps siblings contiguous even
    // when a link lays further arrays, as nested nodes do.
    const std::optional<BresPlace> at =
        w.array(name, size, items.size(),
                [&](Record& r, size_t base, size_t i) { fill(r, base, items[i]); });
    // A vector in a record is two words: the count at the field itself and the reference four
    // bytes on. The count is already in the owner's record by now.
    w.ref(vector + 4, at);
    for (size_t i = 0; i < items.size(); ++i)
        links(element(name, i), *at + count(i * size), items[i]);
}

// Fills the numeric part of an emitter record. The strings and float blocks it refers to are
// linked by the emitters library in document, once the record has a place.
void emitterFill(Record& r, size_t base, const Emitter& e)
{
    namespace P = L::emitter;
    r.i32(base + P::kType, e.type);
    r.i32(base + P::kMaxParticles, e.maxParticles);
    r.i32(base + P::kDirectionType, e.directionType);
    r.i32(base + P::kAnimKeyMappingType, e.animKeyMappingType);
    r.i32(base + P::kSpinAxisType, e.spinAxisType);
    const std::pair<size_t, float> values[] = {
        {P::kBirthRate, e.birthRate},
        {P::kLife, e.life},
        {P::kLifeVariation, e.lifeVariation},
        {P::kTargetSize, e.targetSize},
        {P::kSizeVariation, e.sizeVariation},
        {P::kSizeGrowthTime, e.sizeGrowthTime},
        {P::kSizeFadeTime, e.sizeFadeTime},
        {P::kSpeed, e.speed},
        {P::kSpeedVariation, e.speedVariation},
        {P::kAnimOffset, e.animOffset},
        {P::kAnimOffsetVariation, e.animOffsetVariation},
        {P::kAnimLength, e.animLength},
        {P::kAnimLengthVariation, e.animLengthVariation},
        {P::kAnimScaleMultiplier, e.animScaleMultiplier},
        {P::kAnimScaleMultiplierVariation, e.animScaleMultiplierVariation},
        {P::kSpinTime, e.spinTime},
        {P::kSpinVariation, e.spinVariation},
        {P::kSpinPhase, e.spinPhase},
        {P::kSpinPhaseVariation, e.spinPhaseVariation}};
    // The table pairs a field's offset with its value, so a further float field needs just one
    // more pair above.
    for (const auto& [at, value] : values)
        r.f32(base + at, value);
}

// Writes just the three counts. It takes a base offset because the same layout occurs both as an
// element of the animations array and embedded in an image's frame list.
void animationFill(Record& r, size_t base, const Animation& a)
{
    r.u32(base + L::animation::kSourceCount, count(a.sources.size()));
    r.u32(base + L::animation::kSamplerCount, count(a.samplers.size()));
    r.u32(base + L::animation::kChannelCount, count(a.channels.size()));
}

// Lays the sources, samplers and channels of an animation whose counts animationFill has already
// written, then the optional defaults and quantisation. `at` is where the animation layout starts,
// which for an image list is inside a larger record.
void Writer::animation(const std::string& name, BresPlace at, const Animation& a,
                       const std::vector<std::string>* frameNames)
{
    namespace A = L::animation;
    const std::optional<BresPlace> sources = array(
        name + ".sources", A::kSourceSize, a.sources.size(), [&](Record& r, size_t base, size_t i) {
            r.u32(base + A::kSourceType, a.sources[i].type);
            r.u32(base + A::kSourceComponents, a.sources[i].components);
            // Stores the number of keys, not of scalar values; the component count beside it gives
            // the rest.
            r.u32(base + A::kSourceKeys, a.sources[i].elements());
        });
    ref(at + A::kSources, sources);
    for (size_t i = 0; i < a.sources.size(); ++i) {
        const BresPlace source = *sources + count(i * A::kSourceSize);
        // Index 2 is the file name source that frameAnimation puts last. Its data is an array of
        // 4-byte reference words, laid as zeros and then pointed at one string per frame.
        if (frameNames && i == 2) {
            const std::optional<BresPlace> names =
                array(name + ".frames", 4, frameNames->size(), [](Record&, size_t, size_t) {});
            ref(source + A::kSourceData, names);
            for (size_t k = 0; k < frameNames->size(); ++k)
                string(*names + count(4 * k), (*frameNames)[k]);
        } else if (!a.sources[i].values.empty()) {
            // A source without values gets no data block and its reference word stays zero.
            ref(source + A::kSourceData,
                main(element(name + ".sources", i) + ".data", encode(a.sources[i])));
        }
    }
    ref(at + A::kSamplers, array(name + ".samplers", A::kSamplerSize, a.samplers.size(),
                                 [&](Record& r, size_t base, size_t i) {
                                     const AnimationSampler& s = a.samplers[i];
                                     r.u32(base, s.interpolation);
                                     r.i32(base + A::kSamplerInput, s.input);
                                     r.i32(base + A::kSamplerOutput, s.output);
                                     for (size_t k = 0; k < 2; ++k)
                                         r.i32(base + A::kSamplerOptional[k], s.optional[k]);
                                 }));
    const std::optional<BresPlace> channels =
        array(name + ".channels", A::kChannelSize, a.channels.size(),
              [&](Record& r, size_t base, size_t i) {
                  const AnimationChannel& c = a.channels[i];
                  r.u32(base + A::kChannelType, c.type);
                  // One field holds either a parameter number or, for types in the named range
                  // with both ends included, a reference to a name. The number is left out here
                  // for the named types, and the loop below adds the string under the opposite
                  // condition; the two tests must stay complementary.
                  if (c.type < A::kNamedParameterFirst || c.type > A::kNamedParameterLast)
                      r.u32(base + A::kChannelParameter, c.parameter);
              });
    ref(at + A::kChannels, channels);
    for (size_t i = 0; i < a.channels.size(); ++i) {
        const AnimationChannel& c = a.channels[i];
        const BresPlace channel = *channels + count(i * A::kChannelSize);
        string(channel + A::kChannelTarget, c.target);
        if (c.type >= A::kNamedParameterFirst && c.type <= A::kNamedParameterLast)
            string(channel + A::kChannelParameter, c.parameterName);
    }
    // The mask and count sit in the record itself. The value bytes are a separate block, laid as
    // given with no conversion, and are skipped when empty.
    if (a.defaults) {
        Record r(A::kDefaultsSize);
        r.u32(0, a.defaults->mask);
        r.i32(A::kDefaultsCount, a.defaults->count);
        const BresPlace defaults = main(name + ".defaults", r.data());
        ref(at + A::kDefaults, defaults);
        if (!a.defaults->value.empty())
            ref(defaults + A::kDefaultsValue, main(name + ".defaults.value", a.defaults->value));
    }
    // The encoding is one word, followed by references to two float blocks. These are recorded
    // under their own names, so hooks can reach the scale and offset values directly.
    if (a.quantisation) {
        Record r(A::kQuantisationSize);
        r.u32(0, a.quantisation->encoding);
        const BresPlace q = main(name + ".quantisation", r.data());
        ref(at + A::kQuantisation, q);
        ref(q + A::kQuantisationScale,
            main(name + ".quantisation.scale", floatBytes(a.quantisation->scale)));
        ref(q + A::kQuantisationOffset,
            main(name + ".quantisation.offset", floatBytes(a.quantisation->offset)));
    }
}

// An image file list is an animation of three sources: the key times, a texture slot per frame,
// a file name per frame.
Animation frameAnimation(const Image& image)
{
    // One zero per frame. In the second source the zeros are the slots' stored values; in the
    // third they only supply the key count, as Writer::animation replaces that source's data with
    // name references.
    const std::vector<double> zeros(image.frames.size(), 0);
    Animation a;
    a.sources = {image.frameTimes, Values{L::U32, 1, zeros}, Values{L::U32, 1, zeros}};
    AnimationSampler sampler;
    sampler.interpolation = 0;
    a.samplers = {sampler};
    AnimationChannel channel;
    // The channel targets the image by its own ID, so the string is written a second time as a
    // channel target.
    channel.target = image.id;
    channel.type = L::image::kListChannelType;
    a.channels = {channel};
    return a;
}

void Writer::image(const std::string& name, BresPlace at, const Image& image)
{
    string(at, image.id);
    string(at + L::image::kFile, image.file);
    // A still image ends here, with the list reference left zero. That agrees with the flag word
    // which document sets to 0 for an image without frames and to 1 otherwise.
    if (image.frames.empty())
        return;
    const Animation a = frameAnimation(image);
    Record r(L::image::kListSize);
    // The list record embeds an animation at kListAnimation. The counts are written at that offset
    // before laying, and the animation method gets the same offset added to the place, so that
    // both halves meet in one layout.
    animationFill(r, L::image::kListAnimation, a);
    const BresPlace list = main(name + ".list", r.data());
    ref(at + L::image::kSlot, list);
    animation(name + ".list", list + L::image::kListAnimation, a, &image.frames);
}

// Lays the single events track: its keys as one-component values of the track's key type, and a
// parallel set of lists holding event names.
void Writer::events(BresPlace reference, const EventsTrack& track)
{
    namespace V = L::events;
    const std::string name = "eventsTrack";
    Record r(V::kSize);
    r.u32(V::kKeyType, track.keyType);
    r.u32(V::kKeyCount, count(track.keys.size()));
    r.u32(V::kListCount, count(track.lists.size()));
    const BresPlace at = main(name, r.data());
    ref(reference, at);
    if (!track.keys.empty())
        ref(at + V::kKeys, main(name + ".keys", encode(Values{track.keyType, 1, track.keys})));
    const std::optional<BresPlace> lists = array(
        name + ".lists", V::kListSize, track.lists.size(),
        [&](Record& list, size_t base, size_t i) { list.u32(base, count(track.lists[i].size())); });
    ref(at + V::kLists, lists);
    for (size_t i = 0; i < track.lists.size(); ++i) {
        const std::vector<std::optional<std::string>>& names = track.lists[i];
        if (names.empty())
            continue;
        // One zeroed word per name, each then given its string reference. An entry without a name
        // is passed on as nullopt but still takes up its word, so the positions of the names after
        // it do not shift.
        const BresPlace refs =
            main(element(name + ".lists", i) + ".names", Record(4 * names.size()).data());
        ref(*lists + count(i * V::kListSize) + V::kListNames, refs);
        for (size_t k = 0; k < names.size(); ++k)
            string(refs + count(4 * k), names[k]);
    }
}

// Lays an array of tagged entries, the kind in the first word and a reference to a record whose
// layout depends on that kind. The caller has already written the count at `vector`.
void Writer::instances(const std::string& name, BresPlace vector,
                       const std::vector<Instance>& items)
{
    namespace S = L::scene;
    const std::optional<BresPlace> entries =
        array(name, S::kEntrySize, items.size(),
              [&](Record& r, size_t base, size_t i) { r.u32(base, items[i].kind); });
    ref(vector + 4, entries);
    for (size_t i = 0; i < items.size(); ++i) {
        const Instance& instance = items[i];
        const std::string entry = element(name, i);
        const BresPlace at = *entries + count(i * S::kEntrySize) + S::kEntryRecord;
        if (instance.kind == S::kModularSkin) {
            // Whichever branch runs, the record is named after the entry with .record added, so a
            // hook can address an instance without knowing its kind.
            modularSkin(entry + ".record", at, instance.modular);
        } else if (instance.kind == S::kGeometry || instance.kind == S::kController ||
                   instance.kind == S::kEmitter) {
            meshInstance(entry, entry + ".record", at, instance);
        } else {
            // Kinds without a layout of their own get a small record with a URL string.
            const BresPlace record = main(entry + ".record", Record(S::kUrlInstanceSize).data());
            ref(at, record);
            string(record + S::kInstanceUrl, instance.url);
        }
    }
}

void Writer::meshInstance(const std::string& prefix, const std::string& name, BresPlace reference,
                          const Instance& instance)
{
    namespace S = L::scene;
    const bool emitter = instance.kind == S::kEmitter;
    // An emitter instance uses a longer record that also has a list of forces. The force count is
    // written under the same test, because the mesh record has no such field.
    Record r(emitter ? S::kEmitterInstanceSize : S::kMeshInstanceSize);
    r.u32(S::kInstanceMaterials, count(instance.materials.size()));
    r.u32(S::kInstanceLayer, instance.layer);
    if (emitter)
        r.u32(S::kInstanceForces, count(instance.forces.size()));
    const BresPlace record = main(name, r.data());
    ref(reference, record);
    string(record + S::kInstanceUrl, instance.url);
    string(record + S::kInstanceFile, instance.file);
    if (emitter && !instance.forces.empty()) {
        const BresPlace urls = main(prefix + ".forces", Record(4 * instance.forces.size()).data());
        ref(record + S::kInstanceForces + 4, urls);
        for (size_t k = 0; k < instance.forces.size(); ++k)
            string(urls + count(4 * k), instance.forces[k]);
    }
    const std::optional<BresPlace> materials = array(
        prefix + ".materials", S::kInstanceMaterialSize, instance.materials.size(),
        [&](Record& m, size_t base, size_t k) {
            m.i32(base + S::kInstanceMaterialIndex, instance.materials[k].index);
            // Writes the count of each input list at its own offset; vertexInputs later puts the
            // reference four bytes after it, following the vector layout that library expects.
            for (size_t l = 0; l < S::kInputListCount; ++l)
                m.u32(base + S::kInputLists[l], count(instance.materials[k].inputs[l].size()));
        });
    ref(record + S::kInstanceMaterials + 4, materials);
    for (size_t k = 0; k < instance.materials.size(); ++k) {
        const InstanceMaterial& material = instance.materials[k];
        const BresPlace m = *materials + count(k * S::kInstanceMaterialSize);
        // The file and URL of a material use the same offset constants as those of the instance
        // record, here counted from the start of the material record.
        string(m + S::kInstanceFile, material.file);
        string(m + S::kInstanceUrl, material.url);
        const std::string inputs = element(prefix + ".materials", k) + ".inputs";
        // Names nest two indices here, the list and then the entry in it, for example
        // scene[0].materials[1].inputs[0][2].
        for (size_t l = 0; l < S::kInputListCount; ++l)
            vertexInputs(element(inputs, l), m + count(S::kInputLists[l]), material.inputs[l]);
    }
}

void Writer::modularSkin(const std::string& name, BresPlace reference, const ModularSkin& skin)
{
    namespace S = L::scene;
    Record r(S::kModularSkinSize);
    // Capping the extra slots at the number of categories keeps the subtraction below from
    // wrapping. Five categories with two extra slots are written as 3 and 2; with nine extra
    // slots, as 0 and 5. The two counts add up to the length of the single category array.
    const size_t extra = std::min<size_t>(skin.extraSlots, skin.categories.size());
    r.u32(0, count(skin.categories.size() - extra));
    r.u32(S::kModularExtraSlots, count(extra));
    const BresPlace record = main(name, r.data());
    ref(reference, record);
    const std::string categories = name + ".categories";
    const std::optional<BresPlace> at =
        array(categories, S::kCategorySize, skin.categories.size(),
              [&](Record& c, size_t base, size_t k) {
                  c.u32(base + S::kCategoryModules, count(skin.categories[k].modules.size()));
              });
    ref(record + S::kModularCategories, at);
    for (size_t k = 0; k < skin.categories.size(); ++k) {
        const ModularCategory& category = skin.categories[k];
        const BresPlace c = *at + count(k * S::kCategorySize);
        string(c, category.name);
        string(c + S::kCategoryDefault, category.defaultModule);
        const std::string modules = element(categories, k) + ".modules";
        // A module record has no numbers to fill in, so it is laid as zeros and receives its
        // reference from meshInstance.
        const std::optional<BresPlace> m =
            array(modules, S::kModuleSize, category.modules.size(), [](Record&, size_t, size_t) {});
        ref(c + S::kCategoryModules + 4, m);
        for (size_t i = 0; i < category.modules.size(); ++i) {
            const std::string module = element(modules, i) + ".controller";
            // The module's name serves both as the record's name and as the prefix for its
            // materials, which are therefore found under ...controller.materials[k] and not beside
            // it.
            meshInstance(module, module, *m + count(i * S::kModuleSize) + S::kModuleController,
                         category.modules[i]);
        }
    }
}

void Writer::vertexInputs(const std::string& name, BresPlace vector,
                          const std::vector<VertexInputs>& items)
{
    namespace S = L::scene;
    // The element type is named explicitly because it could not be deduced through the
    // std::function parameters when lambdas are passed.
    library<VertexInputs>(
        *this, vector, name, S::kInputEntrySize, items,
        [](Record& r, size_t base, const VertexInputs& v) {
            r.u32(base + S::kInputEntryPassCount, count(v.passes.size()));
        },
        [this](const std::string& entry, BresPlace at, const VertexInputs& v) {
            string(at, v.technique);
            const std::optional<BresPlace> passes =
                array(entry + ".passes", S::kInputPassSize, v.passes.size(),
                      [&](Record& r, size_t base, size_t p) {
                          // The attributes are stored one byte apiece, so the count is also the
                          // length of the block in bytes.
                          r.u32(base + S::kInputPassCount, count(v.passes[p].size()));
                      });
            ref(at + S::kInputEntryPasses, passes);
            for (size_t p = 0; p < v.passes.size(); ++p) {
                // A pass without attributes still has its record, with a zero count and no block.
                if (v.passes[p].empty())
                    continue;
                const std::string pass = element(entry + ".passes", p);
                ref(*passes + count(p * S::kInputPassSize) + S::kInputPassAttributes,
                    main(pass + ".attributes", v.passes[p]));
            }
        });
}

// Lays one level of the node tree and calls itself for the children, so the recursion is as deep
// as the tree. Siblings share one array, and a child's name extends its parent's, as in
// visualScenes[0].nodes[1].children[0].
void Writer::nodes(const std::string& name, BresPlace vector, const std::vector<Node>& items)
{
    namespace S = L::scene;
    library<Node>(
        *this, vector, name, S::kNodeSize, items,
        [](Record& r, size_t base, const Node& n) {
            r.floats(base + S::kNodePosition, n.position);
            r.floats(base + S::kNodeRotation, n.rotation);
            r.floats(base + S::kNodeScale, n.scale);
            r.u32(base + S::kNodeVisible, n.visible);
            r.u32(base + S::kNodeChildren, count(n.children.size()));
            r.u32(base + S::kNodeInstances, count(n.instances.size()));
        },
        [this](const std::string& node, BresPlace at, const Node& n) {
            string(at, n.id);
            string(at + S::kNodeName, n.name);
            string(at + S::kNodeScopeId, n.scopeId);
            nodes(node + ".children", at + S::kNodeChildren, n.children);
            instances(node + ".instances", at + S::kNodeInstances, n.instances);
            if (n.userData) {
                // User data goes through one more step: the node refers to a 4-byte record, and
                // that record refers to the string.
                const BresPlace user = main(node + ".user", Record(4).data());
                ref(at + S::kNodeUserData, user);
                string(user, *n.userData);
            }
            if (n.billboard) {
                Record r(S::kBillboardSize);
                r.u32(0, n.billboard->mode);
                r.u32(S::kBillboardFacing, n.billboard->facing);
                r.floats(S::kBillboardFront, n.billboard->front);
                r.floats(S::kBillboardAxis, n.billboard->axis);
                ref(at + S::kNodeBillboard, main(node + ".billboard", r.data()));
            }
        });
}

// Lays a mesh with its vertices in one of two forms, interleaved or as separate streams, followed
// by its index buffers. Descriptions go to the main data, while vertex and index bytes go to the
// tail.
void Writer::geometry(const std::string& name, BresPlace at, const Geometry& g)
{
    namespace G = L::geometry;
    string(at, g.id);
    Record mesh(G::kMeshSize);
    mesh.u32(G::kMeshInterleaved, g.interleaved ? 1 : 0);
    // One field with two meanings: the number of vertices when interleaved, the number of streams
    // otherwise. The vertices reference below is shared in the same way and leads to a single
    // description record or to the stream array.
    mesh.u32(G::kMeshCount, g.interleaved ? g.vertexCount : count(g.streams.size()));
    mesh.u32(G::kMeshBuffers, count(g.buffers.size()));
    mesh.floats(G::kMeshBox, g.box);
    const BresPlace m = main(name + ".mesh", mesh.data());
    ref(at + G::kMesh, m);

    if (g.interleaved) {
        Record r(G::kInterleavedSize);
        r.u32(G::kInterleavedStride, g.stride);
        r.u32(G::kInterleavedAttributes, count(g.attributes.size()));
        const BresPlace vertices = main(name + ".vertices", r.data());
        ref(m + G::kMeshVertices, vertices);
        const std::optional<BresPlace> attributes =
            array(name + ".attributes", G::kAttributeSize, g.attributes.size(),
                  [&](Record& a, size_t base, size_t i) {
                      a.u32(base, g.attributes[i].attribute);
                      a.u16(base + G::kAttributeOffset, g.attributes[i].offset);
                      a.u8(base + G::kAttributeType, g.attributes[i].type);
                      a.u8(base + G::kAttributeComponents, g.attributes[i].components);
                  });
        ref(vertices + G::kInterleavedAttributes + 4, attributes);
        for (size_t i = 0; i < g.attributes.size(); ++i) {
            // Dequantisation is a block of its own, laid just for the attributes that have it; for
            // the others the reference word stays zero.
            if (!g.attributes[i].dequantisation)
                continue;
            Record d(G::kDequantisationSize);
            d.floats(0, *g.attributes[i].dequantisation);
            ref(*attributes + count(i * G::kAttributeSize) + G::kAttributeDequantisation,
                main(element(name + ".attributes", i) + ".dequantisation", d.data()));
        }
        // The name is the one already recorded for the description record, but a limit in
        // dataBytes under it shortens the vertex bytes, since main does not cut.
        if (!g.vertices.empty())
            ref(vertices + G::kInterleavedData, tail(name + ".vertices", g.vertices));
    } else {
        const std::optional<BresPlace> streams =
            array(name + ".streams", G::kStreamSize, g.streams.size(),
                  [&](Record& r, size_t base, size_t i) {
                      r.u32(base + G::kStreamType, g.streams[i].type);
                      r.u32(base + G::kStreamComponents, g.streams[i].components);
                      // Counts scalars and not vertices: four positions of three components give
                      // 12. Animation sources differ, as they store the number of keys.
                      r.u32(base + G::kStreamValues, count(g.streams[i].values.size()));
                  });
        ref(m + G::kMeshVertices, streams);
        for (size_t i = 0; i < g.streams.size(); ++i) {
            if (g.streams[i].values.empty())
                continue;
            const std::string stream = element(name + ".streams", i);
            ref(*streams + count(i * G::kStreamSize) + G::kStreamData,
                tail(stream, encode(g.streams[i])));
        }
    }

    const std::optional<BresPlace> buffers = array(
        name + ".buffers", G::kBufferSize, g.buffers.size(), [&](Record& r, size_t base, size_t i) {
            const MeshBuffer& b = g.buffers[i];
            r.u32(base, b.primitive);
            // The vertex source numbers are packed as consecutive bytes, so a value has to fit in
            // eight bits to survive.
            for (size_t k = 0; k < G::kSourceCount; ++k)
                r.u8(base + G::kBufferSources + k, static_cast<uint8_t>(b.sources[k]));
            r.u32(base + G::kBufferFirst, b.firstVertex);
            r.u32(base + G::kBufferLast, b.lastVertex);
            r.u32(base + G::kBufferIndexCount, count(b.indices.size()));
        });
    ref(m + G::kMeshBuffers + 4, buffers);
    for (size_t i = 0; i < g.buffers.size(); ++i) {
        const MeshBuffer& b = g.buffers[i];
        if (b.indices.empty())
            continue;
        // The index width follows from lastVertex, not from the indices themselves, so lastVertex
        // must be at least as large as the highest index. A lastVertex equal to kWideIndices
        // already selects 32-bit indices.
        const bool wide = b.lastVertex >= G::kWideIndices;
        Bytes indices;
        for (uint32_t index : b.indices) {
            if (wide)
                indices.i32(static_cast<int32_t>(index));
            else
                indices.i16(static_cast<int32_t>(index));
        }
        const std::string buffer = element(name + ".buffers", i);
        ref(*buffers + count(i * G::kBufferSize) + G::kBufferIndices, tail(buffer, indices.data()));
    }
}

// Lays a skin record and the blocks it refers to. Empty blocks are skipped, which leaves a zero
// count or a zero reference in the record.
void Writer::skin(const std::string& name, BresPlace reference, const Skin& s)
{
    namespace C = L::controller;
    Record r(C::kSkinSize);
    r.u32(C::kSkinInverseBindCount, count(s.inverseBinds.size()));
    r.floats(C::kSkinBindShape, s.bindShape);
    r.u32(C::kSkinJointCount, count(s.joints.size()));
    r.u32(C::kSkinBoxCount, count(s.boxes.size()));
    r.u8(C::kSkinMaxInfluences, s.maxInfluences);
    const BresPlace at = main(name, r.data());
    ref(reference, at);
    string(at + C::kSkinSource, s.source);
    // Flattens a list of float arrays into consecutive floats. It is generic because it is used
    // for both the inverse bind matrices and the boxes.
    const auto floatRecords = [](const auto& records) {
        Bytes out;
        for (const auto& values : records)
            for (float value : values)
                out.f32(value);
        return out.data();
    };
    if (!s.inverseBinds.empty())
        ref(at + C::kSkinInverseBinds, main(name + ".inverseBinds", floatRecords(s.inverseBinds)));
    if (!s.joints.empty()) {
        const BresPlace joints = main(name + ".joints", Record(4 * s.joints.size()).data());
        ref(at + C::kSkinJoints, joints);
        for (size_t i = 0; i < s.joints.size(); ++i)
            string(joints + count(4 * i), s.joints[i]);
    }
    if (!s.boxes.empty())
        ref(at + C::kSkinBoxes, main(name + ".boxes", floatRecords(s.boxes)));
    // Last, so that a cut leaves the records short of their block's end.
    if (!s.influences.empty()) {
        Bytes out;
        for (const Influence& v : s.influences) {
            for (uint8_t joint : v.joints)
                out.u8(joint);
            // Each influence gets exactly maxInfluences weights, so its stride is constant. With
            // maxInfluences 3, the weights 0.75 and 0.25 are written as 0.75, 0.25, 0; weights
            // beyond the maximum are dropped. The joint bytes are written in full regardless.
            for (size_t k = 0; k < s.maxInfluences; ++k)
                out.f32(k < v.weights.size() ? v.weights[k] : 0.0f);
        }
        const std::string influences = name + ".influences";
        // The cut is explicit here because this block goes to the main data, and main, unlike
        // tail, does not apply the limits itself.
        ref(at + C::kSkinInfluences, main(influences, cut(influences, out.data())));
    }
}

// Links a controller according to its kind, which document has already stored. A kind other than
// skin or morph gets its ID and no further record.
void Writer::controller(const std::string& name, BresPlace at, const Controller& c)
{
    namespace C = L::controller;
    string(at + C::kIdField, c.id);
    if (c.kind == C::kSkin) {
        skin(name + ".skin", at + C::kRecord, c.skin);
        return;
    }
    if (c.kind != C::kMorph)
        return;
    Record r(C::kMorphSize);
    r.u32(C::kMorphMethod, c.morph.method);
    r.u32(C::kMorphTargetCount, count(c.morph.targets.size()));
    const BresPlace morph = main(name + ".morph", r.data());
    ref(at + C::kRecord, morph);
    string(morph + C::kMorphSource, c.morph.source);
    if (!c.morph.targets.empty())
        ref(morph + C::kMorphTargets, main(name + ".morph.targets", words(c.morph.targets)));
    if (!c.morph.weights.empty())
        ref(morph + C::kMorphWeights, main(name + ".morph.weights", floatBytes(c.morph.weights)));
}

// Serves both effect parameters and material settings. The numbers differ, as settings have their
// kind at another offset and no shader type or dimensions, but the links are shared.
void Writer::parameters(const std::string& name, BresPlace vector,
                        const std::vector<Parameter>& items, bool inEffect)
{
    namespace E = L::effect;
    namespace M = L::material;
    library<Parameter>(
        *this, vector, name, E::kParamSize, items,
        [inEffect](Record& r, size_t base, const Parameter& p) {
            r.u32(base + (inEffect ? E::kParamKind : M::kSettingKind), p.kind);
            if (!inEffect)
                return;
            r.u32(base + E::kParamShaderType, p.shaderType);
            r.u32(base + E::kParamDimensions, p.dimensions);
        },
        [this](const std::string& param, BresPlace at, const Parameter& p) {
            string(at, p.name);
            // The element count is not stored in the record but in a separate 4-byte block, laid
            // for every kind before the value is looked at.
            ref(at + E::kParamElements, main(param + ".elements", words({int32_t(p.elements)})));
            // The form of the value depends on the kind: lights refer to an array of URL strings,
            // techniques to a record with a name, images to a list of 32-bit words, and other
            // kinds to the bytes in p.value as they stand. An empty value leaves the reference
            // zero.
            if (p.kind == E::kLightKind) {
                if (p.urls.empty())
                    return;
                const BresPlace urls = main(param + ".value", Record(4 * p.urls.size()).data());
                ref(at + E::kParamValue, urls);
                for (size_t i = 0; i < p.urls.size(); ++i)
                    string(urls + count(4 * i), p.urls[i]);
                return;
            }
            if (p.kind == E::kTechniqueKind) {
                const BresPlace value =
                    main(param + ".value", Record(E::kTechniqueValueSize).data());
                ref(at + E::kParamValue, value);
                string(value + E::kTechniqueValueName, p.technique);
                return;
            }
            const std::vector<uint8_t> value = p.kind == E::kImageKind ? words(p.images) : p.value;
            if (!value.empty())
                ref(at + E::kParamValue, main(param + ".value", value));
        });
    // The link code above uses the effect offsets for settings too, which is correct only while
    // these constants agree; the build stops if they drift apart.
    static_assert(E::kParamSize == M::kSettingSize && E::kParamElements == M::kSettingElements &&
                      E::kParamValue == M::kSettingValue,
                  "settings and effect parameters share their references");
}

// Writes the words back to back from `at`, so the state takes four bytes per word inside the pass
// record.
void renderState(Record& r, size_t at, const RenderState& state)
{
    for (size_t i = 0; i < state.words.size(); ++i)
        r.u32(at + 4 * i, state.words[i]);
}

// Lays the passes of a technique in the layout of its profile, fixed or programmable. The caller
// has stored their number in the technique record.
void Writer::passes(const std::string& name, BresPlace technique, size_t profile,
                    const std::vector<Pass>& items)
{
    namespace E = L::effect;
    const bool fixed = profile == E::kFixedProfile;
    // The size is used both to lay the array and to find each pass again below, so the two uses
    // must share this one value.
    const size_t size = fixed ? E::kFixedPassSize : E::kProgrammablePassSize;
    const std::optional<BresPlace> at =
        array(name, size, items.size(), [&](Record& r, size_t base, size_t i) {
            const Pass& pass = items[i];
            if (fixed) {
                r.u32(base + E::kFixedVertexState, pass.vertexState);
                for (size_t k = 0; k < pass.fragmentState.size(); ++k)
                    r.u32(base + E::kFixedFragmentState + 4 * k, pass.fragmentState[k]);
                renderState(r, base + E::kFixedRenderState, pass.renderState);
                r.u32(base + E::kFixedBindings, count(pass.fixedBindings.size()));
            } else {
                renderState(r, base + E::kProgrammableRenderState, pass.renderState);
                r.u32(base + E::kProgrammableBindings, count(pass.shaderBindings.size()));
            }
        });
    ref(technique + E::kTechniquePasses, at);
    for (size_t i = 0; i < items.size(); ++i) {
        const Pass& pass = items[i];
        const BresPlace p = *at + count(i * size);
        const std::string bindings = element(name, i) + ".bindings";
        if (fixed) {
            // Fixed bindings consist of four 16-bit numbers and no strings, so they are complete
            // once filled and the rest of the loop body does not apply to them.
            ref(p + E::kFixedBindings + 4,
                array(bindings, E::kFixedBindingSize, pass.fixedBindings.size(),
                      [&](Record& r, size_t base, size_t k) {
                          const FixedBinding& b = pass.fixedBindings[k];
                          r.u16(base, b.shaderType);
                          r.u16(base + E::kFixedBindingOccurrence, b.occurrence);
                          r.u16(base + E::kFixedBindingParameter, b.parameter);
                          r.u16(base + E::kFixedBindingStage, b.stage);
                      }));
            continue;
        }
        string(p + E::kVertexFile, pass.vertexFile);
        string(p + E::kVertexText, pass.vertexText);
        string(p + E::kFragmentFile, pass.fragmentFile);
        string(p + E::kFragmentText, pass.fragmentText);
        const std::optional<BresPlace> b =
            array(bindings, E::kShaderBindingSize, pass.shaderBindings.size(),
                  [&](Record& r, size_t base, size_t k) {
                      r.u16(base + E::kShaderBindingParameter, pass.shaderBindings[k].parameter);
                      r.u32(base + E::kShaderBindingStage, pass.shaderBindings[k].stage);
                  });
        ref(p + E::kProgrammableBindings + 4, b);
        // Shader bindings name their symbol by a string at the start of the record, which can be
        // linked only after the array has a place.
        for (size_t k = 0; k < pass.shaderBindings.size(); ++k)
            string(*b + count(k * E::kShaderBindingSize), pass.shaderBindings[k].symbol);
    }
}

// Goes through the profiles embedded in the effect record. Each starts with its vector of
// techniques and has its vector of parameters at kProfileParams; document has written both counts.
void Writer::effect(const std::string& name, BresPlace at, const Effect& e)
{
    namespace E = L::effect;
    string(at, e.id);
    for (size_t p = 0; p < E::kProfileCount; ++p) {
        const Profile& profile = e.profiles[p];
        const std::string prefix = element(name + ".profiles", p);
        const BresPlace techniques = at + count(E::kProfiles[p]);
        library<Technique>(
            *this, techniques, prefix + ".techniques", E::kTechniqueSize, profile.techniques,
            [p](Record& r, size_t base, const Technique& t) {
                // Pass layouts exist for the profiles up to kProgrammableProfile. A later profile
                // may have techniques and parameters but no passes, because they would be laid in
                // the wrong format.
                assert(p <= E::kProgrammableProfile || t.passes.empty());
                r.u32(base + E::kTechniquePassCount, count(t.passes.size()));
            },
            [this, p](const std::string& technique, BresPlace t, const Technique& item) {
                string(t, item.name);
                passes(technique + ".passes", t, p, item.passes);
            });
        parameters(prefix + ".params", techniques + E::kProfileParams, profile.params, true);
    }
}

// Adds the strings and settings of a material; its effect and image indices are plain numbers that
// document stores in the record.
void Writer::material(const std::string& name, BresPlace at, const Material& m)
{
    namespace M = L::material;
    string(at, m.id);
    string(at + M::kEffectFile, m.effectFile);
    string(at + M::kEffectUrl, m.effectUrl);
    parameters(name + ".settings", at + M::kSettings, m.settings, false);
}

// Lays the root record first and then one library after another, putting each reference into the
// root once its array has a place.
void Writer::document(const Document& d)
{
    namespace D = L::document;
    namespace S = L::scene;
    if (d.dependency)
        file().dependency(*d.dependency);
    file().setOrigin(d.origin);
    Record root(D::kSize);
    root.u32(D::kUpAxis, d.upAxis);
    root.u32(D::kAnimationFlag, d.animationFlag);
    // The counts have to be in the root before it is laid, while library and instances fill in
    // just the references afterwards. A new library therefore needs an entry here as well as its
    // own call below.
    const std::pair<size_t, size_t> counts[] = {{D::kAnimations, d.animations.size()},
                                                {D::kClips, d.clips.size()},
                                                {D::kCameras, d.cameras.size()},
                                                {D::kLights, d.lights.size()},
                                                {D::kImages, d.images.size()},
                                                {D::kEffects, d.effects.size()},
                                                {D::kMaterials, d.materials.size()},
                                                {D::kGeometries, d.geometries.size()},
                                                {D::kControllers, d.controllers.size()},
                                                {D::kEmitters, d.emitters.size()},
                                                {D::kForces, d.forces.size()},
                                                {D::kVisualScenes, d.visualScenes.size()},
                                                {D::kScene, d.scene.size()}};
    for (const auto& [field, n] : counts)
        root.u32(field, count(n));
    const BresPlace at = main("root", root.data());
    file().root(at);
    string(at + D::kVersionField, d.version);

    library<Animation>(*this, at + D::kAnimations, "animations", L::animation::kSize, d.animations,
                       animationFill,
                       [this](const std::string& name, BresPlace record, const Animation& a) {
                           // The ID is linked here and not in the animation method, which also
                           // lays the frame lists of images, where no ID is written.
                           string(record, a.id);
                           animation(name, record, a);
                       });
    if (d.events)
        events(at + D::kEventsTrack, *d.events);
    library<Clip>(
        *this, at + D::kClips, "clips", L::kClipSize, d.clips,
        [](Record& r, size_t base, const Clip& c) {
            r.i32(base + L::kClipStart, c.start);
            r.i32(base + L::kClipEnd, c.end);
        },
        [this](const std::string&, BresPlace record, const Clip& c) { string(record, c.id); });
    library<Camera>(
        *this, at + D::kCameras, "cameras", L::kCameraSize, d.cameras,
        [](Record& r, size_t base, const Camera& c) {
            r.u32(base + L::kCameraOrthographic, c.orthographic);
            r.f32(base + L::kCameraFovOrMag, c.fovOrMag);
            r.f32(base + L::kCameraAspect, c.aspect);
            r.f32(base + L::kCameraNear, c.nearPlane);
            r.f32(base + L::kCameraFar, c.farPlane);
        },
        [this](const std::string&, BresPlace record, const Camera& c) {
            string(record, c.id);
            string(record + L::kCameraTarget, c.target);
        });
    library<Light>(
        *this, at + D::kLights, "lights", L::kLightSize, d.lights,
        [](Record& r, size_t base, const Light& l) {
            r.u32(base + L::kLightKind, l.kind);
            for (size_t i = 0; i < 4; ++i)
                r.u8(base + L::kLightColour + i, l.colour[i]);
            r.f32(base + L::kLightIntensity, l.intensity);
        },
        [this](const std::string& name, BresPlace record, const Light& l) {
            string(record, l.id);
            if (!l.extras)
                return;
            const bool spot = l.kind == L::kSpotLight;
            // Spot lights have a longer extras record with a cone and falloff after the
            // attenuation. For other kinds those two values are not written, even if the document
            // sets them.
            Record r(spot ? L::kLightSpotExtrasSize : L::kLightAttenuationSize);
            r.floats(0, l.extras->attenuation);
            if (spot) {
                r.f32(L::kLightCone, l.extras->cone);
                r.f32(L::kLightFalloff, l.extras->falloff);
            }
            ref(record + L::kLightExtras, main(name + ".extras", r.data()));
        });
    library<Image>(
        *this, at + D::kImages, "images", L::image::kSize, d.images,
        [](Record& r, size_t base, const Image& image) {
            r.u32(base + L::image::kList, image.frames.empty() ? 0 : 1);
        },
        [this](const std::string& name, BresPlace record, const Image& image) {
            this->image(name, record, image);
        });
    library<Effect>(
        *this, at + D::kEffects, "effects", L::effect::kSize, d.effects,
        [](Record& r, size_t base, const Effect& e) {
            // The profiles lie inside the effect record, so all their counts have to be filled in
            // here, before the effect method lays the techniques and parameters.
            for (size_t p = 0; p < L::effect::kProfileCount; ++p) {
                const size_t profile = base + L::effect::kProfiles[p];
                r.u32(profile, count(e.profiles[p].techniques.size()));
                r.u32(profile + L::effect::kProfileParams, count(e.profiles[p].params.size()));
            }
        },
        [this](const std::string& name, BresPlace record, const Effect& e) {
            effect(name, record, e);
        });
    library<Material>(
        *this, at + D::kMaterials, "materials", L::material::kSize, d.materials,
        [](Record& r, size_t base, const Material& m) {
            r.u32(base + L::material::kSettings, count(m.settings.size()));
            // The indices are signed, so a negative number is kept as it is.
            r.i32(base + L::material::kEffectIndex, m.effect);
            for (size_t i = 0; i < 2; ++i)
                r.i32(base + L::material::kImages[i], m.images[i]);
        },
        [this](const std::string& name, BresPlace record, const Material& m) {
            material(name, record, m);
        });
    library<Geometry>(
        *this, at + D::kGeometries, "geometries", L::geometry::kSize, d.geometries,
        [](Record& r, size_t base, const Geometry& g) { r.u32(base + L::geometry::kKind, g.kind); },
        [this](const std::string& name, BresPlace record, const Geometry& g) {
            geometry(name, record, g);
        });
    library<Controller>(
        *this, at + D::kControllers, "controllers", L::controller::kSize, d.controllers,
        [](Record& r, size_t base, const Controller& c) {
            r.u32(base + L::controller::kKind, c.kind);
        },
        [this](const std::string& name, BresPlace record, const Controller& c) {
            controller(name, record, c);
        });
    library<Emitter>(*this, at + D::kEmitters, "emitters", L::emitter::kSize, d.emitters,
                     emitterFill,
                     [this](const std::string& name, BresPlace record, const Emitter& e) {
                         namespace P = L::emitter;
                         string(record, e.id);
                         floatBlock(name + ".shape", record + P::kShape, e.shape);
                         floatBlock(name + ".direction", record + P::kDirection, e.direction);
                         floatBlock(name + ".spinAxis", record + P::kSpinAxis, e.spinAxis);
                     });
    library<Force>(
        *this, at + D::kForces, "forces", L::force::kSize, d.forces,
        [](Record& r, size_t base, const Force& f) { r.u32(base + L::force::kKind, f.kind); },
        [this](const std::string& name, BresPlace record, const Force& f) {
            string(record, f.id);
            if (f.parameters.empty())
                return;
            // For gravity and wind, the parameter at kTypeIndex is an integer among floats. A
            // value of 2 is stored there as 00000002, while any other parameter of 2 is stored as
            // the float pattern 40000000.
            const bool typed = f.kind == L::force::kGravity || f.kind == L::force::kWind;
            Record values(4 * f.parameters.size());
            for (size_t i = 0; i < f.parameters.size(); ++i) {
                if (typed && i == L::force::kTypeIndex)
                    values.i32(4 * i, static_cast<int32_t>(f.parameters[i]));
                else
                    values.f32(4 * i, static_cast<float>(f.parameters[i]));
            }
            ref(record + L::force::kParameters, main(name + ".parameters", values.data()));
        });
    library<VisualScene>(
        *this, at + D::kVisualScenes, "visualScenes", S::kVisualSceneSize, d.visualScenes,
        [](Record& r, size_t base, const VisualScene& v) {
            r.u32(base + S::kVisualSceneNodes, count(v.nodes.size()));
        },
        [this](const std::string& name, BresPlace record, const VisualScene& v) {
            string(record, v.id);
            string(record + S::kVisualSceneName, v.name);
            nodes(name + ".nodes", record + S::kVisualSceneNodes, v.nodes);
        });
    instances("scene", at + D::kScene, d.scene);
}

// Overwrites four bytes in the finished file, low byte first. The range must lie inside the
// buffer, so patching does not change the file's size.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    assert(at + 4 <= bytes.size());
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Starts from the format's default words, so a description needs to state just what differs from
// them.
RenderState::RenderState()
{
    std::copy(std::begin(L::effect::kDefaultRenderState), std::end(L::effect::kDefaultRenderState),
              words.begin());
}

RenderState& RenderState::flag(unsigned bit, bool on)
{
    uint32_t& word = words[L::effect::kRenderStateFlagWord];
    // Sets or clears a single bit and leaves the others alone: on a word of 9, flag(2, true) gives
    // 13 and flag(0, false) gives 8. The bit must be below 32. Returning the object allows calls
    // to be chained.
    word = on ? word | 1u << bit : word & ~(1u << bit);
    return *this;
}

// Lays the document without turning it into bytes. The writer keeps a reference to dataBytes,
// which is enough since it does not outlive this call. A limit whose name matches no data block
// has no effect.
Laid lay(const Document& document, const std::map<std::string, size_t>& dataBytes)
{
    Writer writer(dataBytes);
    writer.document(document);
    return writer.take();
}

// Produces the file's bytes and then applies the patches in a fixed order: plain words, distances
// from the end, retargeted references. If two of them hit the same field, the later kind wins.
std::vector<uint8_t> write(const Document& document, const Hooks& hooks)
{
    const Laid laid = lay(document, hooks.dataBytes);
    std::vector<uint8_t> bytes = laid.file.bytes(hooks.bres);
    // Turns a record name and an offset into a byte position in the file. The name must be one
    // recorded while laying.
    auto position = [&](const Field& field) {
        const auto record = laid.records.find(field.record);
        assert(record != laid.records.end());
        return laid.file.position(record->second + field.offset);
    };
    // Plain words can go into any field, including counts and references, with no check on what
    // was there before.
    for (const auto& [field, value] : hooks.words)
        put32(bytes, position(field), value);
    const auto listedAt = [&](const Field& field) {
        const size_t at = position(field);
        // Reference patches are meant for fields that already hold a reference, so a word that is
        // still zero trips the assertion.
        assert(at + 4 <= bytes.size() &&
               (bytes[at] | bytes[at + 1] | bytes[at + 2] | bytes[at + 3]));
        return at;
    };
    for (const auto& [field, back] : hooks.fromEnd) {
        assert(back <= bytes.size());
        // References are stored relative to the value that stands for the file's start, so the end
        // is that value plus the size. With a start of 1000 and 500 bytes, a distance of 4 stores
        // 1496, and a distance of 0 stores 1500, just past the last byte.
        const uint32_t end = laid.file.stored({BresPlace::Header, 0}) + count(bytes.size());
        put32(bytes, listedAt(field), end - back);
    }
    for (const auto& [field, target] : hooks.references) {
        const auto record = laid.records.find(target);
        assert(record != laid.records.end());
        // Points the field at another named record by storing the value a regular reference to
        // that record would have.
        put32(bytes, listedAt(field), laid.file.stored(record->second));
    }
    return bytes;
}

}  // namespace bdae
}  // namespace databuild

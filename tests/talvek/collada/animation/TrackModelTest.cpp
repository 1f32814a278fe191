// The values of every track against the numpy model in track_model.py. The kit's sample
// animations (samples::trackAnimations) are loaded into a manager, read back by read_data.py for
// the model, and asked the same questions through the tracks their file stored and through the
// per-animation tracks the database constructs: by time with and without interpolation and
// hint, relative to a base time, weighted, blends and sums of values by time, and the values
// applied to plain slots, lights and scene nodes. Values are compared byte for byte, rotations
// within 1e-6 a component. Also which track each animation gets, none where the records fall
// short of what a track reads.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/BdaeSamples.h"
#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CAnimationTrackEx.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/SCollada.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/video/CLight.h"
#include "talvek/video/ITexture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

namespace bdae = databuild::bdae;
using talvek::collada::CAnimationTrack;
using talvek::collada::CAnimationTrackEx;
using talvek::collada::CColladaDatabase;
using talvek::collada::CResFile;
using talvek::collada::CResFileManager;
using talvek::collada::IAnimationTrackEx;
using talvek::collada::SAnimation;
using Bytes = std::vector<std::uint8_t>;

// Two lower-case digits a byte in memory order, so on a little-endian machine the float 1 reads
// 0000803f. floatBits writes the same number as 3f800000; the two forms are not interchangeable.
std::string hex(const Bytes& bytes)
{
    std::string out;
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// The reverse of hex: "969696" gives three bytes of 150. A last digit without a partner is
// ignored, and text that is not hexadecimal makes std::stoul throw.
Bytes fromHex(const std::string& text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// The bit pattern as a number, highest digit first. Weights travel to the model this way because
// decimal text could round them, and a NaN or a negative zero keeps its exact bits.
std::string floatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", bits);
    return digits;
}

Bytes floatBytes(const std::vector<float>& values)
{
    Bytes out(4 * values.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes. The empty weight set of kWeights gets here through combine.
    if (!values.empty())
        std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// What an output or target holds before an operation: bytes that no track writes.
Bytes pattern(int size)
{
    // Neighbouring bytes differ, so a value that is too short or shifted shows up in the
    // comparison: size 4 gives a0a1a2a3, size 20 runs up to b3.
    Bytes out;
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(0xA0 + i));
    return out;
}

// The output a weighted form mixes into.
Bytes weightedPrior(int size)
{
    // Mixing reads what the output already holds, so the prior is made of ordinary floats rather
    // than pattern bytes. Five floats cover the largest value of 20 bytes; smaller values take the
    // front, so a three-byte colour starts from 00 00 c0, the first bytes of 1.5f.
    Bytes out = floatBytes({1.5f, -2, 3.25f, 0.125f, 8});
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// The two interfaces under test. Ex is the stateless track shared between animations, which is
// passed the animation on each call; Old is the track constructed for one animation, which holds
// it.
enum class Via { Ex, Old };
enum class Op {
    Size,
    Identity,
    Get,
    Hint,
    Relative,
    Weighted,
    WeightedHint,
    Blend,
    Add,
    WeightedBlend,
    Apply,
    ApplyHint
};

// These words are part of the question format that track_model.py reads, so a change here needs
// the same change there. The mismatch summary uses them too.
const char* opName(Op op)
{
    switch (op) {
    case Op::Size:
        return "size";
    case Op::Identity:
        return "identity";
    case Op::Get:
        return "get";
    case Op::Hint:
        return "hint";
    case Op::Relative:
        return "relative";
    case Op::Weighted:
        return "weighted";
    case Op::WeightedHint:
        return "weighted-hint";
    case Op::Blend:
        return "blend";
    case Op::Add:
        return "add";
    case Op::WeightedBlend:
        return "wblend";
    case Op::Apply:
        return "apply";
    case Op::ApplyHint:
        return "apply-hint";
    }
    return "";
}

// Decides whether an answer ends in the hint or in "-". It has to name exactly the operations
// whose call takes a hint by reference, and Relative is one of them although its name does not say
// so.
bool hinted(Op op)
{
    return op == Op::Hint || op == Op::Relative || op == Op::WeightedHint || op == Op::ApplyHint;
}

// One question, in the model's line format.
struct Question {
    // Questions are built by position, as in {animation, via, Op::Hint, time, base, hint,
    // interpolate, weight, prior}, so moving a field or adding one in the middle would silently
    // change the meaning of the existing lists.
    int animation;
    Via via;
    Op op;
    int time = 0;
    int base = 0;
    int hint = 0;
    bool interpolate = true;
    // Read by the engine for Weighted, WeightedHint and WeightedBlend. The single weights of the
    // values in a blend or sum are in the weights list instead.
    float weight = 1;
    // What the output or target holds beforehand. Its length is also the size of the buffer the
    // track writes into, so it must be at least the track's value size.
    Bytes prior = {};
    std::vector<int> times = {};
    std::vector<float> weights = {};

    // The scalar fields are written even where the operation ignores them, while an empty prior,
    // times or weights is left out altogether. The text must stay on one line, because the model's
    // answers are matched to the questions by line.
    std::string line() const
    {
        std::ostringstream out;
        out << "animation=" << animation << " via=" << (via == Via::Ex ? "ex" : "old")
            << " op=" << opName(op) << " time=" << time << " base=" << base << " hint=" << hint
            << " interpolate=" << (interpolate ? 1 : 0) << " weight=" << floatBits(weight);
        if (!prior.empty())
            out << " prior=" << hex(prior);
        if (!times.empty()) {
            out << " times=";
            for (std::size_t i = 0; i < times.size(); ++i)
                out << (i ? "," : "") << times[i];
        }
        if (!weights.empty()) {
            out << " weights=";
            for (std::size_t i = 0; i < weights.size(); ++i)
                out << (i ? "," : "") << floatBits(weights[i]);
        }
        return out.str();
    }
};

// A document loaded into a manager of its own, with its database handle and its per-animation
// tracks, constructed once.
class LoadedDocument {
public:
    LoadedDocument(const std::string& name, const Bytes& bytes)
    {
        CResFile* file = testsupport::loadBytes(m_files, name, bytes);
        // A failed load leaves m_database null. loaded() then reports false, and tests must check
        // it first because count() and animation() go through the database without a test of their
        // own.
        if (!file)
            return;
        m_database = std::make_unique<CColladaDatabase>(boost::intrusive_ptr<CResFile>(file));
        for (int i = 0; i < count(); ++i) {
            // An entry is added even when no track was constructed, so that m_old keeps the
            // animation's index. The false makes the pointer take over the reference that
            // constructAnimation returned instead of adding a second one, which would leak the
            // track.
            m_old.emplace_back(m_database->constructAnimation(animation(i)), false);
            // Tests look animations up by id, so ids have to be unique in a sample; of two equal
            // ids the later index would win.
            m_ids[animation(i)->Id.c_str()] = i;
        }
    }
    // The tracks refer to animation records of the loaded file, so they go first, then the
    // database handle with its hold on the file, and the manager unloads its files last.
    ~LoadedDocument()
    {
        m_old.clear();
        m_database.reset();
        m_files.unloadAll();
    }

    bool loaded() const { return m_database != nullptr; }
    int count() const { return static_cast<int>(m_database->getRoot()->Animations.size()); }
    const SAnimation* animation(int i) const { return m_database->getAnimation(i); }
    // Gives -1 for an unknown id, which callers must test before using it as an index.
    int index(const std::string& id) const
    {
        const auto found = m_ids.find(id);
        return found == m_ids.end() ? -1 : found->second;
    }
    std::string id(int i) const { return animation(i)->Id.c_str(); }
    // Null for an animation without a stateless track; sampleSelections lists which ones those
    // are.
    const IAnimationTrackEx* stored(int i) const { return m_database->getTrack(animation(i)); }
    CAnimationTrack* old(int i) const { return m_old[static_cast<std::size_t>(i)].get(); }
    const CColladaDatabase& database() const { return *m_database; }

private:
    CResFileManager m_files{nullptr};
    std::unique_ptr<CColladaDatabase> m_database;
    std::vector<boost::intrusive_ptr<CAnimationTrack>> m_old;
    std::map<std::string, int> m_ids;
};

// Looks at the first channel alone. Without a channel the result is -1, which lies outside the
// ranges tested by plainSlot and appliedAndShown, so no apply question arises from it.
int channelType(const SAnimation& animation)
{
    const auto* channel = animation.getChannel(0);
    return channel ? static_cast<int>(channel->ChannelType) : -1;
}

// For these channel types applyValue writes the value itself to the address it is given, so a
// plain byte buffer can be the target.
bool plainSlot(int type)
{
    return type == 14 || (type >= 28 && type <= 46);
}

// Adds the two types with an object as target that applied() can set up: 16 with a light and 20
// with a scene node. A type let in here without its own branch there would be treated as a node's
// visibility.
bool appliedAndShown(int type)
{
    return plainSlot(type) || type == 16 || type == 20;
}

// The engine's answer to a question: the value's bytes and the hint ("-" for the forms without
// one), as the model prints them (without the tolerance).
class Engine {
public:
    // Keeps a reference, so the document must outlive the engine.
    explicit Engine(const LoadedDocument& document) : m_document(document) {}

    std::string answer(const Question& q) const
    {
        const SAnimation& a = *m_document.animation(q.animation);
        const IAnimationTrackEx* ex = m_document.stored(q.animation);
        CAnimationTrack* old = m_document.old(q.animation);
        // Size is answered first because it is the one question that may be put to an animation
        // without a track. The operations below use the track without a null test and rely on
        // agreedSizes having left such animations out.
        if (q.op == Op::Size) {
            const int size = q.via == Via::Ex ? (ex ? ex->getValueSize() : -1)
                                              : (old ? old->getValueSize() : -1);
            return size < 0 ? "none" : std::to_string(size);
        }
        // Every stateless track is a CAnimationTrackEx, with the relative and weighted forms.
        const auto* full = static_cast<const CAnimationTrackEx*>(ex);
        // Works on copies of the prior and the hint, as the track overwrites both and the question
        // is still needed for the failure text.
        Bytes out = q.prior;
        int hint = q.hint;
        // One way to ask for a plain value through either interface, shared by Get and by combine,
        // which collects its inputs with it.
        const auto get = [&](int time, void* slot) {
            if (q.via == Via::Ex)
                ex->getValue(a, time, slot, q.interpolate);
            else
                old->getValue(time, slot, q.interpolate);
        };
        switch (q.op) {
        case Op::Size:
            break;
        // Identity and Relative go to the stateless track whatever q.via says; questionsOf asks
        // them for Via::Ex alone.
        case Op::Identity:
            ex->getIdentityValue(out.data());
            break;
        case Op::Get:
            get(q.time, out.data());
            break;
        case Op::Hint:
            if (q.via == Via::Ex)
                ex->getValue(a, q.time, out.data(), hint, q.interpolate);
            else
                old->getValue(q.time, out.data(), hint, q.interpolate);
            break;
        case Op::Relative:
            full->getValue(a, q.base, q.time, out.data(), hint, q.interpolate);
            break;
        case Op::Weighted:
            if (q.via == Via::Ex)
                full->getValue(a, q.time, out.data(), q.weight, q.interpolate);
            else
                old->getValue(q.time, out.data(), q.weight, q.interpolate);
            break;
        case Op::WeightedHint:
            if (q.via == Via::Ex)
                full->getValue(a, q.time, out.data(), hint, q.weight, q.interpolate);
            else
                old->getValue(q.time, out.data(), hint, q.weight, q.interpolate);
            break;
        case Op::Blend:
        case Op::Add:
        case Op::WeightedBlend:
            combine(q, get, out);
            break;
        case Op::Apply:
        case Op::ApplyHint:
            // The target may be an object rather than the output buffer, so applied() builds the
            // whole answer text itself.
            return applied(q, a, ex, old);
        }
        return hex(out) + " " + (hinted(q.op) ? std::to_string(hint) : "-");
    }

private:
    // Reads the value at each of q.times into its own slot, lays the slots end to end and passes
    // them with the weights to the blend or sum. Two times of a 12-byte value make a 24-byte
    // block. q.weights must have as many entries as q.times, since the count is taken from the
    // times.
    template <typename Get> void combine(const Question& q, const Get& get, Bytes& out) const
    {
        const IAnimationTrackEx* ex = m_document.stored(q.animation);
        CAnimationTrack* old = m_document.old(q.animation);
        const std::size_t size = q.prior.size();
        Bytes values;
        for (int time : q.times) {
            // Each slot starts from the prior, so bytes a track leaves alone have known contents
            // and the model can reproduce them.
            Bytes slot = q.prior;
            get(time, slot.data());
            values.insert(values.end(), slot.begin(), slot.end());
        }
        std::vector<float> weights = q.weights;
        // Copies to compare with afterwards: the values and weights are passed through pointers
        // that a track could write to.
        const Bytes valuesBefore = values;
        const std::vector<float> weightsBefore = weights;
        // With no times the track gets a null pointer and a count of 0, and the model is asked
        // what the output should then hold.
        void* v = values.empty() ? nullptr : values.data();
        const int count = static_cast<int>(q.times.size());
        if (q.via == Via::Ex) {
            if (q.op == Op::Blend)
                ex->getBlendedValue(v, weights.data(), count, out.data());
            else if (q.op == Op::Add)
                ex->getAddedValue(v, weights.data(), count, out.data());
            else
                ex->getBlendedValue(v, weights.data(), count, out.data(), q.weight);
        } else {
            if (q.op == Op::Blend)
                old->getBlendedValue(v, weights.data(), count, out.data());
            else if (q.op == Op::Add)
                old->getAddedValue(v, weights.data(), count, out.data());
            else
                old->getBlendedValue(v, weights.data(), count, out.data(), q.weight);
        }
        // The caller's values and weights stay as they were.
        EXPECT_EQ(hex(values), hex(valuesBefore)) << q.line();
        EXPECT_EQ(hex(floatBytes(weights)), hex(floatBytes(weightsBefore))) << q.line();
        EXPECT_EQ(out.size(), size);
    }

    // The bytes the target shows afterwards, and the hint.
    std::string applied(const Question& q, const SAnimation& a, const IAnimationTrackEx* ex,
                        CAnimationTrack* old) const
    {
        int hint = q.hint;
        const auto apply = [&](void* target) {
            if (q.via == Via::Ex && q.op == Op::Apply)
                ex->applyValue(a, q.time, target, nullptr, q.interpolate);
            else if (q.via == Via::Ex)
                ex->applyValue(a, q.time, target, nullptr, hint, q.interpolate);
            else if (q.op == Op::Apply)
                old->applyValue(q.time, target, nullptr, q.interpolate);
            else
                old->applyValue(q.time, target, nullptr, hint, q.interpolate);
        };
        // Reading back from a light or node goes through CAnimationTrackEx, so a constructed track
        // is asked for its stateless counterpart.
        const auto* retriever = static_cast<const CAnimationTrackEx*>(
            q.via == Via::Ex ? ex : old->getAnimationTrackEx());
        const int type = channelType(a);
        Bytes shown = q.prior;
        if (plainSlot(type)) {
            apply(shown.data());
        } else if (type == 16) {
            // The 16 bytes of the prior seed the diffuse colour, so a component the track leaves
            // alone stays recognisable. The answer is the colour's 16 bytes followed by the 3
            // bytes that retrieveValue reads back, 19 in all.
            talvek::video::CLight light;
            std::memcpy(&light.DiffuseColor, q.prior.data(), 16);
            apply(&light);
            std::memcpy(shown.data(), &light.DiffuseColor, 16);
            Bytes back(3);
            retriever->retrieveValue(&light, back.data());
            shown.insert(shown.end(), back.begin(), back.end());
        } else {
            const auto node = testsupport::adopt(new talvek::scene::CEmptySceneNode(-1));
            // The first byte of the prior sets the starting visibility; pattern() begins with a0,
            // so the node starts visible and a hiding value has a visible effect.
            node->setVisible(q.prior[0] != 0);
            apply(node.get());
            // Overwrites the pattern with the visibility as the track reads it back, so both
            // directions are covered by one answer.
            retriever->retrieveValue(node.get(), shown.data());
        }
        return hex(shown) + " " + (hinted(q.op) ? std::to_string(hint) : "-");
    }

    const LoadedDocument& m_document;
};

// The model's answers to the questions, in order.
std::vector<std::string> modelAnswers(const testsupport::TempDir& dir, const std::string& json,
                                      const std::vector<Question>& questions)
{
    // The questions go to the script together in one file, which costs a single Python start for
    // thousands of them. Answers are matched by position, so callers compare the number of lines
    // with the number of questions before using them.
    std::string text;
    for (const Question& q : questions)
        text += q.line() + '\n';
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/animation/track_model.py";
    std::istringstream lines(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
        testsupport::shellQuote(json) + " " +
        testsupport::shellQuote(dir.write("questions.txt", text))));
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);)
        answers.push_back(line);
    return answers;
}

// Bytes beyond the last whole float are dropped, so this suits values made of floats and not the
// three-byte colours.
std::vector<float> floatsOf(const std::string& hexText)
{
    const Bytes bytes = fromHex(hexText);
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Ours against the model's "<hex> <hint> <exact|rotation|nan>": rotations within 1e-6 a
// component; floats of which one is not a number bit for bit but for the NaNs.
bool agrees(const std::string& ours, const std::string& model)
{
    // The last word says how to compare, and what precedes it has the same shape as the engine's
    // answer, "<hex> <hint>".
    const std::size_t last = model.rfind(' ');
    const std::string expected = model.substr(0, last);
    const std::string compare = model.substr(last + 1);
    // Equal text settles it in every mode; the looser rules below matter only for answers that
    // differ.
    if (ours == expected)
        return true;
    if (compare == "exact")
        return false;
    // The space must be at the same place, which makes the two values equally long, and the rest,
    // the hint, must match as text. The tolerance applies to the floats and not to the key found.
    const std::size_t split = ours.find(' ');
    if (split != expected.find(' ') || ours.substr(split) != expected.substr(split))
        return false;
    const std::vector<float> a = floatsOf(ours.substr(0, split));
    const std::vector<float> b = floatsOf(expected.substr(0, split));
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Two NaNs count as equal whatever their bits. A NaN against a number still fails: in the
        // rotation rule the comparison with 1e-6 is false, and otherwise the bits differ.
        if (std::isnan(a[i]) && std::isnan(b[i]))
            continue;
        const bool same = compare == "rotation" ? std::fabs(a[i] - b[i]) <= 1e-6f
                                                : floatBits(a[i]) == floatBits(b[i]);
        if (!same)
            return false;
    }
    return true;
}

// The sample document, its bytes read back by read_data.py, once for the suite.
class TrackModel : public ::testing::Test {
protected:
    // Both sides start from the same bytes. The engine loads them directly, while read_data.py
    // turns the written file into JSON for the model, so the model does not depend on the engine's
    // own reading. The work is shared because each test only reads the document.
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::TempDir;
        const std::vector<std::uint8_t> bytes = bdae::write(bdae::samples::trackAnimations());
        const std::string path =
            s_dir->write("tracks.bdae", std::vector<unsigned char>(bytes.begin(), bytes.end()));
        const std::string json = testsupport::commandOutput(
            std::string(testsupport::kPython) + " " + testsupport::shellQuote(DATABUILD_READER) +
            " bdae " + testsupport::shellQuote(path));
        s_json = s_dir->write("tracks.json", json);
        s_document = new LoadedDocument("tracks.bdae", bytes);
    }
    static void TearDownTestSuite()
    {
        // Cleared after deletion so that no pointer to a destroyed document or directory is left
        // in the statics.
        delete s_document;
        delete s_dir;
        s_document = nullptr;
        s_dir = nullptr;
    }

    const LoadedDocument& document() const { return *s_document; }

    // Every question's answer from the engine against the model's; lists the first mismatches.
    void expectModelAnswers(const std::vector<Question>& questions) const
    {
        const std::vector<std::string> expected = modelAnswers(*s_dir, s_json, questions);
        // Stops before expected[i] is indexed: a script that failed or printed too few lines would
        // otherwise be read past its end.
        ASSERT_EQ(expected.size(), questions.size());
        const Engine engine(document());
        int mismatches = 0;
        // By animation and operation, for the summary.
        std::map<std::string, int> where;
        for (std::size_t i = 0; i < questions.size(); ++i) {
            const Question& q = questions[i];
            const std::string got = engine.answer(q);
            if (agrees(got, expected[i]))
                continue;
            // Counts mismatches beyond the tenth as well. Details stop at ten, but the summary
            // still shows which animations and operations are affected.
            ++where[document().id(q.animation) + " " + opName(q.op)];
            if (++mismatches <= 10)
                ADD_FAILURE() << document().id(q.animation) << ": " << q.line() << "\n  ours  "
                              << got << "\n  model " << expected[i];
        }
        std::string summary;
        for (const auto& [what, count] : where)
            summary += "\n  " + what + ": " + std::to_string(count);
        EXPECT_EQ(mismatches, 0) << "of " << questions.size() << " questions" << summary;
    }

    // The value size each interface's track has for every animation, as the model selects.
    std::map<std::pair<int, Via>, int> agreedSizes() const
    {
        // Asks for the size through both interfaces for each animation. The result doubles as the
        // list of tracks that can be questioned further.
        std::vector<Question> questions;
        for (int i = 0; i < document().count(); ++i)
            for (Via via : {Via::Ex, Via::Old})
                questions.push_back({i, via, Op::Size});
        const std::vector<std::string> model = modelAnswers(*s_dir, s_json, questions);
        EXPECT_EQ(model.size(), questions.size());
        const Engine engine(document());
        std::map<std::pair<int, Via>, int> sizes;
        // A wrong number of answers has been reported by now without ending the function, so the
        // loop is bounded by the shorter list.
        for (std::size_t i = 0; i < questions.size() && i < model.size(); ++i) {
            const Question& q = questions[i];
            const std::string ours = engine.answer(q);
            EXPECT_EQ(ours, model[i]) << document().id(q.animation) << ": " << q.line();
            // Later questions use this size for their buffers, so a size on which engine and model
            // disagree is left out: it fails the test here and no track is run on a buffer of
            // doubtful length.
            if (ours == model[i] && ours != "none")
                sizes[{q.animation, q.via}] = std::stoi(ours);
        }
        return sizes;
    }

    // Every question for each animation that has a track through the interface.
    std::vector<Question> questionsThrough(Via via) const;

    static testsupport::TempDir* s_dir;
    // The path of the JSON file, not its text; it is passed to the script as an argument.
    static std::string s_json;
    static LoadedDocument* s_document;
};

testsupport::TempDir* TrackModel::s_dir = nullptr;
std::string TrackModel::s_json;
LoadedDocument* TrackModel::s_document = nullptr;

// Before, on, between and after the keys of every key set of the sample, and the ends of the
// int range.
const int kTimes[] = {INT_MIN, -41,  -1,   0,    1,    50,   99,   100,   101,
                      250,     333,  499,  500,  750,  999,  1000, 1300,  1499,
                      1500,    1600, 1999, 2000, 2600, 5000, 9999, 10033, INT_MAX};

// Sets of weights for the blends and sums: one value, equal weights, 0 weights skipped, a first
// weight of 1, a negative weight, none.
const std::vector<std::vector<float>> kWeights = {
    {0.3f},     {1, 1}, {1, 3}, {0.25f, 0.5f, 0.25f}, {0, 0.25f, 0.75f}, {1, 0.5f},
    {0.5f, -1}, {0, 0}, {},     {2, -0.5f, 0.25f, 1},
};
// questionsOf takes as many of these from the front as a set has weights. The longest set has
// four, so a longer one needs more times here or the copy would run past the array.
const int kBlendTimes[] = {0, 500, 1000, 1999};

// Builds the full list for one animation and interface. For a stored position track that is 1
// identity, 27 times with 12 questions, 10 weight sets as blend and as sum, and 3 weighted blends:
// 1 + 324 + 20 + 3 = 348. Apply questions and the NaN case come on top where the type has them.
std::vector<Question> questionsOf(int animation, Via via, int size, int type)
{
    std::vector<Question> out;
    const Bytes prior = pattern(size);
    if (via == Via::Ex)
        out.push_back({animation, via, Op::Identity, 0, 0, 0, true, 1, prior});
    for (int time : kTimes) {
        for (bool interpolate : {false, true})
            out.push_back({animation, via, Op::Get, time, 0, 0, interpolate, 1, prior});
        // A good guess, one that may be too late, one below the keys and one far beyond them; the
        // value must not depend on which was given.
        for (int hint : {0, 2, -3, INT_MAX})
            out.push_back({animation, via, Op::Hint, time, 0, hint, true, 1, prior});
        out.push_back({animation, via, Op::Hint, time, 0, 1, false, 1, prior});
        // The relative form belongs to CAnimationTrackEx, so it is asked of stored tracks alone.
        // The bases 0, 1000 and 500 give times before, at and after the base.
        if (via == Via::Ex) {
            out.push_back({animation, via, Op::Relative, time, 0, 0, true, 1, prior});
            out.push_back({animation, via, Op::Relative, time, 1000, 3, true, 1, prior});
            out.push_back({animation, via, Op::Relative, time, 500, 1, false, 1, prior});
        }
        out.push_back({animation, via, Op::Weighted, time, 0, 0, true, 0.25f, weightedPrior(size)});
        out.push_back(
            {animation, via, Op::WeightedHint, time, 0, 1, false, 0.75f, weightedPrior(size)});
        if (appliedAndShown(type)) {
            // A light's target is its diffuse colour of four floats, not the three-byte value, so
            // it needs a 16-byte prior. The other types show the value in its own layout.
            const Bytes target = type == 16 ? floatBytes({0.25f, 0.5f, 0.75f, 0.5f}) : prior;
            out.push_back({animation, via, Op::Apply, time, 0, 0, true, 1, target});
            out.push_back({animation, via, Op::ApplyHint, time, 0, 2, false, 1, target});
        }
    }
    for (const std::vector<float>& w : kWeights) {
        std::vector<int> times(kBlendTimes, kBlendTimes + w.size());
        for (Op op : {Op::Blend, Op::Add})
            out.push_back({animation, via, op, 0, 0, 0, true, 1, prior, times, w});
    }
    // A weight that is not a number is skipped by the sum of rotations.
    if (type >= 5 && type <= 9) {
        // The NaN is paired with time 0 and the weight 0.5 with time 500, so the sum still has one
        // usable rotation.
        Question q{animation, via, Op::Add, 0, 0, 0, true, 1, prior, {0, 500}};
        q.weights = {std::numeric_limits<float>::quiet_NaN(), 0.5f};
        out.push_back(q);
    }
    for (const std::vector<float>& w : {std::vector<float>{1, 3}, {1, 1, 2}, {0.3f}}) {
        std::vector<int> times(kBlendTimes, kBlendTimes + w.size());
        out.push_back({animation, via, Op::WeightedBlend, 0, 0, 0, true, 0.5f, weightedPrior(size),
                       times, w});
    }
    return out;
}

std::vector<Question> TrackModel::questionsThrough(Via via) const
{
    std::vector<Question> questions;
    // agreedSizes covers both interfaces and is keyed by animation and interface, so half of the
    // work is filtered out here. Its own expectations run again for each caller.
    for (const auto& [key, size] : agreedSizes()) {
        if (key.second != via)
            continue;
        const std::vector<Question> more =
            questionsOf(key.first, via, size, channelType(*document().animation(key.first)));
        questions.insert(questions.end(), more.begin(), more.end());
    }
    return questions;
}

TEST_F(TrackModel, StoredTracksAgreeWithTheModel)
{
    // Must come first, as gathering the questions reads the animation count through the database.
    ASSERT_TRUE(document().loaded());
    expectModelAnswers(questionsThrough(Via::Ex));
}

TEST_F(TrackModel, ConstructedTracksAgreeWithTheModel)
{
    ASSERT_TRUE(document().loaded());
    expectModelAnswers(questionsThrough(Via::Old));
}

// Answers worked out by hand; the model and the engine must give them.
TEST_F(TrackModel, KnownAnswers)
{
    ASSERT_TRUE(document().loaded());
    // Expected floats are written as numbers and compared as bytes, so a hand-worked answer has to
    // be exact in float arithmetic.
    const auto floats = [](std::vector<float> values) { return hex(floatBytes(values)); };
    const float byte128 = 128.0f / 255;
    // Some of the sums: 100 * 0.01 + 1 = 2 and -50 * 0.01 + 2 = 1.5 for the s16 position; (0 * 1 +
    // 6 * 3) / 4 = 4.5 for the first component of the vector blend; halfway from 200 to 100 is
    // 150, hex 96, and 244 is hex f4. In the colour, 10, 20 and 40 are 0a, 14 and 28 around the
    // key's 99, hex 63.
    const struct {
        const char* animation;
        Question question;  // its animation index is filled in
        std::string expected;
    } table[] = {
        // s16 (100, -50, 0) with scale (0.01, 0.01, 0.001) and offset (1, 2, 3).
        {"position.s16",
         {0, Via::Ex, Op::Get, 0, 0, 0, true, 1, pattern(12)},
         floats({2, 1.5f, 3}) + " -"},
        // Frame 15 lies at 499.99998 ms: 500 is past it; without interpolation its value is
        // held, and the hint takes the key.
        {"position.float",
         {0, Via::Ex, Op::Hint, 1000, 0, 0, false, 1, pattern(12)},
         floats({1, 2, 3}) + " 1"},
        {"position.float",
         {0, Via::Old, Op::Hint, 1000, 0, 0, false, 1, pattern(12)},
         floats({1, 2, 3}) + " 1"},
        // One value blends to itself whatever its weight; a weighted value leaves the output.
        {"position.float",
         {0, Via::Ex, Op::Blend, 0, 0, 0, false, 1, pattern(12), {500}, {0.3f}},
         floats({1, 2, 3}) + " -"},
        {"position.float",
         {0, Via::Ex, Op::Weighted, 600, 0, 0, true, 0.5f, pattern(12)},
         hex(pattern(12)) + " -"},
        // A float parameter's blend of one value 10 with weight 0.3.
        {"particle37",
         {0, Via::Ex, Op::Blend, 0, 0, 0, true, 1, pattern(4), {0}, {0.3f}},
         floats({3}) + " -"},
        // (0, 0, 0) with weight 1 and (6, 12, 18) with weight 3.
        {"particle33",
         {0, Via::Ex, Op::Blend, 0, 0, 0, true, 1, pattern(12), {0, 100}, {1, 3}},
         floats({4.5f, 9, 13.5f}) + " -"},
        // Light colour from 200 to 100 over the first second; 250 + 250 wraps to 244.
        {"light", {0, Via::Ex, Op::Get, 500, 0, 0, true, 1, pattern(3)}, "969696 -"},
        {"light",
         {0, Via::Ex, Op::Blend, 0, 0, 0, true, 1, pattern(3), {1500, 1500}, {1, 1}},
         "f4f4f4 -"},
        // (255, 128, 0) becomes the diffuse colour (1, 128 / 255, 0, 1) and comes back.
        {"light",
         {0, Via::Ex, Op::Apply, 3000, 0, 0, true, 1, floatBytes({0.25f, 0.5f, 0.75f, 0.5f})},
         floats({1, byte128, 0, 1}) + "ff8000 -"},
        // Keys 0.99 and 1.0: hidden and visible; a hidden value of weight 0 does not hide.
        {"visibility", {0, Via::Ex, Op::Get, 100, 0, 0, true, 1, pattern(4)}, "00000000 -"},
        {"visibility", {0, Via::Ex, Op::Get, 500, 0, 0, true, 1, pattern(4)}, "01000000 -"},
        {"visibility",
         {0, Via::Ex, Op::Blend, 0, 0, 0, true, 1, pattern(4), {500, 0}, {0.5f, 0}},
         "01000000 -"},
        // Component 2 of the default colour (10, 20, 30, 40) from the key byte 99.
        {"colour1.2", {0, Via::Ex, Op::Get, 500, 0, 0, false, 1, pattern(4)}, "0a146328 -"},
        // Offset U and rotation each between their own keys at 250 ms; the rest defaults.
        {"uv.offsetu.rotation",
         {0, Via::Ex, Op::Hint, 250, 0, 3, true, 1, pattern(20)},
         floats({-0.25f, 0.2f, 0, 2, 3}) + " 3"},
        // The constructed texture transform gets nothing.
        {"uv.offsetu.rotation",
         {0, Via::Old, Op::Hint, 250, 0, 3, true, 1, pattern(20)},
         hex(pattern(20)) + " 3"},
    };
    std::vector<Question> questions;
    for (const auto& row : table) {
        // The rows name their animation, so the table keeps working when the sample's order
        // changes; the index is put into a copy.
        Question q = row.question;
        q.animation = document().index(row.animation);
        ASSERT_GE(q.animation, 0) << row.animation;
        questions.push_back(q);
    }
    const std::vector<std::string> model = modelAnswers(*s_dir, s_json, questions);
    ASSERT_EQ(model.size(), questions.size());
    const Engine engine(document());
    for (std::size_t i = 0; i < questions.size(); ++i) {
        SCOPED_TRACE(std::string(table[i].animation) + ": " + questions[i].line());
        // Strips the model's comparison word and then asks for equal text on both sides. The
        // tolerance of agrees() does not apply to these rows.
        EXPECT_EQ(model[i].substr(0, model[i].rfind(' ')), table[i].expected);
        EXPECT_EQ(engine.answer(questions[i]), table[i].expected);
    }
}

// ---- Which track each animation gets ----

// The value layouts of the tracks: size and neutral value.
enum class Layout {
    // Size alone does not tell layouts apart: Float, Colour4 and Visibility have 4 bytes, Rotation
    // and Float4 have 16. Visibility differs from the others of its size in its neutral value, and
    // Rotation from Float4 likewise.
    None,
    Vector,
    Rotation,
    Colour3,
    Colour4,
    Float,
    Float2,
    Float4,
    Visibility,
    Texture
};

// None gives -1, which is no buffer size; expectSelection deals with None before it asks.
int sizeOf(Layout layout)
{
    switch (layout) {
    case Layout::None:
        return -1;
    case Layout::Vector:
        return 12;
    case Layout::Rotation:
        return 16;
    case Layout::Colour3:
        return 3;
    case Layout::Colour4:
    case Layout::Float:
    case Layout::Visibility:
        return 4;
    case Layout::Float2:
        return 8;
    case Layout::Float4:
        return 16;
    case Layout::Texture:
        return 20;
    }
    return -1;
}

// The neutral value as hex in memory order. It must not be called with None, whose size of -1
// would become a huge byte count in the default branch.
std::string identityOf(Layout layout)
{
    switch (layout) {
    case Layout::Rotation:
        // Three zeros and a float 1, the rotation that changes nothing.
        return "000000000000000000000000"
               "0000803f";
    case Layout::Visibility:
        // A four-byte integer 1, so the neutral state is visible.
        return "01000000";
    case Layout::Texture:
        // Five floats: three zeros followed by two ones.
        return "000000000000000000000000"
               "0000803f0000803f";
    default:
        return hex(Bytes(static_cast<std::size_t>(sizeOf(layout)), 0));
    }
}

struct Selection {
    std::string id;
    // Animations of the same kind share their stateless track; "" for none.
    std::string instance;
    // What the stored, stateless track must report for size and neutral value; None where there
    // must be no such track.
    Layout layout;
    // The same for the constructed track. It is kept apart because some animations have a stored
    // track and no constructed one.
    Layout old;
};

// One row for each animation of the sample, in any order since rows are found by id.
// EachSampleAnimationGetsItsTrack compares the number of rows with the document's count, so an
// animation added to the sample needs its row here.
std::vector<Selection> sampleSelections()
{
    std::vector<Selection> out;
    // Adds four rows, one for each way the sample stores the values. The kind string decides which
    // rows must share a track instance.
    const auto node = [&](const std::string& name, const std::string& kind, Layout layout,
                          bool constructed) {
        for (const char* stored : {"float", "float2", "s8", "s16"}) {
            // "float2" is a second animation with float values, so position.float and
            // position.float2 both expect the kind position/float and therefore the same instance.
            const std::string element = std::string(stored) == "float2" ? "float" : stored;
            out.push_back({name + "." + stored, kind + "/" + element, layout,
                           constructed ? layout : Layout::None});
        }
    };
    node("position", "position", Layout::Vector, true);
    node("scale", "scale", Layout::Vector, true);
    // The axis is part of the kind, so positionx and positiony must have different instances
    // although their layout is the same.
    for (const char* axis : {"x", "y", "z"}) {
        node(std::string("position") + axis, std::string("position") + axis, Layout::Vector, true);
        node(std::string("scale") + axis, std::string("scale") + axis, Layout::Vector, true);
    }
    node("rotation", "rotation", Layout::Rotation, true);
    // The four angle channels share one track; only type 9 gets a constructed one.
    for (int type = 6; type <= 9; ++type)
        node("angle" + std::to_string(type), "angle", Layout::Rotation, type == 9);
    out.push_back({"morph", "weight", Layout::Float, Layout::Float});
    out.push_back({"light", "light", Layout::Colour3, Layout::Colour3});
    out.push_back({"light.step", "light", Layout::Colour3, Layout::Colour3});
    out.push_back({"visibility", "visibility", Layout::Visibility, Layout::Visibility});
    out.push_back({"visibility.step", "visibility", Layout::Visibility, Layout::Visibility});
    for (int type = 28; type <= 46; ++type) {
        // Of the 19 types from 28 to 46, these two carry three floats and the other 17 a single
        // one. The types share two instances between them, "vector3" and "float".
        const bool vector = type == 33 || type == 39;
        out.push_back({"particle" + std::to_string(type), vector ? "vector3" : "float",
                       vector ? Layout::Vector : Layout::Float,
                       vector ? Layout::Vector : Layout::Float});
    }
    // Same layout as the particle floats but a kind of its own, so its instance must differ from
    // theirs. The same goes for float3 and "vector3".
    out.push_back({"float1", "float1", Layout::Float, Layout::Float});
    out.push_back({"float2", "float2", Layout::Float2, Layout::Float2});
    out.push_back({"float3", "float3", Layout::Vector, Layout::Vector});
    out.push_back({"float4", "float4", Layout::Float4, Layout::Float4});
    out.push_back({"colour3", "colour3", Layout::Colour3, Layout::Colour3});
    out.push_back({"colour4", "colour4", Layout::Colour4, Layout::Colour4});
    // The replaced component is part of the kind: four instances, one for each component.
    for (int k = 0; k < 4; ++k) {
        out.push_back({"colour1." + std::to_string(k), "colour1." + std::to_string(k),
                       Layout::Colour4, Layout::Colour4});
    }
    for (const char* none : {"colour1.nodefaults", "colour1.count1", "colour1.mask3"})
        out.push_back({none, "", Layout::None, Layout::None});
    for (const char* uv : {"uv.rotation", "uv.offsetu.rotation", "uv.offsetv.scales", "uv.four",
                           "uv.all", "uv.foreign"})
        out.push_back({uv, "texture", Layout::Texture, Layout::Texture});
    // A single key is enough for a track, and it is the one used by position.s16.
    out.push_back({"position.onekey", "position/s16", Layout::Vector, Layout::Vector});
    // No track plays what it could not read whole: keys of every sampler it reads, the default
    // value it takes components from.
    for (const char* none :
         {"position.nokeys", "position.nosamplers", "position.nooutput", "positiony.nodefaults",
          "angle9.nodefaults", "uv.nodefaults", "uv.fewersamplers"})
        out.push_back({none, "", Layout::None, Layout::None});
    for (int type : {0, 17, 19, 21, 26, 47, 61, 68, 255})
        out.push_back({"type" + std::to_string(type), "", Layout::None, Layout::None});
    return out;
}

// Checks one row. The instances map is carried from call to call by the caller, which is how
// tracks of different animations can be compared with each other.
void expectSelection(const LoadedDocument& document, const Selection& expected,
                     std::map<std::string, const IAnimationTrackEx*>& instances)
{
    SCOPED_TRACE(expected.id);
    const int i = document.index(expected.id);
    ASSERT_GE(i, 0) << "no such animation";
    const IAnimationTrackEx* stored = document.stored(i);
    if (stored) {
        // The static lookup must choose the same track for the record as the one stored for it at
        // load.
        EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(document.animation(i)), stored);
    }
    if (expected.layout == Layout::None) {
        EXPECT_EQ(stored, nullptr);
    } else if (!stored) {
        ADD_FAILURE() << "no stored track";
    } else {
        EXPECT_EQ(stored->getValueSize(), sizeOf(expected.layout));
        // Filled with pattern bytes first, so a neutral value that is written incompletely does
        // not pass.
        Bytes identity = pattern(stored->getValueSize());
        stored->getIdentityValue(identity.data());
        EXPECT_EQ(hex(identity), identityOf(expected.layout));
        // One instance per kind, another for every other kind.
        const auto [known, first] = instances.emplace(expected.instance, stored);
        EXPECT_EQ(known->second, stored) << expected.instance;
        // A kind seen for the first time is compared with those already known. As this happens for
        // each new kind, all pairs end up compared; a repeated kind was covered by the line above.
        if (first) {
            for (const auto& [kind, other] : instances)
                EXPECT_TRUE(kind == expected.instance || other != stored) << kind;
        }
    }
    CAnimationTrack* old = document.old(i);
    if (expected.old == Layout::None) {
        EXPECT_EQ(old, nullptr);
    } else if (!old) {
        ADD_FAILURE() << "no constructed track";
    } else {
        EXPECT_EQ(old->getValueSize(), sizeOf(expected.old));
        // The constructed track must lead back to the same shared instance, which the engine's
        // reading back of applied values relies on.
        EXPECT_EQ(old->getAnimationTrackEx(), stored);
        EXPECT_EQ(&old->getAnimation(), document.animation(i));
        // The one reference is the one LoadedDocument took over on construction; a higher count
        // would mean that something else holds the track or that a reference was added by mistake.
        EXPECT_EQ(old->getReferenceCount(), 1);
    }
}

TEST_F(TrackModel, EachSampleAnimationGetsItsTrack)
{
    ASSERT_TRUE(document().loaded());
    const std::vector<Selection> selections = sampleSelections();
    // Catches animations in the sample that have no row here, which the loop over the rows could
    // not notice.
    EXPECT_EQ(static_cast<int>(selections.size()), document().count());
    std::map<std::string, const IAnimationTrackEx*> instances;
    for (const Selection& s : selections)
        expectSelection(document(), s, instances);
    // Without an animation there is no track, and both lookups must say so by returning null.
    EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(nullptr), nullptr);
    EXPECT_EQ(document().database().constructAnimation(static_cast<const SAnimation*>(nullptr)),
              nullptr);
}

// An image file list plays only through the per-animation interface: its values are texture
// references, and no stateless track has its rules.
TEST_F(TrackModel, AnImageFileListGetsOnlyAConstructedTrack)
{
    ASSERT_TRUE(document().loaded());
    const talvek::collada::SImage* image = document().database().getImage(0);
    ASSERT_NE(image, nullptr);
    const talvek::collada::SImageIFL* list = image->List.get();
    ASSERT_NE(list, nullptr);
    // The record sits inside the image's list, so it is passed to the lookups directly and not
    // found by an index into the document's animations.
    EXPECT_EQ(CColladaDatabase::getAnimationTrackEx(&list->Animation), nullptr);
    // Takes over the returned reference, so the track is released at the end of the test, before
    // the document is destroyed at the end of the suite.
    const auto track = boost::intrusive_ptr<CAnimationTrack>(
        document().database().constructAnimation(&list->Animation), false);
    ASSERT_NE(track, nullptr);
    // A value is a counted texture pointer and not plain bytes, so this animation is not put
    // through the byte comparisons of the model.
    EXPECT_EQ(track->getValueSize(),
              static_cast<int>(sizeof(boost::intrusive_ptr<talvek::video::ITexture>)));
    EXPECT_EQ(track->getAnimationTrackEx(), nullptr);
    EXPECT_EQ(&track->getAnimation(), &list->Animation);
}

// The documents the reader refuses: no animation gets a track, as none could read all it needs.
TEST(TrackHooks, RecordsThatFallShortGetNoTrack)
{
    // Runs parallel to trackHooks(): same documents in the same order, with the ids of their
    // animations. The names are checked in the loop, so a change of order fails there and not in
    // some later check.
    const struct {
        const char* document;
        std::vector<const char*> animations;
    } table[] = {
        {"short-outputs.bdae", {"position.shortoutput", "position.narrowoutput"}},
        {"unknown-encoding.bdae", {"position.encoding3"}},
        {"material-layouts.bdae", {"float5", "colour2", "colour5", "ushort1", "colour1.mask15"}},
        {"references-outside.bdae",
         {"position.valuesoutside", "position.timesoutside", "positionz.defaultsoutside",
          "position.valuesinheader"}},
    };
    const std::vector<bdae::samples::HookedDocument> hooked = bdae::samples::trackHooks();
    // table is indexed with the position in hooked, so the lengths must agree before the loop
    // starts.
    ASSERT_EQ(hooked.size(), std::size(table));
    for (std::size_t d = 0; d < hooked.size(); ++d) {
        SCOPED_TRACE(hooked[d].name);
        ASSERT_EQ(hooked[d].name, table[d].document);
        // Each document is loaded into a manager of its own. Loading itself has to succeed; what
        // falls short is found when the track is chosen.
        const LoadedDocument document(hooked[d].name,
                                      bdae::write(hooked[d].document, hooked[d].hooks));
        ASSERT_TRUE(document.loaded());
        // Fails when a document holds an animation that the table does not name, which would
        // otherwise go unchecked.
        ASSERT_EQ(document.count(), static_cast<int>(table[d].animations.size()));
        // Stays empty, as rows without a track add nothing; it is here because expectSelection
        // takes it.
        std::map<std::string, const IAnimationTrackEx*> instances;
        for (const char* id : table[d].animations)
            expectSelection(document, {id, "", Layout::None, Layout::None}, instances);
    }
}

// `databuild tracks` writes the sample the tests use.
TEST(TrackSample, DatabuildWritesIt)
{
    // Runs the tool as its own process and compares its file byte for byte with what the library
    // writes in this one, so the result must not vary between runs.
    const testsupport::TempDir dir;
    const std::string path = dir.path() + "/tracks.bdae";
    // An assertion, because after a failed run there may be no file to read.
    ASSERT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " tracks " +
                                      testsupport::shellQuote(path)),
              0);
    const std::vector<std::uint8_t> bytes = bdae::write(bdae::samples::trackAnimations());
    EXPECT_EQ(testsupport::readFile(path), std::string(bytes.begin(), bytes.end()));
}

}  // namespace

// Helpers of the native music tests: a description of a native music file that the devtools
// writer (devtools/mzq/write_mzq.py) turns into bytes, segments whose samples say which segment
// and frame they are, and a decoder holder that gives the native cursor.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "native/DecoderNative.h"
#include "native/DecoderNativeCursor.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace nativetest {

// Marks a value to be left out of the JSON. 0 and -1 could not serve, since both are real
// settings, as in the default pickCount of -1.
constexpr int kUnset = INT_MIN;

// blockAlign is the size of a frame in bytes, here 2 channels of 2 bytes, so it has to be changed
// together with channels or bits unless a mismatch is wanted.
struct FormatDesc {
    int tag = 1;
    int channels = 2;
    int rate = 22050;
    int blockAlign = 4;
    int bits = 16;
};

// The default arguments let a segment be given by its raw file name alone. An empty raw or wav
// name is left out of the JSON.
struct SegmentDesc {
    SegmentDesc(std::string rawFile = "", std::string wavFile = "", int sampleCount = kUnset)
        : raw(std::move(rawFile)), wav(std::move(wavFile)), samples(sampleCount)
    {
    }

    std::string raw;  // or
    std::string wav;
    int samples;
    // Left unset, the offset and size are up to the writer; a test sets them to describe a segment
    // other than the one written.
    int dataOffset = kUnset;
    int dataSize = kUnset;
};

struct GroupDesc {
    int selectMode = 0;
    int noRepeat = 0;
    int loopCount = 1;
    int pickCount = -1;
    int playlist = kUnset;  // written instead of the owning playlist
};

struct ElementDesc {
    int group = 0;
    int segment = 0;
    int startFlag = 1;
    int postExit = 0;
    int playCount = 1;
    int weight = 1;
    // playlist and position override what the writer would fill in, for files whose records
    // disagree with their place.
    int playlist = kUnset;
    int position = kUnset;
};

struct PlaylistDesc {
    int groupMode = 0;
    int loopCount = 1;
    std::vector<GroupDesc> groups;
    std::vector<ElementDesc> elements;
};

// The fade values are doubles and have no unset mark, so they are written even when 0.
struct RuleDesc {
    int type = 0;
    int sync = 0;
    int startFlag = 1;
    int endFlag = 0;
    double fadeInDuration = 0;
    double fadeInEnd = 0;
    double fadeOutDuration = 0;
    double fadeOutDelay = 0;
};

struct TransitionDesc {
    // -1 is a real value here and is written to the JSON, unlike kUnset.
    int rule = -1;
    int restart = 0;
    int source = kUnset;
};

struct StateDesc {
    std::string name;
    int playlist = 0;
    std::vector<TransitionDesc> transitions;  // by destination state
};

// The id alone is enough; count, size and record size that stay unset are omitted from the JSON.
struct ChunkDesc {
    ChunkDesc(std::string chunkId, int chunkCount = kUnset, int chunkSize = kUnset,
              int chunkRecordSize = kUnset, std::string body = "")
        : id(std::move(chunkId)), count(chunkCount), size(chunkSize), recordSize(chunkRecordSize),
          bodyHex(std::move(body))
    {
    }

    std::string id;
    int count;
    int size;
    int recordSize;
    std::string bodyHex;  // replaces the body when not empty
};

// A native music file as the writer takes it (see write_mzq.py); unset values take the
// writer's defaults.
struct NativeDesc {
    FormatDesc format;
    std::vector<SegmentDesc> segments;
    std::vector<std::pair<int, int>> cues;  // segment, frame
    std::vector<PlaylistDesc> playlists;
    std::vector<RuleDesc> rules;
    std::vector<StateDesc> states;
    std::vector<ChunkDesc> chunks;  // empty: the default order
    // An empty id is left out of the JSON, so it does not produce a file with an empty id.
    std::string id = "SnvN";
    int headerSize = kUnset;
    int audioOffset = kUnset;
    int gap = kUnset;

    std::string toJson() const;
};

inline std::string jsonNumber(double value)
{
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the end comes from the pointer it returns.
    return std::string(text, result.ptr);
}

// Escapes quotes and backslashes and copies other characters as they are, so the text must hold no
// control characters such as line breaks, which JSON forbids inside a string.
inline std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// "key": value pairs, skipping unset ones.
class JsonObject {
public:
    // Returns the object itself, so calls can be chained into one expression.
    JsonObject& add(const std::string& key, int value)
    {
        if (value != kUnset)
            put(key, std::to_string(value));
        return *this;
    }
    // Has its own name because a double passed to add would be cut to an int without notice: 0.5
    // would become 0.
    JsonObject& addNumber(const std::string& key, double value)
    {
        put(key, jsonNumber(value));
        return *this;
    }
    // Leaves out an empty value. Where an empty string has to be written, use addRaw with
    // jsonString.
    JsonObject& addString(const std::string& key, const std::string& value)
    {
        if (!value.empty())
            put(key, jsonString(value));
        return *this;
    }
    // The text goes in unchanged, so it must already be valid JSON, such as the result of str or
    // jsonArray.
    JsonObject& addRaw(const std::string& key, const std::string& json)
    {
        put(key, json);
        return *this;
    }
    // The braces are added here and m_text stays as it is, so an object can be read and then
    // extended. With no members it gives {}.
    std::string str() const { return "{" + m_text + "}"; }

private:
    // Members keep the order in which they are added; a key added twice is written twice.
    void put(const std::string& key, const std::string& json)
    {
        if (!m_text.empty())
            m_text += ", ";
        m_text += jsonString(key) + ": " + json;
    }
    std::string m_text;
};

// Calls toJson once per item, in order. It must return a std::string, because the separator before
// it is a plain character pointer. An empty vector gives [].
template <typename T, typename F> std::string jsonArray(const std::vector<T>& items, F&& toJson)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + toJson(items[i]);
    return out + "]";
}

// Builds the text from the inside out: the nested objects and arrays are finished strings before
// they are added to root.
inline std::string NativeDesc::toJson() const
{
    JsonObject root;
    root.addRaw("format", JsonObject()
                              .add("tag", format.tag)
                              .add("channels", format.channels)
                              .add("rate", format.rate)
                              .add("blockAlign", format.blockAlign)
                              .add("bits", format.bits)
                              .str());
    root.addRaw("segments", jsonArray(segments, [](const SegmentDesc& s) {
                    return JsonObject()
                        .addString("raw", s.raw)
                        .addString("wav", s.wav)
                        .add("samples", s.samples)
                        .add("dataOffset", s.dataOffset)
                        .add("dataSize", s.dataSize)
                        .str();
                }));
    // A cue becomes a bare pair, so segment 2 and frame 500 are written as [2, 500].
    root.addRaw("cues", jsonArray(cues, [](const std::pair<int, int>& c) {
                    return "[" + std::to_string(c.first) + ", " + std::to_string(c.second) + "]";
                }));
    // Groups and elements are nested in their playlist, which is why their own playlist field is
    // needed just for a deliberate override.
    root.addRaw("playlists", jsonArray(playlists, [](const PlaylistDesc& p) {
                    return JsonObject()
                        .add("groupMode", p.groupMode)
                        .add("loopCount", p.loopCount)
                        .addRaw("groups", jsonArray(p.groups,
                                                    [](const GroupDesc& g) {
                                                        return JsonObject()
                                                            .add("selectMode", g.selectMode)
                                                            .add("noRepeat", g.noRepeat)
                                                            .add("loopCount", g.loopCount)
                                                            .add("pickCount", g.pickCount)
                                                            .add("playlist", g.playlist)
                                                            .str();
                                                    }))
                        .addRaw("elements", jsonArray(p.elements,
                                                      [](const ElementDesc& e) {
                                                          return JsonObject()
                                                              .add("group", e.group)
                                                              .add("segment", e.segment)
                                                              .add("startFlag", e.startFlag)
                                                              .add("postExit", e.postExit)
                                                              .add("playCount", e.playCount)
                                                              .add("weight", e.weight)
                                                              .add("playlist", e.playlist)
                                                              .add("position", e.position)
                                                              .str();
                                                      }))
                        .str();
                }));
    root.addRaw("rules", jsonArray(rules, [](const RuleDesc& r) {
                    return JsonObject()
                        .add("type", r.type)
                        .add("sync", r.sync)
                        .add("startFlag", r.startFlag)
                        .add("endFlag", r.endFlag)
                        .addNumber("fadeInDuration", r.fadeInDuration)
                        .addNumber("fadeInEnd", r.fadeInEnd)
                        .addNumber("fadeOutDuration", r.fadeOutDuration)
                        .addNumber("fadeOutDelay", r.fadeOutDelay)
                        .str();
                }));
    root.addRaw("states", jsonArray(states, [](const StateDesc& s) {
                    // The name goes through addRaw so that a state with an empty name still has
                    // the key.
                    return JsonObject()
                        .addRaw("name", jsonString(s.name))
                        .add("playlist", s.playlist)
                        .addRaw("transitions", jsonArray(s.transitions,
                                                         [](const TransitionDesc& t) {
                                                             return JsonObject()
                                                                 .add("rule", t.rule)
                                                                 .add("restart", t.restart)
                                                                 .add("source", t.source)
                                                                 .str();
                                                         }))
                        .str();
                }));
    // The key is missing when no chunks are listed, which leaves the default order to the writer;
    // a file with no chunks at all can't be asked for this way.
    if (!chunks.empty()) {
        root.addRaw("chunks", jsonArray(chunks, [](const ChunkDesc& c) {
                        return JsonObject()
                            .addString("id", c.id)
                            .add("count", c.count)
                            .add("size", c.size)
                            .add("recordSize", c.recordSize)
                            .addString("body", c.bodyHex)
                            .str();
                    }));
    }
    root.addRaw("header", JsonObject()
                              .addString("id", id)
                              .add("size", headerSize)
                              .add("audioOffset", audioOffset)
                              .str());
    if (gap != kUnset)
        root.add("gap", gap);
    return root.str();
}

// The chunks of the writer's default order, for descriptions that change one of them.
inline std::vector<ChunkDesc> defaultChunks(const NativeDesc& desc)
{
    // The order of the calls below is the order in the list. Fill in the description first,
    // because the optional chunks depend on what it holds at the time of the call.
    std::vector<ChunkDesc> chunks = {ChunkDesc("Afmt"), ChunkDesc("Segm")};
    if (!desc.cues.empty())
        chunks.push_back(ChunkDesc("Cues"));
    chunks.push_back(ChunkDesc("Plst"));
    // The records of all playlists share one chunk, so a single playlist with groups or elements
    // is enough to need it.
    bool groups = false;
    bool elements = false;
    for (const PlaylistDesc& p : desc.playlists) {
        groups = groups || !p.groups.empty();
        elements = elements || !p.elements.empty();
    }
    if (groups)
        chunks.push_back(ChunkDesc("Grps"));
    if (elements)
        chunks.push_back(ChunkDesc("Grpe"));
    if (!desc.rules.empty())
        chunks.push_back(ChunkDesc("Rule"));
    chunks.push_back(ChunkDesc("Stat"));
    // Transitions are gathered over all states in the same way.
    bool transitions = false;
    for (const StateDesc& s : desc.states)
        transitions = transitions || !s.transitions.empty();
    if (transitions)
        chunks.push_back(ChunkDesc("Trsn"));
    return chunks;
}

// Runs the writer; relative audio paths are taken in `dir`.
inline std::vector<uint8_t> writeMzq(const testsupport::TempDir& dir, const NativeDesc& desc,
                                     const std::string& name = "music")
{
    // The name is used for both the JSON and the output, so two files in one directory need
    // different names, or the second replaces the first.
    const std::string json = dir.write(name + ".json", desc.toJson());
    const std::string out = dir.file(name + ".mzq");
    const std::string script = testsupport::testSourceDir() + "/../devtools/mzq/write_mzq.py";
    // The paths are quoted because the command goes through a shell, where a space would split
    // them.
    const int status = testsupport::runCommand(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
        testsupport::shellQuote(json) + " " + testsupport::shellQuote(out));
    // Throwing ends the test here, before it could go on with missing bytes.
    if (status != 0)
        throw std::runtime_error("write_mzq.py failed on " + json);
    return sonveltest::readBytes(out);
}

// Raw 16-bit PCM of `frames` frames over `channels` channels in which only `channel` sounds,
// with value(frame); returns the file name (relative to dir).
inline std::string writeSegment(const testsupport::TempDir& dir, const std::string& name,
                                int channels, int channel, int frames,
                                const std::function<int16_t(int)>& value)
{
    // Starts as silence in every channel; the loop below then fills one of them.
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels, 0);
    // Samples are interleaved, so frame 3 of channel 1 in a stereo segment is sample 3 * 2 + 1 =
    // 7. The channel must be less than the channel count.
    for (int f = 0; f < frames; ++f)
        samples[static_cast<size_t>(f) * channels + channel] = value(f);
    // Takes the samples as they lie in memory, two bytes each in the machine's byte order.
    std::string bytes(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    dir.write(name, bytes);
    return name;
}

// What a marked segment holds at frame f: never 0, so silence and sound tell apart.
inline int16_t frameMark(int frame)
{
    // Runs from 1 to 32000, which fits 16 bits: frame 0 gives 1, frame 31999 gives 32000, and
    // frame 32000 starts again at 1. Frames 32000 apart therefore can't be told from each other.
    return static_cast<int16_t>(1 + frame % 32000);
}

// A native decoder with one cursor on a copy of the file's bytes.
class NativeHolder : public sonveltest::DecoderHolder {
public:
    explicit NativeHolder(const std::vector<uint8_t>& bytes)
        : DecoderHolder(sonvel::DecoderNativeFactory, nullptr, bytes)
    {
    }

    sonvel::DecoderNativeCursor* native()
    {
        // The cast is unchecked; it holds because the constructor passes the native factory to the
        // base class.
        return static_cast<sonvel::DecoderNativeCursor*>(cursor);
    }
    int channels() const { return params().channels; }

    // Decodes `frames` frames in requests of `chunkFrames`; returns the samples made.
    std::vector<int16_t> decodeFrames(int frames, int chunkFrames = 1024)
    {
        std::vector<int16_t> out;
        std::vector<int16_t> buffer(static_cast<size_t>(chunkFrames) * channels());
        // out counts samples, not frames, so the goal is multiplied by the channel count.
        while (static_cast<int>(out.size()) < frames * channels()) {
            // The last request is cut to what is left: 2500 frames in chunks of 1024 are asked for
            // as 1024, 1024 and 452.
            const int want =
                std::min(chunkFrames, frames - static_cast<int>(out.size()) / channels());
            // Decode counts in bytes, two per sample, so 1024 stereo frames are a request of 4096.
            const int got = cursor->Decode(buffer.data(), want * channels() * 2);
            // The end of the music or an error stops the loop, so the result can be shorter than
            // asked; callers that need the full length have to check its size.
            if (got <= 0)
                break;
            // got is in bytes and the buffer in samples, hence the half. After a short answer the
            // loop simply asks for the rest.
            out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
        }
        return out;
    }
};

// Channel `channel` of interleaved samples.
inline std::vector<int16_t> channelOf(const std::vector<int16_t>& samples, int channels,
                                      int channel)
{
    std::vector<int16_t> out;
    // Starts at the channel's own sample and steps by whole frames: channel 1 of stereo takes
    // samples 1, 3, 5.
    for (size_t i = channel; i < samples.size(); i += channels)
        out.push_back(samples[i]);
    return out;
}

// The first index at or after `from` whose value is non-zero (or -1).
inline int firstSound(const std::vector<int16_t>& values, int from = 0)
{
    // A negative start becomes a huge index and finds nothing, just as a start past the end does.
    // The -1 of an earlier search can therefore be passed on and gives -1 again.
    for (size_t i = static_cast<size_t>(from); i < values.size(); ++i) {
        if (values[i] != 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The first index at or after `from` whose value is 0 (or -1).
inline int firstSilence(const std::vector<int16_t>& values, int from = 0)
{
    // Used in turn with firstSound, each starting from the other's result, this finds the edges of
    // successive sounds.
    for (size_t i = static_cast<size_t>(from); i < values.size(); ++i) {
        if (values[i] == 0)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace nativetest

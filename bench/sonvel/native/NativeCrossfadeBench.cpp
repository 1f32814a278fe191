// Decode throughput of the native music player with all three segment slots sounding: a state
// change at every buffer under a two-second fade-out makes each buffer mix a current, an old and
// a dying segment. Reported as a multiple of real time ("x_realtime": seconds of audio decoded
// per second). The file is written at start-up by devtools/mzq/write_mzq.py.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

#include "core/SonvelAlloc.h"
#include "native/DecoderNative.h"
#include "native/DecoderNativeCursor.h"
#include "native/SonvelNativeSubDecoder.h"
#include "streams/StreamMemoryBuffer.h"

namespace {

// The rate and channel count are also written as literals in the JSON below, and the two places
// must agree.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSegmentSeconds = 20;

// The music file's bytes, written in a temporary folder.
std::string musicFile()
{
    // The folder lives only as long as this function. The finished file is read into the return
    // value before dir is destroyed.
    const testsupport::TempDir dir;
    std::string segments;
    for (int k = 0; k < 3; ++k) {
        // Each segment holds 44,100 * 20 * 2 = 1,764,000 samples. Dividing i by the channel count
        // gives left and right the same value, and the factor k + 1 sets the tones near 70, 140
        // and 211 Hz.
        std::vector<int16_t> samples(static_cast<size_t>(kRate) * kSegmentSeconds * kChannels);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(12000 * std::sin(0.01 * (k + 1) * (i / kChannels)));
        const std::string name = dir.write(
            "segment" + std::to_string(k) + ".raw",
            std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
        segments += std::string(k ? ", " : "") + "{\"raw\": \"" + name + "\"}";
    }
    std::string playlists, states;
    for (int s = 0; s < 3; ++s) {
        // Playlist s holds segment s alone, so each change of state also changes the segment.
        playlists += std::string(s ? ", " : "") +
                     "{\"loopCount\": -1, \"groups\": [{}], \"elements\": [{\"segment\": " +
                     std::to_string(s) + "}]}";
        // Names the states a, b and c, which the benchmark's names array repeats. Each has three
        // transitions, one for each state, all using the single rule 0.
        states += std::string(s ? ", " : "") + "{\"name\": \"" + std::string(1, 'a' + s) +
                  "\", \"playlist\": " + std::to_string(s) +
                  ", \"transitions\": [{\"rule\": 0}, {\"rule\": 0}, {\"rule\": 0}]}";
    }
    // A block align of 4 is two channels of two bytes. The fade-out of 2.0 s must stay much longer
    // than one decoded buffer for the slots to overlap.
    const std::string json = "{\"format\": {\"tag\": 1, \"channels\": 2, \"rate\": 44100, "
                             "\"blockAlign\": 4}, \"segments\": [" +
                             segments + "], \"playlists\": [" + playlists +
                             "], \"rules\": [{\"sync\": 0, \"fadeOutDuration\": 2.0, "
                             "\"fadeInDuration\": 1.0, \"fadeInEnd\": 1.0}], \"states\": [" +
                             states + "]}";
    const std::string description = dir.write("crossfade.json", json);
    const std::string out = dir.file("crossfade.mzq");
    const std::string script = testsupport::testSourceDir() + "/../devtools/mzq/write_mzq.py";
    // Without the file there is nothing to measure, and this function has no benchmark state to
    // report to, so it stops the process.
    if (testsupport::runCommand(std::string(testsupport::kPython) + " " + script + " " +
                                description + " " + out) != 0)
        std::abort();
    return testsupport::readFile(out);
}

void NativeThreeSlotCrossfade(benchmark::State& state)
{
    // Declared before the stream, which is given a pointer into it, and therefore alive until
    // after the stream is deleted.
    std::string bytes = musicFile();

    sonvel::StreamMemoryBufferParams params = {bytes.data(), static_cast<int>(bytes.size()), false,
                                               false};
    sonvel::StreamInterface* stream = sonvel::StreamMemoryBufferFactory(&params);
    sonvel::StreamCursorInterface* input = stream->CreateNewCursor();
    sonvel::DecoderInterface* decoder = sonvel::DecoderNativeFactory(nullptr);
    // The cast is unchecked and relies on the native factory above. The concrete type is used to
    // call SetInteractiveMusicState.
    auto* music = static_cast<sonvel::DecoderNativeCursor*>(decoder->CreateNewCursor(input));
    if (music->GetTrackParams().channels != kChannels)
        std::abort();

    // 4096 frames last about 93 ms, so a two-second fade spans some 21 buffers. An outgoing
    // segment is still fading when the next change arrives.
    constexpr int kFrames = 4096;
    std::vector<int16_t> buffer(kFrames * kChannels);
    static const char* const names[] = {"a", "b", "c"};
    long frames = 0;
    long switches = 0;
    for (auto _ : state) {
        // The increment comes first, so the order is b, c, a and round again. Two calls in a row
        // never name the same state, so each one asks for a change.
        music->SetInteractiveMusicState(names[++switches % 3]);
        // The size and the result are in bytes: 4096 * 2 * 2 = 16,384 for a full buffer. Only the
        // frames returned are counted, so a short read does not raise the reported speed.
        const int got = music->Decode(buffer.data(), kFrames * kChannels * 2);
        if (got <= 0)
            std::abort();
        frames += got / (kChannels * 2);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);

    // Teardown runs opposite to creation: the music cursor goes before its decoder, and the input
    // cursor it reads from goes before the stream. The static Clean() comes last, when no cursor
    // is left.
    decoder->DestroyCursor(music);
    sonvel::Delete(decoder);
    stream->DestroyCursor(input);
    sonvel::Delete(stream);
    sonvel::SonvelNativeSubDecoder::Clean();
}

BENCHMARK(NativeThreeSlotCrossfade)->Unit(benchmark::kMicrosecond);

}  // namespace

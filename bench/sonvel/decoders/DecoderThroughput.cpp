// Decode speed of the audio engine's compressed formats as a multiple of real time (the
// "realtime" counter: seconds of audio per second of decoding), next to the reference tools on
// the same files in the same run. The sounds are 20 s of 44,100 Hz stereo made with sox,
// oggenc and mpcenc in a temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "Tools.h"

#include "core/SonvelAlloc.h"
#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderMPC8.h"
#include "decoders/DecoderMSWav.h"
#include "decoders/DecoderStbVorbis.h"
#include "streams/StreamMemoryBuffer.h"

namespace {

constexpr double kSeconds = 20.0;

void run(const std::string& command)
{
    if (testsupport::runCommand(command) != 0)
        throw std::runtime_error("failed: " + command);
}

// The sounds in a temporary folder, made once per run and removed at its end.
struct Sounds {
    testsupport::TempDir dir;
    std::string ima = dir.file("ima.wav");
    std::string ogg = dir.file("music.ogg");
    std::string mpc = dir.file("music.mpc");

    Sounds()
    {
        const std::string source = dir.file("source.wav");
        run("sox -R -n -r 44100 -c 2 -b 16 " + source + " synth " + std::to_string(kSeconds) +
            " sine 200-4000 sine 330 pinknoise vol 0.5");
        run("sox -R " + source + " -e ima-adpcm " + ima);
        run("oggenc -Q -q 5 -o " + ogg + " " + source);
        run("mpcenc --silent " + source + " " + mpc);
    }
};

const Sounds& sounds()
{
    static const Sounds made;
    return made;
}

// Decodes the whole file from memory through a fresh stream and decoder cursor per iteration.
void decodeAll(benchmark::State& state, sonvel::DecoderFactory factory, const std::string& path)
{
    std::string file = testsupport::readFile(path);
    std::vector<uint8_t> out(4410 * 4);
    int64_t frames = 0;
    for (auto _ : state) {
        sonvel::StreamMemoryBufferParams params = {file.data(), static_cast<int>(file.size()),
                                                   false, false};
        sonvel::StreamInterface* stream = sonvel::StreamMemoryBufferFactory(&params);
        sonvel::StreamCursorInterface* streamCursor = stream->CreateNewCursor();
        sonvel::DecoderInterface* decoder = factory(nullptr);
        sonvel::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
        int got;
        while ((got = cursor->Decode(out.data(), static_cast<int>(out.size()))) > 0)
            frames += got / 4;
        benchmark::DoNotOptimize(out.data());
        decoder->DestroyCursor(cursor);
        sonvel::Delete(decoder);
        stream->DestroyCursor(streamCursor);
        sonvel::Delete(stream);
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

// Runs a reference decoder on the same file, timed as a whole process.
void tool(benchmark::State& state, const std::string& command)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run(command);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["realtime"] =
        benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ImaAdpcm(benchmark::State& state)
{
    decodeAll(state, sonvel::DecoderMSWavFactory, sounds().ima);
}

void BM_Vorbis(benchmark::State& state)
{
    decodeAll(state, sonvel::DecoderStbVorbisFactory, sounds().ogg);
}

void BM_Vorbis_oggdec(benchmark::State& state)
{
    tool(state, "oggdec -Q -R -o /dev/null " + sounds().ogg);
}

void BM_Musepack(benchmark::State& state)
{
    decodeAll(state, sonvel::DecoderMPC8Factory, sounds().mpc);
}

void BM_Musepack_mpcdec(benchmark::State& state)
{
    tool(state,
         "mpcdec " + sounds().mpc + " " + sounds().dir.file("mpcdec.wav") + " >/dev/null 2>&1");
}

}  // namespace

BENCHMARK(BM_ImaAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis_oggdec)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Musepack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Musepack_mpcdec)->Unit(benchmark::kMillisecond)->UseManualTime();

// Decode speed of the audio engine's compressed formats as a multiple of real time (the
// "realtime" counter: seconds of audio per second of decoding). Each iteration decodes the whole
// file from memory to 16-bit samples; the peers are the reference libraries doing the same in
// this process (libvorbisfile, libmpcdec with the same float-to-16-bit conversion), with the
// reference tools as whole processes beside them, as a user would run them. The sounds are 20 s
// of 44,100 Hz stereo made with sox, oggenc and mpcenc in a temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <mpc/mpcdec.h>
#include <vorbis/vorbisfile.h>

#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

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

void countRealtime(benchmark::State& state)
{
    state.counters["realtime"] =
        benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

// Reads the file from memory for the peer libraries.
struct SMemoryFile {
    const std::string& bytes;
    size_t position = 0;

    size_t read(void* out, size_t count)
    {
        count = std::min(count, bytes.size() - position);
        std::memcpy(out, bytes.data() + position, count);
        position += count;
        return count;
    }
    bool seek(long long target)
    {
        if (target < 0 || static_cast<size_t>(target) > bytes.size())
            return false;
        position = static_cast<size_t>(target);
        return true;
    }
};

size_t vorbisRead(void* out, size_t size, size_t count, void* file)
{
    return size == 0 ? 0 : static_cast<SMemoryFile*>(file)->read(out, size * count) / size;
}

int vorbisSeek(void* file, ogg_int64_t offset, int origin)
{
    SMemoryFile& memory = *static_cast<SMemoryFile*>(file);
    const long long base = origin == SEEK_CUR   ? static_cast<long long>(memory.position)
                           : origin == SEEK_END ? static_cast<long long>(memory.bytes.size())
                                                : 0;
    return memory.seek(base + offset) ? 0 : -1;
}

long vorbisTell(void* file)
{
    return static_cast<long>(static_cast<SMemoryFile*>(file)->position);
}

void vorbisfileDecode(benchmark::State& state, const std::string& path)
{
    const std::string file = testsupport::readFile(path);
    const ov_callbacks callbacks = {vorbisRead, vorbisSeek, nullptr, vorbisTell};
    std::vector<char> out(4410 * 4);
    for (auto _ : state) {
        SMemoryFile memory{file};
        OggVorbis_File vorbis;
        if (ov_open_callbacks(&memory, &vorbis, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("libvorbisfile refused the file");
            return;
        }
        int section = 0;
        while (ov_read(&vorbis, out.data(), static_cast<int>(out.size()), 0, 2, 1, &section) > 0)
            benchmark::DoNotOptimize(out.data());
        ov_clear(&vorbis);
    }
    countRealtime(state);
}

SMemoryFile& memoryOf(mpc_reader* reader)
{
    return *static_cast<SMemoryFile*>(reader->data);
}

mpc_int32_t mpcRead(mpc_reader* reader, void* out, mpc_int32_t size)
{
    return static_cast<mpc_int32_t>(memoryOf(reader).read(out, size < 0 ? 0 : size_t(size)));
}

mpc_bool_t mpcSeek(mpc_reader* reader, mpc_int32_t offset)
{
    return memoryOf(reader).seek(offset);
}

mpc_int32_t mpcTell(mpc_reader* reader)
{
    return static_cast<mpc_int32_t>(memoryOf(reader).position);
}

mpc_int32_t mpcSize(mpc_reader* reader)
{
    return static_cast<mpc_int32_t>(memoryOf(reader).bytes.size());
}

mpc_bool_t mpcCanSeek(mpc_reader*)
{
    return MPC_TRUE;
}

void mpcdecDecode(benchmark::State& state, const std::string& path)
{
    const std::string file = testsupport::readFile(path);
    std::vector<MPC_SAMPLE_FORMAT> samples(MPC_DECODER_BUFFER_LENGTH);
    std::vector<int16_t> out(MPC_DECODER_BUFFER_LENGTH);
    for (auto _ : state) {
        SMemoryFile memory{file};
        mpc_reader reader = {mpcRead, mpcSeek, mpcTell, mpcSize, mpcCanSeek, &memory};
        mpc_demux* demux = mpc_demux_init(&reader);
        if (!demux) {
            state.SkipWithError("libmpcdec refused the file");
            return;
        }
        mpc_frame_info frame;
        frame.buffer = samples.data();
        while (mpc_demux_decode(demux, &frame) == MPC_STATUS_OK && frame.bits != -1) {
            for (unsigned i = 0; i < frame.samples * 2; ++i)
                out[i] =
                    static_cast<int16_t>(std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f));
            benchmark::DoNotOptimize(out.data());
        }
        mpc_demux_exit(demux);
    }
    countRealtime(state);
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
    countRealtime(state);
}

void BM_ImaAdpcm(benchmark::State& state)
{
    decodeAll(state, sonvel::DecoderMSWavFactory, sounds().ima);
}

// A looping sound shorter than its one block, as short effects ship: mono IMA ADPCM, one
// 4000-byte block of codes (7993 frames, the first its header's predictor) and a fact count of 1.
constexpr int16_t kShortLoopSample = 1000;
constexpr int kMixerFrames = 2048;  // the mixer's buffer: 46 ms at 44,100 Hz

std::string shortLoopFile()
{
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(value >> (8 * i));
        return out;
    };
    std::string block = le(static_cast<uint16_t>(kShortLoopSample), 2) + le(20, 2);
    for (int i = 4; i < 4000; ++i)
        block += static_cast<char>(i * 37);
    const std::string format =
        le(0x11, 2) + le(1, 2) + le(44100, 4) + le(22069, 4) + le(4000, 2) + le(4, 2);
    const std::string chunks =
        "fmt " + le(16, 4) + format + "fact" + le(4, 4) + le(1, 4) + "data" + le(4000, 4) + block;
    return "RIFF" + le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// One mixer buffer of the looping short sound per iteration: it wraps at every frame.
void BM_ImaAdpcmShortLoop(benchmark::State& state)
{
    std::string file = shortLoopFile();
    sonvel::StreamMemoryBufferParams params = {file.data(), static_cast<int>(file.size()), false,
                                               false};
    sonvel::StreamInterface* stream = sonvel::StreamMemoryBufferFactory(&params);
    sonvel::StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    sonvel::DecoderInterface* decoder = sonvel::DecoderMSWavFactory(nullptr);
    sonvel::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
    cursor->SetLoop(true);
    std::vector<int16_t> out(kMixerFrames);
    for (auto _ : state) {
        if (cursor->Decode(out.data(), kMixerFrames * 2) != kMixerFrames * 2) {
            state.SkipWithError("the loop gave less than a buffer");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out.back() != kShortLoopSample)
        state.SkipWithError("the loop gave another sample");
    decoder->DestroyCursor(cursor);
    sonvel::Delete(decoder);
    stream->DestroyCursor(streamCursor);
    sonvel::Delete(stream);
}

// The least that work can cost: the buffer filled with the one frame the loop repeats.
void BM_ImaAdpcmShortLoop_floor_fill(benchmark::State& state)
{
    std::vector<int16_t> out(kMixerFrames);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), kShortLoopSample);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_Vorbis(benchmark::State& state)
{
    decodeAll(state, sonvel::DecoderStbVorbisFactory, sounds().ogg);
}

void BM_Vorbis_peer_libvorbis(benchmark::State& state)
{
    vorbisfileDecode(state, sounds().ogg);
}

void BM_Vorbis_peer_oggdec_process(benchmark::State& state)
{
    tool(state, "oggdec -Q -R -o /dev/null " + sounds().ogg);
}

void BM_Musepack(benchmark::State& state)
{
    decodeAll(state, sonvel::DecoderMPC8Factory, sounds().mpc);
}

void BM_Musepack_peer_libmpcdec(benchmark::State& state)
{
    mpcdecDecode(state, sounds().mpc);
}

void BM_Musepack_peer_mpcdec_process(benchmark::State& state)
{
    tool(state, "mpcdec " + sounds().mpc + " /dev/null >/dev/null 2>&1");
}

}  // namespace

BENCHMARK(BM_ImaAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaAdpcmShortLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImaAdpcmShortLoop_floor_fill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis_peer_libvorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis_peer_oggdec_process)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Musepack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Musepack_peer_libmpcdec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Musepack_peer_mpcdec_process)->Unit(benchmark::kMillisecond)->UseManualTime();

// The mixing bus: 1024-frame blocks over 32 voices (half mono 22,050 Hz positional and
// interpolating, half stereo 44,100 Hz direct) and one stereo 22,050 Hz music voice, against the
// floor: a plain float loop summing the same buffers with one gain each and saturating; and
// against OpenAL Soft mixing the same 33 sources into 16-bit stereo at 44,100 Hz on its loopback
// device, which renders on the caller's thread as the bus does. Reported per output frame and
// voice.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "driver/DriverCallbackInterface.h"
#include "testsupport/sonvel/RunningBus.h"

namespace {

constexpr int kFrames = 1024;
// Must equal the number of entries voiceSpecs() returns (16 + 16 + 1), because the per-voice
// figure divides by it.
constexpr int kVoices = 33;
// One upload lasts 8 output blocks for a 44,100 Hz voice and 16 for a 22,050 Hz one, so most
// iterations need no refill for a given voice.
constexpr int kBlockFrames = 8192;

using testsupport::RunningBus;

// One channel also marks the voice as positional: the bus and OpenAL benchmarks give a position to
// mono voices only.
struct VoiceSpec {
    int channels;
    int rate;
};

std::vector<VoiceSpec> voiceSpecs()
{
    std::vector<VoiceSpec> specs;
    for (int i = 0; i < 16; ++i)
        specs.push_back({1, 22050});
    for (int i = 0; i < 16; ++i)
        specs.push_back({2, 44100});
    specs.push_back({2, 22050});
    return specs;
}

// The invariant rate multiplies by the iteration count and divides by time, and kInvert turns the
// result into seconds per frame and voice. An iteration covers 1024 * 33 = 33,792 of these, so one
// taking 33.8 microseconds reads as about 1 ns.
void setPerFrameVoice(benchmark::State& state)
{
    state.counters["per_frame_voice"] =
        benchmark::Counter(kFrames * kVoices, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}

// The same seed gives the same samples, so voice v, seeded with v + 1, sounds alike on the bus and
// in OpenAL.
std::vector<int16_t> noise(size_t samples, uint32_t seed)
{
    std::vector<int16_t> out(samples);
    for (int16_t& s : out) {
        seed = seed * 1664525u + 1013904223u;
        // The remainder is 0 to 15999, so samples run from -8000 to 7999. The cast to a signed
        // type comes before the subtraction, which would wrap in unsigned arithmetic.
        s = static_cast<int16_t>((seed >> 16) % 16000) - 8000;
    }
    return out;
}

void BM_BusFillBuffer(benchmark::State& state)
{
    // Set before the bus and its voices are created. At this output rate the 44,100 Hz voices
    // advance one source frame per output frame and the 22,050 Hz ones half a frame.
    sonvel::DriverCallbackSourceInterface::SetDriverSampleRate(44100);
    RunningBus bus;
    std::vector<VoiceSpec> specs = voiceSpecs();
    std::vector<std::vector<int16_t>> blocks;
    std::vector<sonvel::DriverSourceInterface*> voices;
    for (size_t v = 0; v < specs.size(); ++v) {
        sonvel::TrackParams params;
        params.channels = specs[v].channels;
        params.sampleRate = specs[v].rate;
        params.bitsPerSample = 16;
        params.numSamples = kBlockFrames;
        sonvel::DriverSourceInterface* voice = bus.CreateDriverSource(&params, nullptr, 0);
        if (params.channels == 1) {
            // The 16 mono voices stand in a row from x = -8 to x = 7. The OpenAL benchmark repeats
            // these positions and must change with them.
            float position[3] = {static_cast<float>(v) - 8, 0, -5};
            voice->Set3DParameter(sonvel::SONVEL_VOICE_POSITION, position);
        }
        voice->Play();
        voices.push_back(voice);
        blocks.push_back(noise(static_cast<size_t>(kBlockFrames) * params.channels,
                               static_cast<uint32_t>(v + 1)));
    }
    std::vector<short> out(2 * kFrames);
    for (auto _ : state) {
        // Topping up comes before mixing so that no voice runs dry in the block, and its cost is
        // part of the measured time. The size is in bytes, two per sample. Blocks is not resized
        // during the loop, so the pointers stay valid.
        for (size_t v = 0; v < voices.size(); ++v)
            while (voices[v]->NeedData())
                voices[v]->UploadData(blocks[v].data(), static_cast<int>(blocks[v].size() * 2));
        bus.FillBuffer(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // The voices belong to the bus, so they go back to it before it leaves scope.
    for (sonvel::DriverSourceInterface* voice : voices)
        bus.DestroyDriverSource(voice);
    setPerFrameVoice(state);
}
BENCHMARK(BM_BusFillBuffer);

// The floor: the same buffers at the output rate, one gain each, summed in float and saturated.
void BM_BusFillBuffer_floor_floatsum(benchmark::State& state)
{
    std::vector<VoiceSpec> specs = voiceSpecs();
    std::vector<std::vector<int16_t>> blocks;
    std::vector<float> gains;
    for (size_t v = 0; v < specs.size(); ++v) {
        // Each voice gets stereo data here, even those that are mono on the bus, since the floor
        // neither resamples nor pans.
        blocks.push_back(
            noise(static_cast<size_t>(kBlockFrames) * 2, static_cast<uint32_t>(v + 1)));
        // Gains run from 0.50 to 0.82 and add up to 21.78. Samples near 8000 in all voices would
        // sum to about 174,000, so the clamp below is needed.
        gains.push_back(0.5f + 0.01f * static_cast<float>(v));
    }
    std::vector<float> acc(2 * kFrames);
    std::vector<short> out(2 * kFrames);
    size_t offset = 0;
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (size_t v = 0; v < blocks.size(); ++v) {
            const int16_t* x = blocks[v].data() + offset;
            const float g = gains[v];
            for (int i = 0; i < 2 * kFrames; ++i)
                acc[static_cast<size_t>(i)] += g * x[i];
        }
        // The clamp comes before the conversion because casting a float outside the range of short
        // is undefined.
        for (int i = 0; i < 2 * kFrames; ++i) {
            const float s = acc[static_cast<size_t>(i)];
            out[static_cast<size_t>(i)] =
                static_cast<short>(s > 32767.0f ? 32767 : (s < -32768.0f ? -32768 : s));
        }
        // The offset counts samples, not frames. It steps by 2048 and wraps at 14,336, giving
        // seven windows from 0 to 12,288. The last one ends at 14,336, inside the block's 16,384
        // samples, so a read never passes the end.
        offset = (offset + 2 * kFrames) % (2 * (kBlockFrames - kFrames));
        benchmark::DoNotOptimize(out.data());
    }
    setPerFrameVoice(state);
}
BENCHMARK(BM_BusFillBuffer_floor_floatsum);

// OpenAL Soft's loopback device: the same voices as looping buffers of the same noise (the
// mono ones placed as on the bus), rendered 1024 frames at a time.
void BM_BusFillBuffer_peer_openal(benchmark::State& state)
{
    // Both functions belong to an OpenAL extension and are looked up by name, with a null device
    // because none is open yet. The lookup gives null where the extension is missing.
    const auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    const auto renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
    // Pairs of key and value, closed by a zero. The format and rate must match the short stereo
    // buffer that renderSamples fills.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,           ALC_FREQUENCY,   44100,
                                 ALC_MONO_SOURCES,         kVoices,         0};
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    // The order matters: the context is made current only once it is known to exist.
    if (!renderSamples || !context || !alcMakeContextCurrent(context)) {
        state.SkipWithError("OpenAL Soft's loopback device did not open");
        if (device)
            alcCloseDevice(device);
        return;
    }
    std::vector<VoiceSpec> specs = voiceSpecs();
    std::vector<ALuint> buffers(specs.size());
    std::vector<ALuint> sources(specs.size());
    alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    alGenSources(static_cast<ALsizei>(sources.size()), sources.data());
    for (size_t v = 0; v < specs.size(); ++v) {
        // alBufferData copies the samples, so this block may be freed at the end of each pass.
        const std::vector<int16_t> block = noise(
            static_cast<size_t>(kBlockFrames) * specs[v].channels, static_cast<uint32_t>(v + 1));
        alBufferData(buffers[v], specs[v].channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                     block.data(), static_cast<ALsizei>(block.size() * 2), specs[v].rate);
        alSourcei(sources[v], AL_BUFFER, static_cast<ALint>(buffers[v]));
        // Looping means the timed loop has no buffers to refill, whereas the bus's time includes
        // its uploads.
        alSourcei(sources[v], AL_LOOPING, AL_TRUE);
        if (specs[v].channels == 1)
            alSource3f(sources[v], AL_POSITION, static_cast<float>(v) - 8, 0, -5);
        alSourcePlay(sources[v]);
    }
    // OpenAL keeps the first error until it is asked for, so this one check covers the whole setup
    // above.
    if (alGetError() != AL_NO_ERROR)
        state.SkipWithError("OpenAL Soft refused the sources");
    std::vector<short> out(2 * kFrames);
    for (auto _ : state) {
        renderSamples(device, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // Guards against a mix that is quick only because nothing sounds. It looks at the last
    // rendered block.
    if (std::all_of(out.begin(), out.end(), [](short sample) { return sample == 0; }))
        state.SkipWithError("OpenAL Soft rendered silence");
    // Sources go first because OpenAL refuses to delete a buffer still attached to one. The
    // context is then released before it is destroyed, and the device is closed last.
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    setPerFrameVoice(state);
}
BENCHMARK(BM_BusFillBuffer_peer_openal);

}  // namespace

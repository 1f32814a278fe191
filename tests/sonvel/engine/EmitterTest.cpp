// Emitters on a running output: requests, fades, status, 3D and what reaches the track.
#include "engine/EmitterObj.h"

#include <cmath>

#include "decoders/DecoderMPC8.h"
#include "decoders/DecoderMSWav.h"
#include "decoders/DecoderStbVorbis.h"
#include "driver/DriverCallbackSourceInterface.h"
#include "sonvel/engine/EngineTestSupport.h"
#include "streams/StreamMemoryBuffer.h"
#include "testsupport/LogCapture.h"

namespace {

using sonvel::DataHandle;
using sonvel::EmitterHandle;
using sonveltest::kAudioTrack;

class EmitterTest : public sonveltest::PlayingEngineTest {
protected:
    // A raw source of `seconds` of one constant sample value.
    DataHandle constantSource(int channels, int rate, float seconds, int16_t value, int group = 0)
    {
        // numSamples counts frames, so the vector holds numSamples * channels values and the
        // stream is given twice that in bytes: 2 channels at 44100 Hz for 5 s make 220500 frames,
        // 441000 values and 882000 bytes. The vector dies on return while the tests play the
        // source later, so the stream has to keep data of its own.
        sonvel::TrackParams params;
        params.channels = channels;
        params.sampleRate = rate;
        params.bitsPerSample = 16;
        params.numSamples = static_cast<int>(rate * seconds);
        std::vector<int16_t> samples(static_cast<size_t>(params.numSamples) * channels, value);
        sonvel::StreamMemoryBufferParams stream = {
            samples.data(), static_cast<int>(samples.size() * 2), true, false};
        return engine->LoadDataSource(sonvel::SONVEL_STREAM_MEMORY_BUFFER, &stream,
                                      sonvel::SONVEL_DECODER_RAW, &params, group);
    }

    EmitterHandle emitterOn(DataHandle& data, int priority = 0)
    {
        EmitterHandle e = engine->CreateEmitter(data, priority, nullptr);
        EXPECT_FALSE(e.IsInvalid());
        return e;
    }

    // The captured left channel from the first non-silent frame on.
    static std::vector<int16_t> soundingLeft(const std::vector<int16_t>& capture)
    {
        std::vector<int16_t> left;
        bool started = false;
        // Samples alternate left and right, so the step of 2 stays on the left channel. Once
        // started is set it never goes back, which keeps later zeros in the result; the fade test
        // needs them to find where the sound ends.
        for (size_t i = 0; i + 1 < capture.size(); i += 2) {
            started = started || capture[i] != 0;
            if (started)
                left.push_back(capture[i]);
        }
        return left;
    }
};

TEST_F(EmitterTest, StateFadesFollowTheFadeRuleAndTheShorterFadeWins)
{
    DataHandle data = constantSource(2, 44100, 5, 1000);
    EmitterHandle e = emitterOn(data);
    // The gain climbs by step / fade time: 0.1 s of a 1 s fade gives 0.1. In the status, 17 is the
    // playing value 1 plus 16 while fading in, and 33 is 1 plus 32 while fading out.
    engine->Play(e, true, 1.0f);
    EXPECT_TRUE(engine->IsPlaying(e));
    engine->Update(0.1f);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.1f);
    EXPECT_EQ(engine->GetStatus(e), 17) << "playing, fading in";
    engine->Update(-5);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.1f) << "a negative step advances nothing";
    engine->Update(3);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.2f) << "a step counts for 0.1 s at most";
    engine->Update(NAN);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.2f);
    // From 0.2, eight steps of 0.1 reach full gain; the ninth makes sure rounding has not left the
    // fade a hair short before the status is compared.
    for (int i = 0; i < 9; ++i)
        engine->Update(0.1f);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 1.0f);
    EXPECT_EQ(engine->GetStatus(e), 1);

    // 1 - 0.1 / 0.5 gives 0.8 after one step and 0.6 after two, which shows that the 2 s request
    // in between was ignored. The 0.1 s request then starts at 0.6, and half of it leaves 0.3.
    engine->Stop(e, 0.5f);
    engine->Update(0.1f);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.8f);
    EXPECT_EQ(engine->GetStatus(e), 33) << "playing, fading out";
    engine->Stop(e, 2.0f);
    engine->Update(0.1f);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.6f) << "a longer fade leaves the running one";
    engine->Stop(e, 0.1f);
    engine->Update(0.05f);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.3f) << "a shorter one restarts from the current gain";
    engine->Update(0.1f);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetStatus(e), 4);
    EXPECT_FALSE(engine->IsPlaying(e));
}

TEST_F(EmitterTest, PauseAndResumeOfAPlayingEmitter)
{
    DataHandle data = constantSource(1, 22050, 5, 1000);
    EmitterHandle e = emitterOn(data);
    engine->Play(e, false, 0);
    engine->Update(0.01f);
    engine->Update(0.01f);
    EXPECT_EQ(engine->GetStatus(e), 1);
    // The 0.2 s fade is half done after one step, hence still 33, and over by the second; the
    // third leaves room for the change to status 2. A pause ends in 2, where a stop ends in 4.
    engine->Pause(e, 0.2f);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetStatus(e), 33);
    engine->Update(0.1f);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetStatus(e), 2);
    engine->Resume(e, 0.1f);
    engine->Update(0.05f);
    EXPECT_EQ(engine->GetStatus(e), 17);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.5f) << "from the paused gain 0 toward 1";
    engine->Update(0.1f);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetStatus(e), 1);
}

TEST_F(EmitterTest, APauseBeforeTheVoicePlaysCompletesAtOnce)
{
    DataHandle data = constantSource(1, 22050, 1, 1000);
    EmitterHandle e = emitterOn(data);
    // No update runs between Play and Pause, so the voice has not started when the pause arrives.
    // The emitter then ends in 4 and not in the 2 of a real pause, yet Resume still gets it
    // playing.
    engine->Play(e, false, 0);
    engine->Pause(e, 5.0f);
    engine->Update(0.01f);
    EXPECT_FALSE(engine->IsPlaying(e)) << "no 5 s fade on a voice that never played";
    EXPECT_EQ(engine->GetStatus(e), 4);
    engine->Resume(e, 0);
    engine->Update(0.01f);
    EXPECT_EQ(engine->GetStatus(e), 1);
}

TEST_F(EmitterTest, GroupAndMasterFadesScaleTheGainExactly)
{
    DataHandle data = constantSource(1, 22050, 5, 1000, 3);
    EmitterHandle e = emitterOn(data);
    engine->Play(e, true, 0);
    engine->Update(0.01f);
    // Bit n of the mask selects group n, here the group 3 given to the source. The expected values
    // count a 1 s fade as 1.001 s long, so after one step the group stands at 1 - 0.1 / 1.001,
    // about 0.9001.
    engine->SetGroupGain(1u << 3, 0.0f, 1.0f);
    engine->Update(0.1f);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 1.0f - 0.1f / 1.001f);
    engine->SetMasterGain(0.5f, 0);
    engine->Update(0.1f);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.5f * (1.0f - 0.2f / 1.001f));
    // Emitter, group and master gain multiply: 0.5 * 0.5 * (1 - 0.3 / 1.001) is about 0.175.
    // Changes with a time of 0 are complete within the next 0.1 s step.
    engine->SetGain(e, 0.5f, 0);
    engine->Update(0.1f);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.25f * (1.0f - 0.3f / 1.001f));
    engine->SetGroup(e, 40);
    engine->Update(0.1f);
    EXPECT_EQ(engine->GetGroup(e), 0);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.25f) << "group 0 at full gain";
}

TEST_F(EmitterTest, APositionalMonoSoundGetsItsModelGainAndStereoNone)
{
    const sonvel::Sonvel3DListener listener{{0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    sonvel::Voice3D model;
    // sqrt(9 * 9 + 12 * 12) puts the source 15 units from the origin, inside the maximum of 50.
    // The engine's emitter is given only the position, so the model's other values have to agree
    // with the emitter's defaults.
    model.position[0] = 9;
    model.position[2] = -12;
    model.maxDistance = 50;
    int left, right;
    model.Pan(listener, left, right);
    // Gains are fixed point with 14 fraction bits, 16384 being 1. Multiplication binds tighter
    // than the shift, so each product is scaled back before the next: t = 8192 and left = 16384
    // give 8192, and 8192 * 10000 >> 14 is 5000. Each shift drops a fraction, so merging or
    // reordering them could break the exact comparison below.
    const int t = model.DistanceGain(listener, 4) * model.ConeGain(listener) >> 14;
    const int expectedLeft = (t * left >> 14) * 10000 >> 14;
    const int expectedRight = (t * right >> 14) * 10000 >> 14;

    for (int channels : {1, 2}) {
        DataHandle data = constantSource(channels, 44100, 3, 10000);
        EmitterHandle e = emitterOn(data);
        engine->Set3DEmitterPosition(e, 9, 0, -12);
        engine->Play(e, true, 0);
        ASSERT_TRUE(updateUntil([&] { return engine->GetStatus(e) == 1; })) << channels;
        // Blocks mixed before the voice played (or with the last case's voice) end up in the
        // capture that is dropped here; the updates keep the voice fed meanwhile.
        const sonveltest::OutputMark played;
        ASSERT_TRUE(updateUntil([&] { return played.passed(); })) << channels;
        sonveltest::takeCapture();
        ASSERT_TRUE(updateUntil([] { return sonveltest::takeCapture().size() > 0; }));
        std::vector<int16_t> frames;
        ASSERT_TRUE(updateUntil([&] {
            const std::vector<int16_t> more = sonveltest::takeCapture();
            frames.insert(frames.end(), more.begin(), more.end());
            return frames.size() >= 8192;
        }));
        // The output is stereo whatever the source, so even indexes are left and odd ones right.
        // For a stereo source the sample value 10000 has to come through unchanged: the position
        // must not touch it.
        for (size_t i = 0; i < 4096; i += 2) {
            ASSERT_EQ(frames[i], channels == 1 ? expectedLeft : 10000) << channels << " " << i;
            ASSERT_EQ(frames[i + 1], channels == 1 ? expectedRight : 10000) << channels << " " << i;
        }
        engine->KillEmitter(e);
    }
}

TEST_F(EmitterTest, StereoFilesComeOutAsTheirDecoderCursorMakesThem)
{
    struct Case {
        const char* file;
        sonvel::DecoderFactory factory;
        int decoder;
    } cases[] = {
        {"pcm_16_2_44100.wav", sonvel::DecoderMSWavFactory, 1},
        {"vorbis_2_44100.ogg", sonvel::DecoderStbVorbisFactory, 2},
        {"mpc_2_44100.mpc", sonvel::DecoderMPC8Factory, 3},
    };
    for (const Case& c : cases) {
        const std::string path = sonveltest::fixture(c.file);
        std::vector<int16_t> expected;
        {
            sonvel::DecoderMPC8Params mpc = {0};
            sonveltest::DecoderHolder reference(c.factory, c.decoder == 3 ? &mpc : nullptr, path);
            expected = sonveltest::samplesOf(reference.decodeAll());
        }
        DataHandle data = sonveltest::loadFile(engine, path, c.decoder);
        EmitterHandle e = emitterOn(data);
        engine->Update(0.01f);
        sonveltest::takeCapture();
        engine->Play(e, false, 0);
        std::vector<int16_t> capture;
        const auto collect = [&capture] {
            const std::vector<int16_t> more = sonveltest::takeCapture();
            capture.insert(capture.end(), more.begin(), more.end());
        };
        // updateUntil calls the predicate before each update, so the capture is gathered all
        // through playback and not only at its end.
        ASSERT_TRUE(updateUntil([&] {
            collect();
            return engine->IsDone(e);
        })) << c.file;
        // The voice is done once its last frames are mixed; the block holding them reaches the
        // track after that.
        const sonveltest::OutputMark done;
        ASSERT_TRUE(updateUntil([&] { return done.passed(); })) << c.file;
        collect();
        const long first = sonveltest::alignedStart(capture, expected);
        ASSERT_GE(first, 0) << c.file;
        // The last kEndFadeSamples samples are not compared. Adding on the left keeps the unsigned
        // arithmetic from wrapping, as expected.size() - kEndFadeSamples would for a shorter file.
        for (size_t i = 0; i + sonveltest::kEndFadeSamples < expected.size(); ++i)
            ASSERT_EQ(capture[static_cast<size_t>(first) + i], expected[i]) << c.file << " " << i;
        engine->KillEmitter(e);
    }
}

TEST_F(EmitterTest, ASourceDiesOnlyUnreferencedAndWithoutEmitters)
{
    DataHandle data = constantSource(1, 22050, 5, 100);
    EmitterHandle e = emitterOn(data);
    engine->Play(e, true, 0);
    // A handle built from the id alone holds no reference: it can ask whether the source exists
    // without keeping it alive. Clearing data next drops the test's own reference.
    DataHandle probe(data.GetId(), nullptr, nullptr, 0, 0);
    data = DataHandle();
    for (int i = 0; i < 3; ++i)
        engine->Update(0.01f);
    EXPECT_TRUE(engine->IsValid(probe)) << "its emitter plays it";
    engine->KillEmitter(e);
    EXPECT_TRUE(engine->IsValid(probe));
    engine->Update(0.01f);
    EXPECT_FALSE(engine->IsValid(probe));
    EXPECT_FALSE(engine->IsValid(e));
}

TEST_F(EmitterTest, StopFadesOutOverAboutItsTimeOfCapturedFrames)
{
    DataHandle data = constantSource(2, 44100, 10, 20000);
    EmitterHandle e = emitterOn(data);
    engine->Play(e, true, 0);
    ASSERT_TRUE(updateUntil([&] { return engine->GetStatus(e) == 1; }));
    for (int i = 0; i < 10; ++i) {
        engine->Update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sonveltest::takeCapture();
    engine->Stop(e, 0.5f);
    // Each update advances by the real time it stands for, as the game's frames do.
    std::vector<int16_t> capture;
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < 400 && !engine->IsDone(e); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        engine->Update(std::chrono::duration<float>(now - last).count());
        last = now;
    }
    ASSERT_TRUE(engine->IsDone(e));
    const sonveltest::OutputMark done;
    ASSERT_TRUE(updateUntil([&] { return done.passed(); }));
    capture = sonveltest::takeCapture();
    const std::vector<int16_t> left = soundingLeft(capture);
    size_t fading = 0;
    // The capture is expected to hold a stretch at 20000, then the fade, then zeros; fading marks
    // the end of the first and silent the end of the second. One entry is one frame, so 22050
    // entries between them are 0.5 s. The wide limits allow for fade steps that follow the
    // thread's timing.
    while (fading < left.size() && left[fading] == 20000)
        ++fading;
    size_t silent = fading;
    while (silent < left.size() && left[silent] != 0)
        ++silent;
    ASSERT_LT(silent, left.size()) << "ends in silence";
    const double seconds = (silent - fading) / 44100.0;
    EXPECT_GT(seconds, 0.35);
    EXPECT_LT(seconds, 0.75);
    for (size_t i = fading + 1; i < silent; ++i)
        ASSERT_LE(left[i], left[i - 1]) << "never louder again";
}

TEST_F(EmitterTest, ALoopingSoundKeepsPlayingAndAnEndedOneIsGoneTwoUpdatesLater)
{
    DataHandle looped = constantSource(1, 22050, 0.05f, 3000);
    DataHandle once = constantSource(1, 22050, 0.05f, 3000);
    EmitterHandle loop = emitterOn(looped);
    EmitterHandle single = emitterOn(once);
    engine->Play(loop, true, 0);
    engine->Play(single, false, 0);
    // The id is saved before the handle is dropped; the probe built from it holds no reference, so
    // the ended emitter is free to go while the test watches.
    const int64_t singleId = single.GetId();
    single = EmitterHandle();
    EmitterHandle probe(singleId, nullptr, nullptr, 0, 0);
    int updates = 0;
    ASSERT_TRUE(updateUntil([&] {
        ++updates;
        return !engine->IsValid(probe);
    }));
    EXPECT_TRUE(engine->IsPlaying(loop));
    for (int i = 0; i < 20; ++i) {
        engine->Update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(engine->IsPlaying(loop)) << "well past its 50 ms";
    EXPECT_EQ(engine->GetStatus(loop), 1);
}

TEST_F(EmitterTest, ThePlayCursorFollowsTheVoiceAndSeekingMovesIt)
{
    DataHandle data = constantSource(2, 44100, 4, 100);
    EmitterHandle e = emitterOn(data);
    engine->Play(e, false, 0);
    ASSERT_TRUE(updateUntil([&] { return engine->GetPlayCursor(e) > 0.05f; }));
    // A new position can be read back at once, without an update, and a negative one counts as 0.
    engine->SetPlayCursor(e, 2.5f);
    EXPECT_FLOAT_EQ(engine->GetPlayCursor(e), 2.5f);
    engine->SetPlayCursor(e, -1);
    EXPECT_FLOAT_EQ(engine->GetPlayCursor(e), 0.0f);
    engine->Pause(e, 0);
    engine->Update(0.01f);
    engine->SetPlayCursor(e, 1);
    engine->Update(0.01f);
    EXPECT_EQ(engine->GetStatus(e), 4) << "seeking a paused emitter stops it";
}

TEST_F(EmitterTest, AFullBankRefusesAndStopsTheNewcomer)
{
    ASSERT_TRUE(engine->SetPriorityBank(0, 0, 2, sonvel::SONVEL_BANK_REFUSE));
    DataHandle data = constantSource(1, 22050, 2, 100);
    EmitterHandle a = emitterOn(data, 1), b = emitterOn(data, 1), c = emitterOn(data, 5);
    engine->Play(a, false, 0);
    engine->Play(b, false, 0);
    // Priority is no help under SONVEL_BANK_REFUSE: 5 against two members of 1 is still turned
    // away. Playing is what claims a place, as all three emitters were created and are listed for
    // the source.
    engine->Play(c, false, 0);
    EXPECT_TRUE(engine->IsPlaying(a));
    EXPECT_TRUE(engine->IsPlaying(b));
    EXPECT_FALSE(engine->IsPlaying(c));
    EmitterHandle handles[4];
    EXPECT_EQ(engine->GetEmitterHandles(data, handles, 4), 3);
    engine->Stop(a, 0);
    // The update between the stop and the new attempt gives the bank the chance to let go of a.
    engine->Update(0.01f);
    engine->Play(c, false, 0);
    EXPECT_TRUE(engine->IsPlaying(c)) << "room after a stop";
}

TEST_F(EmitterTest, CreationNeedsAReadySourceAndGetDataResolvesById)
{
    // The path comes from a temporary string that is gone after this statement, while the file is
    // loaded by a later Update, so the engine has to hold a copy of it.
    DataHandle async = engine->LoadDataSourceAsync(
        sonvel::SONVEL_STREAM_CFILE,
        const_cast<char*>(sonveltest::fixture("pcm_16_1_22050.wav").c_str()), 1, nullptr, 0,
        sonvel::SONVEL_LOAD_PROBE);
    testsupport::LogCapture log;
    EXPECT_TRUE(engine->CreateEmitter(async, 0, nullptr).IsInvalid());
    EXPECT_TRUE(engine->CreateEmitterAsync(async, 0, nullptr).IsInvalid());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Data source not ready yet, cannot create emitter"});
    engine->Update(0.01f);
    EmitterHandle later = engine->CreateEmitterAsync(async, 0, nullptr);
    ASSERT_FALSE(later.IsInvalid());
    EXPECT_FALSE(engine->IsReady(later));
    engine->Update(0.01f);
    EXPECT_TRUE(engine->IsReady(later));
    DataHandle back = engine->GetData(later);
    EXPECT_EQ(back.GetObjectPointer(), nullptr);
    EXPECT_TRUE(back == async);
    EXPECT_TRUE(engine->IsValid(back));
    engine->SetInteractiveMusicState(later, "state");
    EXPECT_FALSE(
        sonvel::SonvelEngine::m_internal->ResolveEmitter(later)->IsMusicStateChangePending())
        << "not native music";
}

TEST_F(EmitterTest, TwoSuspendsAndOneResumeLeaveTheTrackPaused)
{
    // Suspends are counted. The track is paused once for the two of them and plays again only when
    // the second resume matches the last open suspend.
    engine->SuspendEngine();
    engine->SuspendEngine();
    engine->ResumeEngine();
    EXPECT_FALSE(testsupport::getStaticBoolean(kAudioTrack, "playing"));
    EXPECT_EQ(testsupport::getStaticInt(kAudioTrack, "pauses"), 1);
    engine->ResumeEngine();
    EXPECT_TRUE(testsupport::getStaticBoolean(kAudioTrack, "playing"));
}

}  // namespace

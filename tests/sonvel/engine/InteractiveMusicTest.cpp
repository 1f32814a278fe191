// Native interactive music through the engine and the output: a state change is heard at once,
// not after the data already queued in the voice has played.
#include "sonvel/engine/EngineTestSupport.h"
#include "sonvel/native/NativeTestSupport.h"
#include "streams/StreamMemoryBuffer.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace nativetest;

// Two states, "a" playing segment 0 (heard on the left) and "b" segment 1 (on the right), each
// two seconds long, switching at once.
std::vector<uint8_t> twoStateMusic(const testsupport::TempDir& dir)
{
    NativeDesc desc;
    desc.format = {1, 2, 44100, 4, 16};
    for (int k = 0; k < 2; ++k) {
        const std::string name = "seg" + std::to_string(k) + ".raw";
        writeSegment(dir, name, 2, k, 44100 * 2, [](int f) { return frameMark(f); });
        desc.segments.push_back({name});
        PlaylistDesc playlist;
        playlist.groups = {GroupDesc()};
        ElementDesc element;
        element.segment = k;
        playlist.elements = {element};
        desc.playlists.push_back(playlist);
    }
    desc.rules = {RuleDesc()};
    for (int s = 0; s < 2; ++s) {
        StateDesc state;
        state.name = std::string(1, static_cast<char>('a' + s));
        state.playlist = s;
        state.transitions.assign(2, TransitionDesc());
        state.transitions[static_cast<size_t>(1 - s)].rule = 0;
        desc.states.push_back(state);
    }
    return writeMzq(dir, desc);
}

using InteractiveMusicTest = sonveltest::PlayingEngineTest;

TEST_F(InteractiveMusicTest, AStateChangeTakesBackTheQueuedDataAndIsHeardAtOnce)
{
    testsupport::TempDir dir;
    std::vector<uint8_t> bytes = twoStateMusic(dir);
    sonvel::StreamMemoryBufferParams stream = {bytes.data(), static_cast<int>(bytes.size()), true,
                                               false};
    sonvel::DataHandle music = engine->LoadDataSource(sonvel::SONVEL_STREAM_MEMORY_BUFFER, &stream,
                                                      sonvel::SONVEL_DECODER_NATIVE, nullptr, 0);
    ASSERT_TRUE(engine->IsReady(music));
    sonvel::EmitterHandle e = engine->CreateEmitter(music, 0, nullptr);
    ASSERT_FALSE(e.IsInvalid());
    engine->SetInteractiveMusicState(e, "a");
    engine->Play(e, true, 0);
    // Play long enough for the voice's ring to be full of state "a".
    for (int i = 0; i < 60; ++i) {
        engine->Update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(engine->GetStatus(e), 1);
    sonveltest::takeCapture();

    const std::string tooLong(38, 'b');
    engine->SetInteractiveMusicState(e, tooLong.c_str());
    EXPECT_FALSE(sonvel::SonvelEngine::m_internal->ResolveEmitter(e)->IsMusicStateChangePending())
        << "no state has a name that long";
    engine->SetInteractiveMusicState(e, "b");
    const auto asked = std::chrono::steady_clock::now();
    std::vector<int16_t> capture;
    ASSERT_TRUE(updateUntil([&] {
        const std::vector<int16_t> more = sonveltest::takeCapture();
        capture.insert(capture.end(), more.begin(), more.end());
        for (size_t i = 1; i < capture.size(); i += 2)
            if (capture[i] != 0)
                return true;
        return false;
    }));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    // Three decode buffers of 0.1 s were queued: without taking them back the change would wait
    // for them.
    EXPECT_LT(waited, 0.2) << "heard after " << waited << " s";
}

}  // namespace

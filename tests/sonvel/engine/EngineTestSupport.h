// Engines made through the facade for tests: one without a Java VM (no output, so no emitter can
// be made) and one whose output runs on the test process's VM. Both end with
// DestroySonvelEngine, which must leave no allocation behind.
#pragma once

#include "driver/DriverCallbackInterface.h"
#include "engine/SonvelEngine.h"
#include "engine/SonvelEngineInternal.h"
#include "sonvel/driver/DriverTestSupport.h"

namespace sonveltest {

inline sonvel::SonvelEngine* startEngine()
{
    sonvel::SonvelEngine* engine = sonvel::SonvelEngine::GetSonvelEngine();
    engine->Initialize();
    return engine;
}

inline sonvel::DataHandle loadFile(sonvel::SonvelEngine* engine, const std::string& path,
                                   int decoder, int group = 0)
{
    return engine->LoadDataSource(sonvel::SONVEL_STREAM_CFILE, const_cast<char*>(path.c_str()),
                                  decoder, nullptr, group);
}

class SilentEngineTest : public SonvelTest {
protected:
    void SetUp() override
    {
        SonvelTest::SetUp();
        sonvel::DriverAndroid::s_javaVM = nullptr;
        engine = startEngine();
    }
    void TearDown() override
    {
        sonvel::SonvelEngine::DestroySonvelEngine();
        SonvelTest::TearDown();
    }

    sonvel::SonvelEngine* engine = nullptr;
};

class PlayingEngineTest : public JavaVmTest {
protected:
    void SetUp() override
    {
        JavaVmTest::SetUp();
        if (IsSkipped())
            return;
        engine = startEngine();
        auto* bus = static_cast<sonvel::DriverCallbackInterface*>(
            sonvel::SonvelEngine::m_internal->GetDriver());
        ASSERT_TRUE(waitFor([bus] { return bus->IsOutputRunning(); }));
    }
    void TearDown() override
    {
        sonvel::SonvelEngine::DestroySonvelEngine();
        JavaVmTest::TearDown();
    }

    // Updates until `done` holds, at most `updates` times.
    bool updateUntil(const std::function<bool()>& done, int updates = 2000, float dt = 0.01f)
    {
        for (int i = 0; i < updates; ++i) {
            if (done())
                return true;
            engine->Update(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    sonvel::SonvelEngine* engine = nullptr;
};

}  // namespace sonveltest

// The sound manager on the real audio engine, whose output runs on the test process's Java VM
// and the AudioTrack stand-in that captures what it writes. A fixture writes "data/audio" below
// a data root of its own from the audio engine's fixture sounds (make_fixtures.sh), with
// consecutive resource ids in the folder's name order, indexes it, and makes the manager; the
// manager goes before the engine, the engine before the index and the data root.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Audio/SoundManagerSonvel.h"
#include "databuild/ResArray.h"
#include "driver/DriverCallbackInterface.h"
#include "engine/SonvelEngine.h"
#include "engine/SonvelEngineInternal.h"
#include "generic/core/Application.h"
#include "generic/res/FileManager.h"
#include "sonvel/driver/DriverTestSupport.h"
#include "talvek/AppPath.h"
#include "testsupport/JavaVm.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"

namespace audiotest {

// A file of "data/audio": its name there and the fixture sound it copies (empty: a few bytes
// of text, for files the manager never opens).
struct AudioFile {
    std::string name;
    std::string fixture;
};

class TestApplication : public Application {};

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::javaVm())
            GTEST_SKIP() << testsupport::javaVmUnavailableReason();
        testsupport::callStaticVoid(sonveltest::kAudioTrack, "reset");
        sonvel::DriverAndroid::s_javaVM = testsupport::javaVm();
        sonvel::DriverAndroid::m_dataThresholdRatio = 1.0;
        testsupport::takeJavaVmOutput();
        std::memcpy(m_previousRoot, m_gAppPath, sizeof m_previousRoot);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", m_root.path().c_str());
        m_previousApplication = Application::s_instance;
        application = std::make_unique<TestApplication>();
    }
    void TearDown() override
    {
        if (!testsupport::javaVm())
            return;
        dropManager();
        FileManager::Destroy();
        application.reset();
        Application::s_instance = m_previousApplication;
        std::memcpy(m_gAppPath, m_previousRoot, sizeof m_gAppPath);
        const std::string output = testsupport::takeJavaVmOutput();
        EXPECT_FALSE(testsupport::hasJniComplaint(output)) << output;
        testsupport::callStaticVoid(sonveltest::kAudioTrack, "reset");
    }

    // Writes the files with ids from `base` up in the order of their short names (the order in
    // which the resource manager lists a folder), indexes them and makes a manager on a new
    // engine whose output runs.
    void makeManager(std::vector<AudioFile> files, int base, int effectsVolume = 100,
                     int musicVolume = 100)
    {
        dropManager();
        std::sort(files.begin(), files.end(), [](const AudioFile& a, const AudioFile& b) {
            return databuild::shortNameOf(a.name) < databuild::shortNameOf(b.name);
        });
        std::vector<databuild::RootFile> root;
        for (size_t i = 0; i < files.size(); ++i) {
            databuild::RootFile file;
            file.entry.dvdName = "data/audio/" + files[i].name;
            file.entry.id = base + static_cast<int>(i);
            file.content = files[i].fixture.empty()
                               ? std::string("not a sound")
                               : testsupport::readFile(sonveltest::fixture(files[i].fixture));
            root.push_back(file);
            ids[files[i].name] = base + static_cast<int>(i);
        }
        const databuild::ResArray index = databuild::writeDataRoot(m_root.path(), root, false);
        ASSERT_TRUE(index.ok) << index.error;
        FileManager::Destroy();
        FileManager::Init();
        manager = std::make_unique<SoundManagerSonvel>(effectsVolume, musicVolume);
        engine = sonvel::SonvelEngine::GetSonvelEngine();
        auto* bus = static_cast<sonvel::DriverCallbackInterface*>(
            sonvel::SonvelEngine::m_internal->GetDriver());
        ASSERT_TRUE(sonveltest::waitFor([bus] { return bus->IsOutputRunning(); }));
        log.clear();
    }
    void loadAll()
    {
        for (int calls = 0; manager->InitAudioType() != -1; ++calls)
            ASSERT_LT(calls, 1000);
    }
    void dropManager()
    {
        if (!manager)
            return;
        manager.reset();
        engine = nullptr;
        sonvel::SonvelEngine::DestroySonvelEngine();
    }

    // Every live emitter (the engine's own count).
    std::vector<sonvel::EmitterHandle> emitters()
    {
        std::vector<sonvel::EmitterHandle> all(64);
        all.resize(static_cast<size_t>(engine->GetAllEmitters(all.data(), 64)));
        return all;
    }
    // The one live emitter; fails the test when there is not exactly one.
    sonvel::EmitterHandle onlyEmitter()
    {
        std::vector<sonvel::EmitterHandle> all = emitters();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? sonvel::EmitterHandle() : all[0];
    }
    void killAll()
    {
        for (sonvel::EmitterHandle& e : emitters())
            engine->KillEmitter(e);
        manager->Update(0);
    }

    // What the output writes over `frames` frames of 10 ms of the manager's updates, as
    // interleaved stereo samples.
    std::vector<int16_t> listen(int frames)
    {
        std::vector<int16_t> capture;
        for (int i = 0; i < frames; ++i) {
            manager->Update(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::vector<int16_t> more = sonveltest::takeCapture();
            capture.insert(capture.end(), more.begin(), more.end());
        }
        const sonveltest::OutputMark mark;
        while (!mark.passed()) {
            manager->Update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::vector<int16_t> more = sonveltest::takeCapture();
        capture.insert(capture.end(), more.begin(), more.end());
        return capture;
    }
    // The largest magnitude of one channel (0 left, 1 right) from sample `from` on.
    static int peak(const std::vector<int16_t>& capture, int channel, size_t from = 0)
    {
        int most = 0;
        for (size_t i = from - from % 2 + static_cast<size_t>(channel); i < capture.size(); i += 2)
            most = std::max(most, std::abs(static_cast<int>(capture[i])));
        return most;
    }

    std::unique_ptr<TestApplication> application;
    std::unique_ptr<SoundManagerSonvel> manager;
    sonvel::SonvelEngine* engine = nullptr;
    std::map<std::string, int> ids;
    testsupport::LogCapture log;

private:
    testsupport::TempDir m_root;
    char m_previousRoot[talvek::APP_PATH_SIZE];
    Application* m_previousApplication = nullptr;
};

}  // namespace audiotest

// 32 sounds started with PlayEx and stopped with Stop through the sound manager, against the
// floor: the same emitters made, set up, played and stopped with the audio engine's own calls on
// handles kept by the caller. Both run on the engine's Android output over the Java VM's
// AudioTrack stand-in and end each iteration with the same two updates, in which the stopped
// emitters die.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Audio/SoundManagerSonvel.h"
#include "databuild/ResArray.h"
#include "driver/DriverAndroid.h"
#include "driver/DriverCallbackInterface.h"
#include "engine/SonvelEngine.h"
#include "engine/SonvelEngineInternal.h"
#include "engine/SonvelUtils.h"
#include "generic/core/Application.h"
#include "generic/res/FileManager.h"
#include "sonvel/driver/DriverTestSupport.h"
#include "talvek/AppPath.h"
#include "testsupport/JavaVm.h"
#include "testsupport/TempDir.h"

namespace {

constexpr int kSounds = 32;
constexpr int kBase = 3000;

class BenchApplication : public Application {};

// A data root of 32 effect sounds, the application and a started engine whose output runs;
// everything goes (the engine last) when the rig does.
class Rig {
public:
    Rig()
    {
        if (!testsupport::javaVm()) {
            m_error = testsupport::javaVmUnavailableReason();
            return;
        }
        sonvel::DriverAndroid::s_javaVM = testsupport::javaVm();
        sonvel::DriverAndroid::m_dataThresholdRatio = 1.0;
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", m_root.path().c_str());
        const std::string sound = testsupport::readFile(sonveltest::fixture("pcm_16_1_22050.wav"));
        std::vector<databuild::RootFile> files;
        for (int i = 0; i < kSounds; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "data/audio/sfx_bench_%02d.wav", i);
            databuild::RootFile file;
            file.entry.dvdName = name;
            file.entry.id = kBase + i;
            file.content = sound;
            files.push_back(file);
            paths.push_back(m_root.path() + "/" + name);
        }
        if (!databuild::writeDataRoot(m_root.path(), files, false).ok) {
            m_error = "the data root";
            return;
        }
        FileManager::Init();
    }
    ~Rig()
    {
        manager.reset();
        sonvel::SonvelEngine::DestroySonvelEngine();
        FileManager::Destroy();
    }

    // The engine's output runs (the rig is usable).
    bool running(benchmark::State& state)
    {
        if (m_error.empty()) {
            auto* bus = static_cast<sonvel::DriverCallbackInterface*>(
                sonvel::SonvelEngine::m_internal->GetDriver());
            if (!sonveltest::waitFor([bus] { return bus->IsOutputRunning(); }))
                m_error = "the output did not start";
        }
        if (!m_error.empty())
            state.SkipWithError(m_error.c_str());
        return m_error.empty();
    }
    // Every emitter died in the iteration's updates (else the work would not repeat).
    bool settled(benchmark::State& state)
    {
        sonvel::EmitterHandle any;
        if (sonvel::SonvelEngine::GetSonvelEngine()->GetAllEmitters(&any, 1) == 0)
            return true;
        state.SkipWithError("stopped emitters outlived the updates");
        return false;
    }

    BenchApplication application;
    std::unique_ptr<SoundManagerSonvel> manager;
    std::vector<std::string> paths;

private:
    testsupport::TempDir m_root;
    std::string m_error;
};

void endIteration(sonvel::SonvelEngine* engine)
{
    engine->Update(0);
    engine->Update(0);
}

void BM_PlayExStop(benchmark::State& state)
{
    Rig rig;
    rig.manager = std::make_unique<SoundManagerSonvel>(100, 100);
    while (rig.manager->InitAudioType() != -1) {
    }
    if (!rig.running(state))
        return;
    sonvel::SonvelEngine* engine = sonvel::SonvelEngine::GetSonvelEngine();
    for (auto _ : state) {
        for (int i = 0; i < kSounds; ++i)
            benchmark::DoNotOptimize(
                rig.manager->PlayEx(kBase + i, nullptr, false, 1, 1, 0, false));
        for (int i = 0; i < kSounds; ++i)
            rig.manager->Stop(kBase + i, 0);
        endIteration(engine);
    }
    rig.settled(state);
    state.SetItemsProcessed(state.iterations() * kSounds);
}
BENCHMARK(BM_PlayExStop);

void BM_PlayExStop_floor_engine(benchmark::State& state)
{
    Rig rig;
    sonvel::SonvelEngine* engine = sonvel::SonvelEngine::GetSonvelEngine();
    engine->Initialize();
    engine->Set3DGeneralParameteri(2, 4);
    std::vector<sonvel::DataHandle> sources;
    for (const std::string& path : rig.paths)
        sources.push_back(sonvel::SonvelUtils::LoadDataSourceFromFile(path.c_str(), 1, 2));
    if (!rig.running(state))
        return;
    std::vector<sonvel::EmitterHandle> emitters(kSounds);
    for (auto _ : state) {
        for (int i = 0; i < kSounds; ++i) {
            emitters[i] = engine->CreateEmitter(sources[i], 0, nullptr);
            engine->Set3DEmitterParameteri(emitters[i], 0, 1);
            engine->SetPitch(emitters[i], 1, 0);
            engine->Play(emitters[i], false, 0);
        }
        for (int i = 0; i < kSounds; ++i)
            engine->Stop(emitters[i], 0);
        emitters.assign(kSounds, sonvel::EmitterHandle());
        endIteration(engine);
    }
    rig.settled(state);
    state.SetItemsProcessed(state.iterations() * kSounds);
}
BENCHMARK(BM_PlayExStop_floor_engine);

}  // namespace

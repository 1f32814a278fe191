/*
 * Turns requests by resource id into calls on the engine's emitters. The constructor builds the id
 * table, InitAudioType fills the parallel handle table in batches, and PlayEx creates emitters
 * from those handles. Later calls keep no emitter of their own: they go from id to index to data
 * handle and ask the engine which emitters exist now. The master pitch and the music state name
 * are remembered here, because new emitters and repeated requests depend on them. Without an
 * engine the requests do nothing or return a neutral value.
 */
#include "Audio/SoundManagerSonvel.h"

#include <cmath>
#include <cstring>

#include "engine/SonvelEngine.h"
#include "engine/SonvelUtils.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/res/FileManager.h"
#include "jni/HostCalls.h"

namespace {

constexpr const char* kAudioFolder = "data/audio";
constexpr int kWavDecoder = 1;
// Group numbers, not masks: the mask of group g is 1 << g, so group 2 here is kEffectsMask, 4.
// Loading takes the number, the volume calls take the mask.
constexpr int kMenuGroup = 0;
constexpr int kMusicGroup = 1;
constexpr int kEffectsGroup = 2;
// Stop, pause and resume reach every copy of a sound; SetMasterPitch every live emitter.
constexpr int kMaxEmittersPerSound = 5;
constexpr int kMaxPitchedEmitters = 32;
constexpr float kGroupFade = 0.1f;
constexpr float kPausedStartFade = 0.1f;
// World units to the engine's units.
constexpr float kWorldToAudio = 0.01f;

// 3D general parameter 2 (the distance model) and the emitter's 3D parameters.
constexpr int kDistanceModelParameter = 2;
constexpr int kDistanceModel = 4;
constexpr int kRelativeParameter = 0;
constexpr int kMaxDistanceParameter = 1;
constexpr int kReferenceDistanceParameter = 2;

struct Distances {
    float reference;
    float maximum;
};

// The reference and maximum distances of a 3D sound, by sound id.
Distances distancesOf(int id)
{
    // The ranges do not overlap, so their order is free. Id 2250 gives 10 and 80, id 2400 gives 0
    // and 20, and an id in no range gets the last pair.
    if ((id >= 2244 && id <= 2256) || id == 2636 || id == 2637)
        return {10, 80};
    if ((id >= 2393 && id <= 2410) || id == 2601)
        return {0, 20};
    if (id >= 2574 && id <= 2589)
        return {0, 30};
    return {10, 50};
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

SoundManagerSonvel::SoundManagerSonvel(int effectsVolume, int musicVolume)
    : m_engine(sonvel::SonvelEngine::GetSonvelEngine())
{
    FileManager* files = FileManager::s_mgr;
    // The first call has no buffer and only counts; the second, below, fills a table of the size
    // that was kept.
    const int found = files ? files->_GetResIdsFromDvdFolder(kAudioFolder, nullptr, 0) : 0;
    if (found > kMaxSounds)
        sys::println("SoundManagerSonvel: %d files in %s, only the first %d are loaded", found,
                     kAudioFolder, kMaxSounds);
    // Every table has this size, so 1100 files give 1024 entries and the rest have no index.
    m_count = found < kMaxSounds ? found : kMaxSounds;
    m_handles.resize(m_count);
    m_flags.assign(m_count, 0);
    m_ids.assign(m_count, -1);
    if (m_count > 0) {
        files->_GetResIdsFromDvdFolder(kAudioFolder, m_ids.data(), m_count);
        // Index and id differ only by this base, so the folder's ids must be consecutive and start
        // with the lowest. A gap would make an index stand for the wrong sound.
        m_baseId = m_ids[0];
    }
    if (!m_engine)
        return;
    m_engine->Initialize();
    m_engine->Set3DGeneralParameteri(kDistanceModelParameter, kDistanceModel);
    // Percent becomes a gain, 80 giving 0.8. The menu and effects groups share one volume through
    // the combined mask 1 | 4 = 5.
    m_engine->SetGroupGain(kMenuMask | kEffectsMask, effectsVolume / 100.0f, 0);
    m_engine->SetGroupGain(kMusicMask, musicVolume / 100.0f, 0);
}

SoundManagerSonvel::~SoundManagerSonvel() = default;

int SoundManagerSonvel::indexOf(int id, const char* caller) const
{
    // The subtraction is done in 64 bits so that an extreme id cannot overflow and land in range.
    // With base 2000 and 700 sounds, id 2005 gives 5, while 1999 gives -1 and 2700 gives 700, both
    // refused.
    const long long index = static_cast<long long>(id) - m_baseId;
    if (m_count == 0 || index < 0 || index >= m_count) {
        sys::println("SoundManagerSonvel::%s: no sound %d", caller, id);
        return -1;
    }
    return static_cast<int>(index);
}

// Answers 0 without an engine too, so callers may use m_engine unchecked once the count is above
// 0.
int SoundManagerSonvel::emittersOf(int id, sonvel::EmitterHandle* out, int max, const char* caller)
{
    const int index = indexOf(id, caller);
    if (index < 0 || !m_engine)
        return 0;
    return m_engine->GetEmitterHandles(m_handles[index], out, max);
}

// Must be called again until it answers -1. With 25 sounds the calls answer 10, 20 and -1. Files
// that are not loaded count as steps as well.
int SoundManagerSonvel::InitAudioType()
{
    const int end = m_step + kSoundsPerCall;
    if (m_step >= m_count)
        return -1;
    FileManager* files = FileManager::s_mgr;
    for (;;) {
        const int id = GetResId(m_step);
        const char* name = files ? files->_GetName(id) : nullptr;
        const char* file = files ? files->_GetDvdName(id) : nullptr;
        if (name && file && m_engine && Application::s_instance) {
            const char* path = Application::s_instance->GetResourcePath(file);
            // The longer prefixes are tested first, since "sfx_menu" also begins with "sfx_" and
            // would otherwise end up in the effects group.
            if (startsWith(name, "sfx_menu") || startsWith(name, "sfx_teleport"))
                m_handles[m_step] =
                    sonvel::SonvelUtils::LoadDataSourceFromFile(path, kWavDecoder, kMenuGroup);
            else if (startsWith(name, "mus_"))
                m_handles[m_step] =
                    sonvel::SonvelUtils::LoadDataSourceFromFileAutoDetectDecoder(path, kMusicGroup);
            else if (startsWith(name, "vfx_") || startsWith(name, "sfx_"))
                m_handles[m_step] =
                    sonvel::SonvelUtils::LoadDataSourceFromFile(path, kWavDecoder, kEffectsGroup);
        }
        // Advances even when nothing was loaded, so one unusable file cannot hold up the loop; its
        // slot keeps the empty handle.
        ++m_step;
        if (m_step >= m_count)
            return -1;
        if (m_step >= end)
            return m_step;
    }
}

int SoundManagerSonvel::PlayEx(int id, const talvek::core::vector3d<float>* position, bool loop,
                               float, float pitch, int fadeIn, bool flag)
{
    const int index = indexOf(id, "PlayEx");
    if (index < 0 || !m_engine)
        return 0;
    sonvel::DataHandle& data = m_handles[index];
    // Refuses a sound whose data the engine cannot play yet, before any emitter is created.
    if (!m_engine->IsReady(data))
        return 0;
    sonvel::EmitterHandle copies[kMaxCopies];
    // The buffer is exactly as large as the limit: two existing emitters allow a third, three
    // refuse the request.
    if (m_engine->GetEmitterHandles(data, copies, kMaxCopies) >= kMaxCopies)
        return 0;
    sonvel::EmitterHandle emitter = m_engine->CreateEmitter(data, flag, nullptr);
    if (position) {
        m_engine->Set3DEmitterParameteri(emitter, kRelativeParameter, 0);
        // A position of 1500 world units becomes 15. The distances set below are passed unscaled,
        // so they are already in the engine's units.
        m_engine->Set3DEmitterPosition(emitter, position->X * kWorldToAudio,
                                       position->Y * kWorldToAudio, position->Z * kWorldToAudio);
        const Distances distances = distancesOf(id);
        m_engine->Set3DEmitterParameterf(emitter, kReferenceDistanceParameter, distances.reference);
        m_engine->Set3DEmitterParameterf(emitter, kMaxDistanceParameter, distances.maximum);
    } else {
        m_engine->Set3DEmitterParameteri(emitter, kRelativeParameter, 1);
    }
    // The master pitch is multiplied in here because SetMasterPitch changes only emitters that
    // already exist.
    m_engine->SetPitch(emitter, pitch * m_masterPitch, 0);
    m_engine->Play(emitter, loop, static_cast<float>(fadeIn));
    // A sound started while the application is paused is paused at once, to wait for a resume. The
    // call goes by id, so other copies of the same sound are paused too, and the answer is still
    // 1.
    if (Application::s_instance && Application::s_instance->IsPaused())
        Pause(id, kPausedStartFade);
    return 1;
}

void SoundManagerSonvel::SetCurrentMusicState(const char* name)
{
    // Only the first 15 characters are compared, as that is all the buffer keeps; a longer name
    // still matches its own shortened copy and is not sent again.
    if (m_currentBGM == -1 || !name || std::strncmp(name, m_musicState, kMusicStateSize - 1) == 0)
        return;
    std::strncpy(m_musicState, name, kMusicStateSize - 1);
    // strncpy writes no terminator when the name fills all 15 places.
    m_musicState[kMusicStateSize - 1] = '\0';
    sonvel::EmitterHandle music;
    if (emittersOf(m_currentBGM, &music, 1, "SetCurrentMusicState") > 0)
        m_engine->SetInteractiveMusicState(music, m_musicState);
}

void SoundManagerSonvel::Stop(int id, float fade)
{
    // Forgets the state name, so that the same name is sent again when the music is next started.
    if (id == m_currentBGM)
        m_musicState[0] = '\0';
    sonvel::EmitterHandle copies[kMaxEmittersPerSound];
    const int count = emittersOf(id, copies, kMaxEmittersPerSound, "Stop");
    for (int i = 0; i < count; ++i)
        m_engine->Stop(copies[i], fade);
}

// A mask of -1 converts to all bits set and so selects every group. The state name is cleared here
// for the same reason as in Stop.
void SoundManagerSonvel::StopAllSounds(int groupMask, bool)
{
    if (m_engine)
        m_engine->StopAllEmitters(static_cast<unsigned>(groupMask), kGroupFade);
    m_musicState[0] = '\0';
}

// Acts on the copies the engine reports at this moment; for an unknown id the count is 0 and the
// loop does not run.
void SoundManagerSonvel::Pause(int id, float fade)
{
    sonvel::EmitterHandle copies[kMaxEmittersPerSound];
    const int count = emittersOf(id, copies, kMaxEmittersPerSound, "Pause");
    for (int i = 0; i < count; ++i)
        m_engine->Pause(copies[i], fade);
}

void SoundManagerSonvel::PauseAllSounds(int groupMask, float fade)
{
    if (m_engine)
        m_engine->PauseAllEmitters(static_cast<unsigned>(groupMask), fade);
}

void SoundManagerSonvel::Resume(int id)
{
    sonvel::EmitterHandle copies[kMaxEmittersPerSound];
    const int count = emittersOf(id, copies, kMaxEmittersPerSound, "Resume");
    for (int i = 0; i < count; ++i)
        m_engine->Resume(copies[i], 0);
}

void SoundManagerSonvel::ResumeAllSounds(int groupMask)
{
    sys::println("Resume music...");
    if (m_engine)
        m_engine->ResumeAllEmitters(static_cast<unsigned>(groupMask), kGroupFade);
}

bool SoundManagerSonvel::IsPlaying(int id, bool)
{
    sonvel::EmitterHandle first;
    // Only the first copy is asked. The count is tested first, which also guards the use of
    // m_engine.
    return emittersOf(id, &first, 1, "IsPlaying") > 0 && m_engine->IsPlaying(first);
}

bool SoundManagerSonvel::IsStopping(int id)
{
    sonvel::EmitterHandle first;
    return emittersOf(id, &first, 1, "IsStopping") > 0 && m_engine->IsDone(first);
}

int SoundManagerSonvel::GetPlayingTime(int id)
{
    sonvel::EmitterHandle first;
    if (emittersOf(id, &first, 1, "GetPlayingTime") == 0)
        return -1;
    // The cast drops the fraction, so 3.9 seconds answers 3.
    return static_cast<int>(m_engine->GetPlayCursor(first));
}

void SoundManagerSonvel::SetListenerPos(const talvek::core::vector3d<float>& position,
                                        const talvek::core::vector3d<float>& at,
                                        const talvek::core::vector3d<float>& up)
{
    if (!m_engine)
        return;
    m_engine->Set3DListenerPosition(position.X * kWorldToAudio, position.Y * kWorldToAudio,
                                    position.Z * kWorldToAudio);
    // The two vectors give directions, so unlike the position they are not scaled.
    m_engine->Set3DListenerOrientation(at.X, at.Y, at.Z, up.X, up.Y, up.Z);
}

void SoundManagerSonvel::SetMasterPitch(float pitch)
{
    // Emitter pitches are rescaled by the ratio to the old value, which must stay usable.
    if (!(pitch > 0)) {
        sys::println("SoundManagerSonvel::SetMasterPitch: refused pitch %g", pitch);
        return;
    }
    if (pitch == m_masterPitch)
        return;
    if (m_engine) {
        sonvel::EmitterHandle emitters[kMaxPitchedEmitters];
        const int count = m_engine->GetAllEmitters(emitters, kMaxPitchedEmitters);
        // Dividing by the old master pitch keeps each emitter's own pitch. From master 1 to 0.5,
        // an emitter at 1.2 goes to 0.6; back at 1 it becomes 1.2 again.
        for (int i = 0; i < count; ++i)
            m_engine->SetPitch(emitters[i], m_engine->GetPitch(emitters[i]) * pitch / m_masterPitch,
                               0);
    }
    // Stored after the loop, which still needs the old value, and also without an engine.
    m_masterPitch = pitch;
}

void SoundManagerSonvel::SetMasterVolume(float volume)
{
    if (m_engine)
        m_engine->SetMasterGain(volume, 0);
}

float SoundManagerSonvel::GetMasterVolume()
{
    return m_engine ? m_engine->GetMasterGain() : 0;
}

void SoundManagerSonvel::SetVolume(sonvel::SonvelGroupTypes groupMask, float gain)
{
    if (m_engine)
        m_engine->SetGroupGain(groupMask, gain, 0);
}

float SoundManagerSonvel::GetVolume(sonvel::SonvelGroupTypes groupMask)
{
    // The engine answers for one group by its number; the mask names the groups by their bits.
    if (!m_engine || groupMask == 0)
        return 0;
    // Counts the zero bits below the lowest set bit: mask 6 gives group 1. The builtin is
    // undefined for 0, hence the test above.
    return m_engine->GetGroupGain(__builtin_ctz(groupMask));
}

void SoundManagerSonvel::Update(int ms)
{
    // The engine takes seconds: 33 ms becomes 0.033.
    if (m_engine)
        m_engine->Update(ms / 1000.0f);
}

void SoundManagerSonvel::LoadSound(int id)
{
    const int index = indexOf(id, "LoadSound");
    // A slot that already holds data is left alone, so a repeated call does not load it twice.
    if (index < 0 || !(m_flags[index] & kLevelSound) || !m_handles[index].IsInvalid())
        return;
    const char* file = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(id) : nullptr;
    if (!file || !Application::s_instance || !m_engine)
        return;
    m_handles[index] = sonvel::SonvelUtils::LoadDataSourceFromFileAsRAW(
        Application::s_instance->GetResourcePath(file), kWavDecoder, kEffectsGroup);
}

void SoundManagerSonvel::ReleaseLvlSounds()
{
    for (int i = 0; i < m_count; ++i)
        if (m_flags[i] & kLevelSound)
            m_handles[i] = sonvel::DataHandle();
}

void SoundManagerSonvel::iPod_SetPlaylist(int playlist)
{
    // Remembered here as well as sent to the host, because iPod_GetPlaylist answers from this
    // field.
    m_currentPlaylist = playlist;
    nativeSetPlaylist(playlist);
}

void SoundManagerSonvel::iPod_UpdatePlaylist(bool update)
{
    // Only true has an effect: it goes back to playlist 0 and tells the host.
    if (!update)
        return;
    m_currentPlaylist = 0;
    iPod_SetPlaylist(0);
}

void SoundManagerSonvel::iPod_Play()
{
    sys::println("Play music...");
    // Only records the state, once for iPod_GetPlaybackState and once in the global.
    m_playbackState = 1;
    g_mediaPlayList = 1;
}

void SoundManagerSonvel::iPod_Pause()
{
    sys::println("Pause music...");
    m_playbackState = 0;
    g_mediaPlayList = 0;
}

void SoundManagerSonvel::iPod_Stop()
{
    sys::println("Stop music...");
    // Differs from the 0 of a pause only in this field; iPod_GetPlaybackState compares with 1 and
    // answers 0 for both.
    m_playbackState = -1;
    g_mediaPlayList = 0;
}

void SoundManagerSonvel::iPod_Next()
{
    sys::println("Next music...");
}

void SoundManagerSonvel::iPod_Previous()
{
    sys::println("Previous music...");
}

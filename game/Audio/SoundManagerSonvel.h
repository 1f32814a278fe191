// The sound manager over the audio engine. At construction it indexes the files of the data
// folder "data/audio" (at most kMaxSounds, with consecutive resource ids: a sound's index is its
// id minus the first id), starts the engine and sets the group gains from the settings'
// volumes; InitAudioType then loads them into the engine, ten a call, in groups by file-name
// prefix:
//   "sfx_menu", "sfx_teleport"   group 0 (mask 1), WAV
//   "mus_"                       group 1 (mask 2), decoder from the extension
//   "vfx_", any other "sfx_"     group 2 (mask 4), WAV
//   anything else                not loaded
// Each request maps to the engine's emitters of the sound: at most kMaxCopies play at once. An
// id outside the loaded range is refused with a line. Renderer thread only; the engine must
// outlive the manager.
#pragma once

#include <vector>

#include "Audio/SoundManager.h"
#include "engine/Handle.h"

namespace sonvel {
class SonvelEngine;
}

class SoundManagerSonvel : public SoundManager {
public:
    static constexpr int kMaxSounds = 1024;
    static constexpr int kMaxCopies = 3;
    static constexpr int kSoundsPerCall = 10;
    // The flag word value of a level sound, loaded on demand.
    static constexpr int kLevelSound = 4;
    static constexpr int kMusicStateSize = 16;

    // Volumes 0-100 (the settings' effects and music volumes).
    SoundManagerSonvel(int effectsVolume, int musicVolume);
    ~SoundManagerSonvel() override;

    // Loads the next ten sounds: -1 once every sound is loaded, else how many are done.
    int InitAudioType();
    int GetNumSound() const { return m_count; }
    // Wrap around in 32 bits for ids far outside the range.
    int GetSoundId(int id) const
    {
        return static_cast<int>(static_cast<unsigned>(id) - static_cast<unsigned>(m_baseId));
    }
    int GetResId(int index) const
    {
        return static_cast<int>(static_cast<unsigned>(index) + static_cast<unsigned>(m_baseId));
    }
    float GetMasterPitch() const { return m_masterPitch; }
    const char* GetCurrentMusicState() const { return m_musicState; }

    int PlayEx(int id, const talvek::core::vector3d<float>* position, bool loop, float gain,
               float pitch, int fadeIn, bool flag) override;
    void SetCurrentMusicState(const char* name) override;
    void Stop(int id, float fade) override;
    void StopAllSounds(int groupMask, bool) override;
    void Pause(int id, float fade) override;
    void PauseAllSounds(int groupMask, float fade) override;
    void Resume(int id) override;
    void ResumeAllSounds(int groupMask) override;
    bool IsPlaying(int id, bool) override;
    bool IsStopping(int id) override;
    int GetPlayingTime(int id) override;
    void SetListenerPos(const talvek::core::vector3d<float>& position,
                        const talvek::core::vector3d<float>& at,
                        const talvek::core::vector3d<float>& up) override;
    // 0, negative and NaN are refused with a line.
    void SetMasterPitch(float pitch) override;
    void SetMasterVolume(float volume) override;
    float GetMasterVolume() override;
    void SetVolume(sonvel::SonvelGroupTypes groupMask, float gain) override;
    // The gain of the lowest group of the mask; 0 for an empty mask.
    float GetVolume(sonvel::SonvelGroupTypes groupMask) override;
    void Update(int ms) override;
    void LoadSound(int id) override;
    void ReleaseLvlSounds() override;
    void iPod_UpdatePlaylist(bool update) override;
    void iPod_Play() override;
    void iPod_Pause() override;
    void iPod_Stop() override;
    void iPod_Next() override;
    void iPod_Previous() override;
    int iPod_GetPlaybackState() override { return m_playbackState == 1; }
    void iPod_SetPlaylist(int playlist) override;

private:
    // The sound's index, or -1 (after a line naming the caller) for an id outside the range.
    int indexOf(int id, const char* caller) const;
    // Up to `max` emitters of the sound; 0 for an unknown id.
    int emittersOf(int id, sonvel::EmitterHandle* out, int max, const char* caller);

    sonvel::SonvelEngine* m_engine;
    int m_count = 0;
    int m_baseId = -1;
    int m_step = 0;
    std::vector<sonvel::DataHandle> m_handles;
    std::vector<int> m_flags;
    std::vector<int> m_ids;
    float m_masterPitch = 1.0f;
    char m_musicState[kMusicStateSize] = "";
    int m_playbackState = -1;
};

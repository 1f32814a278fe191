// The game's sound interface: every sound is named by its resource id. The game plays, stops,
// pauses and resumes sounds, background music and 3D sounds through the one instance
// (s_instance, made by the splash state and kept for the process), mostly with the inline
// PlaySFX, PlayBGM and Play3D. The base class answers every query with a neutral value and does
// nothing else; SoundManagerSonvel is this platform's implementation. Renderer thread only.
#pragma once

#include "engine/SonvelTypes.h"
#include "talvek/core/vector3d.h"

// The host's user-music state: 1 playing, 0 paused or stopped.
extern int g_mediaPlayList;

class SoundManager {
public:
    // Group masks of the stop, pause, resume and volume calls (bit g selects group g).
    static constexpr int kMenuMask = 1;
    static constexpr int kMusicMask = 2;
    static constexpr int kEffectsMask = 4;
    static constexpr int kAllGroups = -1;

    // Set by whoever makes the game's manager; a manager that dies as the instance clears it.
    static SoundManager* s_instance;

    SoundManager() = default;
    virtual ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Starts one copy of the sound: 1 started, 0 refused; the base answers -1. With a position
    // the sound plays in 3D there (world units). fadeIn is in seconds.
    virtual int PlayEx(int /*id*/, const talvek::core::vector3d<float>* /*position*/, bool /*loop*/,
                       float /*gain*/, float /*pitch*/, int /*fadeIn*/, bool /*flag*/)
    {
        return -1;
    }
    virtual void SetCurrentMusicState(const char* /*name*/) {}
    virtual void Stop(int /*id*/, float /*fade*/) {}
    virtual void StopAllSounds(int /*groupMask*/, bool) {}
    virtual void StopCurrentPlayingBGM();
    virtual void Pause(int /*id*/, float /*fade*/) {}
    virtual void PauseAllSounds(int /*groupMask*/, float /*fade*/) {}
    virtual void PauseCurrentPlayingBGM();
    virtual void Resume(int /*id*/) {}
    virtual void ResumeAllSounds(int /*groupMask*/) {}
    virtual void ResumeCurrentPlayingBGM();
    virtual int GetCurrentPlayingBGM() { return m_currentBGM; }
    virtual bool IsPlaying(int /*id*/, bool) { return false; }
    virtual bool IsStopping(int /*id*/) { return false; }
    // The first copy's play cursor (seconds) truncated to an int; -1 without a copy.
    virtual int GetPlayingTime(int /*id*/) { return -1; }
    virtual void DeactivateContext() {}
    virtual void ActivateContext() {}
    virtual void SetListenerPos(const talvek::core::vector3d<float>& /*position*/,
                                const talvek::core::vector3d<float>& /*at*/,
                                const talvek::core::vector3d<float>& /*up*/)
    {
    }
    virtual void SetMasterPitch(float) {}
    virtual void SetMasterVolume(float) {}
    virtual float GetMasterVolume() { return 0; }
    virtual void SetVolume(sonvel::SonvelGroupTypes /*groupMask*/, float /*gain*/) {}
    virtual float GetVolume(sonvel::SonvelGroupTypes /*groupMask*/) { return 0; }
    virtual void Update(int /*ms*/) {}
    virtual int GetNumberOfAllocatedSounds() { return 0; }
    virtual int GetNumberOfAllocatedSoundsData() { return 0; }
    virtual int GetNumberOfPlayingSounds() { return 0; }
    virtual void LoadSound(int /*id*/) {}
    virtual void ReleaseLvlSounds() {}
    virtual void iPod_UpdatePlaylist(bool) {}
    virtual void iPod_Play() {}
    virtual void iPod_Pause() {}
    virtual void iPod_Stop() {}
    virtual void iPod_Next() {}
    virtual void iPod_Previous() {}
    virtual int iPod_GetPlaybackState() { return -1; }
    virtual int iPod_GetPlaylistCount() { return m_playlistCount; }
    virtual int iPod_GetPlaylist() { return m_currentPlaylist; }
    virtual void iPod_SetPlaylist(int) {}
    virtual const char* iPod_GetPlaylistName(int) { return ""; }

    // A looping sound that already plays is not started again (answers 0).
    int PlaySFX(int id, bool loop, int fadeIn)
    {
        if (loop && IsPlaying(id, false))
            return 0;
        return PlayEx(id, nullptr, loop, 1, 1, fadeIn, false);
    }
    // A playing sound answers 0; otherwise it becomes the current background music.
    int PlayBGM(int id, bool loop, int fadeIn)
    {
        if (IsPlaying(id, false))
            return 0;
        m_currentBGM = id;
        return PlayEx(id, nullptr, loop, 1, 1, fadeIn, false);
    }
    int Play3D(int id, const talvek::core::vector3d<float>& position, bool loop, int fadeIn,
               bool flag)
    {
        return PlayEx(id, &position, loop, 1, 1, fadeIn, flag);
    }

protected:
    int m_currentBGM = -1;
    int m_playlistCount = 0;
    int m_currentPlaylist = -1;
};

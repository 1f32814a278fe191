/*
 * Clears the shared instance when that manager dies, and passes the current-music calls on to the
 * virtual Stop, Pause and Resume unless m_currentBGM is -1.
 */
#include "Audio/SoundManager.h"

SoundManager* SoundManager::s_instance = nullptr;
int g_mediaPlayList = 0;

namespace {
constexpr float kBGMFade = 0.1f;
}

SoundManager::~SoundManager()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void SoundManager::StopCurrentPlayingBGM()
{
    if (m_currentBGM != -1)
        Stop(m_currentBGM, kBGMFade);
}

void SoundManager::PauseCurrentPlayingBGM()
{
    if (m_currentBGM != -1)
        Pause(m_currentBGM, kBGMFade);
}

void SoundManager::ResumeCurrentPlayingBGM()
{
    if (m_currentBGM != -1)
        Resume(m_currentBGM);
}

// Calls from the game into the Java host: static methods of the host classes Game,
// TrvMediaPlayer and MediaPlaylist, looked up once by the classes' init entries and called
// through small exported wrappers.
//
// Every call runs on the calling thread's own JNI environment (a thread the VM does not know
// makes no call). Each lookup and call checks for a Java exception, logs it and clears it; a
// method the host class lacks leaves its wrapper doing nothing (0 or null for answers); a null
// text argument skips the call. Texts go to Java as UTF-16 decoded from UTF-8, with U+FFFD for
// bytes that are not UTF-8.
#pragma once

#include <jni.h>

#include "jni/AppState.h"

// The environment of the thread that last ran a renderer or device init.
extern JNIEnv* mEnv;

// Keeps the VM and a global reference to the class, then looks its methods up; false when the
// environment or the class is null.
bool InitGameCalls(JNIEnv* env, jclass gameClass);
bool InitMediaPlayerCalls(JNIEnv* env, jclass mediaPlayerClass);
bool InitPlaylistCalls(JNIEnv* env, jclass playlistClass);
// The device-utility class: kept as a global reference only.
bool InitDeviceClass(JNIEnv* env, jclass deviceClass);

// Game.
APP_EXPORT void nativeSendAppBackground();
APP_EXPORT void nativeExit();
APP_EXPORT void nativeOpenBrowser(const char* url);
APP_EXPORT int nativeIsWifiEnabled();
APP_EXPORT void nativePause();
APP_EXPORT int nativeGetPhoneLanguage();
APP_EXPORT void nativelaunchTrvLive(int language);
APP_EXPORT void TrvLiveNotifyTrophy(int trophy);
// The promotion screen in the language of the texts; the host's resume clears m_isInZeq.
APP_EXPORT void nativelaunchZeq();
APP_EXPORT void nativelaunchZeq_Ostrel();
APP_EXPORT void nativePlayVideo(const char* path);
APP_EXPORT void ShowSpinner(const char* text);
APP_EXPORT void DismissSpinner();
APP_EXPORT void nativeSetOrientation(int allow);

// TrvMediaPlayer.
APP_EXPORT int nativeIsSoundLoaded(int id);
APP_EXPORT void nativeUnloadSound(int id);
APP_EXPORT void nativeLoadSound(int id, const char* path);
APP_EXPORT void nativeLoadSoundPool(int id, const char* path);
APP_EXPORT void nativeSetVolume(int id, float volume);
APP_EXPORT void nativePlaySound(int id, int loop, const char* path);
APP_EXPORT void nativePlayMusicAsSound(int id, int loop, const char* path);
APP_EXPORT void nativePauseSound(int id);
APP_EXPORT void nativeResumeSound(int id);
APP_EXPORT void nativeStopSound(int id);
APP_EXPORT void nativeStopMusicAsSound(int id);
APP_EXPORT void nativeResetSound(int id);
APP_EXPORT void nativeStopAllSounds();
APP_EXPORT void nativeStopAllSound();
// The host has no method for it: calls nothing.
APP_EXPORT void nativeStopAllMusics();
APP_EXPORT int nativeIsMediaPlaying(int id);
APP_EXPORT int nativeIsMusicPlaying(int id);
APP_EXPORT int nativeGetSoundStatus(int id);
APP_EXPORT int nativeGetSoundDuration(int id);
APP_EXPORT int nativeGetMusicDuration(int id);
APP_EXPORT void nativePlayMusic(int id, int loop);
APP_EXPORT void nativePauseMusic(int id);
APP_EXPORT void nativeStopMusic(int id);
APP_EXPORT void nativeResumeMusic(int id);
APP_EXPORT void nativeLoadMusic(int id, const char* path);
APP_EXPORT void nativeUnloadMusic(int id);
APP_EXPORT void nativePauseAllSound();
APP_EXPORT void nativeResumeAllSound();

// MediaPlaylist.
APP_EXPORT int nativeGetNumPlaylists();
// A new zero-terminated name (free with free()); names over 21 bytes keep 18 and end in "...".
// Null when the host gives no name.
APP_EXPORT char* nativeGetPlaylistName(int index);
APP_EXPORT void nativeSetPlaylist(int index);
APP_EXPORT void nativePlayBGMusic();
APP_EXPORT void nativeStopMusicBG();
APP_EXPORT void nativePauseMusicBG();
APP_EXPORT void nativeResumeMusicBG();
APP_EXPORT void nativeChangeStep(int step);
APP_EXPORT int nativeDisablePlaylist();

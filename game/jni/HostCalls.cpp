/*
 * Lets native code call static methods of the host's Java classes. The Init functions store a
 * global reference and the method ids of a class, and must run before its wrappers have any
 * effect. A wrapper picks its method by enum value and usually goes through callVoid, callInt or
 * callWithText, which fetch the calling thread's environment, make the call and clear a Java
 * exception. When the class or method is not available the call is skipped, and a wrapper with a
 * result answers 0 or null.
 */
#include "jni/HostCalls.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "generic/core/SysLog.h"

JNIEnv* mEnv = nullptr;

namespace {

// The signature is in JNI notation and must match the Java method exactly, or the lookup fails:
// "(IF)V" takes an int and a float and returns nothing.
struct MethodSpec {
    const char* name;
    const char* signature;
};

// One host class: its global reference and the ids of its methods, in table order.
template <int Count> struct HostClass {
    // Used in log lines only; the class itself is handed in by the host.
    const char* name;
    const MethodSpec (&specs)[Count];
    // Global, because the local reference a native method receives ends when that method returns.
    jclass reference = nullptr;
    // A null id marks a method that was not found; ready then skips its calls.
    jmethodID ids[Count] = {};
};

// The values index both kGameMethods and the ids, so the two lists must keep the same order; a row
// out of place would make a wrapper call another method. The last value is the count.
enum GameMethod {
    SEND_APP_TO_BACKGROUND,
    EXIT,
    OPEN_BROWSER,
    IS_WIFI_ENABLED,
    PAUSE,
    GET_PHONE_LANGUAGE,
    GET_MANUFACTURE,
    LAUNCH_TRV_LIVE,
    NOTIFY_TROPHY,
    LAUNCH_ZEQ,
    LAUNCH_ZEQ_OSTREL,
    PLAY_VIDEO,
    SHOW_SPINNER,
    DISMISS_SPINNER,
    SET_REORIENTATION,
    GAME_METHODS
};
const MethodSpec kGameMethods[GAME_METHODS] = {
    {"sendAppToBackground", "()V"},
    {"Exit", "()V"},
    {"openBrowser", "(Ljava/lang/String;)V"},
    {"isWifiEnabled", "()I"},
    {"Pause", "()V"},
    {"GetPhoneLanguage", "()I"},
    {"getManufacture", "()I"},
    {"launchTrvLive", "(I)V"},
    {"notifyTrophy", "(I)V"},
    {"launchZeq", "(I)V"},
    {"launchZeq_Ostrel", "(I)V"},
    {"playVideo", "(Ljava/lang/String;)V"},
    {"ShowSpinner", "(Ljava/lang/String;)V"},
    {"DismissSpinner", "()V"},
    {"SetReorientation", "(I)V"},
};

// Row for row the order of kMediaPlayerMethods, as with the game methods.
enum MediaPlayerMethod {
    IS_SOUND_LOADED,
    UNLOAD_SOUND,
    LOAD_SOUND,
    LOAD_SOUND_POOL,
    SET_VOLUME,
    PLAY_SOUND,
    PLAY_MUSIC_AS_SOUND,
    PAUSE_SOUND,
    RESUME_SOUND,
    STOP_SOUND,
    STOP_MUSIC_AS_SOUND,
    RESET_SOUND,
    STOP_ALL_SOUNDS,
    STOP_ALL_SOUND,
    IS_MEDIA_PLAYING,
    IS_MUSIC_PLAYING,
    GET_SOUND_STATUS,
    GET_SOUND_DURATION,
    GET_MUSIC_DURATION,
    PLAY_MUSIC,
    PAUSE_MUSIC,
    STOP_MUSIC,
    RESUME_MUSIC,
    LOAD_MUSIC,
    UNLOAD_MUSIC,
    PAUSE_ALL_SOUND,
    RESUME_ALL_SOUND,
    MEDIA_PLAYER_METHODS
};
const MethodSpec kMediaPlayerMethods[MEDIA_PLAYER_METHODS] = {
    {"isSoundLoaded", "(I)I"},
    {"unloadSound", "(I)V"},
    {"loadSound", "(ILjava/lang/String;)V"},
    {"loadSoundPool", "(ILjava/lang/String;)V"},
    {"setVolume", "(IF)V"},
    {"playSound", "(IILjava/lang/String;)V"},
    {"playMusicAsSound", "(IILjava/lang/String;)V"},
    {"pauseSound", "(I)V"},
    {"resumeSound", "(I)V"},
    {"stopSound", "(I)V"},
    {"stopMusicAsSound", "(I)V"},
    {"resetSound", "(I)V"},
    // Looked up twice, for the two wrappers of the same host method.
    {"stopAllSounds", "()V"},
    {"stopAllSounds", "()V"},
    {"isMediaPlaying", "(I)I"},
    {"isMusicPlaying", "(I)I"},
    {"getSoundStatus", "(I)I"},
    {"getSoundDuration", "(I)I"},
    {"getMusicDuration", "(I)I"},
    {"playMusic", "(II)V"},
    {"pauseMusic", "(I)V"},
    {"stopMusic", "(I)V"},
    {"resumeMusic", "(I)V"},
    {"loadMusic", "(ILjava/lang/String;)V"},
    {"unloadMusic", "(I)V"},
    {"pauseAllSound", "()V"},
    {"resumeAllSound", "()V"},
};

// Row for row the order of kPlaylistMethods.
enum PlaylistMethod {
    GET_NUM_PLAYLISTS,
    GET_PLAYLIST_NAME,
    SET_PLAYLIST,
    PLAY_BG_MUSIC,
    STOP_MUSIC_BG,
    PAUSE_MUSIC_BG,
    RESUME_MUSIC_BG,
    CHANGE_MUSIC,
    DISABLE_PLAYLIST,
    PLAYLIST_METHODS
};
const MethodSpec kPlaylistMethods[PLAYLIST_METHODS] = {
    {"GetNumPlaylists", "()I"}, {"GetPlayListName", "(I)[B"}, {"SetPlaylist", "(I)V"},
    {"PlayBGMusic", "()V"},     {"StopMusicBG", "()V"},       {"PauseMusicBG", "()V"},
    {"ResumeMusicBG", "()V"},   {"ChangeMusic", "(I)V"},      {"DisablePlaylist", "()I"},
};

HostClass<GAME_METHODS> g_game{"Game", kGameMethods};
HostClass<MEDIA_PLAYER_METHODS> g_mediaPlayer{"TrvMediaPlayer", kMediaPlayerMethods};
HostClass<PLAYLIST_METHODS> g_playlist{"MediaPlaylist", kPlaylistMethods};
jclass g_deviceClass = nullptr;
// Kept instead of an environment, since a JNIEnv belongs to one thread while the VM serves the
// whole process.
JavaVM* g_vm = nullptr;

// Clears a pending Java exception with a log line; true when there was one.
bool clearedException(JNIEnv* env, const char* className, const char* method)
{
    if (!env->ExceptionCheck())
        return false;
    // With an exception pending, few JNI functions may be called, so it has to go before the next
    // call.
    env->ExceptionClear();
    sys::println("HostCalls: %s.%s raised a Java exception (cleared)", className, method);
    return true;
}

// The calling thread's environment, or null (logged) when the VM does not know the thread.
JNIEnv* threadEnv()
{
    JNIEnv* env = nullptr;
    // GetEnv does not attach a thread. On a native thread the VM does not know, the host call is
    // skipped with a log line.
    if (!g_vm || g_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
        sys::println("HostCalls: no Java environment on this thread");
        return nullptr;
    }
    return env;
}

bool keepClass(JNIEnv* env, jclass cls, jclass& reference)
{
    if (!env || !cls)
        return false;
    if (!g_vm && env->GetJavaVM(&g_vm) != JNI_OK)
        return false;
    // The new reference is made before the old one is deleted, so a failure leaves the earlier
    // class in use.
    jclass global = static_cast<jclass>(env->NewGlobalRef(cls));
    if (!global) {
        clearedException(env, "HostCalls", "NewGlobalRef");
        return false;
    }
    // A repeated initialisation replaces the reference instead of leaking the old one.
    if (reference)
        env->DeleteGlobalRef(reference);
    reference = global;
    return true;
}

// True means that the class is held, not that all its methods exist: a missing method is logged
// and disables only its own calls.
template <int Count> bool initClass(JNIEnv* env, jclass cls, HostClass<Count>& host)
{
    if (!keepClass(env, cls, host.reference)) {
        sys::println("HostCalls: %s not initialised (no environment or class)", host.name);
        return false;
    }
    for (int i = 0; i < Count; ++i) {
        host.ids[i] =
            env->GetStaticMethodID(host.reference, host.specs[i].name, host.specs[i].signature);
        // A failed lookup returns null and raises NoSuchMethodError, which must be cleared before
        // the loop can look up the next method.
        if (clearedException(env, host.name, host.specs[i].name) || !host.ids[i]) {
            host.ids[i] = nullptr;
            sys::println("HostCalls: %s has no method %s %s", host.name, host.specs[i].name,
                         host.specs[i].signature);
        }
    }
    return true;
}

// A Java string made from UTF-8 text for the length of one call.
class JavaText {
public:
    JavaText(JNIEnv* env, const char* text) : m_env(env)
    {
        // Goes through UTF-16 because NewStringUTF expects modified UTF-8, which writes characters
        // above U+FFFF differently from standard UTF-8.
        const std::vector<jchar> units = decodeUtf8(text);
        m_string = env->NewString(units.data(), static_cast<jsize>(units.size()));
        if (!m_string)
            clearedException(env, "HostCalls", "NewString");
    }
    ~JavaText()
    {
        // Released at once rather than when control returns to Java, so that many calls within one
        // native method do not pile up local references.
        if (m_string)
            m_env->DeleteLocalRef(m_string);
    }
    // A copy would delete the same local reference twice.
    JavaText(const JavaText&) = delete;
    JavaText& operator=(const JavaText&) = delete;
    jstring get() const { return m_string; }

private:
    // Needs a non-null, null-terminated text; an empty one gives no units. A malformed sequence
    // yields U+FFFD for its first byte and decoding goes on with the next byte, so one bad byte
    // does not swallow the valid text after it.
    static std::vector<jchar> decodeUtf8(const char* text)
    {
        std::vector<jchar> units;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        while (*p) {
            unsigned code = *p;
            // The number of continuation bytes that the lead byte announces, or -1 for a byte that
            // cannot start a character. 0xC0 and 0xC1 are left out because they could begin only
            // overlong forms.
            int extra = code < 0x80                   ? 0
                        : code >= 0xC2 && code < 0xE0 ? 1
                        : code >= 0xE0 && code < 0xF0 ? 2
                        : code >= 0xF0 && code < 0xF5 ? 3
                                                      : -1;
            // Keeps the payload bits of the lead byte. For E2 82 AC that is 2; the loop then makes
            // it 0x82 and finally 0x20AC, the euro sign.
            unsigned value = extra == 1 ? code & 0x1F : extra == 2 ? code & 0x0F : code & 0x07;
            int taken = 1;
            for (int i = 1; i <= extra; ++i) {
                // The terminating null fails this test too, so a sequence cut off at the end of
                // the text is not read past it.
                if ((p[i] & 0xC0) != 0x80) {
                    extra = -1;
                    break;
                }
                value = (value << 6) | (p[i] & 0x3F);
                taken = i + 1;
            }
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
            if (extra == 2 && (value < 0x800 || (value >= 0xD800 && value < 0xE000)))
                extra = -1;
            if (extra == 3 && (value < 0x10000 || value > 0x10FFFF))
                extra = -1;
            if (extra < 0) {
                units.push_back(0xFFFD);
                p += 1;
                continue;
            }
            // The mask above cut a one-byte character to its low three bits, so its value is taken
            // again from the whole byte.
            if (extra == 0)
                value = code;
            if (value >= 0x10000) {
                // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper part 0x3D gives
                // 0xD83D and whose low ten bits 0x200 give 0xDE00.
                value -= 0x10000;
                units.push_back(static_cast<jchar>(0xD800 + (value >> 10)));
                units.push_back(static_cast<jchar>(0xDC00 + (value & 0x3FF)));
            } else {
                units.push_back(static_cast<jchar>(value));
            }
            p += taken;
        }
        return units;
    }

    JNIEnv* m_env;
    jstring m_string = nullptr;
};

// The common gate of the host calls: null unless the class is held, the method was found and the
// thread has an environment.
template <int Count> JNIEnv* ready(HostClass<Count>& host, int method)
{
    return host.reference && host.ids[method] ? threadEnv() : nullptr;
}

template <int Count, class... Arguments>
void callVoid(HostClass<Count>& host, int method, Arguments... arguments)
{
    if (JNIEnv* env = ready(host, method)) {
        // The arguments pass through C varargs, so nothing checks them against the signature;
        // their number, order and types must fit the method's row in the table.
        env->CallStaticVoidMethod(host.reference, host.ids[method], arguments...);
        clearedException(env, host.name, host.specs[method].name);
    }
}

template <int Count, class... Arguments>
int callInt(HostClass<Count>& host, int method, Arguments... arguments)
{
    JNIEnv* env = ready(host, method);
    if (!env)
        return 0;
    const jint answer = env->CallStaticIntMethod(host.reference, host.ids[method], arguments...);
    // After an exception the returned value means nothing, so 0 is given instead. A caller cannot
    // tell this 0 from one the host answered.
    return clearedException(env, host.name, host.specs[method].name) ? 0 : answer;
}

// As callVoid, with a text argument last; a null text skips the call.
template <int Count, class... Arguments>
void callWithText(HostClass<Count>& host, int method, const char* text, Arguments... arguments)
{
    if (!text)
        return;
    // Checked before the Java string is built, so an unavailable method costs no conversion.
    JNIEnv* env = ready(host, method);
    if (!env)
        return;
    // Lives until the end of this function and so outlasts the call that uses it.
    JavaText string(env, text);
    if (string.get())
        callVoid(host, method, arguments..., string.get());
}

}  // namespace

bool InitGameCalls(JNIEnv* env, jclass gameClass)
{
    return initClass(env, gameClass, g_game);
}

bool InitMediaPlayerCalls(JNIEnv* env, jclass mediaPlayerClass)
{
    return initClass(env, mediaPlayerClass, g_mediaPlayer);
}

bool InitPlaylistCalls(JNIEnv* env, jclass playlistClass)
{
    return initClass(env, playlistClass, g_playlist);
}

// Holds the class reference only; no methods are looked up.
bool InitDeviceClass(JNIEnv* env, jclass deviceClass)
{
    return keepClass(env, deviceClass, g_deviceClass);
}

void nativeSendAppBackground()
{
    callVoid(g_game, SEND_APP_TO_BACKGROUND);
}
void nativeExit()
{
    callVoid(g_game, EXIT);
}
void nativeOpenBrowser(const char* url)
{
    callWithText(g_game, OPEN_BROWSER, url);
}
int nativeIsWifiEnabled()
{
    return callInt(g_game, IS_WIFI_ENABLED);
}
void nativePause()
{
    callVoid(g_game, PAUSE);
}
int nativeGetPhoneLanguage()
{
    return callInt(g_game, GET_PHONE_LANGUAGE);
}
void nativelaunchTrvLive(int language)
{
    callVoid(g_game, LAUNCH_TRV_LIVE, language);
}
void TrvLiveNotifyTrophy(int trophy)
{
    callVoid(g_game, NOTIFY_TROPHY, trophy);
}
void nativelaunchZeq()
{
    // Set before the launch and even when the host call is skipped; appResume clears it.
    m_isInZeq = 1;
    callVoid(g_game, LAUNCH_ZEQ, getZeqLanguage());
}
void nativelaunchZeq_Ostrel()
{
    m_isInZeq = 1;
    callVoid(g_game, LAUNCH_ZEQ_OSTREL, getZeqLanguage());
}
void nativePlayVideo(const char* path)
{
    callWithText(g_game, PLAY_VIDEO, path);
}
void ShowSpinner(const char* text)
{
    callWithText(g_game, SHOW_SPINNER, text);
}
void DismissSpinner()
{
    callVoid(g_game, DISMISS_SPINNER);
}
void nativeSetOrientation(int allow)
{
    callVoid(g_game, SET_REORIENTATION, allow);
}

int nativeIsSoundLoaded(int id)
{
    return callInt(g_mediaPlayer, IS_SOUND_LOADED, id);
}
void nativeUnloadSound(int id)
{
    callVoid(g_mediaPlayer, UNLOAD_SOUND, id);
}
void nativeLoadSound(int id, const char* path)
{
    // The path comes before the id here, but callWithText puts the text last, so Java receives the
    // id and then the path, as the signature asks.
    callWithText(g_mediaPlayer, LOAD_SOUND, path, id);
}
void nativeLoadSoundPool(int id, const char* path)
{
    callWithText(g_mediaPlayer, LOAD_SOUND_POOL, path, id);
}
void nativeSetVolume(int id, float volume)
{
    // Variadic JNI calls take a float argument as a double.
    callVoid(g_mediaPlayer, SET_VOLUME, id, static_cast<double>(volume));
}
void nativePlaySound(int id, int loop, const char* path)
{
    // Java receives id, loop, path.
    callWithText(g_mediaPlayer, PLAY_SOUND, path, id, loop);
}
void nativePlayMusicAsSound(int id, int loop, const char* path)
{
    callWithText(g_mediaPlayer, PLAY_MUSIC_AS_SOUND, path, id, loop);
}
void nativePauseSound(int id)
{
    callVoid(g_mediaPlayer, PAUSE_SOUND, id);
}
void nativeResumeSound(int id)
{
    callVoid(g_mediaPlayer, RESUME_SOUND, id);
}
void nativeStopSound(int id)
{
    callVoid(g_mediaPlayer, STOP_SOUND, id);
}
void nativeStopMusicAsSound(int id)
{
    callVoid(g_mediaPlayer, STOP_MUSIC_AS_SOUND, id);
}
void nativeResetSound(int id)
{
    callVoid(g_mediaPlayer, RESET_SOUND, id);
}
void nativeStopAllSounds()
{
    callVoid(g_mediaPlayer, STOP_ALL_SOUNDS);
}
void nativeStopAllSound()
{
    callVoid(g_mediaPlayer, STOP_ALL_SOUND);
}
void nativeStopAllMusics() {}
int nativeIsMediaPlaying(int id)
{
    return callInt(g_mediaPlayer, IS_MEDIA_PLAYING, id);
}
int nativeIsMusicPlaying(int id)
{
    return callInt(g_mediaPlayer, IS_MUSIC_PLAYING, id);
}
int nativeGetSoundStatus(int id)
{
    return callInt(g_mediaPlayer, GET_SOUND_STATUS, id);
}
int nativeGetSoundDuration(int id)
{
    return callInt(g_mediaPlayer, GET_SOUND_DURATION, id);
}
int nativeGetMusicDuration(int id)
{
    return callInt(g_mediaPlayer, GET_MUSIC_DURATION, id);
}
void nativePlayMusic(int id, int loop)
{
    callVoid(g_mediaPlayer, PLAY_MUSIC, id, loop);
}
void nativePauseMusic(int id)
{
    callVoid(g_mediaPlayer, PAUSE_MUSIC, id);
}
void nativeStopMusic(int id)
{
    callVoid(g_mediaPlayer, STOP_MUSIC, id);
}
void nativeResumeMusic(int id)
{
    callVoid(g_mediaPlayer, RESUME_MUSIC, id);
}
void nativeLoadMusic(int id, const char* path)
{
    callWithText(g_mediaPlayer, LOAD_MUSIC, path, id);
}
void nativeUnloadMusic(int id)
{
    callVoid(g_mediaPlayer, UNLOAD_MUSIC, id);
}
void nativePauseAllSound()
{
    callVoid(g_mediaPlayer, PAUSE_ALL_SOUND);
}
void nativeResumeAllSound()
{
    callVoid(g_mediaPlayer, RESUME_ALL_SOUND);
}

int nativeGetNumPlaylists()
{
    // Also 0 when the playlist class is not initialised or the call fails, so callers then see no
    // playlists.
    return callInt(g_playlist, GET_NUM_PLAYLISTS);
}

// Returns a malloc'ed, null-terminated copy that the caller must release with free, or null when
// the call fails, the host returns null or memory runs out.
char* nativeGetPlaylistName(int index)
{
    // Does the steps of the call helpers itself, as none of them returns an object.
    JNIEnv* env = ready(g_playlist, GET_PLAYLIST_NAME);
    if (!env)
        return nullptr;
    jbyteArray bytes = static_cast<jbyteArray>(env->CallStaticObjectMethod(
        g_playlist.reference, g_playlist.ids[GET_PLAYLIST_NAME], index));
    if (clearedException(env, g_playlist.name, "GetPlayListName") || !bytes)
        return nullptr;
    constexpr jsize kLongestName = 21;
    const jsize length = env->GetArrayLength(bytes);
    // Names of up to 21 bytes are kept whole. One of 30 bytes keeps its first 18, followed by
    // three dots, 21 in all.
    const jsize kept = length <= kLongestName ? length : kLongestName;
    char* name = static_cast<char*>(std::malloc(static_cast<size_t>(kept) + 1));
    if (name) {
        env->GetByteArrayRegion(bytes, 0, kept, reinterpret_cast<jbyte*>(name));
        if (length > kLongestName)
            std::memcpy(name + kLongestName - 3, "...", 3);
        // A Java byte array carries no terminator, so it is added in the extra byte allocated
        // above.
        name[kept] = '\0';
    } else {
        sys::println("HostCalls: cannot allocate a playlist name of %d bytes", kept + 1);
    }
    env->DeleteLocalRef(bytes);
    return name;
}

void nativeSetPlaylist(int index)
{
    callVoid(g_playlist, SET_PLAYLIST, index);
}
void nativePlayBGMusic()
{
    callVoid(g_playlist, PLAY_BG_MUSIC);
}
void nativeStopMusicBG()
{
    callVoid(g_playlist, STOP_MUSIC_BG);
}
void nativePauseMusicBG()
{
    callVoid(g_playlist, PAUSE_MUSIC_BG);
}
void nativeResumeMusicBG()
{
    callVoid(g_playlist, RESUME_MUSIC_BG);
}
void nativeChangeStep(int step)
{
    callVoid(g_playlist, CHANGE_MUSIC, step);
}
int nativeDisablePlaylist()
{
    // A 0 can also mean that the call was not made.
    return callInt(g_playlist, DISABLE_PLAYLIST);
}

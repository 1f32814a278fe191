/*
 * Checks the native wrappers that call the host's Java classes: the arguments they pass, the
 * answers they bring back and what they do when a call cannot be made. A test binds the classes
 * with initAll(), calls the wrappers and compares the recorder's text, one "thread:
 * method(arguments)" line a call, with what it expects; reading that text also empties it. The
 * bindings belong to the process and outlast a test, so the case without any binding has to run
 * first, and the case that binds unsuitable classes binds the proper ones again before it ends.
 */
#include "jni/HostCalls.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "JniTestSupport.h"

namespace {

using jnitest::hostClass;
using jnitest::HostTest;
using jnitest::takeCalls;

// Before any class init the wrappers have nothing to call (declared first: a whole-program run
// takes the tests in this order).
TEST_F(HostTest, WrappersBeforeTheInitsCallNothing)
{
    // The calls cover a wrapper without a result, one with a number, one with a text argument and
    // one that returns a pointer. Unbound, they do nothing or answer 0 or null.
    nativeExit();
    EXPECT_EQ(nativeGetPhoneLanguage(), 0);
    nativePlaySound(1, 0, "a.ogg");
    EXPECT_EQ(nativeGetPlaylistName(0), nullptr);
    EXPECT_EQ(takeCalls(), "");
}

// The spinner texts also test the conversion to a Java string. JNI's own modified UTF-8 writes a
// character above U+FFFF, such as U+1F3AE here, as two three-byte surrogates, so the standard
// four-byte form must be converted before it can arrive whole.
TEST_F(HostTest, GameWrappersPassTheirValues)
{
    initAll();
    struct Case {
        // Lambdas without captures convert to a plain function pointer, so a case cannot use
        // locals of the test.
        void (*call)();
        // This is the whole record of the call, so an extra call fails the case just as a wrong
        // value does.
        const char* recorded;
    };
    const Case cases[] = {
        {[] { nativeSendAppBackground(); }, "main: sendAppToBackground()"},
        {[] { nativeExit(); }, "main: Exit()"},
        {[] { nativeOpenBrowser("http://example.com/p?q=1"); },
         "main: openBrowser(http://example.com/p?q=1)"},
        {[] { nativePause(); }, "main: Pause()"},
        {[] { nativelaunchTrvLive(5); }, "main: launchTrvLive(5)"},
        {[] { TrvLiveNotifyTrophy(28); }, "main: notifyTrophy(28)"},
        {[] { nativePlayVideo("data/movie/intro.mp4"); }, "main: playVideo(data/movie/intro.mp4)"},
        {[] { ShowSpinner("読み込み中…"); }, "main: ShowSpinner(読み込み中…)"},
        {[] { ShowSpinner("\xF0\x9F\x8E\xAE play"); }, "main: ShowSpinner(\xF0\x9F\x8E\xAE play)"},
        // Bytes that are not UTF-8 arrive as U+FFFD each.
        {[] {
             // FF starts no UTF-8 sequence, C0 80 is an overlong form and ED A0 80 would encode a
             // surrogate. One replacement a byte gives 1 + 2 + 3 = 6 times EF BF BD. The literals
             // are split because b and c are hex digits and would otherwise be read as part of the
             // escape before them.
             ShowSpinner("a\xFF"
                         "b\xC0\x80"
                         "c\xED\xA0\x80");
         },
         "main: ShowSpinner(a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD"
         "c\xEF\xBF\xBD\xEF\xBF\xBD"
         "\xEF\xBF\xBD)"},
        {[] { DismissSpinner(); }, "main: DismissSpinner()"},
        {[] { nativeSetOrientation(1); }, "main: SetReorientation(1)"},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(takeCalls(), c.recorded);
    }
}

TEST_F(HostTest, AnswersComeBack)
{
    initAll();
    testsupport::setStaticInt(hostClass("Game").c_str(), "phoneLanguage", 7);
    testsupport::setStaticInt(hostClass("Game").c_str(), "wifiEnabled", 1);
    testsupport::setStaticInt(hostClass("TrvMediaPlayer").c_str(), "answer", 4321);
    testsupport::setStaticInt(hostClass("MediaPlaylist").c_str(), "disableAnswer", 3);
    EXPECT_EQ(nativeGetPhoneLanguage(), 7);
    EXPECT_EQ(nativeIsWifiEnabled(), 1);
    // These six queries share one answer field, so the value shows just that a result comes back;
    // which Java method was asked is seen in the record below.
    for (int (*ask)(int) : {nativeIsSoundLoaded, nativeIsMediaPlaying, nativeIsMusicPlaying,
                            nativeGetSoundStatus, nativeGetSoundDuration, nativeGetMusicDuration})
        EXPECT_EQ(ask(9), 4321);
    EXPECT_EQ(nativeDisablePlaylist(), 3);
    EXPECT_EQ(takeCalls(), "main: GetPhoneLanguage()\nmain: isWifiEnabled()\n"
                           "main: isSoundLoaded(9)\nmain: isMediaPlaying(9)\n"
                           "main: isMusicPlaying(9)\nmain: getSoundStatus(9)\n"
                           "main: getSoundDuration(9)\nmain: getMusicDuration(9)\n"
                           "main: DisablePlaylist()");
}

TEST_F(HostTest, MediaPlayerWrappersPassTheirValues)
{
    initAll();
    nativeUnloadSound(1);
    nativeLoadSound(2, "s.wav");
    nativeLoadSoundPool(3, "p.wav");
    // 0.25 is exact in binary, so the recorded text has no rounding digits.
    nativeSetVolume(4, 0.25f);
    nativePlaySound(5, 1, "x.ogg");
    nativePlayMusicAsSound(6, 0, "m.mpc");
    nativePauseSound(7);
    nativeResumeSound(8);
    nativeStopSound(9);
    nativeStopMusicAsSound(10);
    nativeResetSound(11);
    nativeStopAllSounds();
    // Both names end in the same Java method, which is why stopAllSounds() is expected twice in a
    // row.
    nativeStopAllSound();
    nativeStopAllMusics();
    nativePlayMusic(12, 1);
    nativePauseMusic(13);
    nativeStopMusic(14);
    nativeResumeMusic(15);
    nativeLoadMusic(16, "music.mzq");
    nativeUnloadMusic(17);
    nativePauseAllSound();
    nativeResumeAllSound();
    // These two are entries that the host calls, yet they lead back into Java: they must arrive as
    // stopSound and stopMusic with the same number.
    ZQM(TrvMediaPlayer_nativeSetStopOnSound)(env, mediaPlayer(), 18);
    ZQM(TrvMediaPlayer_nativeSetStopOnMusic)(env, mediaPlayer(), 19);
    EXPECT_EQ(takeCalls(), "main: unloadSound(1)\nmain: loadSound(2,s.wav)\n"
                           "main: loadSoundPool(3,p.wav)\nmain: setVolume(4,0.25)\n"
                           "main: playSound(5,1,x.ogg)\nmain: playMusicAsSound(6,0,m.mpc)\n"
                           "main: pauseSound(7)\nmain: resumeSound(8)\nmain: stopSound(9)\n"
                           "main: stopMusicAsSound(10)\nmain: resetSound(11)\n"
                           "main: stopAllSounds()\nmain: stopAllSounds()\n"
                           "main: playMusic(12,1)\nmain: pauseMusic(13)\nmain: stopMusic(14)\n"
                           "main: resumeMusic(15)\nmain: loadMusic(16,music.mzq)\n"
                           "main: unloadMusic(17)\nmain: pauseAllSound()\n"
                           "main: resumeAllSound()\nmain: stopSound(18)\nmain: stopMusic(19)");
}

TEST_F(HostTest, PlaylistWrappersPassTheirValues)
{
    initAll();
    nativeSetPlaylist(2);
    nativePlayBGMusic();
    nativeStopMusicBG();
    nativePauseMusicBG();
    nativeResumeMusicBG();
    // The step goes out under another name, ChangeMusic, with its sign kept.
    nativeChangeStep(-1);
    // No earlier test in the declared order fills the playlist's static names array; the test of
    // long names sets it later and does not clear it.
    EXPECT_EQ(nativeGetNumPlaylists(), 0);
    EXPECT_EQ(takeCalls(), "main: SetPlaylist(2)\nmain: PlayBGMusic()\nmain: StopMusicBG()\n"
                           "main: PauseMusicBG()\nmain: ResumeMusicBG()\nmain: ChangeMusic(-1)\n"
                           "main: GetNumPlaylists()");
}

TEST_F(HostTest, NullTextsSkipTheCall)
{
    initAll();
    // The sample covers wrappers whose sole argument is the text and wrappers with a number before
    // it. In both kinds a null text must stop the call before Java is reached.
    nativeOpenBrowser(nullptr);
    nativePlayVideo(nullptr);
    ShowSpinner(nullptr);
    nativeLoadSound(1, nullptr);
    nativePlaySound(1, 1, nullptr);
    nativeLoadMusic(1, nullptr);
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(HostTest, PlaylistNamesLongerThan21BytesEndInDots)
{
    initAll();
    // A name of 21 bytes passes whole. A longer one keeps its first 18 bytes and gets three dots,
    // which makes 21 again: "Twenty-two bytes long!" has 22 bytes and becomes "Twenty-two bytes
    // l...".
    const char* names[] = {"Twenty-one bytes long", "Twenty-two bytes long!",
                           "A much longer name of a playlist", ""};
    jclass byteArrayClass = env->FindClass("[B");
    // The array has five places and the loop fills four; the last stays null for the check of a
    // missing name.
    jobjectArray array = env->NewObjectArray(5, byteArrayClass, nullptr);
    for (int i = 0; i < 4; ++i) {
        const jsize length = static_cast<jsize>(std::strlen(names[i]));
        // The empty name gives an array of length 0, which is not the same as null: it must come
        // back as an empty text.
        jbyteArray bytes = env->NewByteArray(length);
        env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(names[i]));
        env->SetObjectArrayElement(array, i, bytes);
        // The test does not run inside a Java native method, so no return to Java frees its local
        // references; they are deleted by hand.
        env->DeleteLocalRef(bytes);
    }
    jfieldID field = env->GetStaticFieldID(playlist(), "names", "[[B");
    env->SetStaticObjectField(playlist(), field, array);
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(byteArrayClass);

    const char* expected[] = {"Twenty-one bytes long", "Twenty-two bytes l...",
                              "A much longer name...", ""};
    for (int i = 0; i < 4; ++i) {
        char* name = nativeGetPlaylistName(i);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_STREQ(name, expected[i]);
        // The caller owns the returned text and releases it with free, so it has to come from the
        // malloc family and not from new.
        std::free(name);
    }
    EXPECT_EQ(nativeGetPlaylistName(4), nullptr) << "a null array gives null";
    // The count is the array's length, so the null entry is included.
    EXPECT_EQ(nativeGetNumPlaylists(), 5);
}

TEST_F(HostTest, ThrowingHostIsClearedAndLogged)
{
    initAll();
    testsupport::setStaticBoolean(hostClass("Recorder").c_str(), "throwing", true);
    // Dropping the lines of the inits leaves the log to the throwing calls alone.
    log.clear();
    nativeExit();
    // A call that threw has no usable result, so the wrapper has to answer 0 itself.
    EXPECT_EQ(nativeGetPhoneLanguage(), 0);
    nativeOpenBrowser("u");
    EXPECT_EQ(nativeGetPlaylistName(0), nullptr);
    nativeSetVolume(1, 1.0f);
    // An exception left pending would make most further JNI calls illegal, so each wrapper must
    // clear it before it returns.
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(log.contains("HostCalls: Game.Exit raised a Java exception (cleared)"));
    EXPECT_TRUE(log.contains("HostCalls: Game.GetPhoneLanguage raised a Java exception (cleared)"));
    EXPECT_TRUE(log.contains("HostCalls: Game.openBrowser raised a Java exception (cleared)"));
    EXPECT_TRUE(log.contains("HostCalls: MediaPlaylist.GetPlayListName raised a Java exception "
                             "(cleared)"));
    EXPECT_TRUE(log.contains("HostCalls: TrvMediaPlayer.setVolume raised a Java exception "
                             "(cleared)"));
}

TEST_F(HostTest, ClassesLackingTheMethodsLeaveTheWrappersDoingNothing)
{
    // Object is a valid class without the host's methods. A failed lookup leaves a
    // NoSuchMethodError pending in JNI, which the inits have to clear before they look up the next
    // method.
    jclass object = env->FindClass("java/lang/Object");
    ZQM(Game_nativeInit)(env, object);
    ZQM(TrvMediaPlayer_nativeInit)(env, object);
    ZQM(MediaPlaylist_nativeInit)(env, object);
    env->DeleteLocalRef(object);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(log.contains("HostCalls: Game has no method sendAppToBackground ()V"));
    EXPECT_TRUE(log.contains("HostCalls: TrvMediaPlayer has no method setVolume (IF)V"));
    EXPECT_TRUE(log.contains("HostCalls: MediaPlaylist has no method GetPlayListName (I)[B"));
    // In the declared order earlier tests have bound these wrappers already, so the silence shows
    // that a failed lookup also drops the former binding.
    nativeExit();
    EXPECT_EQ(nativeIsSoundLoaded(1), 0);
    EXPECT_EQ(nativeGetPlaylistName(0), nullptr);
    EXPECT_EQ(takeCalls(), "");

    // Null arguments of the inits are refused with a line and change nothing.
    log.clear();
    // One call lacks the class and the next lacks the environment, so both halves of the check are
    // reached.
    ZQM(Game_nativeInit)(env, nullptr);
    ZQM(TrvMediaPlayer_nativeInit)(nullptr, mediaPlayer());
    EXPECT_TRUE(log.contains("HostCalls: Game not initialised (no environment or class)"));
    EXPECT_TRUE(
        log.contains("HostCalls: TrvMediaPlayer not initialised (no environment or class)"));

    // A second init with the host's classes binds again.
    initAll();
    // Recovery matters beyond this line: the tests that follow share the bindings of the process.
    nativeExit();
    EXPECT_EQ(takeCalls(), "main: Exit()");
}

TEST_F(HostTest, CallsUseTheCallingThreadsEnvironment)
{
    initAll();
    JavaVM* vm = testsupport::javaVm();
    // A JNIEnv is valid on its own thread alone. The inits ran on the main thread, so a wrapper
    // that kept their environment would misuse it here instead of asking the VM for the current
    // one.
    std::thread glThread([vm] {
        JNIEnv* threadEnv = nullptr;
        // The name given at attachment becomes the Java thread's name and thereby the prefix of
        // the recorded line.
        JavaVMAttachArgs args = {JNI_VERSION_1_4, const_cast<char*>("GLThread"), nullptr};
        // An ASSERT leaves just the lambda, not the test; the check of the record after the join
        // then fails too.
        ASSERT_EQ(vm->AttachCurrentThread(reinterpret_cast<void**>(&threadEnv), &args), JNI_OK);
        nativeSetOrientation(0);
        // JNI requires an attached native thread to detach before it ends.
        vm->DetachCurrentThread();
    });
    glThread.join();
    EXPECT_EQ(takeCalls(), "GLThread: SetReorientation(0)");

    log.clear();
    // This thread is never attached, so the VM has no environment for it; the wrapper must log
    // that and return instead of attaching the thread itself.
    std::thread unknown([] { nativeExit(); });
    unknown.join();
    EXPECT_EQ(takeCalls(), "");
    EXPECT_TRUE(log.contains("HostCalls: no Java environment on this thread"));
}

TEST_F(HostTest, ProcessTouchpadAsPointerWithAndWithoutAViewRoot)
{
    jclass objectClass = env->FindClass("java/lang/Object");
    // AllocObject makes the instance without running a constructor.
    jobject notAViewRoot = env->AllocObject(objectClass);
    // The first two calls run before this test defines the view root class: one passes a null
    // object, the other an object of an unrelated class.
    EXPECT_FALSE(ZQM(Game_processTouchpadAsPointer)(env, game(), nullptr, nullptr, JNI_TRUE));
    EXPECT_FALSE(ZQM(Game_processTouchpadAsPointer)(env, game(), nullptr, notAViewRoot, JNI_TRUE))
        << "a host without the view root class";
    EXPECT_FALSE(env->ExceptionCheck());

    // Now a host that has it: the class from its own jar's build.
    std::ifstream file(VIEWROOT_CLASS_FILE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    jobject loader = nullptr;
    {
        jclass loaderClass = env->FindClass("java/lang/ClassLoader");
        jmethodID system = env->GetStaticMethodID(loaderClass, "getSystemClassLoader",
                                                  "()Ljava/lang/ClassLoader;");
        // FindClass uses the system class loader when no Java method is on the stack. Defining the
        // class in that same loader is what lets a later lookup by name find it.
        loader = env->CallStaticObjectMethod(loaderClass, system);
        ASSERT_FALSE(env->ExceptionCheck());
        env->DeleteLocalRef(loaderClass);
    }
    // The class may be there already, for instance when the tests are repeated in one process.
    // Defining it twice in one loader raises a LinkageError, so the lookup comes first.
    jclass viewRootClass = env->FindClass("android/view/ViewRoot");
    if (!viewRootClass) {
        // The failed lookup left an exception pending, and DefineClass may not be called before it
        // is cleared.
        env->ExceptionClear();
        viewRootClass = env->DefineClass("android/view/ViewRoot", loader,
                                         reinterpret_cast<const jbyte*>(bytes.data()),
                                         static_cast<jsize>(bytes.size()));
    }
    ASSERT_NE(viewRootClass, nullptr);
    jobject viewRoot = env->AllocObject(viewRootClass);
    // The field holds a boxed Boolean object, not a primitive, so it is read as an object and
    // unwrapped with booleanValue().
    jfieldID flag = env->GetFieldID(viewRootClass, "processPositionEvents", "Ljava/lang/Boolean;");
    EXPECT_TRUE(ZQM(Game_processTouchpadAsPointer)(env, game(), nullptr, viewRoot, JNI_TRUE));
    jobject value = env->GetObjectField(viewRoot, flag);
    ASSERT_NE(value, nullptr);
    jclass booleanClass = env->FindClass("java/lang/Boolean");
    EXPECT_TRUE(
        env->CallBooleanMethod(value, env->GetMethodID(booleanClass, "booleanValue", "()Z")));
    ASSERT_FALSE(env->ExceptionCheck());
    // This differs from the earlier refusal: the class now exists, and the object is refused
    // because it is not an instance of it.
    EXPECT_FALSE(ZQM(Game_processTouchpadAsPointer)(env, game(), nullptr, notAViewRoot, JNI_TRUE));

    jfieldID throwing = env->GetStaticFieldID(viewRootClass, "throwing", "Z");
    // The switch is static and outlasts the object, so it is turned off again below.
    env->SetStaticBooleanField(viewRootClass, throwing, JNI_TRUE);
    EXPECT_FALSE(ZQM(Game_processTouchpadAsPointer)(env, game(), nullptr, viewRoot, JNI_FALSE));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(log.contains("processTouchpadAsPointer: setProcessPositionEvents raised a Java "
                             "exception (cleared)"));
    env->SetStaticBooleanField(viewRootClass, throwing, JNI_FALSE);

    for (jobject local :
         {static_cast<jobject>(objectClass), notAViewRoot, loader,
          static_cast<jobject>(viewRootClass), viewRoot, value, static_cast<jobject>(booleanClass)})
        env->DeleteLocalRef(local);
}

}  // namespace

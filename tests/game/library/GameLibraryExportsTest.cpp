// The game library's face towards the host: every entry point and app-layer export under its
// literal C name, the hooked ones as real functions that their callers reach, and every native
// of the host stand-ins bound by System.load on the real VM.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/JavaVm.h"
#include "testsupport/Tools.h"

namespace {

using testsupport::commandOutput;
using testsupport::shellQuote;

// The symbol tools and System.load are both given this one path, so the file whose symbols are
// inspected is also the file the VM loads.
const std::string kLibrary = MIRETHALON_LIBRARY;
// JNI finds a native by a name built from "Java_", the package and class with dots turned to
// underscores, and the method. With this prefix "Game_nativeInit" becomes the full symbol for
// nativeInit of class Game.
const std::string kEntryPrefix = "Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_";

// Suffixes only; kEntryPrefix goes in front of each. The list is checked both ways, so a new Java_
// export needs a row here as much as a removed one must lose its row.
const char* const kEntries[] = {
    "TrvUtils_Device_nativeInit",
    "Game_nativeInit",
    "TrvMediaPlayer_nativeInit",
    "MediaPlaylist_nativeInit",
    "GameRenderer_nativeInit",
    "GameRenderer_nativeResize",
    "GameRenderer_nativeRender",
    "GameRenderer_nativeDone",
    "GameGLSurfaceView_nativePause",
    "GameGLSurfaceView_nativeResume",
    "GameGLSurfaceView_nativeOnTouch",
    "Game_nativeOnTouchGame",
    "Game_nativeOnKeyDown",
    "Game_nativeOnKeyUp",
    "Game_nativeTouchPadPressed",
    "Game_nativeTouchPadMoved",
    "Game_nativeTouchPadReleased",
    "Game_nativeAccelerator",
    "Game_nativeOrientation",
    "Game_nativeCanInterrupt",
    "Game_nativeIsSlideChange",
    "Game_nativeIsSlideEnable",
    "Game_nativeIsRightTouchPad",
    "Game_processTouchpadAsPointer",
    "TrvMediaPlayer_nativeGetTotalSounds",
    "TrvMediaPlayer_nativeGetTotalMusics",
    "TrvMediaPlayer_nativeSetStopOnSound",
    "TrvMediaPlayer_nativeSetStopOnMusic",
};

// Full names, looked up without a prefix. These are checked one way only: a missing one fails the
// test, while an extra export that doesn't start with "Java_" goes unnoticed.
const char* const kPlainExports[] = {
    "JNI_OnLoad",
    "appInit",
    "appUpdate",
    "appDestroy",
    "appPause",
    "appResume",
    "appOnTouch",
    "appOnKeyDown",
    "appOnKeyUp",
    "appOnAccelerator",
    "appOnOrientation",
    "appDebugLog",
    "appGetTotalSounds",
    "appGetTotalMusics",
    "isHtcDevice",
    "nativeRemoveLocalMP",
    "OS_GetTime",
    "notifyTouchPadPress",
    "notifyTouchPadMoved",
    "notifyTouchPadReleased",
    "getZeqLanguage",
    "nativeGetVersion",
    "nativeSendAppBackground",
    "nativeExit",
    "nativeOpenBrowser",
    "nativeIsWifiEnabled",
    "nativePause",
    "nativeGetPhoneLanguage",
    "nativelaunchTrvLive",
    "TrvLiveNotifyTrophy",
    "nativelaunchZeq",
    "nativelaunchZeq_Ostrel",
    "nativePlayVideo",
    "ShowSpinner",
    "DismissSpinner",
    "nativeSetOrientation",
    "nativeIsSoundLoaded",
    "nativeUnloadSound",
    "nativeLoadSound",
    "nativeLoadSoundPool",
    "nativeSetVolume",
    "nativePlaySound",
    "nativePlayMusicAsSound",
    "nativePauseSound",
    "nativeResumeSound",
    "nativeStopSound",
    "nativeStopMusicAsSound",
    "nativeResetSound",
    "nativeStopAllSounds",
    "nativeStopAllSound",
    "nativeStopAllMusics",
    "nativeIsMediaPlaying",
    "nativeIsMusicPlaying",
    "nativeGetSoundStatus",
    "nativeGetSoundDuration",
    "nativeGetMusicDuration",
    "nativePlayMusic",
    "nativePauseMusic",
    "nativeStopMusic",
    "nativeResumeMusic",
    "nativeLoadMusic",
    "nativeUnloadMusic",
    "nativePauseAllSound",
    "nativeResumeAllSound",
    "nativeGetNumPlaylists",
    "nativeGetPlaylistName",
    "nativeSetPlaylist",
    "nativePlayBGMusic",
    "nativeStopMusicBG",
    "nativePauseMusicBG",
    "nativeResumeMusicBG",
    "nativeChangeStep",
    "nativeDisablePlaylist",
    "SonvelSetJavaVM",
    "SonvelSetDataThreshold",
};

// The library's exported definitions: name to nm type letter.
std::map<std::string, std::string> exportedDefinitions()
{
    // --defined-only matters to the parsing below: an import has no address column, and one such
    // line would shift every later read by a field.
    std::istringstream lines(
        commandOutput(shellQuote(TARGET_NM) + " -D --defined-only " + shellQuote(kLibrary)));
    std::map<std::string, std::string> symbols;
    std::string address, type, name;
    // Reads three words at a time, so a line like "0001a2b0 T appInit" stores "T" under "appInit".
    // Empty output gives an empty map, which the first lookup in the test then reports.
    while (lines >> address >> type >> name)
        symbols[name] = type;
    return symbols;
}

// readelf's dynamic symbol line of a name, split into fields (Num Value Size Type Bind Vis Ndx
// Name).
std::vector<std::string> dynamicSymbol(const std::string& name)
{
    // -W stops readelf from cutting long names to fit the line; the prefixed entry names would
    // otherwise never compare equal.
    std::istringstream lines(
        commandOutput(shellQuote(TARGET_READELF) + " -W --dyn-syms " + shellQuote(kLibrary)));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string field; fields >> field;)
            parts.push_back(field);
        // Titles and blank lines fall out on the field count. The column heading also has eight
        // fields, but its last one is "Name", so it doesn't match either.
        if (parts.size() == 8 && parts[7] == name)
            return parts;
    }
    // An empty result means not found, so callers must check the size before indexing.
    return {};
}

TEST(GameLibraryExports, EveryEntryAndExportCarriesItsLiteralCName)
{
    const std::map<std::string, std::string> symbols = exportedDefinitions();
    std::vector<std::string> names;
    for (const char* entry : kEntries)
        names.push_back(kEntryPrefix + entry);
    names.insert(names.end(), std::begin(kPlainExports), std::end(kPlainExports));
    for (const std::string& name : names) {
        const auto found = symbols.find(name);
        // Has to be an ASSERT: the next line dereferences found, which must not be the end
        // iterator.
        ASSERT_NE(found, symbols.end()) << name << " is not exported";
        // nm prints "T" for a global symbol in the text section; a weak function ("W") or a data
        // object ("D") under the right name fails here.
        EXPECT_EQ(found->second, "T") << name;
    }
    for (const auto& symbol : symbols) {
        // Searching backwards from position 0 can only match at the start, so this is a
        // starts-with test.
        if (symbol.first.rfind("Java_", 0) != 0)
            continue;
        EXPECT_NE(std::find(names.begin(), names.end(), symbol.first), names.end())
            << "an entry nobody listed: " << symbol.first;
    }
}

TEST(GameLibraryExports, TheHookedEntriesAreRealFunctionsTheirCallersReach)
{
    for (const std::string& name :
         {kEntryPrefix + "GameRenderer_nativeInit", kEntryPrefix + "GameRenderer_nativeResize",
          std::string("appOnTouch")}) {
        const std::vector<std::string> symbol = dynamicSymbol(name);
        // Guards the reads of fields 2 (size) and 3 (type) below.
        ASSERT_EQ(symbol.size(), 8u) << name;
        EXPECT_EQ(symbol[3], "FUNC") << name;
        EXPECT_NE(std::stoul(symbol[2]), 0u) << name << " has no body";
    }
    // Disassembling one symbol at a time keeps a call made by some other function from satisfying
    // the check.
    for (const char* caller : {"GameGLSurfaceView_nativeOnTouch", "Game_nativeOnTouchGame"}) {
        const std::string body = commandOutput(
            shellQuote(TARGET_OBJDUMP) + " -d --no-show-raw-insn --disassemble=" + kEntryPrefix +
            caller + " " + shellQuote(kLibrary));
        // The closing bracket is left out so that a call through the linkage table, shown as
        // "<appOnTouch@plt>", counts as well as a direct one.
        EXPECT_NE(body.find("<appOnTouch"), std::string::npos)
            << caller << " does not call appOnTouch:\n"
            << body;
    }
}

TEST(GameLibraryExports, EveryStandInNativeBindsThroughSystemLoad)
{
    REQUIRE_JAVA_VM();
#ifdef __SANITIZE_ADDRESS__
    // The library keeps its own operator new and delete hidden inside, while the C++ library's
    // out-of-line string code allocates through the process's (here the sanitizer's): a string
    // made there and freed inline in the library is reported as mismatched. Both end in the C
    // heap outside the sanitizers; the release run loads the library.
    GTEST_SKIP() << "the game library's private operator new meets the sanitizer's";
#endif
    // Drops what the VM printed earlier, so the complaint check at the end judges only the load
    // and the calls made here.
    testsupport::takeJavaVmOutput();
    const char* const bindings = "com/torvanel/android/QVRN/TarvoKEDR/ZQM/NativeBindings";
    // The load must come before callEach, since the VM can bind a native only once the library
    // holding it is loaded.
    testsupport::loadLibrary(bindings, kLibrary.c_str());
    EXPECT_EQ(testsupport::callStaticString(bindings, "callEach"), "");
    EXPECT_FALSE(testsupport::javaEnv()->ExceptionCheck());
    // Taken once into a variable because the same text is both checked and printed on failure.
    const std::string output = testsupport::takeJavaVmOutput();
    EXPECT_FALSE(testsupport::hasJniComplaint(output)) << output;
}

}  // namespace

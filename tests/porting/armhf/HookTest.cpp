// The porting layer's hooks in a 32-bit ARM process: the host program (host/HookHost.cpp) runs
// under qemu-arm with a prefix per game-library variant, in which the game-like library and
// libPellamTARVO.so stand at their fixed paths and a recording libGLESv2.so and liblog.so in /lib.
// What the game saw, what reached GL and what the layer logged come back as lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/Tools.h"

namespace {

using Lines = std::vector<std::string>;

// Runs a scenario of the host program in the prefix of a variant.
Lines runHost(const std::string& variant, const std::string& scenario)
{
    // The scenario is left unquoted so that "repeat 100000" reaches the host as two arguments, the
    // name and the count, while the two paths are quoted against spaces. Since 2>&1 folds standard
    // error into the same text, the host's complaint about an unknown scenario would show up among
    // the lines too.
    const std::string command =
        "qemu-arm -L " +
        testsupport::shellQuote(std::string(PORTING_PREFIXES) + "/prefix-" + variant) +
        " -E LD_LIBRARY_PATH=/lib " + testsupport::shellQuote(HOOK_HOST) + " " + scenario + " 2>&1";
    const std::string output = testsupport::commandOutput(command);
    Lines lines;
    size_t start = 0;
    // A closing newline adds no empty line: for "a\nb\n" the start is 4, the size, after "b" and
    // the loop ends. Text that stops without a newline still yields its last piece, because substr
    // cuts an overlong length at the end. Empty lines in between are kept.
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

// Compares whole lines, so "frames 4" would not count a line "frames 4242". Use countPrefix where
// a line ends in an address or another value that changes from run to run.
size_t count(const Lines& lines, const std::string& line)
{
    return size_t(std::count(lines.begin(), lines.end(), line));
}

size_t countPrefix(const Lines& lines, const std::string& prefix)
{
    // A line shorter than the prefix compares as unequal, so no length check is needed first.
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

// The value after "<key> " of the first line that starts so.
std::string valueOf(const Lines& lines, const std::string& key)
{
    // The space belongs to the match: the key "libbase" does not pick up the line "libbase-missing
    // -1". Keys may hold spaces themselves, as "code before" does.
    for (const std::string& line : lines)
        if (line.compare(0, key.size() + 1, key + " ") == 0)
            return line.substr(key.size() + 1);
    // A scenario that stopped early gives this text, which then shows in the failed comparison
    // with an expected value.
    return "(none)";
}

// Joins the lines again for failure messages, so that a failed expectation shows the whole run of
// the host.
std::string all(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The layer's log names each hook by these symbols, and the tests build the expected log lines
// from them. The expected counts of 3 and 6 elsewhere follow from there being three entries here.
const char* const kFunctions[] = {
    "Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_GameRenderer_nativeInit",
    "Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_GameRenderer_nativeResize", "appOnTouch"};

// A 4x4 image of white RGBA texels as the recording library prints it: 16 texels of 4 bytes, hence
// 128 hex digits.
const std::string kWhite16 = [] {
    std::string hex;
    for (int i = 0; i < 16; ++i)
        hex += "ffffffff";
    return hex;
}();

// Holds no state; it only hands the variant's name, which selects the prefix directory, to the
// test.
class HookVariants : public ::testing::TestWithParam<const char*> {};

TEST_P(HookVariants, EntryPointsAndGlCallsReachTheReplacements)
{
    const std::string variant = GetParam();
    const Lines lines = runHost(variant, "game-first");
    const std::string text = all(lines);
    // 0x10006 is JNI_VERSION_1_6, the version JNI_OnLoad returns to the Java host.
    EXPECT_EQ(count(lines, "onload 0x10006"), 1u) << text;
    for (const char* function : kFunctions) {
        EXPECT_EQ(count(lines, "log 3 PellamTARVO Try to hook " + std::string(function) +
                                   " in lib libmirethalon"),
                  1u)
            << function << "\n"
            << text;
        EXPECT_EQ(count(lines, "log 3 PellamTARVO Hooked " + std::string(function) +
                                   " in lib libmirethalon"),
                  1u)
            << function;
        EXPECT_EQ(
            countPrefix(lines, "log 3 PellamTARVO hooking:   " + std::string(function) + " = 0x"),
            1u);
    }
    // Each record stands in both symbol tables; the second is skipped as installed.
    for (const char* record : {"custom_hook_info_nativeInit", "custom_hook_info_nativeResize",
                               "custom_hook_info_appOnTouch"})
        EXPECT_EQ(count(lines, "log 3 PellamTARVO hook info node: " + std::string(record)), 2u);
    // Only the "arm" variant is expected to be patched with ARM code; the others take the Thumb
    // form. Each of the three entry points logs its choice once.
    const bool arm = variant == "arm";
    EXPECT_EQ(countPrefix(lines, arm ? "log 3 PellamTARVO ARM using 0x"
                                     : "log 3 PellamTARVO THUMB using 0x"),
              3u);
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO warning hook is not thumb"), 0u);

    // The host passes a 1280 x 720 surface to both calls, yet the game records 800 x 480. The
    // leading 1 is the game's own call count, so the call arrived exactly once.
    EXPECT_EQ(valueOf(lines, "resize"), "1 800 480");
    EXPECT_EQ(valueOf(lines, "init"), "1 0x1234 7 800 480");
    // A touch line holds the return value, then the action, x, y and pointer the game saw.
    // Positions shrink from the surface to the game's size: 640 * 800 / 1280 = 400 and 360 * 480 /
    // 720 = 240. The far corner 1279, 719 gives 799.4 and 479.3, cut to 799 and 479, so it stays
    // inside the game's area.
    EXPECT_EQ(count(lines, "touch 1 1 400 240 0"), 1u) << text;
    EXPECT_EQ(count(lines, "touch 2 2 799 479 3"), 1u);
    EXPECT_EQ(count(lines, "touch 3 0 0 0 1"), 1u);

    // The game's resize asks for 800 x 480, its frame for 800 x 480 and a scissor box; GL gets
    // the whole surface. The compressed texture arrives decoded.
    EXPECT_EQ(count(lines, "gl glViewport 0 0 1280 720"), 3u) << text;
    // The scenario draws two frames, the second with a GL error pending, so whatever a frame does
    // is counted twice. The third viewport call above comes from the resize.
    EXPECT_EQ(count(lines, "gl glScissor 0 0 1280 720"), 2u);
    EXPECT_EQ(countPrefix(lines, "gl glViewport 0 0 800 480"), 0u);
    // Four RGBA texels: red, green, blue and white.
    EXPECT_EQ(count(lines, "gl glTexImage2D 0xde1 0 0x1908 2x2 0 0x1908 0x1401 "
                           "ff0000ff00ff00ff0000ffffffffffff"),
              2u);
    EXPECT_EQ(count(lines, "gl glTexImage2D 0xde1 0 0x1908 4x4 0 0x1908 0x1401 " + kWhite16), 2u);
    EXPECT_EQ(countPrefix(lines, "gl glCompressedTexImage2D"), 0u);
    // An error pending after an upload is logged once, at the warning level.
    EXPECT_EQ(count(lines, "log 5 PellamTARVO glTexImage2D return GL_INVALID_OPERATION"), 1u);

    // Four snapshots of the first 20 bytes of appOnTouch: before the layer loads, after it has
    // patched, while the game's function runs, and after the calls. The third must equal the
    // first, and the last must equal the second.
    const std::string before = valueOf(lines, "code before");
    EXPECT_NE(valueOf(lines, "code patched"), before);
    EXPECT_EQ(valueOf(lines, "code during"), before) << "the game's own code runs";
    EXPECT_EQ(valueOf(lines, "code after"), valueOf(lines, "code patched"));
}

// Each name picks the directory "prefix-<name>", so a new variant needs a prefix of that name as
// well as an entry here.
INSTANTIATE_TEST_SUITE_P(GameLibraries, HookVariants,
                         ::testing::Values("thumb", "arm", "sysv", "both", "now"));

TEST(Hooks, ThePatchIsRestoredAroundEveryCallAndBackAfter)
{
    for (const char* variant : {"thumb", "arm"}) {
        // The host sends doubled positions on a 1600 x 960 surface and expects them halved: call
        // 801 sends 2, 642 and the game must see 1, 321. Each check is printed once, after the
        // loop, so a single bad call in the 100000 turns it to "failed".
        const Lines lines = runHost(variant, "repeat 100000");
        for (const char* check : {"differs", "restored", "repatched", "scaled", "count"})
            EXPECT_EQ(count(lines, "check " + std::string(check) + " ok"), 1u)
                << variant << " " << check << "\n"
                << all(lines);
    }
}

TEST(Hooks, CallsThroughTheHookFromTwoThreadsTakeTurns)
{
    const Lines lines = runHost("thumb", "threads 20000");
    EXPECT_EQ(count(lines, "check repatched ok"), 1u) << all(lines);
    // Two threads make 20000 calls each, so a total below 40000 would mean calls that never
    // reached the game or updates of its counter that were lost.
    EXPECT_EQ(valueOf(lines, "touches"), "40000");
}

TEST(Hooks, AnEntryShorterThanItsPatchRefusesTheLibraryWhole)
{
    const Lines lines = runHost("short", "game-first");
    const std::string text = all(lines);
    // Refusing the game library does not fail the load: JNI_OnLoad still returns its version.
    EXPECT_EQ(count(lines, "onload 0x10006"), 1u) << text;
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO appOnTouch at 0x"), 1u) << text;
    // The host prints a newline inside a log text as a backslash and an n, hence the doubled
    // backslash in this and other expected lines.
    EXPECT_EQ(count(lines, "log 3 PellamTARVO " + std::string(PORTING_PREFIXES) +
                               "/game-short/libmirethalon.so refused: nothing is patched\\n"),
              1u);
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO Try to hook"), 0u);
    EXPECT_EQ(valueOf(lines, "resize"), "1 1280 720") << "not hooked";
    // One viewport call for each of the two frames, with the size the game asked for.
    EXPECT_EQ(count(lines, "gl glViewport 0 0 800 480"), 2u) << "imports not replaced";
    EXPECT_EQ(countPrefix(lines, "gl glCompressedTexImage2D"), 2u);
    EXPECT_EQ(valueOf(lines, "code patched"), valueOf(lines, "code before"));
}

TEST(Hooks, AForeignLibraryUnderTheNameIsRefusedWhole)
{
    const Lines lines = runHost("foreign", "mapped-foreign");
    const std::string text = all(lines);
    // These four bytes are the ELF magic, so the file is an ELF file and the refusal must come
    // from the header fields after it.
    EXPECT_EQ(count(lines, "mapped 7f454c46"), 1u) << text;
    EXPECT_EQ(count(lines, "log 3 PellamTARVO not a 32-bit little-endian elf\\n"), 1u) << text;
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO Try to hook"), 0u);
    EXPECT_EQ(count(lines, "onload 0x10006"), 1u);
    EXPECT_EQ(count(lines, "unchanged 7f454c46"), 1u);
}

TEST(Hooks, AGameLibraryLoadedAfterTheLayerGetsItsImportsReplacedOnly)
{
    const Lines lines = runHost("thumb", "layer-first");
    const std::string text = all(lines);
    // Each record stands in both symbol tables; one not installed is tried again.
    EXPECT_EQ(count(lines, "log 3 PellamTARVO cannot find lib: libmirethalon\\n"), 6u) << text;
    // The two tries per function come from the two symbol tables, as with the missing library
    // above.
    for (const char* function : kFunctions)
        EXPECT_EQ(count(lines, "log 3 PellamTARVO can't find: " + std::string(function) + "\\n"),
                  2u);
    EXPECT_EQ(valueOf(lines, "resize"), "1 1280 720") << "not hooked";
    // The viewport follows the recorded size, which only the resize hook records.
    EXPECT_EQ(count(lines, "gl glViewport 0 0 0 0"), 2u) << text;
    EXPECT_EQ(countPrefix(lines, "gl glCompressedTexImage2D"), 0u);
    // This scenario draws a single frame, so the decoded texture appears once, not twice as in
    // "game-first".
    EXPECT_EQ(count(lines, "gl glTexImage2D 0xde1 0 0x1908 4x4 0 0x1908 0x1401 " + kWhite16), 1u);
}

TEST(Hooks, DirectHookUnhookCacheFlushAndLibraryBase)
{
    const Lines lines = runHost("arm", "direct");
    const std::string text = all(lines);
    // The host prints the return value, then whether the base found equals the one dladdr reports
    // for the game library.
    EXPECT_EQ(valueOf(lines, "libbase"), "0 matches") << text;
    EXPECT_EQ(valueOf(lines, "libbase-missing"), "-1");
    EXPECT_EQ(count(lines, "log 3 PellamTARVO cannot find lib\\n"), 1u);
    EXPECT_EQ(valueOf(lines, "hook_direct"), "1");
    EXPECT_EQ(valueOf(lines, "flush"), "0");
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO addr  = "), 1u);
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO hookf = "), 1u);
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO orig = "), 1u);
    // ARM code at a word address, a Thumb replacement at an odd one.
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO addr 0x"), 1u);
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO unhooking  = "), 1u) << "no name was given";
    // The game's counter goes from 1 to 2 across the hooked call, which returned 4242: the
    // replacement ran instead of the game's function, not in addition to it.
    EXPECT_EQ(count(lines, "frames 1"), 1u) << text;
    EXPECT_EQ(count(lines, "frames 4242"), 1u);
    EXPECT_EQ(count(lines, "frames 2"), 1u) << "the game's own code again";
    EXPECT_EQ(valueOf(lines, "unhook"), "1");
    EXPECT_EQ(valueOf(lines, "code"), "restored");
}

TEST(Hooks, OtherLibrariesAndUnlistedImportsAreLeftAlone)
{
    const Lines lines = runHost("thumb", "unlisted");
    const std::string text = all(lines);
    EXPECT_EQ(valueOf(lines, "exports"), "0") << text;
    EXPECT_EQ(countPrefix(lines, "log 3 PellamTARVO Try to hook"), 0u);
    EXPECT_EQ(valueOf(lines, "code after"), valueOf(lines, "code before"));
    // The host asks for a replacement of each name in turn and prints the pointer it gets back;
    // null means that no import was replaced.
    EXPECT_EQ(valueOf(lines, "import game_calls"), "(nil)");
    EXPECT_EQ(valueOf(lines, "import glClear"), "(nil)");
    EXPECT_EQ(valueOf(lines, "import appOnTouch"), "(nil)");
    EXPECT_EQ(valueOf(lines, "import null"), "(nil)");
    // The host loads the layer here without calling JNI_OnLoad and draws one frame.
    EXPECT_EQ(count(lines, "gl glViewport 0 0 800 480"), 1u)
        << "the game's GL calls go straight on";
    EXPECT_EQ(countPrefix(lines, "gl glCompressedTexImage2D"), 1u);
}

}  // namespace

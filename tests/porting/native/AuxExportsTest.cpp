// The porting layer's auxiliary exports: the fixed GPU strings, the library-base lookup against
// the dynamic linker's own view, the pseudo-terminal opener read back through termios, and the
// string utilities.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "porting/AuxExports.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"

namespace {

using testsupport::LogCapture;

// The priority Android's log gives to debug messages.
constexpr int kDebug = 3;

std::string text(const unsigned char* s)
{
    // A null result becomes readable text, because building a std::string from a null pointer is
    // undefined.
    return s ? reinterpret_cast<const char*>(s) : "(null)";
}

TEST(AuxExports, GlGetStringReportsAnAdreno320)
{
    // The four names are GL_VENDOR, GL_RENDERER, GL_VERSION and GL_EXTENSIONS, in that order.
    EXPECT_EQ(text(my_glGetString(0x1F00)), "Qualcomm");
    EXPECT_EQ(text(my_glGetString(0x1F01)), "Adreno (TM) 320");
    EXPECT_EQ(text(my_glGetString(0x1F02)), "OpenGL ES 2.0 V@6.0 AU@04.02.02.60.051 (CL@2997615)");
    EXPECT_EQ(text(my_glGetString(0x1F03)), "GL_OES_compressed_ETC1_RGB8_texture "
                                            "GL_AMD_compressed_ATC_texture GL_AMD_program_binary");
    // The values just above and just below the four known names, and then
    // GL_SHADING_LANGUAGE_VERSION, give null.
    EXPECT_EQ(my_glGetString(0x1F04), nullptr);
    EXPECT_EQ(my_glGetString(0x1EFF), nullptr);
    EXPECT_EQ(my_glGetString(0x8B8C), nullptr);
    EXPECT_EQ(my_glGetError(), 0u);
}

TEST(AuxExports, FindLibbaseGivesTheLoadAddressTheLinkerReports)
{
    // A C library function no sanitizer intercepts.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info), 0);
    LogCapture log;
    unsigned long base = 0;
    EXPECT_EQ(find_libbase(getpid(), "libc.so", &base), 0);
    EXPECT_EQ(base, reinterpret_cast<unsigned long>(info.dli_fbase));
    // A successful lookup logs nothing; the two failures below log one line each.
    EXPECT_EQ(log.count(), 0u);

    EXPECT_EQ(find_libbase(getpid(), "libnothing-here", &base), -1);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"cannot find lib\n"});
    log.clear();
    // No process has the id -1, so its map file cannot be opened. That failure is reported twice,
    // on standard output and in the log, and the capture must start before the call to see the
    // first.
    testing::internal::CaptureStdout();
    EXPECT_EQ(find_libbase(-1, "libc.so", &base), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open /proc/-1/maps for reading\n");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"cannot read memory map\n"});
}

TEST(AuxExports, StartComsOpensARawPseudoTerminal)
{
    LogCapture log;
    EXPECT_EQ(start_coms(nullptr, nullptr), 0);
    // An assertion, because the lines below read the first record and must not run without one.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].text, "coms == null!\n");
    EXPECT_EQ(log.records()[0].priority, kDebug);
    log.clear();

    int fd = -1;
    char name[64] = "";
    ASSERT_EQ(start_coms(&fd, name), 1);
    EXPECT_GE(fd, 0);
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(std::string(name).rfind("/dev/pts/", 0), 0u) << name;
    termios master{};
    ASSERT_EQ(tcgetattr(fd, &master), 0);
    // No local flags means no echo, no line buffering and no signals from control characters.
    EXPECT_EQ(master.c_lflag, 0u);
    // The slave side of a raw master opens; the name is its path.
    const int slave = open(name, O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    close(slave);
    close(fd);
    EXPECT_EQ(log.count(), 0u);
}

TEST(AuxExports, FindFilePathFromFdWritesThePathAsHex)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("some file.txt", std::string("x"));
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Each path byte takes two digits and the text needs a terminator, so 239 bytes hold a path of
    // up to 119 characters.
    char out[239];
    ASSERT_EQ(find_file_path_from_fd(1000, getpid(), fd, out), 1);
    std::string decoded;
    for (size_t i = 0; out[i]; i += 2)
        decoded += char(std::stoi(std::string(out + i, 2), nullptr, 16));
    // Compares the decoded path, so the space in the file name must survive the round trip.
    EXPECT_EQ(decoded, path);
    close(fd);

    LogCapture log;
    // A descriptor number this process does not have open; the call returns 0 and the log carries
    // the system's error text.
    EXPECT_EQ(find_file_path_from_fd(1000, getpid(), 987654, out), 0);
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Error finding path for uid:1000, pid:" + std::to_string(getpid()) +
                               ", fd:987654, errormsg:No such file or directory"});
}

TEST(AuxExports, ToHexWritesLowerCaseDigitPairs)
{
    char out[16];
    to_hex("abc", out, 3);
    EXPECT_STREQ(out, "616263");
    // 0xff must give two digits even where char is signed, and the zero byte in the middle shows
    // that the length, not a terminator, ends the input.
    to_hex("\xff\x00\x7f", out, 3);
    EXPECT_STREQ(out, "ff007f");
    // The buffer still holds "ff007f", so this passes only if a zero length writes the terminator.
    to_hex("", out, 0);
    EXPECT_STREQ(out, "");
}

TEST(AuxExports, ArrayToStringQuotesAndJoins)
{
    struct SCase {
        std::vector<const char*> strings;
        const char* joined;
    };
    // The backslashes in the raw strings are part of the result: each quote is expected with a
    // backslash before it. An empty string still gives a pair of quotes, while an empty array
    // gives no text.
    const SCase cases[] = {
        {{"a", "bc"}, R"(\"a\",\"bc\")"},
        {{"one"}, R"(\"one\")"},
        {{""}, R"(\"\")"},
        {{}, ""},
    };
    for (const SCase& c : cases) {
        std::vector<const char*> array = c.strings;
        // A null pointer ends the array; for the empty case it is the only element.
        array.push_back(nullptr);
        char* joined = array_to_string(12345, array.data());
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, c.joined);
        // The result belongs to the caller and is released with free.
        std::free(joined);
    }
    // A null array gives null, unlike an array without strings, which gives an empty text.
    EXPECT_EQ(array_to_string(0, nullptr), nullptr);
}

TEST(AuxExports, GetIdIsTheTimeInSeconds)
{
    const long before = long(time(nullptr));
    const long id = get_id();
    // The clock may tick between the calls, so the id is held between two readings and not
    // compared with one.
    EXPECT_GE(id, before);
    EXPECT_LE(id, long(time(nullptr)));
}

}  // namespace

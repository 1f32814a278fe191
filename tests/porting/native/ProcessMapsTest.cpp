// The memory-map reader: lines as the kernel writes them (paths with spaces, "(deleted)",
// anonymous and special mappings), the merging of consecutive lines of one path, and this
// process's own map against the dynamic linker.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "porting/ProcessMaps.h"

namespace {

using pellam::ProcessMaps;
using pellam::SMapping;

// The last line ends without a newline, so the parser has to accept a final line that only the
// given length ends. The line at 0x14000 has no path, and the one at 0x50000 stops after its
// addresses.
const char kMaps[] =
    "00010000-00012000 r-xp 00000000 08:01 1234       /system/lib/libmirethalon.so\n"
    "00012000-00013000 r--p 00002000 08:01 1234       /system/lib/libmirethalon.so\n"
    "00013000-00014000 rw-p 00003000 08:01 1234       /system/lib/libmirethalon.so\n"
    "00014000-00020000 rw-p 00000000 00:00 0 \n"
    "00020000-00021000 r-xp 00000000 08:01 77         /data/my apps/libPellamTARVO.so\n"
    "00021000-00022000 rw-p 00001000 08:01 77         /data/my apps/libPellamTARVO.so\n"
    "00030000-00031000 r-xp 00000000 08:01 99         /data/libold.so (deleted)\n"
    "00031000-00032000 r-xp 00000000 08:01 98         /data/libold.so\n"
    "00040000-00041000 r-xp 00000000 08:01 1234       /system/lib/libmirethalon.so\n"
    "ffff0000-ffff1000 r-xp 00000000 00:00 0          [vectors]\n"
    "garbage line\n"
    "00050000-00051000\n"
    "00060000-00061000 rwxp 00000000 00:00 0";

struct SExpected {
    uintptr_t start, end;
    const char* path;
};

TEST(ProcessMaps, MergesConsecutiveLinesOfOnePath)
{
    ProcessMaps maps;
    maps.parse(kMaps, std::strlen(kMaps));
    // Thirteen lines become eight ranges: two malformed ones drop out, three libmirethalon lines
    // join into one range and two libPellamTARVO lines into another. Touching addresses alone do
    // not join lines: 0x14000 ends the library and starts the pathless mapping, which is reported
    // as [memory].
    const SExpected expected[] = {
        {0x10000, 0x14000, "/system/lib/libmirethalon.so"},
        {0x14000, 0x20000, "[memory]"},
        {0x20000, 0x22000, "/data/my apps/libPellamTARVO.so"},
        {0x30000, 0x31000, "/data/libold.so (deleted)"},
        {0x31000, 0x32000, "/data/libold.so"},
        {0x40000, 0x41000, "/system/lib/libmirethalon.so"},  // not consecutive: its own range
        {0xffff0000, 0xffff1000, "[vectors]"},
        {0x60000, 0x61000, "[memory]"},
    };
    // A wrong count stops the test here, because the loop below indexes ranges() by the size of
    // the expected table.
    ASSERT_EQ(maps.ranges().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(maps.ranges()[i].start, expected[i].start) << i;
        EXPECT_EQ(maps.ranges()[i].end, expected[i].end) << i;
        EXPECT_EQ(maps.ranges()[i].path, expected[i].path) << i;
    }
    EXPECT_EQ(maps.lines().size(), 11u) << "the two malformed lines are skipped";
    // Merging leaves the single lines intact: entry 0 is r-xp and entry 2 is rw-p, though both lie
    // in the first range.
    EXPECT_TRUE(maps.lines()[0].executable);
    EXPECT_FALSE(maps.lines()[0].writable);
    EXPECT_TRUE(maps.lines()[2].writable);
    EXPECT_FALSE(maps.lines()[2].executable);
}

TEST(ProcessMaps, FindsLibrariesByTheStartOfTheirFileName)
{
    ProcessMaps maps;
    maps.parse(kMaps, std::strlen(kMaps));
    ASSERT_NE(maps.findLibrary("libmirethalon"), nullptr);
    EXPECT_EQ(maps.findLibrary("libmirethalon")->start, 0x10000u);
    EXPECT_EQ(maps.findLibrary("libmirethalon")->end, 0x14000u);
    ASSERT_NE(maps.findLibrary("libPellam"), nullptr);
    EXPECT_EQ(maps.findLibrary("libPellam")->start, 0x20000u);
    // Two file names start with libold; the mapping at 0x30000 comes first in the map and is the
    // one returned.
    EXPECT_EQ(maps.findLibrary("libold")->path, "/data/libold.so (deleted)");
    EXPECT_EQ(maps.findLibrary("system"), nullptr) << "a folder name is no file name";
    EXPECT_EQ(maps.findLibrary("libz"), nullptr);

    ASSERT_NE(maps.lineHolding(0x12ffc, 4), nullptr);
    EXPECT_EQ(maps.lineHolding(0x12ffc, 4)->start, 0x12000u);
    EXPECT_EQ(maps.lineHolding(0x12ffe, 4), nullptr) << "crosses into the next line";
    EXPECT_EQ(maps.lineHolding(0x22000, 1), nullptr);
}

TEST(ProcessMaps, ReadsThisProcessAsTheLinkerLoadedIt)
{
    ProcessMaps maps;
    ASSERT_TRUE(maps.read(getpid()));
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &info), 0);
    // dli_fname can carry folders, while findLibrary compares file names, so the path is cut after
    // its last slash.
    const char* slash = std::strrchr(info.dli_fname, '/');
    const std::string file = slash ? slash + 1 : info.dli_fname;
    const SMapping* library = maps.findLibrary(file.c_str());
    ASSERT_NE(library, nullptr) << file;
    // dli_fbase is the address the library was loaded at, so it has to equal the start of the
    // merged range, not just lie inside it.
    EXPECT_EQ(library->start, reinterpret_cast<uintptr_t>(info.dli_fbase));
    const uintptr_t code = reinterpret_cast<uintptr_t>(&dlopen);
    EXPECT_GE(code, library->start);
    EXPECT_LT(code, library->end);
    // The merged range can span segments with different permissions, so the execute flag is
    // checked on the single line that holds dlopen.
    ASSERT_NE(maps.lineHolding(code, 4), nullptr);
    EXPECT_TRUE(maps.lineHolding(code, 4)->executable);
}

}  // namespace

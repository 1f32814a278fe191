/*
 * Checks the bytes of BRES files three ways: against hex worked out by hand, against the JSON a
 * Python reader prints, and by spoiling single fields through BresHooks. A test places blocks and
 * strings in a Bres, links the returned places with ref and root, and calls bytes(), which lays
 * out a 48-byte header, the offset table, the main data and the tail. Each listed reference adds
 * four bytes to the table, so one more reference shifts everything behind it. The hook and refusal
 * tests build on tinyFile, so a change to it moves their offsets too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "databuild/Bres.h"
#include "devtools/databuild/KitSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using databuild::Bres;
using databuild::BresExternal;
using databuild::BresHooks;
using databuild::BresPlace;
using kitsupport::hex;

// One record of two references (to a string and to the tail), one string, the root at the
// record, a tail of 8 bytes.
Bres tinyFile()
{
    Bres file;
    // The filler is nonzero so that a reference word left unwritten would show as ee in the
    // expected bytes.
    const BresPlace record = file.main(std::vector<uint8_t>(8, 0xEE));
    const BresPlace text = file.string("hi");
    const BresPlace tail = file.tail({1, 2, 3, 4, 5, 6, 7, 8});
    file.ref(record, text);
    // The value written here is the tail's file offset: 48 for the header, 4 entries of 4 bytes, 8
    // for the record and 8 for the string make 80, or 0x50.
    file.ref(record + 4, tail);
    file.root(record);
    return file;
}

// Words are little-endian, so the file size 88 reads 58000000. A string is a length word, its
// characters and zeros up to the next word, and a reference points at the length word: 64 + 8 =
// 72, or 0x48. Without a dependency its offset is 40, where a zero word stands.
TEST(KitGoldenTest, TinyBresByHand)
{
    EXPECT_EQ(hex(tinyFile().bytes()),
              // magic, flags, header size, file size, count, origin, table offset
              "42524553000000003000000058000000040000000000000030000000"
              // word 28, root, dependency offset (word 40), word 40, tail size
              "00000000400000002800000000000000"
              "08000000"
              // the table: word 28, the record's two references, the root
              "1c000000400000004400000020000000"
              // the record, the string "hi"
              "48000000500000000200000068690000"
              "0102030405060708");
}

// A main block ending in a record of one byte: references into the tail point past the padding
// the main block is written with.
TEST(KitGoldenTest, TailReferencesSkipThePaddingOfTheMainData)
{
    Bres file;
    const BresPlace record = file.main(std::vector<uint8_t>(4, 0xEE));
    // Three entries end the table at 60, the record ends at 64 and this byte is padded to 68. The
    // tail reference must therefore be 68 (0x44), not 65.
    file.main({0xAB});
    const BresPlace tail = file.tail({1, 2, 3, 4});
    file.ref(record, tail);
    file.root(record);
    EXPECT_EQ(hex(file.bytes()),
              // magic, flags, header size, file size, count, origin, table offset
              "42524553000000003000000048000000030000000000000030000000"
              // word 28, root, dependency offset (word 40), word 40, tail size
              "000000003c0000002800000000000000"
              "04000000"
              // the table: word 28, the record's reference, the root
              "1c0000003c00000020000000"
              // the record (the tail at 68), the byte and its padding, the tail
              "44000000ab00000001020304");
}

// The result is compared as text, so the order of the keys matters. The root is passed with the
// origin already added, as in 0x80000000u + 60.
std::string headerJson(uint32_t fileSize, uint32_t count, uint32_t origin, uint32_t root,
                       uint32_t dependency, uint32_t tail)
{
    return "{\"magic\":\"BRES\",\"flags\":0,\"header_size\":48,\"file_size\":" +
           std::to_string(fileSize) + ",\"count\":" + std::to_string(count) +
           ",\"origin\":" + std::to_string(origin) +
           ",\"table_offset\":48,\"root\":" + std::to_string(root) +
           ",\"dependency_offset\":" + std::to_string(dependency) +
           ",\"tail_size\":" + std::to_string(tail) + "}";
}

// The same file name is used on each call, so a caller must be done with one file before asking
// for the next.
std::string readBres(const testsupport::TempDir& dir, const std::vector<uint8_t>& bytes)
{
    return kitsupport::readBack("bres", dir.write("file.bres", bytes), "strings");
}

// The dependency file of the cross-file case: registered in slot 1, a string after a record.
Bres dependencyFile()
{
    Bres file;
    // The origin sets bit 31 in the file's own positions, such as the root. The reader still lists
    // the places relative to their block.
    file.setOrigin(0x80000000u);
    const BresPlace record = file.main(std::vector<uint8_t>(4, 0));
    file.ref(record, file.string("dep"));
    file.root(record);
    return file;
}

// Compares the whole JSON text, final newline included, so the order of the table entries is
// checked as well: word 28, the references in the main data, then the root if it is not null.
TEST(KitBresReaderTest, PythonReadsEveryDocumentBack)
{
    const std::string entry0 = "{\"place\":[\"header\",28],\"value\":0}";
    struct Case {
        const char* name;
        // A function type lets lambdas and the named builders above share one table of cases.
        std::function<Bres()> build;
        std::string expected;
    } cases[] = {
        {"no tail",
         [] {
             // Two entries put the main data at 56. The string takes a length word and one padded
             // word, which gives a file of 64 bytes.
             Bres file;
             file.root(file.string("a"));
             return file;
         },
         "{\"header\":" + headerJson(64, 2, 0, 56, 40, 0) + ",\"dependency\":null,\"table\":[" +
             entry0 +
             ",{\"place\":[\"header\",32],\"value\":[\"main\",0]}],\"strings\":[{\"at\":[\"main\","
             "0],\"text\":\"a\"}]}\n"},
        {"a tail", tinyFile,
         "{\"header\":" + headerJson(88, 4, 0, 64, 40, 8) + ",\"dependency\":null,\"table\":[" +
             entry0 +
             ",{\"place\":[\"main\",0],\"value\":[\"main\",8]},{\"place\":[\"main\",4],\"value\":"
             "[\"tail\",0]},{\"place\":[\"header\",32],\"value\":[\"main\",0]}],\"strings\":[{"
             "\"at\":[\"main\",8],\"text\":\"hi\"}]}\n"},
        {"a dependency",
         [] {
             // The dependency is set first, so its record opens the main data at 56 and takes 4 +
             // 12 = 16 bytes. The string follows at main 16, which is file offset 72.
             Bres file;
             file.dependency("common.bdae");
             file.root(file.string("xy"));
             return file;
         },
         // The record: 12 (length), 11 characters and the zero.
         "{\"header\":" + headerJson(80, 2, 0, 72, 56, 0) +
             ",\"dependency\":\"common.bdae\",\"table\":[" + entry0 +
             ",{\"place\":[\"header\",32],\"value\":[\"main\",16]}],\"strings\":[{\"at\":[\"main\","
             "16],\"text\":\"xy\"}]}\n"},
        {"the dependency's own references with origin bit 31", dependencyFile,
         "{\"header\":" + headerJson(72, 3, 0x80000000u, 0x80000000u + 60, 40, 0) +
             ",\"dependency\":null,\"table\":[{\"place\":[\"header\",28],\"value\":0},{\"place\":["
             "\"main\",0],\"value\":[\"main\",4]},{\"place\":[\"header\",32],\"value\":[\"main\","
             "0]}],\"strings\":[{\"at\":[\"main\",4],\"text\":\"dep\"}]}\n"},
        {"references into the file in slot 1",
         [] {
             // The other file is built only to ask it for positions. Its string lies at 48 + 3 * 4
             // + 4 = 64 and its root word at 32, which is what the reader lists under slot1.
             // Strings over there are not collected, so the list stays empty.
             const Bres other = dependencyFile();
             Bres file;
             const BresPlace record = file.main(std::vector<uint8_t>(8, 0));
             file.ref(record, BresExternal{1, other.position({BresPlace::Main, 4})});
             file.ref(record + 4, BresExternal{1, other.position(Bres::rootPlace())});
             file.root(record);
             return file;
         },
         "{\"header\":" + headerJson(72, 4, 0, 64, 40, 0) + ",\"dependency\":null,\"table\":[" +
             entry0 +
             ",{\"place\":[\"main\",0],\"value\":[\"slot1\",64]},{\"place\":[\"main\",4],"
             "\"value\":[\"slot1\",32]},{\"place\":[\"header\",32],\"value\":[\"main\",0]}],"
             "\"strings\":[]}\n"},
        {"null references are zero and not listed",
         [] {
             Bres file;
             // Only the second word is listed, so the table has two entries. An empty string still
             // gets a record, a length word and a padded terminator, which brings the file to 56 +
             // 8 + 8 = 72 bytes.
             const BresPlace record = file.main(std::vector<uint8_t>(8, 0xEE));
             file.ref(record, std::nullopt);
             file.ref(record + 4, file.string(""));
             file.root(std::nullopt);
             return file;
         },
         "{\"header\":" + headerJson(72, 2, 0, 0, 40, 0) + ",\"dependency\":null,\"table\":[" +
             entry0 +
             ",{\"place\":[\"main\",4],\"value\":[\"main\",8]}],\"strings\":[{\"at\":[\"main\",8]"
             ",\"text\":\"\"}]}\n"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBres(dir, c.build().bytes()), c.expected);
    }
}

// The name is added after the record and the string, so its record lands at main 16, file offset
// 80, and pushes the tail to 88.
Bres withDependency(const std::string& name)
{
    Bres file = tinyFile();
    file.dependency(name);
    return file;
}

TEST(KitBresHookTest, EachHookChangesOnlyItsField)
{
    struct Case {
        std::string name;
        Bres file;
        BresHooks hooks;
        // The difference must begin exactly at first, while last is only an upper bound, because a
        // changed word can keep some of its bytes.
        size_t first;
        size_t last;
    };
    std::vector<Case> cases;
    for (size_t word = 0; word < 48; word += 4) {
        BresHooks h;
        // The key is the word's byte offset in the header. No byte of the tiny header is 0xA5, so
        // the difference starts at the word's first byte.
        h.headerWords[word] = 0xA5A5A5A5u;
        cases.push_back({"header word " + std::to_string(word), tinyFile(), h, word, word + 3});
    }
    auto hooked = [](std::function<void(BresHooks&)> set) {
        BresHooks h;
        set(h);
        return h;
    };
    // The tiny file: the table at 48, the record at 64, the dependency record after the
    // string, at 80.
    cases.push_back({"an entry listing a place outside", tinyFile(),
                     hooked([](BresHooks& h) { h.entries[2] = 0x1000; }), 56, 57});
    // Entry 1 sits at 48 + 4 = 52. Changing 64 to 65 touches its low byte alone.
    cases.push_back({"an entry listing an unaligned place", tinyFile(),
                     hooked([](BresHooks& h) { h.entries[1] = 65; }), 52, 52});
    // Values are numbered like the entries: value 1 is the word that entry 1 lists, at offset 64.
    // It goes from 0x48 to 0x7000, which changes two bytes.
    cases.push_back({"a value outside", tinyFile(),
                     hooked([](BresHooks& h) { h.values[1] = 0x7000; }), 64, 65});
    cases.push_back(
        {"the root's value", tinyFile(), hooked([](BresHooks& h) { h.values[3] = 1; }), 32, 32});
    // The true length is 3, two characters and the zero. Lengths 0 and 1 change byte 80 only,
    // while 257 (0x101) changes 80 and 81. Capturing the loop variable by reference works because
    // hooked calls the function at once.
    for (uint32_t length : {0u, 1u, 257u}) {
        cases.push_back({"dependency length " + std::to_string(length), withDependency("ab"),
                         hooked([&](BresHooks& h) { h.dependencyLength = length; }), 80, 81});
    }
    // The characters lie at 84 and 85, so only the terminator and its padding at 86 and 87 may
    // change.
    cases.push_back({"an unterminated dependency", withDependency("ab"),
                     hooked([](BresHooks& h) { h.unterminatedDependency = true; }), 86, 87});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kitsupport::Difference d =
            kitsupport::difference(c.file.bytes(), c.file.bytes(c.hooks));
        EXPECT_TRUE(d.sameSize);
        EXPECT_EQ(d.first, c.first);
        EXPECT_GE(d.last, c.first);
        EXPECT_LE(d.last, c.last);
    }
}

TEST(KitBresHookTest, CutFileKeepsItsFirstBytes)
{
    const Bres file = tinyFile();
    BresHooks cut;
    cut.cutAt = 50;
    const std::vector<uint8_t> whole = file.bytes();
    EXPECT_EQ(file.bytes(cut), std::vector<uint8_t>(whole.begin(), whole.begin() + 50));
    // A cut beyond the 88 bytes of the file leaves it whole and does not extend it.
    cut.cutAt = 1000;
    EXPECT_EQ(file.bytes(cut), whole);
}

TEST(KitBresReaderTest, PythonRefusesBrokenFilesWithOneLine)
{
    auto hooked = [](std::function<void(BresHooks&)> set) {
        BresHooks h;
        set(h);
        return h;
    };
    // Each line follows from the tiny layout. Eleven entries would end at 48 + 44 = 92, past the
    // 88 bytes; 65 is byte 1 of the main data, which starts at 64; 52 lies inside the table from
    // 48 to 64; a length of 257 is reported rounded up to whole words, as 260.
    const struct {
        const char* name;
        Bres file;
        BresHooks hooks;
        std::string line;
    } cases[] = {
        {"a wrong magic byte", tinyFile(),
         hooked([](BresHooks& h) { h.headerWords[0] = 0x53455243; }), "bad magic 43524553"},
        {"a cut file", tinyFile(), hooked([](BresHooks& h) { h.cutAt = 80; }),
         "file size 88, the file has 80"},
        {"a header size not 48", tinyFile(), hooked([](BresHooks& h) { h.headerWords[8] = 44; }),
         "header size 44, not 48"},
        {"a table past the end", tinyFile(), hooked([](BresHooks& h) { h.headerWords[16] = 11; }),
         "the offset table of 11 entries passes the end"},
        {"an unaligned place", tinyFile(), hooked([](BresHooks& h) { h.entries[1] = 65; }),
         "entry 1: place main:1 is not a word of its block"},
        {"a place in the table", tinyFile(), hooked([](BresHooks& h) { h.entries[1] = 52; }),
         "offset 52 points into the offset table"},
        {"a dependency past 256 bytes", withDependency("ab"),
         hooked([](BresHooks& h) { h.dependencyLength = 257; }),
         "dependency name of 260 bytes passes 256"},
        {"an unterminated dependency", withDependency("ab"),
         hooked([](BresHooks& h) { h.unterminatedDependency = true; }),
         "dependency name without its terminator"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("broken.bres", c.file.bytes(c.hooks));
        // Error output is merged and the exit status appended, so the exact comparison also fails
        // on a traceback, a second message or a zero status.
        EXPECT_EQ(testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                             testsupport::shellQuote(DATABUILD_READER) + " bres " +
                                             testsupport::shellQuote(path) + " 2>&1; echo exit $?"),
                  "read_data.py: " + path + ": " + c.line + "\nexit 1\n");
    }
}

// A length of 1 covers the terminator alone, so it names nothing, just like 0. The unspoiled file
// at the end shows that the name is read when its length is intact.
TEST(KitBresReaderTest, DependencyLengthsOfZeroAndOneMeanNone)
{
    testsupport::TempDir dir;
    for (uint32_t length : {0u, 1u}) {
        BresHooks h;
        h.dependencyLength = length;
        const std::string json = readBres(dir, withDependency("ab").bytes(h));
        EXPECT_NE(json.find("\"dependency\":null"), std::string::npos) << json;
    }
    EXPECT_NE(readBres(dir, withDependency("ab").bytes()).find("\"dependency\":\"ab\""),
              std::string::npos);
}

}  // namespace

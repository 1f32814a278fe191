/*
 * Checks the databuild library, its command-line program and the game's loader against each other.
 * The output is compared with bytes worked out by hand, with what the separate Python reader
 * prints, and with what the game's FileStream hands back. Most tests build an index, a string
 * table or a data root in memory, write it to a temporary folder of their own and read it back by
 * one of those routes. The program's tests run it through the shell and hold its files against the
 * library's result for the same entries. The game's root path is a process-wide variable, so the
 * test that sets it also clears it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "databuild/Bytes.h"
#include "databuild/ResArray.h"
#include "databuild/StrTable.h"
#include "devtools/databuild/KitSupport.h"
#include "generic/io/FileStream.h"
#include "generic/io/PackedFile.h"
#include "generic/res/ResourcePath.h"
#include "obfs/ObfsPack.h"
#include "talvek/AppPath.h"
#include "testsupport/TempDir.h"

namespace {

using databuild::ResEntry;
using kitsupport::hex;
using kitsupport::json;
using testsupport::commandOutput;
using testsupport::shellQuote;

// True for anything stat can reach, directories included. An empty path gives false, so a packed
// path that comes back as "" counts as a missing file in the tests below.
bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Rebuilds the exact line the Python reader prints for an index, newline included, so whole
// outputs can be compared as text. The position in the lists is the id, and shorts must be at
// least as long as dvd because both are read with the same i.
std::string recordsJson(const std::vector<std::string>& dvd, const std::vector<std::string>& shorts)
{
    std::string out = "{\"count\":" + std::to_string(dvd.size()) + ",\"records\":[";
    for (size_t i = 0; i < dvd.size(); ++i) {
        out += (i ? "," : "") + std::string("{\"dvd\":") + json(dvd[i]) +
               ",\"short\":" + json(shorts[i]) + "}";
    }
    return out + "]}\n";
}

// Numbers are little-endian and 32 bits wide: the count 2, then for each entry the length and
// bytes of its name, then the length and bytes of its short name. "data/B.Txt" keeps its case as
// the full name, while its short name drops the folder, turns to lower case and has an underscore
// for the dot: "b_txt".
TEST(KitGoldenTest, TwoEntryIndexByHand)
{
    const auto index = databuild::buildResArray({{"data/a.bin", {}, {}}, {"data/B.Txt", {}, {}}});
    ASSERT_TRUE(index.ok);
    EXPECT_EQ(hex(index.bytes), "02000000"
                                "0a000000646174612f612e62696e05000000615f62696e"
                                "0a000000646174612f422e54787405000000625f747874");
}

// One table, two strings, then the table's name behind a 16-bit length. The name block takes 9
// bytes ("title" and "ok" with their zeros) and the texts 7 ("Hi" and "OK!" with theirs, their
// length fields not counted). The offsets 0 and 6 say where each name starts in its block. Each
// text follows behind a 16-bit length that leaves out its closing zero.
TEST(KitGoldenTest, TwoStringTableByHand)
{
    const auto bytes = databuild::buildStringTables({{"menu", {{"title", "Hi"}, {"ok", "OK!"}}}});
    EXPECT_EQ(hex(bytes), "01000000"
                          "0200000004006d656e75"
                          "09000000070000000000060074697"
                          "46c65006f6b00"
                          "0200486900"
                          "03004f4b2100");
}

// The first byte and the 16-bit value fill 3 bytes, so align(4, 0xAA) adds one AA. The first 14
// bytes end after "ab", and the second align pads with two zeros to 16. Patches overwrite in
// place: 0x1234 lands at byte 1 as 34 12, and -1 replaces the 32-bit value at byte 4. The last
// align(1) must add nothing.
TEST(KitGoldenTest, BytesAppendPatchAlign)
{
    databuild::Bytes b;
    b.u8(1);
    b.i16(-2);
    b.align(4, 0xAA);
    b.i32(0x01020304);
    b.patchI16(1, 0x1234);
    b.string32("ab");
    b.align(4);
    b.f32(1.0f);
    b.string16("c");
    b.patchI32(4, -1);
    b.align(1);
    EXPECT_EQ(hex(b.data()), "013412aaffffffff02000000616200000000803f010063");
}

// The fields are 16 bits wide (and table names below 32 bytes): tables past them are refused,
// tables at the edge are not.
TEST(KitStringTableTest, TablesPastTheFormatsFieldsAreRefused)
{
    // 4095 names of 7 bytes and their zeros end the block at byte 32760: the next name starts
    // there, the one after it at 32768.
    auto namesFilling = [](int count, int length) {
        databuild::Table table{"big", {}};
        for (int i = 0; i < count; ++i) {
            // The number in front keeps the names distinct after padding: 4096 becomes "4096nnn".
            // The length must not be below the number of digits, or resize would cut them off.
            std::string name = std::to_string(i);
            name.resize(static_cast<size_t>(length), 'n');
            table.strings.push_back({name, "t"});
        }
        return table;
    };
    struct Case {
        const char* what;
        databuild::Table table;
        std::string problem;
    };
    const Case cases[] = {
        {"31-byte name", {std::string(31, 'm'), {{"a", "b"}}}, ""},
        {"32-byte name",
         {std::string(32, 'm'), {{"a", "b"}}},
         "table " + std::string(32, 'm') + ": its name is 32 bytes, the format holds below 32"},
        {"last name at 32760", namesFilling(4096, 7), ""},
        {"a name at 32767",
         [&] {
             // The 4096th name starts at 32760. Cut to 6 characters, it takes 7 bytes with its
             // zero, so "last" starts at 32767, the highest offset a signed 16-bit field can hold.
             databuild::Table table = namesFilling(4096, 7);
             table.strings.back().name = "123456";  // its zero ends at 32767
             table.strings.push_back({"last", "t"});
             return table;
         }(),
         ""},
        {"a name at 32768", namesFilling(4097, 7),
         "table big: string 4096nnn would start at byte 32768 of the name block, past the 16-bit "
         "offsets"},
        {"32767-byte text", {"t", {{"a", std::string(32767, 'x')}}}, ""},
        {"32768-byte text",
         {"t", {{"a", std::string(32768, 'x')}}},
         "table t: string a has 32768 bytes of text, past the 16-bit length"},
    };
    // An empty problem means the table fits, so the same comparison serves accepted and refused
    // tables.
    for (const Case& c : cases)
        EXPECT_EQ(databuild::stringTableFormatProblem({c.table}), c.problem) << c.what;

    // The same limit seen through the program: the message arrives on stderr, which is joined to
    // stdout, and echo adds the exit code 1. The output file must not exist after the refusal.
    testsupport::TempDir dir;
    const std::string manifest = dir.write("long.txt", "[t]\na\t" + std::string(32768, 'x') + "\n");
    EXPECT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " strtable " + shellQuote(manifest) +
                            " " + shellQuote(dir.file("text_en.lang")) + " 2>&1; echo $?"),
              "databuild: table t: string a has 32768 bytes of text, past the 16-bit length\n1\n");
    EXPECT_FALSE(exists(dir.file("text_en.lang")));
}

// Pins are honoured first, wherever they stand in the list, and the other entries take the lowest
// free ids in order. Here 1 and 5 are pinned, so x, y and named get 0, 2 and 3. Id 4 is left over
// below the highest pin and is filled with a placeholder, since the index has no holes.
TEST(KitResArrayTest, PinsGapsAndPlaceholders)
{
    const auto index = databuild::buildResArray({{"data/x.bin", {}, {}},
                                                 {"data/pinned.bin", 5, {}},
                                                 {"data/y.bin", {}, {}},
                                                 {"data/named.bin", {}, std::string("alias")},
                                                 {"data/one.bin", 1, {}}});
    ASSERT_TRUE(index.ok) << index.error;
    // The ids follow the order of the entries passed in, while dvdNames and shortNames are ordered
    // by id.
    EXPECT_EQ(index.ids, (std::vector<int>{0, 5, 2, 3, 1}));
    EXPECT_EQ(index.dvdNames, (std::vector<std::string>{
                                  "data/x.bin", "data/one.bin", "data/y.bin", "data/named.bin",
                                  "data/_unused/unused_4.bin", "data/pinned.bin"}));
    // A short name given with the entry replaces the derived one, which would have been
    // "named_bin".
    EXPECT_EQ(index.shortNames[3], "alias");
    EXPECT_EQ(index.shortNames[4], "unused_4_bin");
}

// Two entries on one id or a negative id fail the build, with the names in the message. Equal
// short names don't: the build succeeds and lists them for the caller to report.
TEST(KitResArrayTest, BadPinsAreErrorsAndDuplicatesAreReported)
{
    auto clash = databuild::buildResArray({{"data/a", 2, {}}, {"data/b", 2, {}}});
    EXPECT_FALSE(clash.ok);
    EXPECT_EQ(clash.error, "id 2 pinned by both data/a and data/b");
    auto negative = databuild::buildResArray({{"data/a", -1, {}}});
    EXPECT_FALSE(negative.ok);
    EXPECT_EQ(negative.error, "negative id -1 for data/a");
    // Three files share x_bin, one of them only once its case is folded, yet the name is listed
    // once.
    auto duplicates = databuild::buildResArray(
        {{"data/a/x.bin", {}, {}}, {"data/b/X.BIN", {}, {}}, {"data/c/x.bin", {}, {}}});
    ASSERT_TRUE(duplicates.ok);
    EXPECT_EQ(duplicates.duplicates, (std::vector<std::string>{"x_bin"}));
}

TEST(KitReaderTest, PythonReadsEveryManifestBack)
{
    testsupport::TempDir dir;
    // A name of more than 65535 bytes can only come back whole if its length is stored and read
    // with more than 16 bits.
    const std::string longName = "data/" + std::string(65536, 'n') + ".bin";
    struct Case {
        const char* what;
        std::vector<ResEntry> entries;
        std::vector<std::string> dvd;
        std::vector<std::string> shorts;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}},
        {"gaps",
         {{"data/a.bin", {}, {}}, {"data/b.bin", 3, {}}},
         {"data/a.bin", "data/_unused/unused_1.bin", "data/_unused/unused_2.bin", "data/b.bin"},
         {"a_bin", "unused_1_bin", "unused_2_bin", "b_bin"}},
        {"utf8",
         {{"data/\xc3\xa9t\xc3\xa9/Caf\xc3\xa9.Ogg", {}, {}}},
         {"data/\xc3\xa9t\xc3\xa9/Caf\xc3\xa9.Ogg"},
         {"caf\xc3\xa9_ogg"}},
        {"duplicates",
         {{"data/a/s.wav", {}, {}}, {"data/b/s.wav", {}, {}}},
         {"data/a/s.wav", "data/b/s.wav"},
         {"s_wav", "s_wav"}},
        {"64 KB names", {{longName, {}, {}}}, {longName}, {std::string(65536, 'n') + "_bin"}},
    };
    // Each case goes from entries to bytes to the Python reader's text. The "gaps" case pins b at
    // 3, so ids 1 and 2 must come back as placeholders. In "utf8" only the ASCII capitals C and O
    // change in the short name; the two bytes of each accented letter pass through untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto index = databuild::buildResArray(c.entries);
        ASSERT_TRUE(index.ok);
        const std::string path = dir.write("Res.array", index.bytes);
        EXPECT_EQ(kitsupport::readBack("resarray", path), recordsJson(c.dvd, c.shorts));
    }
}

TEST(KitReaderTest, PythonReadsStringTablesBack)
{
    testsupport::TempDir dir;
    databuild::StringTableHooks unnamed;
    // Points the only name of the second table at byte 99, far past its 3-byte block ("hp" and a
    // zero). The reader must report that name as null and still read the text, which doesn't
    // depend on the offset.
    unnamed.tables[1].nameOffsets[0] = 99;
    const auto bytes = databuild::buildStringTables(
        {{"menu", {{"title", "Caf\xc3\xa9"}, {"empty", ""}}}, {"hud", {{"hp", "HP\n"}}}}, unnamed);
    const std::string path = dir.write("text_en.lang", bytes);
    EXPECT_EQ(kitsupport::readBack("strtable", path),
              "{\"tables\":[{\"name\":\"menu\",\"strings\":[{\"name\":\"title\",\"text\":" +
                  json("Caf\xc3\xa9") +
                  "},{\"name\":\"empty\",\"text\":\"\"}]},{\"name\":\"hud\",\"strings\":"
                  "[{\"name\":null,\"text\":\"HP\\n\"}]}]}\n");
}

// Puts every byte value in the middle of a name and compares the short names with a small Python
// model of the rule: keep what follows the last slash, turn dots into underscores, lower A to Z
// and leave other bytes alone. With the byte '/', "dir/A/b.Z" gives "b_z"; with '.', "dir/A.b.Z"
// gives "a_b_z".
TEST(KitShortNameTest, MatchesPythonOnEveryByte)
{
    std::string names;
    std::string ours;
    for (int b = 0; b < 256; ++b) {
        const std::string name = std::string("dir/A") + static_cast<char>(b) + "b.Z";
        // Names travel as hex because a command-line argument can't hold a zero byte, and spaces
        // or quotes would be taken by the shell.
        names += hex(std::vector<uint8_t>(name.begin(), name.end())) + " ";
        const std::string shortName = databuild::shortNameOf(name);
        ours += hex(std::vector<uint8_t>(shortName.begin(), shortName.end())) + "\n";
    }
    const std::string model = kitsupport::python(
        "import sys\n"
        "for h in sys.argv[1:]:\n"
        "  n=bytes.fromhex(h).split(b'/')[-1]\n"
        "  print(bytes(95 if c==46 else c+32 if 65<=c<=90 else c for c in n).hex())\n",
        names);
    EXPECT_EQ(ours, model);
}

TEST(KitDataRootTest, WritesPlainAndPackedFilesAndTheIndex)
{
    testsupport::TempDir dir;
    const std::string root = dir.makeDir("root");
    // The flag on each file chooses packed or plain, and the last argument does the same for the
    // index. What is packed must be found under its packed path only, with nothing left at the
    // plain one.
    const auto index = databuild::writeDataRoot(root,
                                                {{{"data/plain.txt", {}, {}}, "plain", false},
                                                 {{"data/sub/packed.txt", {}, {}}, "packed", true}},
                                                true);
    ASSERT_TRUE(index.ok) << index.error;
    EXPECT_EQ(testsupport::readFile(root + "/data/plain.txt"), "plain");
    EXPECT_FALSE(exists(root + "/data/sub/packed.txt"));
    EXPECT_TRUE(exists(obfs::packedPath(root, "data/sub/packed.txt")));
    EXPECT_TRUE(exists(obfs::packedPath(root, "data/Res.array")));
    EXPECT_FALSE(exists(root + "/data/Res.array"));

    // A packed file is named by its path from "data/" on. "top.txt" has no such part, so the whole
    // write is refused.
    const auto outside = databuild::writeDataRoot(root, {{{"top.txt", {}, {}}, "x", true}}, false);
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.error,
              "cannot pack top.txt: the game finds packed files by their path from data/");
}

// The kit and the game name a packed file by the resource's path below the data root, so a root
// whose own path holds "data/" is read as any other, and a root without it keeps the names it
// always had. The names differ per root: the game's cache of unpacked files lives for the process.
TEST(KitDataRootTest, TheGameOpensPackedFilesWhateverTheRootsPathHolds)
{
    testsupport::TempDir dir;
    struct Case {
        const char* root;
        std::vector<std::string> names;
    };
    // Each root holds one name that starts with "data/" and one with a folder before it. For the
    // root "data" the full path contains ".../data/data/named/packed.txt": a search from the start
    // of that path would take "data/data/named/packed.txt" as the name, where
    // "data/named/packed.txt" is wanted.
    const Case cases[] = {
        {"plain", {"data/plain/packed.txt", "maps/data/plain.bin"}},
        {"x/data/root", {"data/below/packed.txt", "maps/data/below.bin"}},
        {"data", {"data/named/packed.txt", "maps/data/named.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        const std::string root = dir.makeDir(c.root);
        std::vector<databuild::RootFile> files;
        for (const std::string& name : c.names)
            files.push_back({{name, {}, {}}, "content of " + name, true});
        const auto index = databuild::writeDataRoot(root, files, false);
        ASSERT_TRUE(index.ok) << index.error;
        // The game resolves resource names against this global, which needs its closing slash
        // here.
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.c_str());
        for (const std::string& name : c.names) {
            SCOPED_TRACE(name);
            // The checksum covers the part from the first "data/" on, so "maps/data/plain.bin" is
            // stored under the checksum of "data/plain.bin", directly in the root's data folder.
            const std::string fromData = name.substr(name.find("data/"));
            const unsigned checksum =
                packed::fletcher32(reinterpret_cast<const unsigned char*>(fromData.data()),
                                   static_cast<int>(fromData.size()));
            EXPECT_TRUE(exists(root + "/data/" + std::to_string(checksum) + ".obfs"))
                << "named by the path from its first data/ on";
            char path[512];
            ASSERT_TRUE(ResourcePath(name.c_str(), path, sizeof path));
            int size = 0;
            void* block = FileStream::Load(path, &size);
            ASSERT_NE(block, nullptr) << path;
            // The string is built from the reported size, so the comparison covers the length as
            // well and doesn't need a closing zero in the block.
            EXPECT_EQ(std::string(static_cast<const char*>(block), static_cast<size_t>(size)),
                      "content of " + name);
            FileStream::Unload(block);
        }
    }
    // Later tests in this process would otherwise look in a temporary folder that is gone.
    m_gAppPath[0] = '\0';
}

// The part of a path that names its packed file, for the game (full paths) and the kit alike.
TEST(KitDataRootTest, PackedNamesAreTakenBelowTheRootOnly)
{
    struct Case {
        const char* root;
        const char* path;
        const char* named;  // null: no packed file
    };
    // The root is taken off the front of the path before "data/" is looked for, with or without a
    // closing slash and with one or two slashes between. A path that doesn't lie below the root is
    // searched from its beginning.
    const Case cases[] = {
        {"/a/data/root/", "/a/data/root//data/x.bin", "data/x.bin"},
        {"/a/data/root/", "/a/data/root/data/x.bin", "data/x.bin"},
        {"/a/data/root", "/a/data/root/maps/data/x.bin", "data/x.bin"},
        {"/a/data/root/", "/a/data/root//top.txt", nullptr},
        {"/a/dat", "/a/data/x.bin", "data/x.bin"},  // not the root: "/a/dat" ends inside a name
        {"/r/", "/elsewhere/data/x.bin", "data/x.bin"},
        {"", "/r/data/x.bin", "data/x.bin"},
        {"/r/", "top.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " " + c.path);
        const char* named = packed::checksummedName(c.path, c.root);
        // Null is turned into "(none)" on both sides, because a std::string can't be made from a
        // null pointer.
        EXPECT_EQ(named ? std::string(named) : "(none)", c.named ? c.named : "(none)");
    }
    EXPECT_EQ(obfs::packedPath("/a/data/root", "top.txt"), "");
}

// Runs the program's resarray, strtable and root commands on manifests whose fields are split by
// tabs.
TEST(KitProgramTest, SubcommandsWriteWhatTheLibraryWrites)
{
    testsupport::TempDir dir;
    const std::string manifest = dir.write("res.txt", "# a comment\n"
                                                      "data/a/x.bin\n"
                                                      "data/b/x.bin\tid=3\n"
                                                      "data/c.bin\tshort=alias\n");
    const std::string out = dir.file("Res.array");
    // The listing is in id order, not manifest order: c.bin takes the free id 1, b/x.bin keeps its
    // pin 3, and 2 becomes a placeholder. The repeated x_bin is only a notice.
    EXPECT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " resarray " + shellQuote(manifest) +
                            " " + shellQuote(out) + " 2>&1"),
              "0\tdata/a/x.bin\n1\tdata/c.bin\n2\tdata/_unused/unused_2.bin\n3\tdata/b/x.bin\n"
              "databuild: duplicate short name x_bin\n");
    const auto expected = databuild::buildResArray({{"data/a/x.bin", {}, {}},
                                                    {"data/b/x.bin", 3, {}},
                                                    {"data/c.bin", {}, std::string("alias")}});
    EXPECT_EQ(testsupport::readFile(out), kitsupport::bytesOf(expected.bytes));

    // After C++ has read the literal, the file holds the escapes \t, \n, \x41 and a doubled
    // backslash as plain characters. The program must decode them to a tab, a line feed, "A" and
    // one backslash.
    const std::string texts =
        dir.write("texts.txt", "[menu]\ntitle\tA\\tB\\n\\x41\\\\\n[hud]\nhp\tHP\n");
    const std::string table = dir.file("text_en.lang");
    commandOutput(std::string(DATABUILD_TOOL) + " strtable " + shellQuote(texts) + " " +
                  shellQuote(table));
    EXPECT_EQ(testsupport::readFile(table),
              kitsupport::bytesOf(databuild::buildStringTables(
                  {{"menu", {{"title", "A\tB\nA\\"}}}, {"hud", {{"hp", "HP"}}}})));

    const std::string content = dir.write("content.bin", "content");
    // Each line of a root manifest names the resource, then the file its content comes from, then
    // options. k.bin is pinned at 1, so p.bin gets 0 and is listed first although it comes second.
    const std::string rootManifest = dir.write(
        "root.txt", "data/k.bin\t" + content + "\tid=1\tpacked\ndata/p.bin\t" + content + "\n");
    const std::string root = dir.makeDir("root");
    EXPECT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " root --pack-index " +
                            shellQuote(rootManifest) + " " + shellQuote(root)),
              "0\tdata/p.bin\n1\tdata/k.bin\n");
    EXPECT_TRUE(exists(obfs::packedPath(root, "data/k.bin")));
    EXPECT_TRUE(exists(obfs::packedPath(root, "data/Res.array")));
    EXPECT_EQ(testsupport::readFile(root + "/data/p.bin"), "content");

    // An id that isn't a number must make the program exit with a code other than 0.
    const std::string bad = dir.write("bad.txt", "data/a\tid=x\n");
    EXPECT_NE(testsupport::runCommand(std::string(DATABUILD_TOOL) + " resarray " + shellQuote(bad) +
                                      " " + shellQuote(out) + " 2>/dev/null"),
              0);
}

}  // namespace

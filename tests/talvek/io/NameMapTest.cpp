// The file system's obfuscated-name map: scrambled map files (made here by an independent Python
// model of the scrambling) and how the map steers disk names.
#include <gtest/gtest.h>

#include <string>

#include "IoTestFixture.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/io/IWriteFile.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using talvek::io::CFileSystem;

// state starts at the key; each scrambled byte is plain ^ state, then state = state * 31 +
// scrambled (mod 256).
const char kScrambler[] = "import sys\n"
                          "key, source, target = int(sys.argv[1]), sys.argv[2], sys.argv[3]\n"
                          "state, out = key, bytearray()\n"
                          "for p in open(source, 'rb').read():\n"
                          "    c = p ^ state\n"
                          "    out.append(c)\n"
                          "    state = (state * 31 + c) & 0xFF\n"
                          "open(target, 'wb').write(out)\n";

// The key is also the first state. For a map starting with "q1", 0x71 ^ 0x5A gives 0x2B; the state
// becomes (90 * 31 + 43) mod 256 = 17, and 0x31 ^ 0x11 gives 0x20.
constexpr unsigned char kKey = 0x5A;

class NameMapTest : public iotest::DataRootTest {
protected:
    // Writes the scrambled form of plain to name below the data root; returns its bytes.
    std::string writeMap(const std::string& name, const std::string& plain,
                         unsigned char key = kKey)
    {
        // The script reads its input from a path, so the plain text gets a file of its own beside
        // the map.
        const std::string source = root.write(name + ".plain", plain);
        // The script spans several lines and contains quotes, so it is quoted for the shell like
        // the paths. The key is passed as a decimal number, 90 for 0x5A.
        const std::string command = std::string(testsupport::kPython) + " -c " +
                                    testsupport::shellQuote(kScrambler) + " " +
                                    std::to_string(key) + " " + testsupport::shellQuote(source) +
                                    " " + testsupport::shellQuote(root.file(name));
        // An ASSERT would not compile here, since it returns without a value and this function
        // returns a string.
        EXPECT_EQ(testsupport::runCommand(command), 0);
        return testsupport::readFile(root.file(name));
    }

    std::string readThrough(const char* name) { return iotest::readThrough(fileSystem, name); }

    CFileSystem fileSystem;
};

TEST_F(NameMapTest, RequestedNamesOpenTheirStoredFiles)
{
    // A line reads stored name, colon, requested name; the trailer follows the last line.
    writeMap("names.map", "q1:a.png\nq2:dir/b.png\nTVKMAP");
    root.write("q1", "stored a");
    root.write("q2", "stored b");
    root.write("c.png", "unmapped c");
    ASSERT_TRUE(fileSystem.addObfuscationFileMap("names.map", kKey));
    EXPECT_EQ(CFileSystem::ObfuscationMap.size(), 2u);
    // A leading "./" or ".\" is dropped before the lookup, but a folder such as dir/ stays part of
    // the requested name.
    EXPECT_EQ(readThrough("./a.png"), "stored a");
    EXPECT_EQ(readThrough(".\\a.png"), "stored a");
    EXPECT_EQ(readThrough("a.png"), "stored a");
    EXPECT_EQ(readThrough("dir/b.png"), "stored b");
    EXPECT_EQ(readThrough("c.png"), "unmapped c");
    EXPECT_TRUE(fileSystem.existFile("a.png"));

    // Every file system of the process, and writes too.
    CFileSystem other;
    EXPECT_EQ(readThrough("a.png"), "stored a");
    // This file system never loaded a map itself, yet its write goes to q2.
    auto file = testsupport::adopt(other.createAndWriteFile("dir/b.png", false));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getFullPath(), diskPath("q2"));
    file.reset();
    EXPECT_TRUE(log.records().empty());
}

TEST_F(NameMapTest, ANameJoinedToTheWorkingDirectoryIsLookedUpWithoutIt)
{
    writeMap("names.map", "q1:a.png\nTVKMAP");
    root.write("q1", "stored a");
    ASSERT_TRUE(fileSystem.addObfuscationFileMap("names.map", kKey));
    // The working directory and the separator are cut off before the lookup, which leaves a.png as
    // the requested name.
    const std::string joined = std::string(fileSystem.getWorkingDirectory()) + "/a.png";
    EXPECT_EQ(readThrough(joined.c_str()), "stored a");
    // A name no longer than the working directory and its separator is left whole.
    EXPECT_EQ(readThrough(fileSystem.getWorkingDirectory()), "<none>");
}

TEST_F(NameMapTest, LaterLinesAndLaterMapsOverrideAndParsingStopsAtALineWithoutAColon)
{
    // Of the two lines for "a" the later one wins. The line without a colon ends the parsing, so
    // "c" never gets in, but the entries before it stay and the load still succeeds.
    writeMap("one.map", "s1:a\ns2:a\ns3:b\nno colon here\ns4:c\nTVKMAP");
    ASSERT_TRUE(fileSystem.addObfuscationFileMap("one.map", kKey));
    EXPECT_EQ(CFileSystem::ObfuscationMap.at("a"), "s2");
    EXPECT_EQ(CFileSystem::ObfuscationMap.at("b"), "s3");
    EXPECT_EQ(CFileSystem::ObfuscationMap.count("c"), 0u);
    // The first colon splits a line, so "t2:d:e" stores t2 under "d:e". The second map replaces
    // "b" and leaves "a" as it was.
    writeMap("two.map", "t1:b\nt2:d:e\nTVKMAP", 7);
    ASSERT_TRUE(fileSystem.addObfuscationFileMap("two.map", 7));
    EXPECT_EQ(CFileSystem::ObfuscationMap.at("a"), "s2");
    EXPECT_EQ(CFileSystem::ObfuscationMap.at("b"), "t1");
    EXPECT_EQ(CFileSystem::ObfuscationMap.at("d:e"), "t2");
}

TEST_F(NameMapTest, AFileWithoutTheTrailerIsNoMap)
{
    // With a key off by one, the state is off by a power of 31 at each byte. That is odd modulo
    // 256 and so never zero, which makes each byte come out wrong, the trailer included.
    writeMap("wrong-key.map", "q1:a.png\nTVKMAP", kKey + 1);
    writeMap("no-trailer.map", "q1:a.png\n");
    // Shorter than the six characters of the trailer, so the length has to be checked before the
    // end is compared.
    writeMap("short.map", "TVK");
    root.write("empty.map", "");
    for (const char* name : {"wrong-key.map", "no-trailer.map", "short.map", "empty.map"}) {
        log.clear();
        EXPECT_FALSE(fileSystem.addObfuscationFileMap(name, kKey)) << name;
        EXPECT_EQ(
            log.texts(),
            std::vector<std::string>{
                std::string("CFileSystem::addObfuscationFileMap: not a valid name map: ") + name});
    }
    EXPECT_TRUE(CFileSystem::ObfuscationMap.empty());
    log.clear();
    // A file that does not open is reported by the result alone; the log line is kept for files
    // that open but hold no map.
    EXPECT_FALSE(fileSystem.addObfuscationFileMap("missing.map", kKey));
    EXPECT_TRUE(log.records().empty());
}

TEST_F(NameMapTest, MapFilesOpenThroughTheArchives)
{
    // On disk the map is names.map; the name archived.map exists in the archive alone, so the load
    // can only succeed through it.
    const std::string scrambled = writeMap("names.map", "q1:a.png\nTVKMAP");
    auto archive =
        testsupport::adopt(new iotest::CTestArchive("maps.zip", {{"archived.map", scrambled}}));
    fileSystem.addFileArchive(talvek::io::EFAT_ZIP, archive.get());
    // The test gives up its own reference, so the archive lives on through the one the file system
    // holds.
    archive.reset();
    ASSERT_TRUE(fileSystem.addObfuscationFileMap("archived.map", kKey));
    EXPECT_EQ(CFileSystem::ObfuscationMap.at("a.png"), "q1");
}

TEST_F(NameMapTest, AMapThatCannotBeHeldInMemoryIsRefused)
{
    const std::string scrambled = writeMap("names.map", "q1:a.png\nTVKMAP");
    auto archive = testsupport::adopt(new iotest::CTestArchive("maps.zip", {{"m.map", scrambled}}));
    fileSystem.addFileArchive(talvek::io::EFAT_ZIP, archive.get());
    archive.reset();
    // Set directly before the load, since an earlier allocation through the hooks would use up the
    // failure.
    testsupport::failNextTalvekAllocs(1);
    EXPECT_FALSE(fileSystem.addObfuscationFileMap("m.map", kKey));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                  "CFileSystem::addObfuscationFileMap: not enough memory for the map: m.map"});
    EXPECT_TRUE(CFileSystem::ObfuscationMap.empty());
}

TEST_F(NameMapTest, StoredNamesThatLeaveTheDataRootAreRefused)
{
    writeMap("names.map", "../outside:a.png\nTVKMAP");
    // Loading accepts the stored name as it stands. The check comes when a file is opened, and the
    // log line shows the stored name rather than the requested one.
    ASSERT_TRUE(fileSystem.addObfuscationFileMap("names.map", kKey));
    EXPECT_EQ(readThrough("a.png"), "<none>");
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"CFileSystem::open: name leaves the data root: ../outside"});
}

}  // namespace

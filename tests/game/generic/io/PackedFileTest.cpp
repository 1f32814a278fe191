/*
 * Packed resources are written below a temporary data root and read back through FileStream, with
 * Python as the second opinion on checksum and format. A resource is asked for by its plain path,
 * which does not exist on disk; the stream then looks for a packed file named by the checksum of
 * the path from "data/" on, decodes it and serves it from memory. Decoded resources stay in a
 * cache that outlives the single test, so the tests use different names, and those that need a
 * free cache slot have to run before the one that fills the cache.
 */
#include "generic/io/PackedFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "generic/io/DataStream.h"
#include "generic/io/FileStream.h"
#include "talvek/AppPath.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using testsupport::commandOutput;
using testsupport::shellQuote;

// The script is quoted here, but the arguments go into the command as they are, so callers quote
// each one themselves. The script sees them from sys.argv[1] on.
std::string python(const std::string& script, const std::string& arguments = "")
{
    return commandOutput(std::string(testsupport::kPython) + " -c " + shellQuote(script) + " " +
                         arguments);
}

// Compressible text of the given size, the same on every run.
std::string sampleText(size_t size)
{
    std::string text;
    for (unsigned i = 0; text.size() < size; ++i)
        text += "resource line " + std::to_string(i * 7919 % 1000) + "\n";
    text.resize(size);
    return text;
}

unsigned checksumOf(const std::string& text)
{
    return packed::fletcher32(reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size()));
}

// A data root in a fresh folder, with the packer's and Python's packed files placed where the
// game looks for them.
class PackedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data root carries its trailing slash, because the names appended to it start with
        // "data/".
        dir.makeDir("root/data");
        root = dir.file("root") + "/";
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s", root.c_str());
    }
    // The path is emptied so that no later test works on a folder that is about to be deleted.
    void TearDown() override { m_gAppPath[0] = '\0'; }

    std::string packedPathOf(const std::string& fromData) const
    {
        // As root already ends in a slash, the path holds "//data/". It names the same file as
        // with one slash, but the log test for missing files compares this very text, so the
        // doubled slash has to stay.
        return root + "/data/" + std::to_string(checksumOf(fromData)) + ".obfs";
    }
    // Packs with the project's packer (no end marker).
    std::string packWithObfs(const std::string& fromData, const std::string& content)
    {
        // The counter gives each plain file of a test its own name, so packing twice never reuses
        // one.
        const std::string plain = dir.write("plain/" + std::to_string(counter++), content);
        const std::string target = packedPathOf(fromData);
        commandOutput(std::string(OBFS_TOOL) + " " + shellQuote(plain) + " " + shellQuote(target));
        return target;
    }
    // Packs with Python's lzma (raw LZMA1, which always ends in an end marker).
    std::string packWithPython(const std::string& fromData, const std::string& content)
    {
        const std::string plain = dir.write("plain/" + std::to_string(counter++), content);
        const std::string target = packedPathOf(fromData);
        // The file is the length as 8 little-endian bytes followed by the raw stream. A raw stream
        // does not record its filter settings and nothing else in the file does, so the dictionary
        // size and lc, lp and pb given here must be ones the game's decoder can work with.
        python("import lzma,struct,sys\n"
               "d=open(sys.argv[1],'rb').read()\n"
               "f=[{'id':lzma.FILTER_LZMA1,'dict_size':8<<20,'lc':3,'lp':0,'pb':2}]\n"
               "c=lzma.compress(d,format=lzma.FORMAT_RAW,filters=f)\n"
               "open(sys.argv[2],'wb').write(struct.pack('<Q',len(d))+c)\n",
               shellQuote(plain) + " " + shellQuote(target));
        return target;
    }
    // Opens the resource below the data root; the content when the stream became readable.
    std::string readResource(const std::string& fromData, bool* opened = nullptr)
    {
        FileStream stream;
        // For a packed resource Open returns false even when it worked, so success is read from
        // IsValid. Callers that expect a failure pass `opened`.
        const bool result = stream.Open((root + fromData).c_str(), FileStream::kModeRead);
        if (opened)
            *opened = stream.IsValid();
        EXPECT_FALSE(result) << "Open is true only for plain files";
        // This runs after a failed open too and relies on Size not being negative then: a negative
        // value would become a huge size_t.
        std::string content(static_cast<size_t>(stream.Size()), '\0');
        if (!content.empty()) {
            EXPECT_EQ(stream.Read(&content[0], static_cast<int>(content.size())),
                      static_cast<int>(content.size()));
        }
        return content;
    }

    testsupport::TempDir dir;
    testsupport::LogCapture log;
    std::string root;
    int counter = 0;
};

TEST(Fletcher32Test, MatchesAPythonModel)
{
    // Worked through for "abc": both sums start at 0xFFFF. Adding 97, 98 and 99 takes the first to
    // 0x10125 and the second, which adds up the first after each byte, to 0x40246. Folding the
    // upper half into the lower gives 0x0126 and 0x024A, and the second sum becomes the high half.
    // No bytes at all give all ones.
    EXPECT_EQ(checksumOf("abc"), 0x024A0126u);
    EXPECT_EQ(checksumOf(""), 0xFFFFFFFFu);
    // The model folds its sums after every 360 bytes. Python's integers do not overflow, so a sum
    // that wrapped in 32 bits on the C++ side would show as a difference.
    const char* model =
        "import sys\n"
        "def f(b):\n"
        "  if not b: return 0xFFFFFFFF\n"
        "  s1=s2=0xFFFF\n"
        "  for i in range(0,len(b),360):\n"
        "    for x in b[i:i+360]: s1+=x; s2+=s1\n"
        "    s1=(s1>>16)+(s1&0xFFFF); s2=(s2>>16)+(s2&0xFFFF)\n"
        "  s1=(s1>>16)+(s1&0xFFFF); s2=(s2>>16)+(s2&0xFFFF)\n"
        "  return (s1|(s2<<16))&0xFFFFFFFF\n"
        "for n in (1,359,360,361,720,5000): print(f(bytes((i*31+7)%256 for i in range(n))))\n"
        "print(f(b'\\xff'*100000))\n";
    const std::string expected = python(model);
    std::string ours;
    // The lengths lie just below, on and just above one block of 360, on two blocks, and at 5000,
    // which ends in a partial block.
    for (int n : {1, 359, 360, 361, 720, 5000}) {
        std::string bytes;
        for (int i = 0; i < n; ++i)
            bytes += static_cast<char>((i * 31 + 7) % 256);
        ours += std::to_string(checksumOf(bytes)) + "\n";
    }
    // The largest byte value over many blocks drives the sums highest, and would also show bytes
    // being added as signed values.
    ours += std::to_string(checksumOf(std::string(100000, '\xFF'))) + "\n";
    EXPECT_EQ(ours, expected);
}

TEST_F(PackedFileTest, PackerAndPythonFilesReadIdentically)
{
    // Each size has one name per packer, so the second read cannot be answered from the first
    // one's cached content.
    for (size_t size : {size_t{0}, size_t{1}, size_t{5000}, size_t{3} << 20}) {
        SCOPED_TRACE(size);
        const std::string content = sampleText(size);
        const std::string obfsName = "data/obfs" + std::to_string(size) + ".txt";
        const std::string pythonName = "data/python" + std::to_string(size) + ".txt";
        packWithObfs(obfsName, content);
        packWithPython(pythonName, content);
        bool opened = false;
        // Comparing inside EXPECT_TRUE keeps a failure from printing up to 3 MiB of text.
        EXPECT_TRUE(readResource(obfsName, &opened) == content);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(readResource(pythonName, &opened) == content);
        EXPECT_TRUE(opened);
    }
    // The end marker in Python's stream causes no line.
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(PackedFileTest, PackerNamesFilesByTheGamesChecksum)
{
    EXPECT_EQ(commandOutput(std::string(OBFS_TOOL) + " --name /r data/a.bin"),
              "/r/data/" + std::to_string(checksumOf("data/a.bin")) + ".obfs\n");
}

TEST_F(PackedFileTest, MemoryStreamReadsAllOrNothingAndIsReadOnly)
{
    packWithObfs("data/seven.bin", "0123456");
    FileStream stream((root + "data/seven.bin").c_str(), FileStream::kModeRead);
    ASSERT_TRUE(stream.IsInMemory());
    stream.Seek(4, 0);
    DataStream in(stream, DataStream::ENDIAN_LITTLE);
    // An int needs 4 bytes and bytes 4 to 6 are left. A packed file in memory then gives none of
    // them and stays at 4, where a plain file would hand over the 3 bytes.
    EXPECT_EQ(in.ReadInt(), 0) << "3 bytes left: nothing is read";
    EXPECT_EQ(stream.Tell(), 4);
    EXPECT_EQ(stream.Write("x", 1), 0);
    // Seek takes positions before the start and behind the 7 bytes; only the read there comes back
    // with 0.
    for (int position : {-1, 8, 0x7FFFFFFF}) {
        stream.Seek(position, 0);
        char byte = 0;
        EXPECT_EQ(stream.Read(&byte, 1), 0) << position;
    }
    stream.Seek(0x7FFFFFFF, 0);
    // The sum of the two offsets is 4294967294, which does not fit an int.
    stream.Seek(0x7FFFFFFF, 1);
    EXPECT_EQ(stream.Tell(), 0x7FFFFFFF) << "a relative seek saturates";
}

TEST_F(PackedFileTest, LoadHandsOverTheMemoryBlock)
{
    const std::string content = sampleText(1000);
    packWithObfs("data/load.txt", content);
    int size = 0;
    void* block = FileStream::Load((root + "data/load.txt").c_str(), &size);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(size, 1000);
    // The length is given explicitly, so the comparison does not depend on a terminator behind the
    // block.
    EXPECT_EQ(std::string(static_cast<char*>(block), 1000), content);
    FileStream::Unload(block);
}

TEST_F(PackedFileTest, PathsEndingAlikeFromDataOnShareOneFileAndOneSlot)
{
    packWithObfs("data/shared.txt", "shared");
    const int before = packed::cachedCount();
    EXPECT_EQ(readResource("data/shared.txt"), "shared");
    FileStream other;
    // The folder "elsewhere" is never created. The open succeeds because the path from "data/" on
    // has the same checksum, and it finds the content the first read left in the cache.
    other.Open((dir.file("elsewhere/") + "data/shared.txt").c_str(), FileStream::kModeRead);
    ASSERT_TRUE(other.IsValid());
    EXPECT_EQ(other.Size(), 6);
    EXPECT_EQ(packed::cachedCount(), before + 1);
}

TEST_F(PackedFileTest, SecondOpenComesFromTheCacheAsItsOwnCopy)
{
    const std::string packedFile = packWithObfs("data/cached.txt", "cached bytes");
    int size = 0;
    void* first = FileStream::Load((root + "data/cached.txt").c_str(), &size);
    ASSERT_NE(first, nullptr);
    // The caller's block is overwritten and the packed file deleted, so the last read can only
    // succeed from the cache, and only if the cache kept bytes of its own.
    std::memset(first, 'X', static_cast<size_t>(size));
    FileStream::Unload(first);
    ASSERT_EQ(std::remove(packedFile.c_str()), 0);
    EXPECT_EQ(readResource("data/cached.txt"), "cached bytes");
}

TEST_F(PackedFileTest, OnlyTheFirstFiftyResourcesAreCached)
{
    // The cache lives for the process: fill what earlier tests left free, then one more.
    for (int i = 0; packed::cachedCount() < packed::kCacheSlots; ++i) {
        const std::string name = "data/fill" + std::to_string(i) + ".txt";
        packWithObfs(name, "fill");
        EXPECT_EQ(readResource(name), "fill");
    }
    const std::string packedFile = packWithObfs("data/fifty-first.txt", "not kept");
    EXPECT_EQ(readResource("data/fifty-first.txt"), "not kept");
    EXPECT_EQ(packed::cachedCount(), packed::kCacheSlots);
    ASSERT_EQ(std::remove(packedFile.c_str()), 0);
    // Starting from true makes sure the false below was set by the read.
    bool opened = true;
    readResource("data/fifty-first.txt", &opened);
    EXPECT_FALSE(opened) << "an uncached resource is decoded on every open";
}

TEST_F(PackedFileTest, MissingFilesLogWhichPathsWereTried)
{
    // This path has no "data/" part, so there is no packed name to try and the brackets in the
    // message stay empty. The second open below has one, and its message names the packed path.
    const std::string noData = root + "res/none.txt";
    bool opened = true;
    FileStream stream;
    stream.Open(noData.c_str(), FileStream::kModeRead);
    EXPECT_FALSE(stream.IsValid());
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "ERROR: unable to open the file " + noData + " [], baseFileName = NULL", "\n"}));
    log.clear();
    readResource("data/none.txt", &opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"ERROR: unable to open the file " + root +
                                            "data/none.txt [" + packedPathOf("data/none.txt") + "]",
                                        "\n"}));
}

TEST_F(PackedFileTest, TooLongDataRootFailsWithALogLine)
{
    // The root alone is longer than 255 characters, so no packed path below it can fit.
    const std::string longRoot = "/" + std::string(300, 'r') + "/";
    std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s", longRoot.c_str());
    FileStream stream;
    stream.Open("/nowhere/data/x.txt", FileStream::kModeRead);
    EXPECT_FALSE(stream.IsValid());
    EXPECT_TRUE(log.contains("ERROR: unable to open the file /nowhere/data/x.txt: the packed path "
                             "does not fit 255 bytes"));
}

// Damaged packed files: each logs its lines, fails the open and is not cached.
TEST_F(PackedFileTest, DamagedFilesFailWithTheirMessages)
{
    const std::string good = sampleText(20000);
    packWithObfs("data/good.txt", good);
    const std::string goodFile = testsupport::readFile(packedPathOf("data/good.txt"));
    const std::string header = goodFile.substr(0, 8);

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases;
    // Eight cases, from an empty file to one byte short of the 8-byte size.
    for (size_t n = 0; n < 8; ++n)
        cases.push_back({"short header", std::string(n, '\0'), {"ERROR: Decoding error"}});
    // A size of all ones trips three checks in turn, and the lines are expected in that order.
    cases.push_back({"all 0xFF header",
                     std::string(8, '\xFF') + goodFile.substr(8),
                     {"ERROR: Stream with EOS marker is not supported",
                      "ERROR: Too big compressed stream", "ERROR: Can't allocate memory"}});
    // The low half reads as 0x80000000, one more than INT_MAX. The explicit length 8 is needed
    // because the literal contains zero bytes.
    cases.push_back({"size over INT_MAX",
                     std::string("\0\0\0\x80\0\0\0\0", 8) + goodFile.substr(8),
                     {"ERROR: Can't allocate memory"}});
    cases.push_back(
        {"stream cut short", goodFile.substr(0, goodFile.size() / 2), {"ERROR: Decoding error"}});
    // The size reads as 0x100000, or 1048576 bytes, while the stream holds 20000.
    cases.push_back({"size larger than the stream",
                     std::string("\x00\x00\x10\x00\0\0\0\0", 8) + goodFile.substr(8),
                     {"ERROR: Decoding error"}});
    // The change starts at byte 20, so the 8-byte size stays intact and the decoder still expects
    // 20000 bytes.
    std::string corrupt = goodFile;
    for (size_t i = 20; i < corrupt.size(); i += 7)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    cases.push_back({"corrupt stream", corrupt, {"ERROR: Decoding error"}});
    cases.push_back({"no stream at all", header, {"ERROR: Decoding error"}});

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "data/damaged" + std::to_string(index++) + ".bin";
        dir.write("root/data/" + std::to_string(checksumOf(name)) + ".obfs", c.bytes);
        const int cached = packed::cachedCount();
        log.clear();
        bool opened = true;
        readResource(name, &opened);
        EXPECT_FALSE(opened);
        std::vector<std::string> expected;
        // The log receives each message as two texts, the line and then its line break.
        for (const std::string& line : c.lines) {
            expected.push_back(line);
            expected.push_back("\n");
        }
        EXPECT_EQ(log.texts(), expected);
        EXPECT_EQ(packed::cachedCount(), cached);
    }
}

TEST_F(PackedFileTest, HighHalfOfTheSizeOnlyLogs)
{
    packWithObfs("data/high.txt", "high half");
    std::string bytes = testsupport::readFile(packedPathOf("data/high.txt"));
    // Byte 5 belongs to the upper four bytes of the size, which then claims far more than 4 GiB.
    // That is logged, but the content is read by the lower half, still 9.
    bytes[5] = 1;
    dir.write("root/data/" + std::to_string(checksumOf("data/high.txt")) + ".obfs", bytes);
    EXPECT_EQ(readResource("data/high.txt"), "high half");
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"ERROR: Too big compressed stream", "\n"}));
}

}  // namespace

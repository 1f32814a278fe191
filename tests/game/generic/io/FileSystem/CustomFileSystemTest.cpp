// The engine's file system as the game gives it to the device, on a kit data root: names reach
// resources by their short name whatever folder the engine asks for, plain and packed; other
// names reach the engine's archives (made by zip) and disk, else a line and null; clones read on
// independently.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "../../../testsupport/Game2DTestSupport.h"
#include "FileSystemTestSupport.h"
#include "gameplay/CustomEngineFactory.h"
#include "generic/io/FileSystem/CustomFileSystem.h"
#include "generic/io/FileSystem/CustomReadFile.h"
#include "obfs/ObfsPack.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/Tools.h"

namespace {

using filesystemtest::DataRoot;
using filesystemtest::lines;

using boost::intrusive_ptr;
using talvek::io::IReadFile;

// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on, wrapping from 255 at i = 36 to 6 at i = 37.
// As 7 is odd, no value repeats within 256 bytes, so a read from a slightly wrong offset gives a
// wrong byte.
std::string pattern(int size)
{
    std::string bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

const std::string kHero = "hero picture bytes";
const std::string kTarga = "targa";
const std::string kPacked = "bytes that ship packed";
const std::string kLong = pattern(300);
const std::string kLongPacked = pattern(260);

// The last field says whether the resource is packed. Names mix upper and lower case on purpose,
// because lookups must ignore case while the reported name keeps the stored spelling. The two
// "gone" entries are deleted from disk by the test that needs them.
std::vector<databuild::RootFile> kitFiles()
{
    return {
        {{"data/textures/Hero.png", {}, {}}, kHero, false},
        {{"data/c.tga", {}, {}}, kTarga, false},
        {{"data/packed/Packed.Bin", {}, {}}, kPacked, true},
        {{"data/long.bin", {}, {}}, kLong, false},
        {{"data/long-packed.bin", {}, {}}, kLongPacked, true},
        {{"data/gone.bin", {}, {}}, "removed by the test", false},
        {{"data/gone-packed.bin", {}, {}}, "removed by the test", true},
    };
}

// The rest of the file in one read: a packed resource's reads are all or nothing.
std::string readAll(IReadFile& file)
{
    std::string bytes(file.getSize() - file.getPos(), '\0');
    if (bytes.empty())
        return bytes;
    // A negative result would turn into a huge size when passed to resize, so it counts as 0
    // bytes.
    bytes.resize(std::max(file.read(&bytes[0], bytes.size()), 0));
    return bytes;
}

// Runs the tests through a device built on the kit files. GoogleTest makes a new fixture for each
// test, so files deleted or added under the root in one test do not reach the next.
class CustomFileSystemOnKitRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ready()) << screen.error();
        // Borrowed from the device, so it must not be used after the screen is gone.
        files = screen.device().getFileSystem().get();
    }

    // A resource's id is its index in dvdNames. The comparison is exact, case included, so the
    // name must be spelled as in kitFiles. Gives -1 if there is no such name.
    int idOf(const std::string& dvdName) const
    {
        const std::vector<std::string>& names = screen.resources().dvdNames;
        for (size_t id = 0; id < names.size(); ++id)
            if (names[id] == dvdName)
                return static_cast<int>(id);
        return -1;
    }

    // The caller owns the reference that comes with the result. The tests adopt it with
    // intrusive_ptr(pointer, false), since adding another would leave the count at 2 and leak the
    // file.
    IReadFile* open(const std::string& name) { return files->createAndOpenFile(name.c_str()); }

    game2dtest::Screen screen{64, 64, game2dtest::Driver::Null, kitFiles()};
    talvek::io::IFileSystem* files = nullptr;
};

TEST_F(CustomFileSystemOnKitRoot, TheDeviceHoldsTheGamesFileSystemWithOneReference)
{
    // The device must have been built with the game's factory installed as the engine's, or it
    // would hold a different file system.
    EXPECT_EQ(talvek::CEngineFactory::getInstance(), &CustomEngineFactory::s_factory);
    ASSERT_NE(files, nullptr);
    // The factory hands over the only reference.
    const intrusive_ptr<talvek::io::IFileSystem> made =
        CustomEngineFactory::s_factory.createFileSystem();
    EXPECT_EQ(made->getReferenceCount(), 1);
    // The application's platform init made its own file system over the same root.
    ASSERT_NE(screen.application().GetFileSystem(), nullptr);
    EXPECT_EQ(screen.application().GetFileSystem()->getSaveFilesPath(), screen.root() + "//");
    // A CustomFileSystem answers an empty folder for any path.
    EXPECT_EQ(files->getFileDir("x/y/z.bdae"), "");
}

// Lookup drops everything up to the last slash or backslash and ignores case. "..\\..\\hero.png"
// becomes "hero.png" and finds "data/textures/Hero.png", so the folder asked for has no influence.
TEST_F(CustomFileSystemOnKitRoot, NamesReachResourcesByShortNameInAnyFolder)
{
    struct Case {
        const char* name;
        const char* dvdName;
        // A reference to one of the constants above, which outlive the table.
        const std::string& content;
    };
    const Case cases[] = {
        {"textures/Hero.PNG", "data/textures/Hero.png", kHero},
        {"Hero.png", "data/textures/Hero.png", kHero},
        {"HERO.PNG", "data/textures/Hero.png", kHero},
        {"elsewhere/deeper/hero.png", "data/textures/Hero.png", kHero},
        {"..\\..\\hero.png", "data/textures/Hero.png", kHero},
        // The later separator wins, whichever it is.
        {"a\\b/c.tga", "data/c.tga", kTarga},
        {"a/b\\c.tga", "data/c.tga", kTarga},
        {"c.TGA", "data/c.tga", kTarga},
        {"packed.bin", "data/packed/Packed.Bin", kPacked},
        {"/abs/PACKED.BIN", "data/packed/Packed.Bin", kPacked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const intrusive_ptr<IReadFile> file(open(c.name), false);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->getReferenceCount(), 1);
        // The cast is valid because each name in the table belongs to a resource, which opens as a
        // CustomReadFile.
        const auto& resource = static_cast<const CustomReadFile&>(*file);
        EXPECT_EQ(resource.getId(), idOf(c.dvdName));
        EXPECT_TRUE(resource.isOpen());
        // The file reports the stored name, not the one it was opened by.
        EXPECT_STREQ(file->getFileName(), c.dvdName);
        // The data root ends in "/" and the path joins it with one more.
        EXPECT_EQ(file->getFullPath(), screen.root() + "//" + c.dvdName);
        EXPECT_EQ(file->getSize(), static_cast<long>(c.content.size()));
        EXPECT_EQ(readAll(*file), c.content);
        EXPECT_EQ(file->getPos(), static_cast<long>(c.content.size()));
        // The engine's defaults: no buffer.
        EXPECT_EQ(file->getBuffer(nullptr), nullptr);
        EXPECT_EQ(file->getExternalBuffer("x", nullptr), nullptr);
        EXPECT_FALSE(file->isAllInMemory());
    }
    // A resource that is found leaves no line in the log, whatever spelling was used.
    EXPECT_EQ(lines(screen.log).size(), 0u) << ::testing::PrintToString(lines(screen.log));
}

TEST_F(CustomFileSystemOnKitRoot, SeeksAbsoluteAndRelative)
{
    // The same steps run on a plain and a packed file, since both must behave alike although their
    // bytes are stored differently.
    for (const char* name : {"long.bin", "long-packed.bin"}) {
        SCOPED_TRACE(name);
        const intrusive_ptr<IReadFile> file(open(name), false);
        ASSERT_TRUE(file);
        const std::string content = std::string(name) == "long.bin" ? kLong : kLongPacked;
        struct Step {
            long offset;
            bool relative;
            long position;
        };
        // Each step starts where the one before ended: 10, then 10 + 5 = 15, 15 - 15 = 0, 200, and
        // 200 - 50 = 150.
        for (const Step& step : {Step{10, false, 10}, Step{5, true, 15}, Step{-15, true, 0},
                                 Step{200, false, 200}, Step{-50, true, 150}}) {
            EXPECT_TRUE(file->seek(step.offset, step.relative));
            EXPECT_EQ(file->getPos(), step.position);
            char byte = 0;
            // Reading a byte proves that the data moved along with the reported position.
            ASSERT_EQ(file->read(&byte, 1), 1);
            EXPECT_EQ(byte, content[step.position]);
            // Undoes the one-byte read, so the next relative step starts from the position in the
            // table.
            file->seek(-1, true);
        }
        // Beyond the stream's 32-bit positions: refused, the position kept.
        if (static_cast<long long>(LONG_MAX) > INT_MAX) {
            EXPECT_FALSE(file->seek(LONG_MAX, false));
            EXPECT_FALSE(file->seek(LONG_MIN, true));
            // 150 is where the last step in the table ended.
            EXPECT_EQ(file->getPos(), 150);
        }
    }
}

TEST_F(CustomFileSystemOnKitRoot, ClonesReadOnFromTheOriginalsPositionIndependently)
{
    for (const char* name : {"long.bin", "long-packed.bin"}) {
        SCOPED_TRACE(name);
        const std::string content = std::string(name) == "long.bin" ? kLong : kLongPacked;
        const intrusive_ptr<IReadFile> file(open(name), false);
        ASSERT_TRUE(file);
        std::string head(100, '\0');
        // Moves the original off the start, so a clone that began at 0 would be noticed.
        ASSERT_EQ(file->read(&head[0], 100), 100);
        const intrusive_ptr<IReadFile> copy(file->clone(), false);
        ASSERT_TRUE(copy);
        // The clone comes with a reference of its own, adopted in the same way as an opened file.
        EXPECT_EQ(copy->getReferenceCount(), 1);
        EXPECT_EQ(copy->getPos(), 100);
        EXPECT_STREQ(copy->getFileName(), file->getFileName());
        // The original moves on without moving the clone, and the other way round.
        ASSERT_EQ(file->read(&head[0], 50), 50);
        EXPECT_EQ(copy->getPos(), 100);
        // Reads the clone to its end from offset 100: 200 bytes of the plain file, 160 of the
        // packed one. The original must still be at 150 afterwards.
        EXPECT_EQ(readAll(*copy), content.substr(100));
        EXPECT_EQ(file->getPos(), 150);
        EXPECT_EQ(readAll(*file), content.substr(150));
    }
}

TEST_F(CustomFileSystemOnKitRoot, OtherNamesReachTheEnginesArchivesAndDisk)
{
    if (!testsupport::haveTool("zip"))
        GTEST_SKIP() << "no zip";
    screen.folder().write("loose/inside.txt", "from the archive");
    // zip runs inside "loose", so the entry is called "inside.txt" with no folder, and the archive
    // lands in the data root.
    ASSERT_EQ(testsupport::runCommand("cd " + testsupport::shellQuote(screen.root() + "/loose") +
                                      " && zip -q ../archive.zip inside.txt"),
              0);
    // With the loose copy gone, the archive is the one place left that can supply this text.
    ASSERT_EQ(unlink((screen.root() + "/loose/inside.txt").c_str()), 0);
    screen.folder().write("plain/on-disk.txt", "from the disk");
    ASSERT_TRUE(files->addZipFileArchive("archive.zip", true, true));

    struct Case {
        const char* name;
        const char* content;
    };
    for (const Case& c :
         {Case{"inside.txt", "from the archive"}, Case{"plain/on-disk.txt", "from the disk"}}) {
        SCOPED_TRACE(c.name);
        const intrusive_ptr<IReadFile> file(open(c.name), false);
        ASSERT_TRUE(file);
        EXPECT_EQ(readAll(*file), c.content);
    }
    // Falling through from the resources to the engine is silent as long as the engine finds the
    // file.
    EXPECT_EQ(lines(screen.log).size(), 0u) << ::testing::PrintToString(lines(screen.log));
}

// The line gives the short name in lower case with the dot turned into an underscore:
// "models/Nowhere.BDAE" is reported as "nowhere_bdae". A name without a dot, such as "passwd",
// stays as it is.
TEST_F(CustomFileSystemOnKitRoot, NamesFoundNowhereGiveTheLineAndNull)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"models/Nowhere.BDAE", {"ERROR: Missing file: nowhere_bdae"}},
        {"a\\b/Missing.Tga", {"ERROR: Missing file: missing_tga"}},
        // The engine refuses to look above the data root.
        {"../../etc/passwd",
         {"CFileSystem::open: name leaves the data root: ../../etc/passwd",
          "ERROR: Missing file: passwd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.log.clear();
        EXPECT_EQ(open(c.name), nullptr);
        // Compares the complete list, so an additional line fails the test as well as a missing
        // one.
        EXPECT_EQ(lines(screen.log), c.lines);
    }
}

TEST_F(CustomFileSystemOnKitRoot, AResourceWhoseBytesAreGoneGivesNullAfterTheStreamsLine)
{
    // Deleted after the device has started, so the names are still known as resources and the
    // failure comes from opening their bytes.
    ASSERT_EQ(unlink((screen.root() + "/data/gone.bin").c_str()), 0);
    // A packed resource is stored under a different path, which packedPath works out from the root
    // and the plain name.
    ASSERT_EQ(unlink(obfs::packedPath(screen.root(), "data/gone-packed.bin").c_str()), 0);
    for (const char* name : {"gone.bin", "Gone-Packed.bin"}) {
        SCOPED_TRACE(name);
        screen.log.clear();
        EXPECT_EQ(open(name), nullptr);
        // Exactly one line: a known resource that cannot be opened does not go on to the "Missing
        // file" report.
        ASSERT_EQ(lines(screen.log).size(), 1u) << ::testing::PrintToString(lines(screen.log));
        EXPECT_TRUE(screen.log.containsFragment("ERROR: unable to open the file"));
    }
}

TEST_F(CustomFileSystemOnKitRoot, NamesTooLongForTheShortNameBufferAreRefused)
{
    // kNameSize counts the terminator, so kNameSize - 1 characters are the longest name that fits.
    const std::string fits(CustomFileSystem::kNameSize - 1, 'q');
    const std::string tooLong(CustomFileSystem::kNameSize, 'q');
    // Only the part after the last folder counts.
    EXPECT_EQ(open("folder/" + fits), nullptr);
    // The longest name gets as far as the lookup and fails there as an ordinary missing file, not
    // as too long.
    EXPECT_EQ(lines(screen.log), std::vector<std::string>{"ERROR: Missing file: " + fits});
    screen.log.clear();
    EXPECT_EQ(open("folder/" + tooLong), nullptr);
    EXPECT_EQ(
        lines(screen.log),
        std::vector<std::string>{"CustomFileSystem::createAndOpenFile: name too long: " + tooLong});
    screen.log.clear();
    // Null is refused with a line of its own, before there is a name to search for.
    EXPECT_EQ(files->createAndOpenFile(nullptr), nullptr);
    EXPECT_EQ(lines(screen.log),
              std::vector<std::string>{"CustomFileSystem::createAndOpenFile: no name"});
}

// Works on a file system made directly, without a device. getAbsolutePath returns what follows the
// last separator of either kind, so "a\\b/c.tga" gives "c.tga" and a path ending in a separator
// gives an empty string.
TEST(CustomFileSystem, PathsAreBareFileNames)
{
    const intrusive_ptr<CustomFileSystem> files(new CustomFileSystem);
    struct Case {
        const char* path;
        const char* absolute;
    };
    for (const Case& c :
         {Case{"x/y/z.bdae", "z.bdae"}, Case{"z.bdae", "z.bdae"}, Case{"a\\b/c.tga", "c.tga"},
          Case{"a/b\\c.tga", "c.tga"}, Case{"/root/", ""}, Case{"", ""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files->getAbsolutePath(c.path), c.absolute);
        EXPECT_EQ(files->getFileDir(c.path), "");
    }
}

TEST(CustomFileSystem, WithoutAnIndexEveryNameGoesToTheEngine)
{
    // The test depends on no FileManager being present. One left over from an earlier test would
    // supply an index and change what is tested.
    ASSERT_EQ(FileManager::s_mgr, nullptr);
    testsupport::TempDir root;
    DataRoot dataRoot{root.path()};
    root.write("Hero.png", "on the disk");
    {
        const intrusive_ptr<CustomFileSystem> files(new CustomFileSystem);
        testsupport::LogCapture log;
        // With no resources to search, the name is looked up on disk, where "Hero.png" was written
        // just above.
        const intrusive_ptr<IReadFile> file(files->createAndOpenFile("Hero.png"), false);
        ASSERT_TRUE(file);
        EXPECT_EQ(readAll(*file), "on the disk");
        // A name the engine cannot find either still ends in the same line and null as with an
        // index.
        EXPECT_EQ(files->createAndOpenFile("Other.png"), nullptr);
        EXPECT_EQ(lines(log), std::vector<std::string>{"ERROR: Missing file: other_png"});
    }
}

}  // namespace

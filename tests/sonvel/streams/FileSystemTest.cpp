/*
 * Drives the FileSystemInterface singleton through the ways it resolves a name: as a plain path,
 * under the directory pushed last, and as a member of an archive. The archive and the directory
 * stack stay in the singleton between calls, so the order of SetArchive, PushDirectory and
 * PopDirectory within a test decides what a name opens. Archive members come back as windows over
 * the archive, which IsLimited tells apart from files on disk. The last tests go one level up,
 * decoding a stream that was opened by member name and measuring streams through their cursors.
 */
#include "streams/FileSystemInterface.h"

#include "decoders/DecoderMSWav.h"
#include "streams/FileSystemStdio.h"
#include "streams/StreamCursorSize.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonvel::FileInterface;
using sonvel::FileSystemInterface;

class FileSystemTest : public sonveltest::SonvelTest {
protected:
    // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. A null instance is reported here but still handed to the caller.
    FileSystemInterface* fs()
    {
        FileSystemInterface* instance = FileSystemInterface::GetInstance();
        EXPECT_NE(instance, nullptr);
        return instance;
    }
    // Returns at most the first 256 bytes from the current position. A result of zero or below
    // becomes an empty string, so a negative count never turns into a huge size_t.
    std::string contentOf(FileInterface* file)
    {
        char buffer[256];
        const int n = file->Read(buffer, 1, sizeof(buffer));
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // Takes the name by value because &name[0] has to point to writable characters, and the copy
    // lives until OpenFile has returned.
    FileInterface* open(std::string name)
    {
        return fs()->OpenFile(&name[0], sonvel::SONVEL_FILE_READ_BINARY);
    }

    testsupport::TempDir dir;
};

TEST_F(FileSystemTest, TheSingletonIsMadeOnFirstUseAndFillsTheCallbacks)
{
    FileSystemInterface* first = fs();
    EXPECT_EQ(FileSystemInterface::GetInstance(), first);
    EXPECT_EQ(FileSystemInterface::m_IOFunc.read, &sonvel::readStdIO);
    EXPECT_EQ(FileSystemInterface::m_IOFunc.open, &sonvel::openStdIO);
    // Destroying the singleton also resets m_instance to null, which is what lets a later
    // GetInstance see that there is none.
    FileSystemInterface::DestroyInstance();
    EXPECT_EQ(FileSystemInterface::m_instance, nullptr);
}

TEST_F(FileSystemTest, OpensByPathAndTheLastPushedDirectory)
{
    const std::string path = dir.write("a/b/sound.wav", std::string("abc"));
    FileInterface* plain = open(path);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(contentOf(plain), "abc");
    EXPECT_EQ(fs()->CloseFile(plain), 0);

    // Pushed directories end in a slash in these tests, and the file name follows straight after
    // it.
    std::string outer = dir.path() + "/a/";
    std::string inner = dir.path() + "/a/b/";
    EXPECT_EQ(fs()->PushDirectory(&outer[0]), 0);
    EXPECT_EQ(fs()->PushDirectory(&inner[0]), 0);
    // A null directory is refused and adds no entry: the single pop below is enough to bring outer
    // back to the top.
    EXPECT_EQ(fs()->PushDirectory(nullptr), -1);
    FileInterface* relative = open("sound.wav");  // directories are not joined together
    ASSERT_NE(relative, nullptr);
    fs()->CloseFile(relative);
    fs()->PopDirectory();
    // With inner gone the name is looked up under outer, where the file is b/sound.wav, so the
    // bare name finds nothing.
    EXPECT_EQ(open("sound.wav"), nullptr);
    FileInterface* fromOuter = open("b/sound.wav");
    ASSERT_NE(fromOuter, nullptr);
    fs()->CloseFile(fromOuter);
    fs()->PopDirectory();
    // Two directories were pushed and this is the third pop, so it runs on an empty stack.
    fs()->PopDirectory();
    EXPECT_EQ(fs()->CloseFile(nullptr), -1);
}

TEST_F(FileSystemTest, OpenModesOutsideTheTableOpenNothing)
{
    const std::string path = dir.write("x.bin", std::string("x"));
    EXPECT_EQ(sonvel::openStdIO(path.c_str(), 12), nullptr);
    EXPECT_EQ(sonvel::openStdIO(path.c_str(), -1), nullptr);
    void* handle = sonvel::openStdIO(path.c_str(), sonvel::SONVEL_FILE_READ);
    ASSERT_NE(handle, nullptr);
    sonvel::closeStdIO(handle);
}

TEST_F(FileSystemTest, GetDirectoryCopiesUpToTheLastSlash)
{
    char dst[16];
    char path[] = "sounds/music/a.ogg";
    EXPECT_EQ(FileSystemInterface::GetDirectory(dst, sizeof(dst), path), 0);
    EXPECT_STREQ(dst, "sounds/music/");
    EXPECT_EQ(FileSystemInterface::GetDirectory(dst, 13, path), -1);  // 13 chars need 14
    char bare[] = "a.ogg";
    EXPECT_EQ(FileSystemInterface::GetDirectory(dst, sizeof(dst), bare), -1);
    // The two failed calls leave an empty string in dst, not the directory copied by the first
    // call.
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(FileSystemInterface::GetDirectory(nullptr, 4, path), -1);
    EXPECT_EQ(FileSystemInterface::GetDirectory(dst, 4, nullptr), -1);
}

TEST_F(FileSystemTest, StoredArchiveMembersOpenAsWindows)
{
    const std::string archive = sonveltest::fixture("stored.zip");
    const std::string expected = testsupport::readFile(sonveltest::fixture("pcm_8_1_22050.wav"));
    ASSERT_EQ(fs()->SetArchive(archive.c_str(), true, true, true), 0);
    // The member also opens as click.wav in the next test, so with these flags the case of the
    // letters does not matter.
    FileInterface* member = open("CLICK.WAV");
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->IsLimited());
    EXPECT_EQ(member->Seek(0, sonvel::SONVEL_SEEK_END), 0);
    EXPECT_EQ(member->Tell(), static_cast<int>(expected.size()));
    // Measuring left the position at the window's end, so without this rewind the read below would
    // return nothing.
    member->Seek(0, sonvel::SONVEL_SEEK_SET);
    // Asks for ten bytes more than the member has, so a read that ran on into the archive data
    // behind it would return too large a count.
    std::string content(expected.size() + 10, '\0');
    EXPECT_EQ(member->Read(&content[0], 1, static_cast<int>(content.size())),
              static_cast<int>(expected.size()));
    content.resize(expected.size());
    EXPECT_EQ(content, expected);
    fs()->CloseFile(member);
}

TEST_F(FileSystemTest, ArchiveFirstDecidesWhoWinsAName)
{
    const std::string archive = sonveltest::fixture("stored.zip");
    std::string onDisk = dir.path() + "/";
    const std::string diskCopy = dir.write("click.wav", std::string("disk"));
    // The archive opens through the file system too, so its path comes before the directory.
    ASSERT_EQ(fs()->SetArchive(archive.c_str(), true, true, false), 0);
    fs()->PushDirectory(&onDisk[0]);

    // The last SetArchive argument was false, so the copy on disk wins although the archive has a
    // member of that name.
    FileInterface* disk = open("click.wav");
    ASSERT_NE(disk, nullptr);
    EXPECT_FALSE(disk->IsLimited());
    fs()->CloseFile(disk);
    FileInterface* fallback = open("Theme.wav");  // not on disk: from the archive
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->IsLimited());
    fs()->CloseFile(fallback);

    // The directory comes off first, as the archive's own path would otherwise be looked up below
    // it.
    fs()->PopDirectory();
    ASSERT_EQ(fs()->SetArchive(archive.c_str(), true, true, true), 0);
    fs()->PushDirectory(&onDisk[0]);
    // Same name and same directory as before, but with the last argument true the archive is asked
    // first.
    FileInterface* member = open("click.wav");
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->IsLimited());
    fs()->CloseFile(member);
    fs()->PopDirectory();
}

TEST_F(FileSystemTest, AnArchiveThatCannotBeOpenedIsCleared)
{
    const std::string path = dir.write("click.wav", std::string("disk"));
    // The failed call must not leave a half-set archive behind: although the last argument asks
    // for the archive first, the path below still opens from disk.
    EXPECT_EQ(fs()->SetArchive(dir.file("none.zip").c_str(), true, true, true), -1);
    FileInterface* disk = open(path);
    ASSERT_NE(disk, nullptr);
    EXPECT_FALSE(disk->IsLimited());
    fs()->CloseFile(disk);
}

TEST_F(FileSystemTest, OutOfMemoryOpensNothingAndLeaksNothing)
{
    const std::string path = dir.write("x.bin", std::string("x"));
    // Creates the singleton while memory is still available, so that the allocation that fails is
    // one made by OpenFile.
    fs();
    testsupport::SonvelAllocationFailure noMemory(0);
    EXPECT_EQ(open(path), nullptr);
}

TEST_F(FileSystemTest, AStreamOverAnArchiveMemberDecodesLikeTheFile)
{
    // The data-descriptor member too: its window starts at its real data.
    for (const char* archive : {"stored.zip", "descriptor.zip"}) {
        SCOPED_TRACE(archive);
        ASSERT_EQ(fs()->SetArchive(sonveltest::fixture(archive).c_str(), true, true, true), 0);
        const char* member = std::string(archive) == "stored.zip" ? "theme.wav" : "last.wav";
        const char* original =
            std::string(archive) == "stored.zip" ? "pcm_16_1_22050" : "pcm_16_2_22050";
        // Passes the bare member name, so the stream behind the decoder has to find it through the
        // archive set above.
        sonveltest::DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, std::string(member));
        ASSERT_NE(wav.cursor, nullptr);
        // The stream reports the size of the WAV file and not of the archive, which shows that the
        // window covers just the member.
        EXPECT_EQ(
            wav.source.stream->Size(),
            static_cast<int>(
                testsupport::readFile(sonveltest::fixture(std::string(original) + ".wav")).size()));
        EXPECT_TRUE(wav.decodeAll() ==
                    sonveltest::readBytes(sonveltest::fixture(std::string(original) + ".s16")));
    }
}

TEST_F(FileSystemTest, StreamCursorSizeMeasuresWithoutMoving)
{
    sonveltest::StreamHolder memory(std::vector<uint8_t>(37, 1));
    // Starts away from 0, so a measurement that ended by rewinding to the start would show up in
    // the Tell below.
    memory.cursor->Seek(5, 0);
    EXPECT_EQ(sonvel::StreamCursorSize(memory.cursor), 37);
    EXPECT_EQ(memory.cursor->Tell(), 5);
    sonveltest::StreamHolder file(dir.write("x.bin", std::string(41, 'x')));
    EXPECT_EQ(sonvel::StreamCursorSize(file.cursor), 41);
    EXPECT_EQ(file.cursor->Tell(), 0);
    // A null cursor measures as 0 and is not followed.
    EXPECT_EQ(sonvel::StreamCursorSize(nullptr), 0);
}

}  // namespace

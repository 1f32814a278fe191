/*
 * Checks that a FileLimited confines reads and seeks to a window of a larger open file, and that a
 * FileInterface over the same handle sees all of it. The fixture writes the file and opens one
 * stdio handle, and each test wraps that handle afresh. Positions in the window count from 0 at
 * its start, so position p is file byte 120 + p, and the expected values in the tests follow from
 * that sum.
 */
#include "streams/FileInterface.h"

#include "streams/FileSystemStdio.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonvel::FileInterface;
using sonvel::FileLimited;

// A 300-byte file whose byte i is i % 251, with a 100-byte window at 120.
class FileLimitedTest : public sonveltest::SonvelTest {
protected:
    void SetUp() override
    {
        SonvelTest::SetUp();
        std::string bytes;
        for (int i = 0; i < 300; ++i)
            bytes += static_cast<char>(i % 251);
        path = dir.write("member.bin", bytes);
        // Making the singleton also fills the m_IOFunc callbacks, so this comes before the handle
        // is wrapped.
        ASSERT_NE(sonvel::FileSystemInterface::GetInstance(), nullptr);
        handle = sonvel::openStdIO(path.c_str(), sonvel::SONVEL_FILE_READ_BINARY);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override
    {
        sonvel::closeStdIO(handle);
        SonvelTest::TearDown();
    }

    testsupport::TempDir dir;
    std::string path;
    void* handle = nullptr;
};

TEST_F(FileLimitedTest, StartsAtTheWindowAndReadsOnlyInsideIt)
{
    FileLimited window(handle, 120, 100);
    EXPECT_TRUE(window.IsLimited());
    EXPECT_EQ(window.Tell(), 0);
    unsigned char buffer[200];
    EXPECT_EQ(window.Read(buffer, 1, 4), 4);
    EXPECT_EQ(buffer[0], 120);
    EXPECT_EQ(window.Tell(), 4);

    ASSERT_EQ(window.Seek(96, sonvel::SONVEL_SEEK_SET), 0);
    EXPECT_EQ(window.Read(buffer, 8, 20), 0);  // not even one element fits
    EXPECT_EQ(window.Tell(), 96);
    EXPECT_EQ(window.Read(buffer, 1, 50), 4);  // cut to the window
    EXPECT_EQ(window.Tell(), 100);
    EXPECT_EQ(window.Write(buffer, 1, 1), 0);
}

TEST_F(FileLimitedTest, EndRelativeSeeksStayInsideTheWindow)
{
    FileLimited window(handle, 120, 100);
    // The window's end is position 100, so -100 lands on 0 (byte 120), and -1 further down lands
    // on 99 (byte 120 + 99 = 219).
    EXPECT_EQ(window.Seek(-100, sonvel::SONVEL_SEEK_END), 0);
    EXPECT_EQ(window.Tell(), 0);
    unsigned char byte;
    ASSERT_EQ(window.Read(&byte, 1, 1), 1);
    EXPECT_EQ(byte, 120);
    EXPECT_EQ(window.Seek(-1, sonvel::SONVEL_SEEK_END), 0);
    ASSERT_EQ(window.Read(&byte, 1, 1), 1);
    EXPECT_EQ(byte, 219);

    // A failed seek past the end leaves Tell at the window's size, while one before the start (100
    // - 101 = -1) leaves it at -1.
    EXPECT_EQ(window.Seek(1, sonvel::SONVEL_SEEK_END), -1);
    EXPECT_EQ(window.Tell(), 100);
    EXPECT_EQ(window.Seek(-101, sonvel::SONVEL_SEEK_END), -1);
    EXPECT_EQ(window.Tell(), -1);
    // An origin that is none of SET, CUR and END fails too, and Tell keeps the -1 of the seek
    // before.
    EXPECT_EQ(window.Seek(5, static_cast<sonvel::SonvelFileSeekOrigin>(9)), -1);
    EXPECT_EQ(window.Tell(), -1);
}

TEST_F(FileLimitedTest, FailedSeeksMarkThePosition)
{
    FileLimited window(handle, 120, 100);
    EXPECT_EQ(window.Seek(101, sonvel::SONVEL_SEEK_SET), -1);
    EXPECT_EQ(window.Tell(), 100);
    EXPECT_EQ(window.Seek(50, sonvel::SONVEL_SEEK_SET), 0);
    // 50 + 60 = 110 lies past 100, so relative seeks are held to the same bound as absolute ones.
    EXPECT_EQ(window.Seek(60, sonvel::SONVEL_SEEK_CUR), -1);
    EXPECT_EQ(window.Tell(), 100);
    EXPECT_EQ(window.Seek(-1, sonvel::SONVEL_SEEK_SET), -1);
    EXPECT_EQ(window.Tell(), -1);
    // With the position unknown nothing is read, so nothing outside the window can come out.
    unsigned char buffer[8];
    EXPECT_EQ(window.Read(buffer, 1, 8), 0);
    // An absolute seek recovers from the unknown position: 120 + 10 is byte 130.
    EXPECT_EQ(window.Seek(10, sonvel::SONVEL_SEEK_SET), 0);
    ASSERT_EQ(window.Read(buffer, 1, 1), 1);
    EXPECT_EQ(buffer[0], 130);
}

TEST_F(FileLimitedTest, PlainFilesForwardToTheCallbacks)
{
    FileInterface file(handle);
    EXPECT_FALSE(file.IsLimited());
    EXPECT_EQ(file.GetFilePtr(), handle);
    EXPECT_EQ(file.Seek(0, sonvel::SONVEL_SEEK_END), 0);
    EXPECT_EQ(file.Tell(), 300);
    EXPECT_EQ(file.Seek(10, sonvel::SONVEL_SEEK_SET), 0);
    unsigned char buffer[4];
    // The element size comes before the count, and the result counts elements: two of two bytes
    // give 2, not 4.
    EXPECT_EQ(file.Read(buffer, 2, 2), 2);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(file.Read(nullptr, 1, 1), 0);

    // A null handle can be wrapped; reads and writes then give 0, seeks and Tell give -1.
    FileInterface closed(nullptr);
    EXPECT_EQ(closed.Read(buffer, 1, 1), 0);
    EXPECT_EQ(closed.Seek(0, sonvel::SONVEL_SEEK_SET), -1);
    EXPECT_EQ(closed.Tell(), -1);
    EXPECT_EQ(closed.Write(buffer, 1, 1), 0);
}

}  // namespace

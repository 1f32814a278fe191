// Damaged ZIP archives: whatever the bytes, the reader never reads outside them, never loops, never
// allocates what the archive cannot hold, and never hands out a member that is not exactly its
// data. A member it cannot give logs one line and opens as null.
#include <gtest/gtest.h>

#include <zlib.h>

#include "ZipPakTestSupport.h"
#include "talvek/io/CZipReader.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using iotest::readMember;
using talvek::io::CZipReader;
using talvek::io::IReadFile;
using talvek::io::SZipFileEntry;

const std::map<std::string, std::string> kMembers = {
    {"s.txt", "stored text, kept as it is"},
    {"d.txt", iotest::compressibleText(3000, 7)},
    {"e.txt", ""},
};

std::string le16(uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string le32(uint32_t value)
{
    return le16(static_cast<uint16_t>(value & 0xFFFF)) + le16(static_cast<uint16_t>(value >> 16));
}

// A stored member's local header and data, built by hand.
std::string storedMember(const std::string& name, const std::string& data,
                         const std::string& extra = "")
{
    const uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return le32(0x04034B50) + le16(10) + le16(0) + le16(0) + le32(0) + le32(crc) +
           le32(static_cast<uint32_t>(data.size())) + le32(static_cast<uint32_t>(data.size())) +
           le16(static_cast<uint16_t>(name.size())) + le16(static_cast<uint16_t>(extra.size())) +
           name + extra + data;
}

class ZipBadInputTest : public iotest::ArchiveToolsTest {
protected:
    // An Info-ZIP archive of kMembers: s.txt stored, d.txt deflated, e.txt empty.
    std::string infoZipArchive()
    {
        writeTree("src", kMembers);
        infoZip("-0", "src", {"s.txt"}, "bad.zip");
        infoZip("-9", "src", {"d.txt", "e.txt"}, "bad.zip");
        return testsupport::readFile(root.file("bad.zip"));
    }

    boost::intrusive_ptr<CZipReader> readerOver(const std::string& bytes)
    {
        const auto file = iotest::memoryFile(bytes);
        return testsupport::adopt(new CZipReader(file.get(), false, false));
    }

    // The entry of a member in the undamaged archive.
    SZipFileEntry entryOf(const std::string& bytes, const char* name)
    {
        const auto reader = readerOver(bytes);
        const int index = reader->findFile(name);
        EXPECT_NE(index, -1) << name;
        SZipFileEntry entry = index == -1 ? SZipFileEntry() : reader->getFileInfo(index);
        return entry;
    }

    // Opens a member of the archive's bytes: the exact data, or null with exactly that line.
    void expectFailsWith(const std::string& bytes, const char* name, const std::string& line)
    {
        log.clear();
        const auto reader = readerOver(bytes);
        EXPECT_NE(reader->findFile(name), -1) << name;
        EXPECT_EQ(readMember(*reader, name), std::nullopt) << name;
        EXPECT_EQ(log.texts(), std::vector<std::string>{line + ": " + name});
    }
};

TEST_F(ZipBadInputTest, AnArchiveCutAtEveryByteGivesWholeMembersOrALoggedNull)
{
    const std::string archive = infoZipArchive();
    std::vector<SZipFileEntry> complete;
    for (const auto& member : kMembers)
        complete.push_back(entryOf(archive, member.first.c_str()));

    for (size_t length = 0; length <= archive.size(); ++length) {
        log.clear();
        const auto reader = readerOver(archive.substr(0, length));
        int listed = 0;
        for (const SZipFileEntry& entry : complete) {
            // A member is listed once its header and name are there, and whole once its data is.
            if (entry.dataPosition > length)
                continue;
            ++listed;
            const std::string name(entry.storedName.c_str());
            const std::optional<std::string> content = readMember(*reader, name.c_str());
            if (entry.dataPosition + entry.header.compressedSize <= length) {
                EXPECT_EQ(content, kMembers.at(name)) << name << " cut at " << length;
            } else {
                EXPECT_EQ(content, std::nullopt) << name << " cut at " << length;
                EXPECT_TRUE(log.contains(
                    "CZipReader::openFile: member sizes do not fit the archive: " + name))
                    << name << " cut at " << length;
            }
        }
        EXPECT_EQ(reader->getFileCount(), listed) << "cut at " << length;
    }
}

TEST_F(ZipBadInputTest, MembersWithDataDescriptorsNeedTheCentralDirectory)
{
    writeTree("src", kMembers);
    pythonZip("deflated", true, "src", "streamed.zip");
    const std::string archive = testsupport::readFile(root.file("streamed.zip"));
    auto reader = readerOver(archive);
    EXPECT_EQ(reader->getFileCount(), 3);

    // Without it (cut anywhere) no member's sizes are known: the scan stops at the first one.
    for (size_t length = 0; length < archive.size(); ++length) {
        log.clear();
        reader = readerOver(archive.substr(0, length));
        EXPECT_EQ(reader->getFileCount(), 0) << "cut at " << length;
        for (const auto& member : kMembers)
            EXPECT_EQ(readMember(*reader, member.first.c_str()), std::nullopt);
        // Python writes d.txt first.
        if (length >= 30 + 5) {
            EXPECT_EQ(
                log.texts(),
                std::vector<std::string>{"CZipReader: no central directory record for a member "
                                         "with a data descriptor: d.txt"})
                << "cut at " << length;
        }
    }
}

TEST_F(ZipBadInputTest, ACentralDirectoryFromTwoGiBOnIsNotRead)
{
    writeTree("src", kMembers);
    pythonZip("deflated", true, "src", "streamed.zip");
    std::string archive = testsupport::readFile(root.file("streamed.zip"));
    // The directory's offset in the end record, which Python writes without a comment.
    archive.replace(archive.size() - 22 + 16, 4, le32(0x80000000));
    auto reader = readerOver(archive);
    EXPECT_EQ(reader->getFileCount(), 0);
    std::vector<std::string> lines;
    if (iotest::kPositionsStopAtTwoGiB)
        lines.push_back("CZipReader: central directory lies beyond the largest file position: "
                        "archive");
    lines.push_back("CZipReader: no central directory record for a member with a data "
                    "descriptor: d.txt");
    EXPECT_EQ(log.texts(), lines);
}

TEST_F(ZipBadInputTest, ACorruptDeflateStreamNeverOpensAsOtherData)
{
    const std::string archive = infoZipArchive();
    const SZipFileEntry deflated = entryOf(archive, "d.txt");
    ASSERT_EQ(deflated.header.compressionMethod, 8);
    int refused = 0;
    for (uint32_t at = 0; at < deflated.header.compressedSize; ++at) {
        std::string damaged = archive;
        damaged[deflated.dataPosition + at] ^= 0x55;
        log.clear();
        auto reader = readerOver(damaged);
        const std::optional<std::string> content = readMember(*reader, "d.txt");
        if (content) {
            EXPECT_EQ(*content, kMembers.at("d.txt")) << "byte " << at;
            EXPECT_TRUE(log.records().empty());
        } else {
            ++refused;
            EXPECT_EQ(log.texts(), std::vector<std::string>{"Error decompressing: d.txt"});
        }
    }
    EXPECT_GT(refused, static_cast<int>(deflated.header.compressedSize) * 9 / 10);
}

TEST_F(ZipBadInputTest, HeaderSizesThatDisagreeWithTheDataGiveALoggedNull)
{
    const std::string archive = infoZipArchive();
    const SZipFileEntry deflated = entryOf(archive, "d.txt");
    const SZipFileEntry stored = entryOf(archive, "s.txt");
    const size_t deflatedHeader = deflated.dataPosition - 30 - 5 - deflated.header.extraLength;
    const size_t storedHeader = stored.dataPosition - 30 - 5 - stored.header.extraLength;
    auto withField = [&](size_t header, size_t field, uint32_t value) {
        std::string damaged = archive;
        damaged.replace(header + field, 4, le32(value));
        return damaged;
    };
    const uint32_t size = deflated.header.uncompressedSize;
    const uint32_t packed = deflated.header.compressedSize;
    const std::string sizes = "CZipReader::openFile: member sizes do not fit the archive";
    const std::string farEnd =
        iotest::kPositionsStopAtTwoGiB
            ? "CZipReader::openFile: member lies beyond the largest file position"
            : sizes;

    // Far beyond the file, or beyond anything deflate can expand the data to: refused before
    // anything is allocated.
    expectFailsWith(withField(deflatedHeader, 18, 0xFFFFFFF0), "d.txt", farEnd);
    expectFailsWith(withField(deflatedHeader, 22, 0xFFFFFFFF), "d.txt", sizes);
    expectFailsWith(withField(deflatedHeader, 22, packed * 1032 + 1), "d.txt", sizes);
    expectFailsWith(withField(storedHeader, 22, 0x7FFFFFFF), "s.txt", sizes);
    expectFailsWith(withField(storedHeader, 18, 0xFFFFFFFF), "s.txt", farEnd);
    expectFailsWith(withField(storedHeader, 22, stored.header.uncompressedSize - 1), "s.txt",
                    sizes);

    // Possible sizes that are not the data's: the stream does not end where the header says, or
    // its CRC-32 differs.
    const std::string error = "Error decompressing";
    expectFailsWith(withField(deflatedHeader, 22, size - 1), "d.txt", error);
    expectFailsWith(withField(deflatedHeader, 22, size + 1), "d.txt", error);
    expectFailsWith(withField(deflatedHeader, 18, packed - 1), "d.txt", error);
    expectFailsWith(withField(deflatedHeader, 14, deflated.header.crc32 ^ 1), "d.txt", error);
}

TEST_F(ZipBadInputTest, AFailedAllocationGivesALoggedNullAndLeaksNothing)
{
    const std::string archive = infoZipArchive();
    const auto reader = readerOver(archive);
    const int index = reader->findFile("d.txt");
    ASSERT_NE(index, -1);
    // The compressed bytes' scratch block comes from the allocation hooks.
    testsupport::failNextTalvekAllocs(1);
    EXPECT_EQ(reader->openFile(index), nullptr);
    testsupport::failNextTalvekAllocs(0);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Not enough memory for decompressing: d.txt"});
    EXPECT_EQ(readMember(*reader, "d.txt"), kMembers.at("d.txt"));
}

TEST_F(ZipBadInputTest, HandBuiltHeadersWithOddNamesAndFields)
{
    // A 12-byte extra field is skipped.
    auto reader = readerOver(storedMember("x.bin", "xyz", std::string(12, '\x01')) +
                             storedMember("y.bin", "why"));
    EXPECT_EQ(readMember(*reader, "x.bin"), std::optional<std::string>("xyz"));
    EXPECT_EQ(readMember(*reader, "y.bin"), std::optional<std::string>("why"));

    // A name ends at a zero byte; an empty name is kept empty.
    reader = readerOver(storedMember(std::string("ab\0cd", 5), "1") + storedMember("", "2"));
    ASSERT_EQ(reader->getFileCount(), 2);
    EXPECT_EQ(readMember(*reader, "ab"), std::optional<std::string>("1"));
    EXPECT_EQ(readMember(*reader, ""), std::optional<std::string>("2"));

    // A name of 65,535 bytes, whole or cut short; a name length beyond the file.
    const std::string longName(0xFFFF, 'n');
    const std::string longMember = storedMember(longName, "long");
    reader = readerOver(longMember);
    EXPECT_EQ(readMember(*reader, longName.c_str()), std::optional<std::string>("long"));
    reader = readerOver(longMember.substr(0, 1000));
    EXPECT_EQ(reader->getFileCount(), 0);

    // A trailing run of signature bytes without the rest of a header.
    reader = readerOver(storedMember("z.bin", "z") + le32(0x04034B50) + "PK");
    EXPECT_EQ(reader->getFileCount(), 1);

    // An unknown method is refused even when its sizes are impossible.
    std::string method = storedMember("m.bin", "m");
    method.replace(8, 2, le16(99));
    method.replace(22, 4, le32(0xFFFFFFFF));
    expectFailsWith(method, "m.bin", "file has unsupported compression method.");
}

}  // namespace

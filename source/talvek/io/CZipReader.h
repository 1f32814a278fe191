// Reads ZIP archives by walking their local file headers from the start of the file. Stored
// members open as windows onto the archive (limit files); deflated members are inflated whole into
// memory when opened. Other compression methods are listed but do not open.
//
// Local file header (integers little-endian):
//   0 signature 0x04034B50 (any other value ends the scan) | 4 version needed | 6 flags
//   8 compression method (0 stored, 8 deflated) | 10 time | 12 date | 14 CRC-32
//   18 compressed size | 22 uncompressed size | 26 name length | 28 extra field length
//   30 name | extra field | data
// Everything after the last local header is ignored, with one exception: a member whose flag bit 3
// is set carries zeros in its header and its sizes in a data descriptor after the data, so its
// CRC-32 and sizes are taken from its central directory record (matched by the offset of its
// local header), and the descriptor is skipped. Such a member without a central record ends the
// scan.
//
// The reader holds one reference on the archive file. A truncated or foreign file ends the scan
// early; the reader keeps the members found so far. Opening a member whose sizes do not fit the
// archive, or whose data does not inflate to exactly its size and CRC-32, logs a line and gives
// null. Made with one reference; renderer thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"
#include "talvek/io/IFileArchive.h"
#include "talvek/io/IReadFile.h"

namespace talvek {
namespace io {

struct SZipFileHeader {
    uint32_t signature = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t compressionMethod = 0;
    uint16_t modificationTime = 0;
    uint16_t modificationDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

// The stored 30 bytes field for field, in their order; only crc32's alignment adds two bytes.
static_assert(sizeof(SZipFileHeader) == 32 && offsetof(SZipFileHeader, crc32) == 16 &&
                  offsetof(SZipFileHeader, extraLength) == 30,
              "a local header's fields on every target");

struct SZipFileEntry {
    // The name as read (lower-cased when the archive ignores case).
    core::stringc storedName;
    // The lookup key: the stored name, or the part after its folders when paths are ignored.
    core::stringc simpleName;
    // The folder part of the stored name with its final '/', or empty.
    core::stringc path;
    // Absolute offset of the member's data in the archive file.
    uint32_t dataPosition = 0;
    SZipFileHeader header;

    bool operator<(const SZipFileEntry& other) const;
};

class CZipReader : public IFileArchive {
public:
    // Opens the archive from disk (createReadFile) and reads it; no members when it does not open.
    CZipReader(const char* fileName, bool ignoreCase, bool ignorePaths);
    // Takes a reference on file and reads it from its current position.
    CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CZipReader() override;

    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // The member as a file (one reference), or null.
    IReadFile* openFile(const char* name) override;
    IReadFile* openFile(int index);
    int findFile(const char* name) override;
    // The archive file's name.
    const char* getArchiveName() const override;

    int getFileCount() const { return static_cast<int>(m_entries.size()); }
    // index must be below getFileCount().
    const SZipFileEntry& getFileInfo(int index) const;

    // Whether the file starts, at its current position, with a local header signature; the
    // position is left as it was.
    static bool isValid(IReadFile* file);
    static bool isValid(const char* fileName);

    static constexpr uint32_t LOCAL_HEADER_SIZE = 30;
    static constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034B50;

protected:
    // A reader with neither file nor members (the folder archive).
    CZipReader(bool ignoreCase, bool ignorePaths);

    // Reads the next local header and appends its member; false at the end of the members.
    bool scanLocalHeader();
    void extractFilename(SZipFileEntry* entry);

    bool m_ignoreCase;
    bool m_ignorePaths;

private:
    // What the central directory says of one member.
    struct SCentralRecord {
        uint32_t localHeaderOffset;
        uint32_t crc32;
        uint32_t compressedSize;
        uint32_t uncompressedSize;

        bool operator<(const SCentralRecord& other) const
        {
            return localHeaderOffset < other.localHeaderOffset;
        }
    };
    using CentralRecords = std::vector<SCentralRecord, core::SAllocator<SCentralRecord>>;

    void scanAll();
    // Replaces the header's CRC-32 and sizes by those of its central record; false without one.
    bool takeSizesFromCentralDirectory(long headerPosition, SZipFileHeader& header);
    // Fills the central records (once per scan).
    void readCentralDirectory();
    // Where the central directory lies, from the end record; false when there is none that fits
    // the file.
    bool findCentralDirectory(uint32_t& offset, uint32_t& size) const;
    IReadFile* inflateMember(const SZipFileEntry& entry);
    // True when the member's data lies inside the archive and its uncompressed size is one its
    // method can give (the same for stored data, at most what deflate can expand to); logs
    // otherwise.
    bool sizesFit(const SZipFileEntry& entry) const;

    boost::intrusive_ptr<IReadFile> m_file;
    std::vector<SZipFileEntry, core::SAllocator<SZipFileEntry>> m_entries;
    // Read on the first member with a data descriptor, dropped after the scan.
    CentralRecords m_centralRecords;
    bool m_centralDirectoryRead = false;
};

}  // namespace io
}  // namespace talvek

// Index of a zip archive for the audio file system: every member's name, data offset and sizes,
// from the local headers. Only stored (uncompressed) members are ever found, since the engine
// reads them in place. Keeps the archive open for its whole life; used on the thread that drives
// the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Array.h"
#include "core/Text.h"

namespace sonvel {

class FileInterface;

// A zip local file header as stored (30 bytes, little-endian).
struct SZIPFileHeader {
    uint32_t Sig = 0;
    uint16_t VersionToExtract = 0;
    uint16_t GeneralBitFlag = 0;
    uint16_t CompressionMethod = 0;
    uint16_t LastModFileTime = 0;
    uint16_t LastModFileDate = 0;
    uint32_t DataDescriptor_CRC32 = 0;
    uint32_t DataDescriptor_CompressedSize = 0;
    uint32_t DataDescriptor_UncompressedSize = 0;
    uint16_t FilenameLength = 0;
    uint16_t ExtraFieldLength = 0;
};

// Only DataDescriptor_CRC32's alignment adds two bytes to the stored ones.
static_assert(sizeof(SZIPFileHeader) == 32 &&
                  offsetof(SZIPFileHeader, DataDescriptor_CRC32) == 16 &&
                  offsetof(SZIPFileHeader, ExtraFieldLength) == 30,
              "a local header's fields on every target");

struct SZipFileEntry {
    // As stored (lower-cased with ignore-case).
    Text zipFileName;
    // The map key: the part after the last "/" with ignore-paths, else the full name.
    Text simpleFileName;
    // The full name up to and including its last "/", or empty.
    Text path;
    // Offset of the member's data in the archive.
    int fileDataPosition = 0;
    // Sizes and CRC as read; for members written with a data descriptor, from the central
    // directory.
    SZIPFileHeader header;
};

// Byte-wise order: memcmp over the shorter length, then the shorter string first.
struct StringComp {
    bool operator()(const char* a, size_t aLength, const char* b, size_t bLength) const;
};

class CZipReader {
public:
    // Opens the archive through the file-system singleton and indexes it.
    CZipReader(const char* path, bool ignoreCase, bool ignorePaths);
    virtual ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // True for a stored member: its data offset in the archive and its size. Names are matched
    // as the reader was told (case and directories ignored or not).
    virtual bool getFileInfo(const char* name, int& offset, int& size);

    int getFileCount() const { return static_cast<int>(m_fileList.Size()); }
    bool isOpen() const { return m_file != nullptr; }
    const char* getPath() const { return m_path.Get(); }

private:
    // Sizes of a member from the central directory, by the offset of its local header.
    struct CentralRecord {
        uint32_t localHeaderOffset;
        uint32_t crc32;
        uint32_t compressedSize;
        uint32_t uncompressedSize;
    };

    // Reads the next local header and its member; false at the end of the members (or at
    // damage, after a log line).
    bool scanLocalHeader();
    // Fills the sizes of a member written with a data descriptor (general flag bit 3), whose
    // local header holds none.
    bool takeSizesFromCentralDirectory(uint32_t headerOffset, SZIPFileHeader& header);
    bool readCentralDirectory();
    // Fills the entry's names from the stored name (lower-cased in place with ignore-case);
    // false when out of memory.
    bool deriveNames(char* name, size_t length, SZipFileEntry& entry) const;
    // Stores the entry under its simple name, replacing an entry of the same name; false when
    // out of memory.
    bool insert(SZipFileEntry&& entry);
    // Index of the first entry not ordered before the key.
    size_t lowerBound(const char* key, size_t length) const;

    Text m_path;
    FileInterface* m_file = nullptr;
    bool m_ignoreCase;
    bool m_ignorePaths;
    // Ordered by simple name (StringComp).
    Array<SZipFileEntry> m_fileList;
    bool m_centralDirectoryRead = false;
    Array<CentralRecord> m_centralDirectory;
};

}  // namespace sonvel

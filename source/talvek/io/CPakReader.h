// Reads PACK archives: a directory of fixed 64-byte records, each naming one member stored
// uncompressed somewhere in the file. Members open as windows onto the archive (limit files).
//
// Layout (integers 32-bit little-endian, offsets from the start of the file):
//   header, 12 bytes:  tag 'P' 'A' and two more tag bytes | directory offset | directory length
//   directory:         (directory length / 64) records of 64 bytes:
//                      name, 56 bytes, zero-padded, all 56 may be used ('/' separates folders)
//                      | member data offset | member data length
//
// The reader holds one reference on the archive file. A file that is no PACK archive gives a
// reader without members. The directory is read only as far as the file holds whole records, and
// a member that does not lie inside the file gives a log line and null when it is opened.
// Made with one reference; renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"
#include "talvek/io/IFileArchive.h"
#include "talvek/io/IReadFile.h"

namespace talvek {
namespace io {

struct SPakFileHeader {
    // 'P', 'A' and two more bytes.
    unsigned char tag[4] = {};
    uint32_t directoryOffset = 0;
    uint32_t directoryLength = 0;
};

struct SPakFileEntry {
    // The name as read (lower-cased when the archive ignores case).
    core::stringc storedName;
    // The lookup key: the stored name, or the part after its folders when paths are ignored.
    core::stringc simpleName;
    // The folder part of the stored name with its final '/', or empty.
    core::stringc path;
    uint32_t offset = 0;
    uint32_t length = 0;

    bool operator<(const SPakFileEntry& other) const;
};

class CPakReader : public IFileArchive {
public:
    // Takes a reference on file and reads its directory.
    CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CPakReader() override;

    CPakReader(const CPakReader&) = delete;
    CPakReader& operator=(const CPakReader&) = delete;

    // A limit file over the member (one reference), or null.
    IReadFile* openFile(const char* name) override;
    IReadFile* openFile(int index);
    int findFile(const char* name) override;
    // The archive file's name.
    const char* getArchiveName() const override;

    int getFileCount() const { return static_cast<int>(m_entries.size()); }
    // index must be below getFileCount().
    const SPakFileEntry& getFileInfo(int index) const;

    static constexpr uint32_t HEADER_SIZE = 12;
    static constexpr uint32_t RECORD_SIZE = 64;
    static constexpr uint32_t NAME_SIZE = 56;

protected:
    // Reads the header and the directory; false when the file is no PACK archive.
    bool scanLocalHeader();
    void extractFilename(SPakFileEntry* entry);

private:
    boost::intrusive_ptr<IReadFile> m_file;
    SPakFileHeader m_header;
    std::vector<SPakFileEntry, core::SAllocator<SPakFileEntry>> m_entries;
    bool m_ignoreCase;
    bool m_ignorePaths;
};

// The stored header exactly, on every target.
static_assert(sizeof(SPakFileHeader) == CPakReader::HEADER_SIZE, "a PACK header's fields");

}  // namespace io
}  // namespace talvek

/*
 * Reads the whole directory at construction, sorts the entries by lookup name, and answers later
 * lookups by binary search over that list. Opening by name resolves to an index; opening by index
 * checks the member's byte range, then seeks the archive and wraps it in a limit file. Indexes are
 * positions in the sorted list, not in the stored directory. Stored names and requested names are
 * both prepared with the same case and path flags, so they compare equal.
 */
#include "talvek/io/CPakReader.h"

#include <cassert>
#include <cstring>

#include "talvek/core/binarySearch.h"
#include "talvek/core/heapsort.h"
#include "talvek/core/littleEndian.h"
#include "talvek/io/ArchiveEntryNames.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace io {

bool SPakFileEntry::operator<(const SPakFileEntry& other) const
{
    return archiveNameLess(simpleName, other.simpleName);
}

CPakReader::CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : m_file(file), m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths)
{
    if (!m_file)
        return;
    scanLocalHeader();
    // findFile's binary search needs this order, so an entry added later would call for another
    // sort.
    if (m_entries.size() >= 2)
        core::heapsort(m_entries.data(), static_cast<int>(m_entries.size()));
}

CPakReader::~CPakReader() = default;

// True means only that the tag matched: an empty or unusable directory also gives true.
bool CPakReader::scanLocalHeader()
{
    unsigned char bytes[HEADER_SIZE] = {};
    if (m_file->read(bytes, HEADER_SIZE) != static_cast<int>(HEADER_SIZE))
        return false;
    memcpy(m_header.tag, bytes, sizeof(m_header.tag));
    m_header.directoryOffset = core::readLittleEndian32(bytes + 4);
    m_header.directoryLength = core::readLittleEndian32(bytes + 8);
    if (m_header.tag[0] != 'P' || m_header.tag[1] != 'A')
        return false;

    if (!isFilePosition(m_header.directoryOffset)) {
        os::Printer::log("CPakReader: directory lies beyond the largest file position",
                         getArchiveName(), ELL_ERROR);
        return true;
    }
    // The directory length is data: read no more whole records than the file holds.
    const long fileSize = m_file->getSize();
    // Signed because it is negative when the offset lies past the end of the file; the count then
    // becomes 0. With a 200-byte file, offset 100 and length 128, 100 bytes remain for 2 records,
    // so 1 is read.
    const long long available = fileSize - static_cast<long long>(m_header.directoryOffset);
    // A trailing part of a record is dropped: length 130 gives 2 records.
    uint32_t recordCount = m_header.directoryLength / RECORD_SIZE;
    if (available < static_cast<long long>(recordCount) * RECORD_SIZE) {
        os::Printer::log("CPakReader: directory extends beyond the end of the file",
                         getArchiveName(), ELL_ERROR);
        recordCount = available > 0 ? static_cast<uint32_t>(available / RECORD_SIZE) : 0;
    }
    if (recordCount == 0 || !m_file->seek(static_cast<long>(m_header.directoryOffset), false))
        return true;

    // Reserved after the count was cut to the file's size, so the stored length alone never sets
    // the allocation.
    m_entries.reserve(recordCount);
    for (uint32_t i = 0; i < recordCount; ++i) {
        unsigned char record[RECORD_SIZE];
        if (m_file->read(record, RECORD_SIZE) != static_cast<int>(RECORD_SIZE))
            break;
        SPakFileEntry entry;
        // All 56 bytes may be name: no terminator is needed.
        const char* name = reinterpret_cast<const char*>(record);
        entry.storedName.assign(name, strnlen(name, NAME_SIZE));
        extractFilename(&entry);
        entry.offset = core::readLittleEndian32(record + NAME_SIZE);
        entry.length = core::readLittleEndian32(record + NAME_SIZE + 4);
        m_entries.push_back(std::move(entry));
    }
    return true;
}

void CPakReader::extractFilename(SPakFileEntry* entry)
{
    // Lowered before the split, so that simpleName and path are cut from the lowered name.
    if (m_ignoreCase)
        lowerAscii(entry->storedName);
    splitStoredName(entry->storedName, m_ignorePaths, entry->simpleName, entry->path);
}

int CPakReader::findFile(const char* name)
{
    if (!name)
        return -1;
    // Only simpleName is filled in, because operator< compares nothing else.
    SPakFileEntry key;
    key.simpleName = archiveLookupKey(name, m_ignoreCase, m_ignorePaths);
    return core::binary_search(m_entries, key);
}

IReadFile* CPakReader::openFile(const char* name)
{
    const int index = findFile(name);
    return index == -1 ? nullptr : openFile(index);
}

IReadFile* CPakReader::openFile(int index)
{
    if (index < 0 || index >= getFileCount())
        return nullptr;
    const SPakFileEntry& entry = m_entries[index];
    // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 ends at 0x100000010, where a 32-bit sum
    // would wrap to 0x10 and pass the checks below.
    const unsigned long long end = static_cast<unsigned long long>(entry.offset) + entry.length;
    if (!isFilePosition(end)) {
        os::Printer::log("CPakReader::openFile: member lies beyond the largest file position",
                         entry.simpleName.c_str(), ELL_ERROR);
        return nullptr;
    }
    // A member that ends exactly at the end of the file passes. The size test comes first, so a
    // member that is cut off does not move the archive file.
    if (static_cast<long long>(end) > static_cast<long long>(m_file->getSize()) ||
        !m_file->seek(static_cast<long>(entry.offset), false)) {
        os::Printer::log("CPakReader::openFile: member extends beyond the end of the archive",
                         entry.simpleName.c_str(), ELL_ERROR);
        return nullptr;
    }
    return createLimitReadFile(entry.simpleName.c_str(), m_file.get(),
                               static_cast<long>(entry.length));
}

const char* CPakReader::getArchiveName() const
{
    return m_file ? m_file->getFileName() : "";
}

const SPakFileEntry& CPakReader::getFileInfo(int index) const
{
    assert(index >= 0 && index < getFileCount() && "PACK member index out of range");
    return m_entries[index];
}

}  // namespace io
}  // namespace talvek

/*
 * Scans an archive once, on construction from a file, into a table of members sorted by lookup
 * name, then answers lookups by binary search on it. The scan steps from one local header to the
 * next by the sizes it finds, and turns to the central directory only for members whose header
 * lacks them. Opening a member checks its sizes against the archive, then gives either a window
 * onto the shared archive file or a copy inflated into memory. Scanning and opening move that one
 * file's position, so opening a member seeks first.
 */
#include "talvek/io/CZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <new>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/binarySearch.h"
#include "talvek/core/heapsort.h"
#include "talvek/core/littleEndian.h"
#include "talvek/io/ArchiveEntryNames.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace io {

namespace {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagDataDescriptor = 1 << 3;

constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr uint32_t kCentralRecordSignature = 0x02014B50;
constexpr uint32_t kCentralRecordSize = 46;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kEndRecordSize = 22;
// The end record's comment length is a 16-bit field, so that record starts at most 22 + 65535 =
// 65557 bytes before the end of the file.
constexpr uint32_t kMaxCommentSize = 0xFFFF;

// Deflate codes at best 258 bytes in 2 bits: no stream inflates to more than this many bytes per
// byte, which bounds the allocation an uncompressed size from a header may ask for.
constexpr unsigned long long kMaxDeflateRatio = 1032;

// Takes each field from its stored offset rather than copying the struct, whose padding puts crc32
// at 16 where the file has it at 14. The caller supplies all 30 bytes.
SZipFileHeader parseLocalHeader(const unsigned char* bytes)
{
    SZipFileHeader header;
    header.signature = core::readLittleEndian32(bytes);
    header.versionNeeded = core::readLittleEndian16(bytes + 4);
    header.flags = core::readLittleEndian16(bytes + 6);
    header.compressionMethod = core::readLittleEndian16(bytes + 8);
    header.modificationTime = core::readLittleEndian16(bytes + 10);
    header.modificationDate = core::readLittleEndian16(bytes + 12);
    header.crc32 = core::readLittleEndian32(bytes + 14);
    header.compressedSize = core::readLittleEndian32(bytes + 18);
    header.uncompressedSize = core::readLittleEndian32(bytes + 22);
    header.nameLength = core::readLittleEndian16(bytes + 26);
    header.extraLength = core::readLittleEndian16(bytes + 28);
    return header;
}

using ByteBuffer = std::vector<unsigned char, core::SAllocator<unsigned char>>;

// Local header offsets are 32-bit fields; positions are longs, 64-bit on some targets.
bool fitsIn32Bits(long long position)
{
    return position >= 0 && position <= UINT32_MAX;
}

// Reads size bytes at an absolute position; false when they are not all there.
template <class Buffer> bool readAt(IReadFile* file, long position, Buffer& buffer)
{
    const unsigned int size = static_cast<unsigned int>(buffer.size());
    return file->seek(position, false) && file->read(buffer.data(), size) == static_cast<int>(size);
}

}  // namespace

bool SZipFileEntry::operator<(const SZipFileEntry& other) const
{
    // Compares the lookup key alone, so members with the same simpleName, such as "a/x" and "b/x"
    // with paths ignored, count as equal.
    return archiveNameLess(simpleName, other.simpleName);
}

CZipReader::CZipReader(const char* fileName, bool ignoreCase, bool ignorePaths)
    : m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths), m_file(createReadFile(fileName), false)
{
    if (m_file)
        scanAll();
}

CZipReader::CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths), m_file(file)
{
    if (m_file)
        scanAll();
}

CZipReader::CZipReader(bool ignoreCase, bool ignorePaths)
    : m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths)
{
}

CZipReader::~CZipReader() = default;

void CZipReader::scanAll()
{
    // Each successful call leaves the file at the next local header, so the loop needs no position
    // of its own.
    while (scanLocalHeader()) {
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    CentralRecords().swap(m_centralRecords);
    // The binary search in findFile needs this order. From here on a member's index is its place
    // by name, not its place in the archive.
    if (m_entries.size() >= 2)
        core::heapsort(m_entries.data(), static_cast<int>(m_entries.size()));
}

// Takes one member in file order: fixed header, name, sizes, then a jump past the data. A false
// return does not mean that nothing was added, since a member whose data is cut short is appended
// first.
bool CZipReader::scanLocalHeader()
{
    const long headerPosition = m_file->getPos();
    if (headerPosition < 0)
        return false;
    unsigned char bytes[LOCAL_HEADER_SIZE] = {};
    if (m_file->read(bytes, LOCAL_HEADER_SIZE) != static_cast<int>(LOCAL_HEADER_SIZE))
        return false;
    SZipFileHeader header = parseLocalHeader(bytes);
    if (header.signature != LOCAL_HEADER_SIGNATURE)
        return false;

    // A header cut before its data is the end of the members.
    const long long fileSize = m_file->getSize();
    // Widened before adding, so large positions cannot overflow a 32-bit long. A header at 100
    // with an 8-byte name and 4 extra bytes puts the data at 100 + 30 + 8 + 4 = 142.
    const long long dataPosition = static_cast<long long>(headerPosition) + LOCAL_HEADER_SIZE +
                                   header.nameLength + header.extraLength;
    if (dataPosition > fileSize || !fitsIn32Bits(dataPosition))
        return false;

    SZipFileEntry entry;
    if (header.nameLength != 0) {
        core::stringc name(header.nameLength, '\0');
        if (m_file->read(&name[0], header.nameLength) != header.nameLength)
            return false;
        // The name ends at its first zero byte, as a C text would.
        entry.storedName = name.c_str();
    }
    extractFilename(&entry);
    // This must run before the header is copied into the entry and before next is computed: it
    // replaces the sizes in header, and both use them.
    if ((header.flags & kFlagDataDescriptor) &&
        !takeSizesFromCentralDirectory(headerPosition, header)) {
        os::Printer::log("CZipReader: no central directory record for a member with a data "
                         "descriptor",
                         entry.storedName.c_str(), ELL_ERROR);
        return false;
    }
    entry.dataPosition = static_cast<uint32_t>(dataPosition);
    entry.header = header;
    m_entries.push_back(std::move(entry));

    // A member cut short is listed (opening it reports it) and is the last one.
    long long next = dataPosition + header.compressedSize;
    if (next > fileSize)
        return false;
    if (header.flags & kFlagDataDescriptor) {
        // CRC-32 and both sizes, optionally behind a signature of their own.
        std::array<unsigned char, 4> first;
        const bool signature = readAt(m_file.get(), static_cast<long>(next), first) &&
                               core::readLittleEndian32(first.data()) == kDataDescriptorSignature;
        next += signature ? 16 : 12;
        if (next > fileSize)
            return false;
    }
    // An absolute seek, because the extra field has not been read and the descriptor probe may
    // have moved the position. A failed seek ends the scan.
    return m_file->seek(static_cast<long>(next), false);
}

void CZipReader::extractFilename(SZipFileEntry* entry)
{
    // Lower-casing comes before the split, so simpleName and path are cut from the lowered text;
    // findFile builds its key under the same two flags.
    if (m_ignoreCase)
        lowerAscii(entry->storedName);
    splitStoredName(entry->storedName, m_ignorePaths, entry->simpleName, entry->path);
}

bool CZipReader::takeSizesFromCentralDirectory(long headerPosition, SZipFileHeader& header)
{
    // A flag rather than an emptiness test, so an archive without a usable directory is searched
    // once and not again for every such member.
    if (!m_centralDirectoryRead)
        readCentralDirectory();
    if (!fitsIn32Bits(headerPosition))
        return false;
    SCentralRecord key = {static_cast<uint32_t>(headerPosition), 0, 0, 0};
    const auto found = std::lower_bound(m_centralRecords.begin(), m_centralRecords.end(), key);
    // lower_bound gives the first record at or after the key: with records at 0 and 500, looking
    // for 300 finds 500, so the offset must be compared too.
    if (found == m_centralRecords.end() || found->localHeaderOffset != key.localHeaderOffset)
        return false;
    header.crc32 = found->crc32;
    header.compressedSize = found->compressedSize;
    header.uncompressedSize = found->uncompressedSize;
    return true;
}

// The directory has to end at or before the end record. In a 1000-byte file without a comment that
// record is at 978, so offset 800 with size 178 is accepted and size 179 is not.
bool CZipReader::findCentralDirectory(uint32_t& offset, uint32_t& size) const
{
    // The end record is the last thing in the file, followed only by its comment.
    const long fileSize = m_file->getSize();
    const long tailSize = std::min<long>(fileSize, kEndRecordSize + kMaxCommentSize);
    if (tailSize < static_cast<long>(kEndRecordSize))
        return false;
    ByteBuffer tail(tailSize);
    if (!readAt(m_file.get(), fileSize - tailSize, tail))
        return false;
    // Starts at the last place where a whole end record fits and walks back over a possible
    // comment; the first signature met decides the answer.
    for (long end = tailSize - kEndRecordSize; end >= 0; --end) {
        if (core::readLittleEndian32(&tail[end]) != kEndRecordSignature)
            continue;
        size = core::readLittleEndian32(&tail[end + 12]);
        offset = core::readLittleEndian32(&tail[end + 16]);
        if (!isFilePosition(static_cast<unsigned long long>(offset) + size)) {
            os::Printer::log("CZipReader: central directory lies beyond the largest file position",
                             getArchiveName(), ELL_ERROR);
            return false;
        }
        // Checked against the file before anything is allocated for it.
        return static_cast<long long>(offset) + size <= fileSize - tailSize + end;
    }
    return false;
}

void CZipReader::readCentralDirectory()
{
    m_centralDirectoryRead = true;
    const long resumePosition = m_file->getPos();
    uint32_t offset = 0;
    uint32_t size = 0;
    ByteBuffer directory;
    if (findCentralDirectory(offset, size)) {
        directory.resize(size);
        if (!readAt(m_file.get(), static_cast<long>(offset), directory))
            directory.clear();
    }
    // Stops at the first record whose fixed part is cut short or whose signature differs. The size
    // test comes first, so an empty directory is never indexed.
    for (size_t at = 0; at + kCentralRecordSize <= directory.size() &&
                        core::readLittleEndian32(&directory[at]) == kCentralRecordSignature;) {
        const unsigned char* record = &directory[at];
        m_centralRecords.push_back(
            {core::readLittleEndian32(record + 42), core::readLittleEndian32(record + 16),
             core::readLittleEndian32(record + 20), core::readLittleEndian32(record + 24)});
        // The fixed part, then the name, extra field and comment.
        at += kCentralRecordSize + core::readLittleEndian16(record + 28) +
              core::readLittleEndian16(record + 30) + core::readLittleEndian16(record + 32);
    }
    std::sort(m_centralRecords.begin(), m_centralRecords.end());
    m_file->seek(resumePosition, false);
}

int CZipReader::findFile(const char* name)
{
    if (!name)
        return -1;
    SZipFileEntry key;
    key.simpleName = archiveLookupKey(name, m_ignoreCase, m_ignorePaths);
    return core::binary_search(m_entries, key);
}

IReadFile* CZipReader::openFile(const char* name)
{
    const int index = findFile(name);
    return index == -1 ? nullptr : openFile(index);
}

IReadFile* CZipReader::openFile(int index)
{
    if (index < 0 || index >= getFileCount())
        return nullptr;
    const SZipFileEntry& entry = m_entries[index];
    switch (entry.header.compressionMethod) {
    case kMethodStored:
        // The seek has to come before the window is made, because createLimitReadFile is given a
        // length but no start. The size check ahead of it keeps the window inside the archive.
        if (!sizesFit(entry) || !m_file->seek(static_cast<long>(entry.dataPosition), false))
            return nullptr;
        return createLimitReadFile(entry.simpleName.c_str(), m_file.get(),
                                   static_cast<long>(entry.header.uncompressedSize));
    case kMethodDeflated:
        return inflateMember(entry);
    default:
        os::Printer::log("file has unsupported compression method.", entry.simpleName.c_str(),
                         ELL_ERROR);
        return nullptr;
    }
}

bool CZipReader::sizesFit(const SZipFileEntry& entry) const
{
    const SZipFileHeader& header = entry.header;
    const uint32_t size = header.uncompressedSize;
    // Two 32-bit values are added in 64 bits, so the sum cannot wrap round to a small position
    // that would pass the checks.
    const unsigned long long end =
        static_cast<unsigned long long>(entry.dataPosition) + header.compressedSize;
    if (!isFilePosition(end)) {
        os::Printer::log("CZipReader::openFile: member lies beyond the largest file position",
                         entry.simpleName.c_str(), ELL_ERROR);
        return false;
    }
    bool fits = static_cast<long long>(end) <= static_cast<long long>(m_file->getSize()) &&
                isFilePosition(size);
    // 100 compressed bytes may claim up to 100 * 1032 = 103200 bytes when deflated, but exactly
    // 100 when stored. The ratio's type makes the product 64-bit.
    if (header.compressionMethod == kMethodStored)
        fits = fits && header.compressedSize == size;
    else
        fits = fits && size <= header.compressedSize * kMaxDeflateRatio;
    if (!fits)
        os::Printer::log("CZipReader::openFile: member sizes do not fit the archive",
                         entry.simpleName.c_str(), ELL_ERROR);
    return fits;
}

IReadFile* CZipReader::inflateMember(const SZipFileEntry& entry)
{
    const uint32_t compressedSize = entry.header.compressedSize;
    const uint32_t uncompressedSize = entry.header.uncompressedSize;
    // Checked before allocating, since both buffer sizes come from the archive's own headers.
    if (!sizesFit(entry))
        return nullptr;

    // The output goes to a memory file, which frees it with delete[]; the input is scratch.
    char* output = new (std::nothrow) char[uncompressedSize != 0 ? uncompressedSize : 1];
    unsigned char* input = static_cast<unsigned char*>(
        TalvekAlloc(compressedSize != 0 ? compressedSize : 1, memory::EMH_DEFAULT));
    if (!output || !input) {
        TalvekFree(input);
        delete[] output;
        os::Printer::log("Not enough memory for decompressing", entry.simpleName.c_str(),
                         ELL_ERROR);
        return nullptr;
    }

    bool inflated = m_file->seek(static_cast<long>(entry.dataPosition), false) &&
                    m_file->read(input, compressedSize) == static_cast<int>(compressedSize);
    if (inflated) {
        // Zeroing the stream leaves zalloc and zfree null, which makes zlib use its default
        // allocator.
        z_stream stream = {};
        stream.next_in = input;
        stream.avail_in = compressedSize;
        stream.next_out = reinterpret_cast<Bytef*>(output);
        // The exact size, not more: a stream that holds more runs out of room and does not reach
        // Z_STREAM_END.
        stream.avail_out = uncompressedSize;
        // Raw deflate: ZIP members carry no zlib header.
        inflated = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
        if (inflated) {
            // A damaged member must not pass as data: the stream has to end exactly at the
            // member's size and match its CRC-32.
            inflated = inflate(&stream, Z_FINISH) == Z_STREAM_END &&
                       stream.total_out == uncompressedSize &&
                       crc32(0, reinterpret_cast<const Bytef*>(output), uncompressedSize) ==
                           entry.header.crc32;
            // Paired only with a successful inflateInit2, and run whether or not the data was
            // good.
            inflateEnd(&stream);
        }
    }
    TalvekFree(input);
    if (!inflated) {
        os::Printer::log("Error decompressing", entry.simpleName.c_str(), ELL_ERROR);
        // No memory file has received output on this path, so it is freed here; after the
        // hand-over below it must not be.
        delete[] output;
        return nullptr;
    }
    return createMemoryReadFile(output, static_cast<long>(uncompressedSize),
                                entry.storedName.c_str(), true);
}

const char* CZipReader::getArchiveName() const
{
    return m_file ? m_file->getFileName() : "";
}

const SZipFileEntry& CZipReader::getFileInfo(int index) const
{
    assert(index >= 0 && index < getFileCount() && "ZIP member index out of range");
    return m_entries[index];
}

bool CZipReader::isValid(IReadFile* file)
{
    if (!file)
        return false;
    const long position = file->getPos();
    unsigned char signature[4] = {};
    const int count = file->read(signature, sizeof(signature));
    // Restored before the result is judged, so the position is put back for a short or foreign
    // file as well.
    file->seek(position, false);
    return count == static_cast<int>(sizeof(signature)) &&
           core::readLittleEndian32(signature) == LOCAL_HEADER_SIGNATURE;
}

bool CZipReader::isValid(const char* fileName)
{
    const boost::intrusive_ptr<IReadFile> file(createReadFile(fileName), false);
    return file && isValid(file.get());
}

boost::intrusive_ptr<IFileArchive> createZipReader(IReadFile* file, bool ignoreCase,
                                                   bool ignorePaths)
{
    // The new reader already has its one reference; false adopts it, where adding another would
    // keep the reader alive for good.
    return boost::intrusive_ptr<IFileArchive>(new CZipReader(file, ignoreCase, ignorePaths), false);
}

}  // namespace io
}  // namespace talvek

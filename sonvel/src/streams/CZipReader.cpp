/*
 * Indexes an archive once, in the constructor, and then answers lookups with the place and size of
 * a member's data inside the archive. The scan walks from one local header to the next and keeps
 * the entries sorted by lookup name, which both insertion and lookup find by binary search. The
 * central directory is read only when a member's local header lacks its sizes. Scanning moves the
 * one open file, so each step must leave it exactly where the next begins. Names must be folded
 * the same way when stored and when looked up.
 */
#include "streams/CZipReader.h"

#include <cstring>

#include "core/LittleEndian.h"
#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "streams/FileInterface.h"
#include "streams/FileSystemInterface.h"

// Zip layout as read here: members one after another, each a 30-byte local header, the name,
// an extra field and the data; a member written with general flag bit 3 has zero sizes in its
// local header and a data descriptor after its data ([signature 0x08074B50], CRC-32, compressed
// size, uncompressed size), so its sizes come from the central directory, which the end record
// (signature 0x06054B50, within the last 65,557 bytes) locates.

namespace sonvel {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
// Accepted in place of the usual local header signature; the fields after it are read the same
// way.
constexpr uint32_t kAltLocalHeaderSignature = 0x05044C51;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndRecordSize = 22;
constexpr int kMaxCommentSize = 0xFFFF;
// One byte is kept for the terminator, so the longest name indexed has 1023 bytes.
constexpr int kNameBufferSize = 1024;

// A block from the hooks that frees itself.
struct ScratchBlock {
    explicit ScratchBlock(int size) : data(static_cast<unsigned char*>(SonvelAlloc(size))) {}
    ~ScratchBlock() { SonvelFree(data); }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
    unsigned char* data;
};

}  // namespace

// Compares bytes first and lengths only on a tie, so "abc" comes before "abcd". The binary search
// relies on this order; changing it here changes both storing and finding.
bool StringComp::operator()(const char* a, size_t aLength, const char* b, size_t bLength) const
{
    const size_t shorter = aLength < bLength ? aLength : bLength;
    const int order = std::memcmp(a, b, shorter);
    if (order != 0)
        return order < 0;
    return aLength < bLength;
}

CZipReader::CZipReader(const char* path, bool ignoreCase, bool ignorePaths)
    : m_ignoreCase(ignoreCase), m_ignorePaths(ignorePaths)
{
    FileSystemInterface* fileSystem = FileSystemInterface::GetInstance();
    if (!path || !fileSystem || !m_path.Set(path))
        return;
    m_file = fileSystem->OpenFile(m_path.Data(), SONVEL_FILE_READ_BINARY);
    if (!m_file)
        return;
    // The scan stops at the first header that is not a member's, normally the start of the central
    // directory. A failure stops it too, and the members found until then stay available.
    while (scanLocalHeader()) {
    }
}

CZipReader::~CZipReader()
{
    if (m_file)
        FileSystemInterface::GetInstance()->CloseFile(m_file);
}

// Lower-cases the caller's buffer in place, ASCII letters only, then splits after the last slash.
// With both options set, "Music/Boss/Intro.ogg" gives the path "music/boss/" and the lookup name
// "intro.ogg"; without m_ignorePaths the lookup name is the whole name.
bool CZipReader::deriveNames(char* name, size_t length, SZipFileEntry& entry) const
{
    if (m_ignoreCase) {
        for (size_t i = 0; i < length; ++i) {
            if (name[i] >= 'A' && name[i] <= 'Z')
                name[i] = static_cast<char>(name[i] - 'A' + 'a');
        }
    }
    size_t pathLength = 0;
    for (size_t i = length; i > 0; --i) {
        if (name[i - 1] == '/') {
            pathLength = i;
            break;
        }
    }
    const size_t simpleStart = m_ignorePaths ? pathLength : 0;
    return entry.zipFileName.Set(name, length) &&
           entry.simpleFileName.Set(name + simpleStart, length - simpleStart) &&
           entry.path.Set(name, pathLength);
}

// Returns the first index whose name is not less than the key, or the list's size when there is
// none. Among "a", "c", "e" the key "d" gives 2, which is also where it would be inserted. Callers
// must still test for equality.
size_t CZipReader::lowerBound(const char* key, size_t length) const
{
    const StringComp before;
    size_t low = 0;
    size_t high = m_fileList.Size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const Text& name = m_fileList[middle].simpleFileName;
        if (before(name.Get(), name.Length(), key, length))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool CZipReader::insert(SZipFileEntry&& entry)
{
    const Text& key = entry.simpleFileName;
    const size_t at = lowerBound(key.Get(), key.Length());
    if (at < m_fileList.Size()) {
        const Text& found = m_fileList[at].simpleFileName;
        if (found.Length() == key.Length() &&
            std::memcmp(found.Get(), key.Get(), key.Length()) == 0) {
            // A later member with the same lookup name replaces the earlier one. With paths
            // ignored, this also happens to equal file names from different folders.
            m_fileList[at] = std::move(entry);
            return true;
        }
    }
    return m_fileList.Insert(at, std::move(entry));
}

// Expects the file at a member's first byte and, on success, leaves it at the first byte after
// that member. False ends the whole scan, not just this member.
bool CZipReader::scanLocalHeader()
{
    // Kept because the central directory identifies a member by the offset of its local header.
    const int headerOffset = m_file->Tell();
    unsigned char raw[kLocalHeaderSize];
    if (headerOffset < 0 || m_file->Read(raw, 1, kLocalHeaderSize) != kLocalHeaderSize)
        return false;
    SZipFileEntry entry;
    SZIPFileHeader& header = entry.header;
    header.Sig = ReadU32LE(raw);
    if (header.Sig != kLocalHeaderSignature && header.Sig != kAltLocalHeaderSignature)
        return false;
    header.VersionToExtract = ReadU16LE(raw + 4);
    header.GeneralBitFlag = ReadU16LE(raw + 6);
    header.CompressionMethod = ReadU16LE(raw + 8);
    header.LastModFileTime = ReadU16LE(raw + 10);
    header.LastModFileDate = ReadU16LE(raw + 12);
    header.DataDescriptor_CRC32 = ReadU32LE(raw + 14);
    header.DataDescriptor_CompressedSize = ReadU32LE(raw + 18);
    header.DataDescriptor_UncompressedSize = ReadU32LE(raw + 22);
    header.FilenameLength = ReadU16LE(raw + 26);
    header.ExtraFieldLength = ReadU16LE(raw + 28);

    // A name that does not fit the name buffer is skipped with its member: no lookup could
    // name it.
    const bool nameFits = header.FilenameLength < kNameBufferSize;
    if (nameFits) {
        char name[kNameBufferSize];
        if (m_file->Read(name, 1, header.FilenameLength) != header.FilenameLength)
            return false;
        name[header.FilenameLength] = 0;
        if (!deriveNames(name, header.FilenameLength, entry))
            return false;
    } else {
        LogFailure("CZipReader::scanLocalHeader", "member name of %u bytes at byte %d skipped",
                   header.FilenameLength, headerOffset);
        if (m_file->Seek(header.FilenameLength, SONVEL_SEEK_CUR) != 0)
            return false;
    }
    if (m_file->Seek(header.ExtraFieldLength, SONVEL_SEEK_CUR) != 0)
        return false;

    const bool hasDataDescriptor = (header.GeneralBitFlag & kFlagDataDescriptor) != 0;
    // This may move the file but puts it back, so the data position taken below is still right.
    if (hasDataDescriptor &&
        !takeSizesFromCentralDirectory(static_cast<uint32_t>(headerOffset), header))
        return false;
    // Offsets and sizes are handled as int from here on, so larger values must stop now. This
    // includes 0xFFFFFFFF, which Zip64 archives use to say that the size is stored elsewhere.
    if (header.DataDescriptor_CompressedSize > 0x7FFFFFFF ||
        header.DataDescriptor_UncompressedSize > 0x7FFFFFFF) {
        return LogFailure("CZipReader::scanLocalHeader", "member at byte %d too large",
                          headerOffset);
    }
    entry.fileDataPosition = m_file->Tell();
    if (entry.fileDataPosition < 0 ||
        m_file->Seek(static_cast<int>(header.DataDescriptor_CompressedSize), SONVEL_SEEK_CUR) != 0)
        return false;
    // The descriptor takes 16 bytes with its signature and 12 without. It must be passed exactly,
    // or the next header would be read from the wrong place.
    if (hasDataDescriptor) {
        unsigned char first[4];
        if (m_file->Read(first, 1, 4) != 4)
            return false;
        // The descriptor's signature is optional; without it, CRC-32 came first.
        const int rest = ReadU32LE(first) == kDataDescriptorSignature ? 12 : 8;
        if (m_file->Seek(rest, SONVEL_SEEK_CUR) != 0)
            return false;
    }
    // A member with an overlong name still returns true, so the scan goes on behind it.
    return !nameFits || insert(std::move(entry));
}

bool CZipReader::takeSizesFromCentralDirectory(uint32_t headerOffset, SZIPFileHeader& header)
{
    if (!m_centralDirectoryRead) {
        // Set before reading, so the directory is tried once at most, even if that fails.
        m_centralDirectoryRead = true;
        const int resume = m_file->Tell();
        const bool read = readCentralDirectory();
        // The seek comes first in the condition so that the position is restored whether or not
        // the reading succeeded.
        if (m_file->Seek(resume, SONVEL_SEEK_SET) != 0 || !read) {
            m_centralDirectory.Clear();
            return LogFailure("CZipReader::takeSizesFromCentralDirectory",
                              "no central directory in %s", m_path.Get());
        }
    }
    for (const CentralRecord& record : m_centralDirectory) {
        if (record.localHeaderOffset == headerOffset) {
            header.DataDescriptor_CRC32 = record.crc32;
            header.DataDescriptor_CompressedSize = record.compressedSize;
            header.DataDescriptor_UncompressedSize = record.uncompressedSize;
            return true;
        }
    }
    return LogFailure("CZipReader::takeSizesFromCentralDirectory",
                      "member at byte %u not in the central directory", headerOffset);
}

bool CZipReader::readCentralDirectory()
{
    if (m_file->Seek(0, SONVEL_SEEK_END) != 0)
        return false;
    const int fileSize = m_file->Tell();
    if (fileSize < kEndRecordSize)
        return false;
    const int tailSize =
        fileSize < kEndRecordSize + kMaxCommentSize ? fileSize : kEndRecordSize + kMaxCommentSize;
    ScratchBlock tail(tailSize);
    if (!tail.data || m_file->Seek(fileSize - tailSize, SONVEL_SEEK_SET) != 0 ||
        m_file->Read(tail.data, 1, tailSize) != tailSize)
        return false;
    int end = -1;
    // Searches backwards from the last place where a whole end record fits; in an archive without
    // a comment, the first try hits.
    for (int i = tailSize - kEndRecordSize; i >= 0; --i) {
        if (ReadU32LE(tail.data + i) == kEndRecordSignature) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return false;
    const uint32_t directorySize = ReadU32LE(tail.data + end + 12);
    const uint32_t directoryOffset = ReadU32LE(tail.data + end + 16);
    const uint32_t endOffset = static_cast<uint32_t>(fileSize - tailSize + end);
    // Subtracting instead of adding keeps the test from wrapping around in 32 bits. Passing it
    // also means both values are below the file size, so the int casts that follow hold.
    if (directoryOffset > endOffset || directorySize > endOffset - directoryOffset)
        return false;

    ScratchBlock directory(static_cast<int>(directorySize));
    if ((directorySize > 0 && !directory.data) ||
        m_file->Seek(static_cast<int>(directoryOffset), SONVEL_SEEK_SET) != 0 ||
        m_file->Read(directory.data, 1, static_cast<int>(directorySize)) !=
            static_cast<int>(directorySize))
        return false;
    uint32_t at = 0;
    // The 64-bit sum can't wrap, and a record is read only if its fixed 46 bytes lie inside the
    // directory.
    while (static_cast<uint64_t>(at) + kCentralHeaderSize <= directorySize) {
        const unsigned char* record = directory.data + at;
        if (ReadU32LE(record) != kCentralHeaderSignature)
            break;
        if (!m_centralDirectory.PushBack(
                CentralRecord{ReadU32LE(record + 42), ReadU32LE(record + 16),
                              ReadU32LE(record + 20), ReadU32LE(record + 24)}))
            return false;
        // The name, extra field and comment follow the fixed part, each with its own length. A
        // 9-byte name with neither of the others moves on by 55 bytes.
        at += static_cast<uint32_t>(kCentralHeaderSize) + ReadU16LE(record + 28) +
              ReadU16LE(record + 30) + ReadU16LE(record + 32);
    }
    return true;
}

// Leaves offset and size untouched when it returns false.
bool CZipReader::getFileInfo(const char* name, int& offset, int& size)
{
    if (!name)
        return false;
    if (m_ignorePaths) {
        for (const char* at = name; *at; ++at) {
            // Both kinds of slash end a folder here, so "music\intro.ogg" is looked up as
            // "intro.ogg".
            if (*at == '/' || *at == '\\')
                name = at + 1;
        }
    }
    Text key;
    if (!key.Set(name))
        return false;
    if (m_ignoreCase) {
        for (size_t i = 0; i < key.Length(); ++i) {
            char& c = key.Data()[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const size_t at = lowerBound(key.Get(), key.Length());
    if (at >= m_fileList.Size())
        return false;
    const SZipFileEntry& entry = m_fileList[at];
    // The search may land on a neighbour, so the name is compared in full. A compressed member
    // counts as not found, because callers read its bytes directly at the offset.
    if (entry.simpleFileName.Length() != key.Length() ||
        std::memcmp(entry.simpleFileName.Get(), key.Get(), key.Length()) != 0 ||
        entry.header.CompressionMethod != 0)
        return false;
    offset = entry.fileDataPosition;
    size = static_cast<int>(entry.header.DataDescriptor_UncompressedSize);
    return true;
}

}  // namespace sonvel

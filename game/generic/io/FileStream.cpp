/*
 * Reads and writes a stdio file, or serves unpacked content from memory when fopen fails. In
 * memory m_position is the position; for a plain file stdio keeps it, and it runs ahead of the
 * caller by the unread part of the window. Tell subtracts that part, and settleWindow gives it
 * back before a write or a real seek. A packed file is looked up by the checksum of its name,
 * first in the cache and then on disk, and ends up in m_data either way.
 */
#include "generic/io/FileStream.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "generic/core/SysLog.h"
#include "generic/io/PackedFile.h"
#include "talvek/AppPath.h"

namespace {

const char* stdioMode(int mode)
{
    // The whole value is matched, not its bits: 2 updates a file in place, while 0x12 falls to the
    // default and truncates it.
    switch (mode) {
    case 0:
    case 1:
        return "rb";
    case 2:
    case 3:
        return "r+b";
    case 8:
    case 10:
        return "ab";
    default:
        return (mode & 0x30) ? "wb+" : nullptr;
    }
}

int clampToInt(long long value)
{
    // Positions beyond the range of int stop at its limits instead of wrapping round.
    return static_cast<int>(std::min<long long>(std::max<long long>(value, INT_MIN), INT_MAX));
}

}  // namespace

FileStream::FileStream() = default;

FileStream::FileStream(const char* path, int mode)
{
    Open(path, mode);
}

FileStream::~FileStream()
{
    Close();
}

bool FileStream::Open(const char* path, int mode)
{
    Close();
    // openPacked may log this path before it has built a new one, so the old one is cleared.
    m_packedPath[0] = '\0';
    const char* stdio = stdioMode(mode);
    if (!path || !stdio) {
        sys::println("FileStream::Open: %s", path ? "invalid mode" : "no path");
        return false;
    }
    m_file = std::fopen(path, stdio);
    if (m_file)
        return true;
    // The packed store is tried whatever the mode was, so a failed open for writing can also end
    // with read-only content.
    openPacked(path);
    return false;
}

void FileStream::Close()
{
    // In memory the window points into m_data, so it goes before the block is freed.
    dropWindow();
    if (m_inMemory) {
        // m_keep is set when Load has handed the block to its caller, who then frees it.
        if (!m_keep)
            std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_position = 0;
        m_inMemory = false;
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_wrote = false;
    Stream::Close();
}

int FileStream::Read(void* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    if (m_inMemory) {
        settleWindow();
        // With 10 bytes of content and the position at 8, a read of 4 gives 0 and does not move.
        // The position can be negative because Seek stores what it is given.
        if (m_position < 0 || static_cast<long long>(m_position) + count > m_size)
            return 0;
        std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
        m_position += count;
        return count;
    }
    if (!m_file)
        return 0;
    afterWrite();
    // The window holds the next bytes of the file: them first, then the file.
    const int taken = std::min(count, windowLeft());
    if (taken > 0) {
        std::memcpy(buffer, m_windowNext, static_cast<size_t>(taken));
        m_windowNext += taken;
    }
    if (taken == count)
        return count;
    // The window's bytes stop being the ones just before the file's position.
    dropWindow();
    return taken + static_cast<int>(std::fread(static_cast<unsigned char*>(buffer) + taken, 1,
                                               static_cast<size_t>(count - taken), m_file));
}

int FileStream::FillWindow()
{
    if (m_inMemory) {
        settleWindow();
        if (m_position >= 0 && m_position < m_size) {
            m_windowNext = m_data + m_position;
            m_windowEnd = m_data + m_size;
            m_position = m_size;
        }
        return windowLeft();
    }
    if (!m_file)
        return 0;
    afterWrite();
    // What is still unread moves to the front; the file tops the block up behind it.
    const int kept = windowLeft();
    // With 2 unread bytes and a 4-byte value wanted, the 2 move to the front and up to 4094 follow
    // them. memmove is needed because the two ranges may overlap.
    if (kept > 0)
        std::memmove(m_window, m_windowNext, static_cast<size_t>(kept));
    const size_t got = std::fread(m_window + kept, 1, sizeof m_window - kept, m_file);
    m_windowNext = m_window;
    m_windowEnd = m_window + kept + got;
    return windowLeft();
}

void FileStream::settleWindow()
{
    // The count is taken before the window is dropped, since it comes from the window's pointers.
    // After a read-ahead of 4096 bytes of which 10 were used, the file steps back 4086; without
    // that an update would write too far on.
    const int unread = windowLeft();
    dropWindow();
    if (unread == 0)
        return;
    if (m_inMemory)
        m_position -= unread;
    else if (m_file)
        std::fseek(m_file, -unread, SEEK_CUR);
}

void FileStream::afterWrite()
{
    // stdio wants a positioning call between output and input (a block read straight after a
    // write reads past the bytes still buffered).
    if (m_wrote)
        std::fseek(m_file, 0, SEEK_CUR);
    m_wrote = false;
}

bool FileStream::seekInWindow(int offset, int whence)
{
    // The arithmetic below relies on the file standing exactly at the window's end, which is why
    // Read drops the window before it reads past it.
    if (!m_windowEnd)
        return false;
    // The step from the first unread byte.
    long long step;
    if (whence == 1)
        step = offset;
    else if (whence == 0)
        step = static_cast<long long>(offset) - (std::ftell(m_file) - windowLeft());
    else
        return false;
    // Bytes already taken are still in the block, so short steps back work too. With 4096 bytes
    // read from offset 0 and 100 taken, a seek to 20 is a step of -80, within the -100 allowed.
    // Seeks from the end are left to fseek.
    if (step < m_window - m_windowNext || step > m_windowEnd - m_windowNext)
        return false;
    m_windowNext += step;
    return true;
}

int FileStream::Write(const void* data, int count)
{
    if (m_inMemory || !m_file || !data || count <= 0)
        return 0;
    // Puts the file back at the caller's position, since the read-ahead has moved it on.
    settleWindow();
    m_wrote = true;
    return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(count), m_file));
}

void FileStream::Seek(int offset, int whence)
{
    if (m_inMemory) {
        // The position is not limited to the content here; Read and FillWindow check it before
        // they touch m_data.
        settleWindow();
        if (whence == 0)
            m_position = offset;
        else if (whence == 1)
            m_position = clampToInt(static_cast<long long>(m_position) + offset);
        else if (whence == 2)
            m_position = clampToInt(static_cast<long long>(m_size) + offset);
    } else if (m_file && !seekInWindow(offset, whence)) {
        // A relative offset counts from the first unread byte, so the read-ahead must be given
        // back before fseek applies it.
        settleWindow();
        // A seek that succeeds is the positioning call a read after a write needs.
        if (std::fseek(m_file, offset, whence) == 0)
            m_wrote = false;
    }
}

int FileStream::Tell() const
{
    if (m_inMemory)
        return m_position - windowLeft();
    if (!m_file)
        return 0;
    const long position = std::ftell(m_file);
    // An ftell failure is passed on as the negative value it gave, without the window taken off.
    return clampToInt(position < 0 ? position : position - windowLeft());
}

int FileStream::Size()
{
    if (m_inMemory)
        return m_size;
    if (!m_file)
        return 0;
    // The file's own position, past the window, which stays as it is.
    const long position = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    const int size = clampToInt(std::ftell(m_file));
    // Returning to the same place keeps the file at the window's end, so the unread bytes remain
    // valid.
    std::fseek(m_file, position, SEEK_SET);
    return size;
}

bool FileStream::IsValid() const
{
    return m_inMemory || m_file;
}

void* FileStream::Load(const char* path, int* size)
{
    if (size)
        *size = 0;
    FileStream stream(path, kModeRead);
    // The constructor drops the result of Open, which would be false for packed content anyway;
    // IsValid accepts both sources.
    if (!stream.IsValid())
        return nullptr;
    const int length = stream.Size();
    void* block;
    if (stream.m_inMemory) {
        block = stream.m_data;
        // The memory content becomes the result without a copy, and the flag stops the stream's
        // destructor from freeing it.
        stream.m_keep = true;
    } else {
        // At least one byte is asked for, so an empty file gives a block and not null, which means
        // failure.
        block = std::malloc(static_cast<size_t>(std::max(length, 1)));
        if (!block || stream.Read(block, length) != length) {
            sys::println("FileStream::Load: cannot read %d bytes of %s", length, path);
            std::free(block);
            return nullptr;
        }
    }
    if (size)
        *size = length;
    return block;
}

void FileStream::Unload(void* block)
{
    // free ignores null, so the result of a failed Load can be passed here.
    std::free(block);
}

bool FileStream::Delete(const char* name)
{
    char path[260];
    // snprintf returns the length it needed: a name of 257 characters makes 259 and fits with its
    // terminator, one of 258 is refused.
    if (!name || std::snprintf(path, sizeof path, "./%s", name) >= static_cast<int>(sizeof path)) {
        sys::println("FileStream::Delete: the name does not fit %zu bytes", sizeof path);
        return false;
    }
    return std::remove(path) == 0;
}

bool FileStream::Create(const char* name)
{
    FileStream stream;
    // The local stream closes the file on return. Open is true only for a plain file, so packed
    // content of the same name does not count as created.
    return stream.Open(name, kModeCreate);
}

unsigned FileStream::fletcher32(const unsigned char* bytes, int count)
{
    return packed::fletcher32(bytes, count);
}

void FileStream::takeCopy(const unsigned char* data, int size)
{
    // Close frees m_data and Load gives it away, so the stream needs a block of its own and not
    // the cache's. If there is no memory, m_inMemory stays false, which openPacked returns as its
    // failure.
    m_data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(std::max(size, 1))));
    if (!m_data) {
        sys::println("ERROR: Can't allocate memory");
        return;
    }
    std::memcpy(m_data, data, static_cast<size_t>(size));
    m_inMemory = true;
    m_size = size;
    m_position = 0;
    m_keep = false;
}

bool FileStream::openPacked(const char* path)
{
    const char* base = packed::checksummedName(path, m_gAppPath);
    if (!base) {
        sys::println("ERROR: unable to open the file %s [%s], baseFileName = NULL", path,
                     m_packedPath);
        return false;
    }
    const size_t baseLength = std::strlen(base);
    // The checksum is both the cache key and the name on disk: with an application path of /app
    // and a checksum of 123 the file is /app/data/123.obfs.
    const unsigned checksum =
        packed::fletcher32(reinterpret_cast<const unsigned char*>(base),
                           static_cast<int>(std::min<size_t>(baseLength, INT_MAX)));
    if (std::snprintf(m_packedPath, sizeof m_packedPath, "%s/data/%u.obfs", m_gAppPath, checksum) >=
        static_cast<int>(sizeof m_packedPath)) {
        // A path that was cut short is cleared so that it is not kept as if it were whole.
        m_packedPath[0] = '\0';
        sys::println("ERROR: unable to open the file %s: the packed path does not fit %zu bytes",
                     path, sizeof m_packedPath);
        return false;
    }
    const packed::CachedFile cached = packed::findCached(checksum);
    if (cached.data) {
        takeCopy(cached.data, cached.size);
        return m_inMemory;
    }
    m_file = std::fopen(m_packedPath, "rb");
    if (!m_file) {
        sys::println("ERROR: unable to open the file %s [%s]", path, m_packedPath);
        return false;
    }
    if (!decodeLzma())
        return false;
    // Reached only after a successful unpack, so failed content is not offered to the cache.
    packed::storeCached(checksum, m_data, m_size);
    return true;
}

bool FileStream::decodeLzma()
{
    std::fseek(m_file, 0, SEEK_END);
    const long length = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_SET);
    unsigned char* input = nullptr;
    bool read = false;
    // A negative length from a failed ftell is stopped here, before the cast would make it a huge
    // size.
    if (length >= 0 && static_cast<unsigned long>(length) < SIZE_MAX) {
        input = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(std::max(length, 1L))));
        read = input && std::fread(input, 1, static_cast<size_t>(length), m_file) ==
                            static_cast<size_t>(length);
    }
    // The packed file is closed whatever the outcome, so from here on only m_inMemory can make the
    // stream valid.
    std::fclose(m_file);
    m_file = nullptr;
    if (!read) {
        std::free(input);
        sys::println("%s", input ? "ERROR: Decoding error" : "ERROR: Can't allocate memory");
        return false;
    }
    unsigned char* data;
    int size;
    const bool unpacked = packed::unpack(input, static_cast<size_t>(length), &data, &size);
    std::free(input);
    if (!unpacked)
        return false;
    m_inMemory = true;
    // The unpacked block now belongs to the stream, which frees it in Close unless Load passes it
    // on.
    m_data = data;
    m_size = size;
    m_position = 0;
    m_keep = false;
    return true;
}

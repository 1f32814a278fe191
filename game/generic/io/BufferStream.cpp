/*
 * Serves reads, writes and seeks from one block of memory, lent or owned. While a read window is
 * out, m_position already stands at the window's end, so each operation that uses the position
 * calls settleWindow first. Writes go through fitFrom, which asks ReserveBuffer for a larger block
 * when the stream owns its memory. An owned stream starts on the inline byte and moves to the heap
 * once it needs more than that.
 */
#include "generic/io/BufferStream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "generic/core/SysLog.h"

BufferStream::BufferStream() = default;

BufferStream::BufferStream(int mode, int size, void* data)
{
    Open(mode, size, data);
}

BufferStream::BufferStream(int mode, int size, void* data, bool owned)
{
    Open(mode, size, data, owned);
}

BufferStream::~BufferStream()
{
    Close();
}

void BufferStream::Open(int mode, int size, void* data)
{
    // Close comes first because it frees an owned block by the old m_buffer and m_owned, which are
    // overwritten below.
    Close();
    m_mode = mode;
    m_position = 0;
    m_size = 0;
    size = std::max(size, 0);
    if (data) {
        m_buffer = static_cast<unsigned char*>(data);
        m_capacity = size;
        m_size = size;
        m_owned = false;
    } else {
        m_owned = true;
        m_buffer = &m_inlineByte;
        m_capacity = 1;
        // m_size is still 0 here, so ReserveBuffer copies nothing; if it fails, the stream opens
        // empty on the inline byte.
        if (ReserveBuffer(size))
            m_size = size;
    }
    m_isOpen = true;
}

void BufferStream::Open(int mode, int size, void* data, bool owned)
{
    Open(mode, size, data);
    // Taking ownership means the block is later passed to free or realloc, so it must come from
    // malloc.
    m_owned = owned;
}

void BufferStream::releaseBuffer()
{
    if (m_buffer && m_buffer != &m_inlineByte)
        std::free(m_buffer);
}

void BufferStream::Close()
{
    settleWindow();
    if (m_owned) {
        releaseBuffer();
        m_buffer = &m_inlineByte;
        m_size = 0;
        m_capacity = 1;
        m_position = 0;
    }
    Stream::Close();
}

bool BufferStream::ReserveBuffer(int capacity)
{
    // A new block would leave the window on the old one.
    settleWindow();
    if (m_capacity >= capacity)
        return true;
    capacity = std::max(capacity, 1);
    // The capacity grows to exactly what is asked; realloc lets the C library extend the block
    // in place (or remap it) instead of copying the content on every small write.
    const bool heapBlock = m_buffer && m_buffer != &m_inlineByte;
    unsigned char* block = static_cast<unsigned char*>(
        heapBlock ? std::realloc(m_buffer, static_cast<size_t>(capacity))
                  : std::malloc(static_cast<size_t>(capacity)));
    // A failed realloc leaves the old block valid, so m_buffer, m_capacity and the content stay as
    // they were.
    if (!block) {
        sys::println("BufferStream::ReserveBuffer: cannot allocate %d bytes", capacity);
        return false;
    }
    // Content in the inline byte is not carried over by malloc as it is by realloc, so it is
    // copied by hand.
    if (!heapBlock && m_size > 0)
        std::memcpy(block, m_buffer, static_cast<size_t>(m_size));
    m_buffer = block;
    m_capacity = capacity;
    return true;
}

void BufferStream::settleWindow()
{
    // With 10 bytes and the position at 3, FillWindow hands out 7 and sets m_position to 10; after
    // 4 are taken, 3 are left and the position settles at 7.
    m_position -= windowLeft();
    dropWindow();
}

int BufferStream::FillWindow()
{
    settleWindow();
    if (m_position < m_size) {
        m_windowNext = m_buffer + m_position;
        m_windowEnd = m_buffer + m_size;
        m_position = m_size;
    }
    return windowLeft();
}

int BufferStream::Read(void* buffer, int count)
{
    settleWindow();
    if (!buffer || count <= 0)
        return 0;
    const int n = std::min(count, m_size - m_position);
    std::memcpy(buffer, m_buffer + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int BufferStream::fitFrom(int count, const char* where)
{
    const long long end = static_cast<long long>(m_position) + count;
    // Ownership is tested before ReserveBuffer is called, so a lent block is not reallocated here.
    // A lent buffer of 10 bytes at position 8 asked for 5 gives an end of 13 and a result of 2.
    // The sum is 64-bit so that it cannot wrap.
    if (end > m_capacity && !(m_owned && end <= INT_MAX && ReserveBuffer(static_cast<int>(end)))) {
        const int fits = m_capacity - m_position;
        sys::println("%s: %d of %d bytes fit the buffer", where, fits, count);
        return fits;
    }
    return count;
}

int BufferStream::Write(const void* data, int count)
{
    settleWindow();
    if (!data || count <= 0)
        return 0;
    const int n = fitFrom(count, "BufferStream::Write");
    std::memcpy(m_buffer + m_position, data, static_cast<size_t>(n));
    m_position += n;
    m_size = std::max(m_size, m_position);
    return n;
}

int BufferStream::Write(Stream& source, int count)
{
    settleWindow();
    // The stream cannot be its own source: the read would move the very position the write goes
    // to.
    if (count <= 0 || &source == this)
        return 0;
    const int n = fitFrom(count, "BufferStream::Write");
    // The destination is computed after fitFrom, which may have moved the block; a negative result
    // of the source counts as nothing read.
    const int got = std::max(source.Read(m_buffer + m_position, n), 0);
    m_position += got;
    m_size = std::max(m_size, m_position);
    return got;
}

void BufferStream::Seek(int offset, int whence)
{
    settleWindow();
    long long target;
    switch (whence) {
    case 0:
        target = offset;
        break;
    case 1:
        target = static_cast<long long>(m_position) + offset;
        break;
    case 2:
        target = static_cast<long long>(m_size) + offset;
        break;
    default:
        target = m_position;
        break;
    }
    // A target before the start becomes 0. One past the end leaves a lent or non-writable stream
    // where it was; an owned writable stream of 4 bytes sent to 10 reserves 10 and stands at 4.
    if (target < 0) {
        m_position = 0;
    } else if (target <= m_size) {
        m_position = static_cast<int>(target);
    } else if (m_owned && (m_mode & kModeWritable) && target <= INT_MAX) {
        // A writable stream makes room for the target but stays at the end of its content.
        ReserveBuffer(static_cast<int>(target));
        m_position = m_size;
    }
}

unsigned char* BufferStream::GetBytes(int count)
{
    settleWindow();
    if (count < 0 || count > m_size - m_position)
        return nullptr;
    m_position += count;
    // The pointer leads into the stream's own block, so it holds only until that block grows or is
    // freed.
    return m_buffer + m_position - count;
}

int BufferStream::ReadString(char** text)
{
    settleWindow();
    *text = nullptr;
    if (m_position >= m_size)
        return 0;
    const int stored = static_cast<signed char>(m_buffer[m_position++]);
    // A stored 5 with 3 bytes left gives 3 and a result of 4; a stored byte 0x85 is -123 as signed
    // and gives an empty string with the result 1.
    const int length = std::min(std::max(stored, 0), m_size - m_position);
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!block) {
        sys::println("BufferStream::ReadString: cannot allocate %d bytes", length + 1);
        return 0;
    }
    std::memcpy(block, m_buffer + m_position, static_cast<size_t>(length));
    block[length] = '\0';
    m_position += length;
    *text = block;
    return length + 1;
}

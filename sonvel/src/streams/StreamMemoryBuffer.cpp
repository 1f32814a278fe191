/*
 * Serves one block of memory as a stream. The constructor adopts the caller's block or copies it,
 * and cursors reach it through their pointer to the stream. Each cursor keeps just its own
 * position, which a successful Seek sets and Read and ReadRef advance by the count they return.
 */
#include "streams/StreamMemoryBuffer.h"

#include <cstring>

#include "core/SonvelAlloc.h"
#include "streams/StreamSeekTarget.h"

namespace sonvel {

StreamMemoryBuffer::StreamMemoryBuffer(const StreamMemoryBufferParams* params)
{
    if (!params)
        return;
    m_size = params->size < 0 ? 0 : params->size;
    m_ownsBuffer = params->copy ? true : params->takeOwnership;
    if (!params->copy || params->takeOwnership) {
        m_buffer = static_cast<unsigned char*>(params->buffer);
        return;
    }
    // An empty copy keeps a null buffer, so CreateNewCursor returns null.
    if (m_size <= 0)
        return;
    m_buffer = static_cast<unsigned char*>(SonvelAlloc(static_cast<unsigned int>(m_size)));
    if (!m_buffer) {
        // Size must drop to 0 here, since no bytes back it.
        m_size = 0;
        return;
    }
    std::memcpy(m_buffer, params->buffer, static_cast<size_t>(m_size));
}

StreamMemoryBuffer::~StreamMemoryBuffer()
{
    if (m_buffer && m_ownsBuffer)
        SonvelFree(m_buffer);
}

StreamCursorInterface* StreamMemoryBuffer::CreateNewCursor()
{
    if (!m_buffer)
        return nullptr;
    return New<StreamMemoryBufferCursor>(this);
}

void StreamMemoryBuffer::DestroyCursor(StreamCursorInterface* cursor)
{
    Delete(cursor);
}

int StreamMemoryBufferCursor::Seek(int offset, int origin)
{
    const long long target = StreamSeekTarget(offset, origin, m_position, m_stream->Size());
    if (target < 0)
        return -1;
    // The target lies between 0 and an int size, so the cast loses nothing.
    m_position = static_cast<int>(target);
    return 0;
}

int StreamMemoryBufferCursor::Available(int len) const
{
    const int left = m_stream->Size() - m_position;
    if (len < 1 || left < 1)
        return 0;
    // With size 10 and position 8, a len of 5 gives 2.
    return len < left ? len : left;
}

int StreamMemoryBufferCursor::Read(unsigned char* dst, int len)
{
    if (!dst || !m_stream->GetBuffer())
        return 0;
    const int count = Available(len);
    if (count > 0) {
        std::memcpy(dst, m_stream->GetBuffer() + m_position, static_cast<size_t>(count));
        m_position += count;
    }
    return count;
}

int StreamMemoryBufferCursor::ReadRef(unsigned char*& data, int len)
{
    if (!m_stream->GetBuffer() || len < 1)
        return 0;
    // Set before the count is known: at the end, data points just past the block and the count is
    // 0.
    data = m_stream->GetBuffer() + m_position;
    const int count = Available(len);
    m_position += count;
    return count;
}

bool StreamMemoryBufferCursor::EndOfStream()
{
    return m_position == m_stream->Size();
}

StreamInterface* StreamMemoryBufferFactory(void* params)
{
    return New<StreamMemoryBuffer>(static_cast<const StreamMemoryBufferParams*>(params));
}

}  // namespace sonvel

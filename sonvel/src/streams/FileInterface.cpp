/*
 * Passes file operations on to the callbacks in m_IOFunc and confines FileLimited to one byte
 * range of a larger file. FileLimited keeps a position relative to that range: Seek turns it into
 * an absolute offset for the handle, and Read moves it on by the bytes delivered. Reads hit the
 * right bytes only while handle and position stay in step.
 */
#include "streams/FileInterface.h"

#include "streams/FileSystemInterface.h"

namespace sonvel {

int FileInterface::Read(void* buf, int size, int count)
{
    const SonvelIOFunctions& io = FileSystemInterface::m_IOFunc;
    if (!m_handle || !buf || !io.read)
        return 0;
    return io.read(buf, size, count, m_handle);
}

int FileInterface::Seek(int offset, SonvelFileSeekOrigin origin)
{
    const SonvelIOFunctions& io = FileSystemInterface::m_IOFunc;
    if (!m_handle || !io.seek)
        return -1;
    return io.seek(m_handle, offset, origin);
}

int FileInterface::Tell()
{
    const SonvelIOFunctions& io = FileSystemInterface::m_IOFunc;
    if (!m_handle || !io.tell)
        return -1;
    return io.tell(m_handle);
}

int FileInterface::Write(const void* data, int size, int count)
{
    const SonvelIOFunctions& io = FileSystemInterface::m_IOFunc;
    if (!m_handle || !data || !io.write)
        return 0;
    return io.write(data, size, count, m_handle);
}

FileLimited::FileLimited(void* handle, int start, int size)
    : FileInterface(handle, true), m_start(start), m_size(size)
{
    // The handle need not stand at m_start yet, so it is moved there before the first Read.
    Seek(0, SONVEL_SEEK_SET);
}

int FileLimited::Read(void* buf, int size, int count)
{
    const SonvelIOFunctions& io = FileSystemInterface::m_IOFunc;
    // A failed seek left the position unknown (-1): nothing inside the window can be read then.
    if (!m_handle || !buf || !io.read || size < 1 || count < 1 || m_position < 0)
        return 0;
    // Summed in long long because size * count can overflow an int. In a window of 300 bytes at
    // position 250, 20 elements of 4 bytes are cut to 50 / 4 = 12, which leaves position 298; the
    // next such read gets 2 / 4 = 0 and returns 0.
    if (static_cast<long long>(m_position) + static_cast<long long>(size) * count > m_size) {
        count = (m_size - m_position) / size;
        if (count < 1)
            return 0;
    }
    const int read = io.read(buf, size, count, m_handle);
    if (read > 0)
        m_position += size * read;
    return read;
}

int FileLimited::Seek(int offset, SonvelFileSeekOrigin origin)
{
    long long target;
    switch (origin) {
    case SONVEL_SEEK_CUR:
        target = static_cast<long long>(m_position) + offset;
        break;
    case SONVEL_SEEK_SET:
        target = offset;
        break;
    case SONVEL_SEEK_END:
        if (offset > 0) {
            m_position = m_size;
            return -1;
        }
        if (offset < -m_size) {
            m_position = -1;
            return -1;
        }
        target = static_cast<long long>(m_size) + offset;
        break;
    default:
        return -1;
    }
    // The handle is not moved here; position m_size alone makes later reads return 0.
    if (target > m_size) {
        m_position = m_size;
        return -1;
    }
    if (target < 0) {
        m_position = -1;
        return -1;
    }
    const SonvelIOFunctions& io = FileSystemInterface::m_IOFunc;
    // The seek callback takes an int, so larger offsets are refused before the cast. With m_start
    // 1000, target 250 goes out as 1250.
    if (!m_handle || !io.seek || m_start + target > 0x7FFFFFFF)
        return -1;
    const int result = io.seek(m_handle, static_cast<int>(m_start + target), SONVEL_SEEK_SET);
    if (result == 0)
        m_position = static_cast<int>(target);
    return result;
}

}  // namespace sonvel

/*
 * Streams a file through the file system, whether it is a plain file or an archive member.
 * StreamCFile opens the file once just to measure it, and each cursor then opens it again for
 * itself, so cursors read independently. A cursor caches its position, with -1 meaning that the
 * file has to be asked. Cursors reach the path, size and file system through their stream, so it
 * has to outlive them.
 */
#include "streams/StreamCFile.h"

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "streams/FileInterface.h"
#include "streams/FileSystemInterface.h"
#include "streams/StreamSeekTarget.h"

namespace sonvel {

StreamCFile::StreamCFile(const char* path)
{
    if (!path || !m_path.Set(path))
        return;
    Init();
}

void StreamCFile::Init()
{
    m_size = 0;
    m_fileSystem = FileSystemInterface::GetInstance();
    if (m_path.Empty() || !m_fileSystem)
        return;
    FileInterface* file = m_fileSystem->OpenFile(m_path.Data(), SONVEL_FILE_READ_BINARY);
    if (!file) {
        Log(SONVEL_LOG_ERROR, "%s could not access %s\n", "Init", m_path.Get());
        return;
    }
    // The end position is the size; for an archive member the window makes it the member's size,
    // not the archive's.
    file->Seek(0, SONVEL_SEEK_END);
    const int size = file->Tell();
    // A failed Tell gives -1 and ends as 0, for which CreateNewCursor returns null.
    m_size = size > 0 ? size : 0;
    m_fileSystem->CloseFile(file);
}

StreamCursorInterface* StreamCFile::CreateNewCursor()
{
    if (m_size <= 0)
        return nullptr;
    StreamCFileCursor* cursor = New<StreamCFileCursor>(this);
    // A cursor whose file fails to open is still returned; its reads then give 0 and its seeks -1.
    if (cursor)
        cursor->Init();
    return cursor;
}

void StreamCFile::DestroyCursor(StreamCursorInterface* cursor)
{
    Delete(cursor);
}

StreamCFileCursor::~StreamCFileCursor()
{
    Shutdown();
}

void StreamCFileCursor::Init()
{
    // A second Init reopens rather than leaking the first file.
    Shutdown();
    FileSystemInterface* fileSystem = m_stream->GetFileSystem();
    if (fileSystem && !m_stream->GetPath().Empty())
        m_file = fileSystem->OpenFile(const_cast<char*>(m_stream->GetPath().Get()),
                                      SONVEL_FILE_READ_BINARY);
    if (!m_file)
        Log(SONVEL_LOG_WARNING, "Could not load file %s\n\n", m_stream->GetPath().Get());
    m_position = -1;
}

void StreamCFileCursor::Shutdown()
{
    if (!m_file)
        return;
    FileSystemInterface* fileSystem =
        m_stream ? m_stream->GetFileSystem() : FileSystemInterface::GetInstance();
    if (fileSystem)
        fileSystem->CloseFile(m_file);
    m_file = nullptr;
    m_position = -1;
}

int StreamCFileCursor::Position()
{
    // Callers have tested m_file before this. If Tell fails, the -1 stays and the next call asks
    // again.
    if (m_position < 0)
        m_position = m_file->Tell();
    return m_position;
}

int StreamCFileCursor::Seek(int offset, int origin)
{
    if (!m_file)
        return -1;
    // The file is asked for its position only when the target depends on it.
    const long long position = origin == 0 || origin == 2 ? 0 : Position();
    const long long target = StreamSeekTarget(offset, origin, position, m_stream->Size());
    if (target < 0) {
        m_position = -1;
        return -1;
    }
    const int result = m_file->Seek(static_cast<int>(target), SONVEL_SEEK_SET);
    // After a failed seek the old value may no longer hold, so the next call asks the file.
    m_position = result == 0 ? static_cast<int>(target) : -1;
    return result;
}

int StreamCFileCursor::Tell()
{
    if (!m_file)
        return -1;
    return Position();
}

int StreamCFileCursor::Read(unsigned char* dst, int len)
{
    if (len < 1 || !m_file)
        return 0;
    // Taken before the read, because a Tell afterwards would already include the bytes added
    // below.
    const int position = Position();
    const int read = m_file->Read(dst, 1, len);
    if (position >= 0 && read > 0)
        m_position = position + read;
    return read;
}

bool StreamCFileCursor::EndOfStream()
{
    if (!m_file)
        return true;
    return Position() >= m_stream->Size() - 1;
}

StreamInterface* StreamCFileFactory(void* path)
{
    return New<StreamCFile>(static_cast<const char*>(path));
}

}  // namespace sonvel

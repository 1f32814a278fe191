/*
 * Lets the engine read a resource through its own file interface: each call checks that the stream
 * exists, then passes on to it with counts and offsets held within int. Names come from the
 * resource index and the application, and are empty strings when those are absent.
 */
#include "generic/io/FileSystem/CustomReadFile.h"

#include <climits>

#include "generic/core/Application.h"
#include "generic/res/FileManager.h"

CustomReadFile::CustomReadFile(int id) : m_id(id), m_stream(new ResStream(id)) {}

CustomReadFile::~CustomReadFile() = default;

int CustomReadFile::read(void* buffer, unsigned int sizeToRead)
{
    if (!isOpen())
        return 0;
    // The stream counts in ints.
    if (sizeToRead > INT_MAX)
        sizeToRead = INT_MAX;
    return m_stream->Read(buffer, static_cast<int>(sizeToRead));
}

bool CustomReadFile::seek(long finalPos, bool relativeMovement)
{
    if (!isOpen() || finalPos > INT_MAX || finalPos < INT_MIN)
        return false;
    m_stream->Seek(static_cast<int>(finalPos), relativeMovement ? 1 : 0);
    return true;
}

talvek::io::IReadFile* CustomReadFile::clone() const
{
    CustomReadFile* copy = new CustomReadFile(m_id);
    // The copy has a stream of its own, so it must be moved to this file's position; from then on
    // the two move independently.
    copy->seek(getPos(), false);
    return copy;
}

long CustomReadFile::getSize() const
{
    return isOpen() ? m_stream->Size() : 0;
}

long CustomReadFile::getPos() const
{
    return isOpen() ? m_stream->Tell() : 0;
}

const char* CustomReadFile::getFileName() const
{
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(m_id) : nullptr;
    return name ? name : "";
}

const char* CustomReadFile::getFullPath() const
{
    return Application::s_instance ? Application::s_instance->GetResourcePath(getFileName()) : "";
}

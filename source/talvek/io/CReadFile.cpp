/*
 * Wraps one stdio handle: the constructor opens the file and measures it once, and reads and seeks
 * then move that handle's position. Reading, seeking and position queries test m_file first, so a
 * closed file never reaches stdio.
 */
#include "talvek/io/CReadFile.h"

#include <climits>

#include "talvek/io/CFileSystem.h"

namespace talvek {
namespace io {

CReadFile::CReadFile(const char* name) : m_name(name ? name : "")
{
    if (m_name.empty())
        return;
    m_file = CFileSystem::open(m_name.c_str(), "rb");
    if (!m_file)
        return;
    FILE* handle = m_file->getHandle();
    // The size is the offset of the end, so the handle must return to the start before the first
    // read. It is not measured again if the file grows.
    fseek(handle, 0, SEEK_END);
    m_size = ftell(handle);
    fseek(handle, 0, SEEK_SET);
}

int CReadFile::read(void* buffer, unsigned int sizeToRead)
{
    if (!m_file)
        return 0;
    // The count is returned as an int: never ask for more than it can report.
    if (sizeToRead > INT_MAX)
        sizeToRead = INT_MAX;
    return static_cast<int>(fread(buffer, 1, sizeToRead, m_file->getHandle()));
}

bool CReadFile::seek(long finalPos, bool relativeMovement)
{
    if (!m_file)
        return false;
    return fseek(m_file->getHandle(), finalPos, relativeMovement ? SEEK_CUR : SEEK_SET) == 0;
}

IReadFile* CReadFile::clone() const
{
    CReadFile* copy = new CReadFile(m_name.c_str());
    if (!copy->isOpen() || !copy->seek(getPos(), false)) {
        copy->drop();
        return nullptr;
    }
    return copy;
}

long CReadFile::getPos() const
{
    return m_file ? ftell(m_file->getHandle()) : 0;
}

const char* CReadFile::getFullPath() const
{
    return m_file ? m_file->getFullPath() : "";
}

IReadFile* createReadFile(const char* name)
{
    // A null name is fine here: the constructor turns it into an empty one.
    CReadFile* file = new CReadFile(name);
    if (file->isOpen())
        return file;
    file->drop();
    return nullptr;
}

}  // namespace io
}  // namespace talvek

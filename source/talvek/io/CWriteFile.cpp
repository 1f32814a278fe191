/*
 * Writes a disk file through a C stdio handle that is opened once, in the constructor. A failed
 * open leaves the handle holder null, and the other methods test for that. createWriteFile turns
 * such a failure into a null result, so its callers get open files only.
 */
#include "talvek/io/CWriteFile.h"

#include <climits>

#include "talvek/io/CFileSystem.h"

namespace talvek {
namespace io {

CWriteFile::CWriteFile(const char* name, bool append) : m_name(name ? name : "")
{
    if (m_name.empty())
        return;
    m_file = CFileSystem::open(m_name.c_str(), append ? "ab" : "wb");
    if (!m_file)
        return;
    FILE* handle = m_file->getHandle();
    fseek(handle, 0, SEEK_END);
    // Makes the reported position 0 in append mode too. Appending 4 bytes to a 10-byte file thus
    // moves getPos from 0 to 14.
    fseek(handle, 0, SEEK_SET);
}

// Returns the bytes accepted, which can be fewer than asked after an error or the INT_MAX cap, so
// callers must compare the count.
int CWriteFile::write(const void* buffer, unsigned int sizeToWrite)
{
    if (!m_file)
        return 0;
    // The count is returned as an int: never write more than it can report.
    if (sizeToWrite > INT_MAX)
        sizeToWrite = INT_MAX;
    return static_cast<int>(fwrite(buffer, 1, sizeToWrite, m_file->getHandle()));
}

void CWriteFile::flush()
{
    if (m_file)
        fflush(m_file->getHandle());
}

bool CWriteFile::seek(long finalPos, bool relativeMovement)
{
    if (!m_file)
        return false;
    return fseek(m_file->getHandle(), finalPos, relativeMovement ? SEEK_CUR : SEEK_SET) == 0;
}

long CWriteFile::getPos() const
{
    // A closed file reports 0, the same as an open file at its start; ftell gives -1 on failure.
    return m_file ? ftell(m_file->getHandle()) : 0;
}

const char* CWriteFile::getFullPath() const
{
    return m_file ? m_file->getFullPath() : "";
}

IWriteFile* createWriteFile(const char* name, bool append)
{
    CWriteFile* file = new CWriteFile(name, append);
    if (file->isOpen())
        return file;
    file->drop();
    return nullptr;
}

}  // namespace io
}  // namespace talvek

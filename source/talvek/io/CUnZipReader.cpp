/*
 * Answers archive lookups by opening disk files under a base path. Lookup and opening share one
 * path: findFile opens the file through openFile and releases it again, so a found name costs a
 * real open.
 */
#include "talvek/io/CUnZipReader.h"

namespace talvek {
namespace io {

CUnZipReader::CUnZipReader(const char* basePath, bool ignoreCase, bool ignorePaths)
    : CZipReader(ignoreCase, ignorePaths), m_basePath(basePath ? basePath : "")
{
    // The empty test guards back(), which needs at least one character.
    if (m_basePath.empty() || (m_basePath.back() != '/' && m_basePath.back() != '\\'))
        m_basePath += '/';
}

IReadFile* CUnZipReader::openFile(const char* name)
{
    if (!name)
        return nullptr;
    CUnzipReadFile* file = new CUnzipReadFile(m_basePath + name, name);
    if (file->isOpen())
        return file;
    // Releases the sole reference, which destroys the file object that failed to open.
    file->drop();
    return nullptr;
}

int CUnZipReader::findFile(const char* name)
{
    IReadFile* file = openFile(name);
    if (!file)
        return -1;
    // The file was opened only as a test of existence.
    file->drop();
    return 1;
}

CUnzipReadFile::CUnzipReadFile(const core::stringc& fullName, const char* name)
    : CReadFile(fullName.c_str()), m_nameInFolder(name ? name : "")
{
}

IReadFile* CUnzipReadFile::clone() const
{
    // Opening by full name again gives the copy a position of its own; it is then moved to this
    // file's current offset.
    CUnzipReadFile* copy = new CUnzipReadFile(m_name, m_nameInFolder.c_str());
    if (!copy->isOpen() || !copy->seek(getPos(), false)) {
        copy->drop();
        return nullptr;
    }
    return copy;
}

}  // namespace io
}  // namespace talvek

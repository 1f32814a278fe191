/*
 * Answers queries by index over the held entries, giving null or false for an index past the end.
 */
#include "talvek/io/CFileList.h"

namespace talvek {
namespace io {

unsigned int CFileList::getFileCount() const
{
    return static_cast<unsigned int>(m_files.size());
}

const char* CFileList::getFileName(unsigned int index) const
{
    return index < m_files.size() ? m_files[index].name.c_str() : nullptr;
}

const char* CFileList::getFullFileName(unsigned int index)
{
    if (index >= m_files.size())
        return nullptr;
    SFileListEntry& entry = m_files[index];
    if (entry.fullName.size() < entry.name.size()) {
        entry.fullName = m_path;
        // Path "data" and name "a.txt" give "data/a.txt"; the 3-character path "C:/" gets no
        // further slash and gives "C:/a.txt".
        if (m_path.size() > 3)
            entry.fullName += '/';
        entry.fullName += entry.name;
    }
    return entry.fullName.c_str();
}

bool CFileList::isDirectory(unsigned int index) const
{
    return index < m_files.size() && m_files[index].isDirectory;
}

}  // namespace io
}  // namespace talvek

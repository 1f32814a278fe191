/*
 * Takes over an open stdio handle, closes it on destruction, and finds once where the file name
 * begins in the path.
 */
#include "talvek/io/CFile.h"

namespace talvek {
namespace io {

CFile::CFile(FILE* handle, const char* fullPath)
    : IReferenceCounted(0), m_handle(handle), m_fullPath(fullPath)
{
    const core::stringc::size_type separator = m_fullPath.find_last_of("/\\");
    m_fileNameOffset = separator == core::stringc::npos ? 0 : separator + 1;
}

CFile::~CFile()
{
    fclose(m_handle);
}

}  // namespace io
}  // namespace talvek

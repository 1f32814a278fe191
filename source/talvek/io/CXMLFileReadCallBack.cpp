/*
 * Forwards reads and size queries to the held file, adapting its integer types to int; without a
 * file they give 0 and -1.
 */
#include "talvek/io/CXMLFileReadCallBack.h"

#include <climits>

#include "talvek/io/IReadFile.h"

namespace talvek {
namespace io {

CXMLFileReadCallBack::CXMLFileReadCallBack(IReadFile* file) : m_file(file) {}

int CXMLFileReadCallBack::read(void* buffer, int sizeToRead)
{
    // Tested before the cast, which would turn -1 into 4294967295.
    if (!m_file || sizeToRead <= 0)
        return 0;
    return m_file->read(buffer, static_cast<unsigned int>(sizeToRead));
}

int CXMLFileReadCallBack::getSize()
{
    if (!m_file)
        return -1;
    const long size = m_file->getSize();
    if (size < 0 || size > INT_MAX)
        return -1;
    return static_cast<int>(size);
}

}  // namespace io
}  // namespace talvek

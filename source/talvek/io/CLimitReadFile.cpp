/*
 * Presents a byte range of another file as a file of its own. The constructor clones the source
 * and fixes the range in the clone's coordinates, and m_position is kept in those coordinates too,
 * while sizes and absolute seek targets count from the start of the range. read puts the clone
 * back at m_position when it stands elsewhere, so m_position is what decides where the next bytes
 * come from.
 */
#include "talvek/io/CLimitReadFile.h"

#include <climits>

namespace talvek {
namespace io {

// The false makes m_file adopt the reference that clone() hands over; taking another would leak
// the clone.
CLimitReadFile::CLimitReadFile(IReadFile* file, long areaSize, const char* name)
    : m_name(name ? name : ""), m_areaSize(areaSize > 0 ? areaSize : 0),
      m_file(file ? file->clone() : nullptr, false)
{
    if (!m_file) {
        m_areaSize = 0;
        return;
    }
    m_areaStart = m_file->getPos();
    if (m_areaStart < 0)
        m_areaStart = 0;
    // An area that would end beyond what a position can hold ends there.
    if (__builtin_add_overflow(m_areaStart, m_areaSize, &m_areaEnd)) {
        // A start of LONG_MAX - 10 with a size of 100 ends at LONG_MAX and leaves a size of 10.
        m_areaEnd = LONG_MAX;
        m_areaSize = m_areaEnd - m_areaStart;
    }
    m_file->seek(m_areaStart, false);
    m_position = m_areaStart;
}

int CLimitReadFile::read(void* buffer, unsigned int sizeToRead)
{
    if (!m_file || m_position >= m_areaEnd)
        return 0;
    if (m_file->getPos() != m_position && !m_file->seek(m_position, false))
        return 0;
    unsigned long count = sizeToRead;
    const unsigned long remaining = static_cast<unsigned long>(m_areaEnd - m_position);
    if (count > remaining)
        count = remaining;
    if (count > INT_MAX)
        count = INT_MAX;
    const int bytesRead = m_file->read(buffer, static_cast<unsigned int>(count));
    if (bytesRead <= 0)
        return 0;
    // Advances by what arrived, so a short read leaves the position right for the next call.
    m_position += bytesRead;
    return bytesRead;
}

bool CLimitReadFile::seek(long finalPos, bool relativeMovement)
{
    if (!m_file)
        return false;
    long target;
    if (relativeMovement) {
        // Clamped to the area, so that no position outside it is ever read from.
        if (__builtin_add_overflow(m_position, finalPos, &target))
            target = finalPos < 0 ? m_areaStart : m_areaEnd;
        // In an area from 100 to 150, moving +20 from 140 gives 160 and ends at 150.
        if (target > m_areaEnd)
            target = m_areaEnd;
        if (target < m_areaStart)
            target = m_areaStart;
    } else {
        if (finalPos < 0 || finalPos > m_areaSize)
            return false;
        target = m_areaStart + finalPos;
    }
    m_position = target;
    m_file->seek(m_position, false);
    return true;
}

// The constructor would start the copy's area wherever m_file stands now, perhaps mid-area, so the
// bounds and position are copied over its results.
IReadFile* CLimitReadFile::clone() const
{
    CLimitReadFile* copy = new CLimitReadFile(m_file.get(), m_areaSize, m_name.c_str());
    copy->m_areaStart = m_areaStart;
    copy->m_areaEnd = m_areaEnd;
    copy->m_position = m_position;
    return copy;
}

const char* CLimitReadFile::getFullPath() const
{
    return m_file ? m_file->getFullPath() : "";
}

IReadFile* createLimitReadFile(const char* name, IReadFile* file, long areaSize)
{
    return new CLimitReadFile(file, areaSize, name);
}

}  // namespace io
}  // namespace talvek

/*
 * Serves reads by copying bytes out of a memory block at m_position. Access goes through m_data,
 * while m_owner just controls how long the block lives and stays empty for a borrowed block.
 * Clones share both pointers but move their positions independently.
 */
#include "talvek/io/CMemoryReadFile.h"

#include <climits>
#include <cstring>

namespace talvek {
namespace io {

namespace {

// Deleter for m_owner: a shared_ptr<char> would otherwise use plain delete, which does not match
// new char[].
void deleteBlock(char* block)
{
    delete[] block;
}

}  // namespace

CMemoryReadFile::CMemoryReadFile(void* memory, long length, const char* name,
                                 bool deleteMemoryWhenDropped)
    : m_data(static_cast<const char*>(memory)), m_length(length), m_name(name ? name : "")
{
    if (deleteMemoryWhenDropped && memory)
        m_owner.reset(static_cast<char*>(memory), deleteBlock);
}

int CMemoryReadFile::read(void* buffer, unsigned int sizeToRead)
{
    const long remaining = m_length - m_position;
    if (!m_data || remaining <= 0 || sizeToRead == 0)
        return 0;
    unsigned long count = sizeToRead;
    if (count > static_cast<unsigned long>(remaining))
        count = static_cast<unsigned long>(remaining);
    // The count is returned as an int.
    if (count > INT_MAX)
        count = INT_MAX;
    memcpy(buffer, m_data + m_position, count);
    m_position += static_cast<long>(count);
    return static_cast<int>(count);
}

bool CMemoryReadFile::seek(long finalPos, bool relativeMovement)
{
    long target = finalPos;
    // A relative move that overflows fails before the range check. With length 10 and position 8,
    // +2 succeeds and +3 fails.
    if (relativeMovement && __builtin_add_overflow(m_position, finalPos, &target))
        return false;
    if (target < 0 || target > m_length)
        return false;
    m_position = target;
    return true;
}

// Copies m_owner instead of passing the raw block to the other constructor, since a second,
// separate owner would free the block twice.
IReadFile* CMemoryReadFile::clone() const
{
    CMemoryReadFile* copy = new CMemoryReadFile();
    copy->m_data = m_data;
    copy->m_owner = m_owner;
    copy->m_length = m_length;
    copy->m_position = m_position;
    copy->m_name = m_name;
    return copy;
}

const void* CMemoryReadFile::getBuffer(long* pos)
{
    if (pos)
        *pos = m_position;
    return m_data;
}

void CMemoryReadFile::set(void* memory, long length, const char* name)
{
    // m_owner is left alone, so the new block is borrowed even if the file was made with the
    // delete flag.
    m_data = static_cast<const char*>(memory);
    m_length = length;
    m_name = name ? name : "";
    m_position = 0;
}

IReadFile* createMemoryReadFile(void* memory, long length, const char* name,
                                bool deleteMemoryWhenDropped)
{
    return new CMemoryReadFile(memory, length, name, deleteMemoryWhenDropped);
}

}  // namespace io
}  // namespace talvek

// A write file in memory that accepts `limit` bytes in all and then writes short, for tests of
// writers and of what they do with a short write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "talvek/io/IWriteFile.h"

namespace testsupport {

class CMemoryWriteFile : public talvek::io::IWriteFile {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit CMemoryWriteFile(std::size_t limit = SIZE_MAX, const char* name = "image.out")
        : m_limit(limit), m_name(name)
    {
    }

    int write(const void* buffer, unsigned int sizeToWrite) override
    {
        const std::size_t room = m_limit - m_bytes.size();
        const std::size_t count = std::min<std::size_t>(sizeToWrite, room);
        const std::uint8_t* p = static_cast<const std::uint8_t*>(buffer);
        m_bytes.insert(m_bytes.end(), p, p + count);
        ++m_writes;
        return static_cast<int>(count);
    }
    void flush() override {}
    bool seek(long, bool) override { return false; }
    long getPos() const override { return static_cast<long>(m_bytes.size()); }
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override { return m_name.c_str(); }

    const Bytes& bytes() const { return m_bytes; }
    int writes() const { return m_writes; }

private:
    std::size_t m_limit;
    std::string m_name;
    Bytes m_bytes;
    int m_writes = 0;
};

}  // namespace testsupport

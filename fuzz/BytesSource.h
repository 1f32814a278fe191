// The fuzz input as the byte source of an XML reader, which asks once for the size and once for
// the bytes. The bytes stay the caller's and must outlive the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "talvek/io/IFileReadCallBack.h"

namespace fuzzsupport {

class CBytesSource : public talvek::io::IFileReadCallBack {
public:
    CBytesSource(const uint8_t* data, size_t size) : m_data(data), m_size(static_cast<int>(size)) {}
    int read(void* buffer, int sizeToRead) override
    {
        const int count = sizeToRead < m_size ? sizeToRead : m_size;
        if (count > 0)
            std::memcpy(buffer, m_data, static_cast<size_t>(count));
        return count;
    }
    int getSize() override { return m_size; }

private:
    const uint8_t* m_data;
    int m_size;
};

}  // namespace fuzzsupport

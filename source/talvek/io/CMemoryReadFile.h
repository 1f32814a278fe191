// A read file over a block of memory: inflated archive members and data the application already
// holds. With the delete flag the file owns the block (which must come from `new char[]`) and
// shares it with its clones; the block is freed when the last of them goes. Otherwise the caller
// keeps the block alive for as long as the file is used. Reads and seeks never leave the block.
// Made with one reference (createMemoryReadFile), renderer thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "talvek/core/stringc.h"
#include "talvek/io/IReadFile.h"

namespace talvek {
namespace io {

class CMemoryReadFile : public IReadFile {
public:
    // No data and an empty name: not valid until set.
    CMemoryReadFile() = default;
    CMemoryReadFile(void* memory, long length, const char* name, bool deleteMemoryWhenDropped);

    int read(void* buffer, unsigned int sizeToRead) override;
    // A target before the start or beyond the length fails and leaves the position; the length
    // itself is a valid target.
    bool seek(long finalPos, bool relativeMovement) override;
    // Shares the data (and its owner) at the same position.
    IReadFile* clone() const override;
    long getSize() const override { return m_length; }
    long getPos() const override { return m_position; }
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override { return m_name.c_str(); }
    const void* getBuffer(long* pos) override;
    bool isAllInMemory() const override { return true; }

    // Points the file at other data (position 0); whoever owns the old data keeps owning it.
    void set(void* memory, long length, const char* name);
    bool isValid() const { return m_data != nullptr && m_length >= 0; }

private:
    const char* m_data = nullptr;
    boost::shared_ptr<char> m_owner;
    long m_length = 0;
    long m_position = 0;
    core::stringc m_name;
};

}  // namespace io
}  // namespace talvek

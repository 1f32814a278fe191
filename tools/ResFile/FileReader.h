// The source a resource file is read from: a position, reads, seeks and a size. The resource-file
// manager puts one over an engine file; tests put one over bytes in memory.
#pragma once

namespace talvek {
namespace res {

class FileReader {
public:
    virtual ~FileReader() = default;
    virtual long tell() = 0;
    // The number of bytes read; fewer at the end or on failure.
    virtual int read(void* buffer, unsigned size) = 0;
    virtual bool seek(long position, bool relative) = 0;
    virtual long getSize() = 0;
};

}  // namespace res
}  // namespace talvek

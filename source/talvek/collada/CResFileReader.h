// The resource-file loader's source over an engine file, which it reads, seeks and sizes but does
// not hold.
#pragma once

#include "ResFile/FileReader.h"
#include "talvek/io/IReadFile.h"

namespace talvek {
namespace collada {

class CResFileReader : public res::FileReader {
public:
    explicit CResFileReader(io::IReadFile* file) : m_file(file) {}

    long tell() override { return m_file->getPos(); }
    int read(void* buffer, unsigned size) override { return m_file->read(buffer, size); }
    bool seek(long position, bool relative) override { return m_file->seek(position, relative); }
    long getSize() override { return m_file->getSize(); }

private:
    io::IReadFile* m_file;
};

}  // namespace collada
}  // namespace talvek

// A window onto an area of another file: PACK members and stored ZIP members. The area starts at
// the other file's position when the window is made; the window reads through its own clone of
// that file (one reference) and keeps none on the file it was given. Reads and seeks never leave
// the area: reads stop at its end, absolute seeks outside it fail, relative seeks are clamped to
// it. When the clone cannot be made the window is empty: it reads 0 bytes and refuses to seek.
// Made with one reference (createLimitReadFile), renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/stringc.h"
#include "talvek/io/IReadFile.h"

namespace talvek {
namespace io {

class CLimitReadFile : public IReadFile {
public:
    // A negative areaSize gives an empty area.
    CLimitReadFile(IReadFile* file, long areaSize, const char* name);

    CLimitReadFile(const CLimitReadFile&) = delete;
    CLimitReadFile& operator=(const CLimitReadFile&) = delete;

    int read(void* buffer, unsigned int sizeToRead) override;
    bool seek(long finalPos, bool relativeMovement) override;
    IReadFile* clone() const override;
    long getSize() const override { return m_areaSize; }
    // Counted from the start of the area.
    long getPos() const override { return m_position - m_areaStart; }
    const char* getFileName() const override { return m_name.c_str(); }
    // The full path of the file the window reads.
    const char* getFullPath() const override;

private:
    core::stringc m_name;
    long m_areaSize = 0;
    // Positions in the underlying file.
    long m_areaStart = 0;
    long m_areaEnd = 0;
    boost::intrusive_ptr<IReadFile> m_file;
    long m_position = 0;
};

}  // namespace io
}  // namespace talvek

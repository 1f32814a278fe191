// A disk file below the data root, read through C stdio. Opened through CFileSystem::open, so the
// file system's name rules apply (name map, refusal of names that leave the data root). A file
// that did not open stays closed: it reads 0 bytes and refuses to seek. Made with one reference
// (createReadFile), renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/stringc.h"
#include "talvek/io/CFile.h"
#include "talvek/io/IReadFile.h"

namespace talvek {
namespace io {

class CReadFile : public IReadFile {
public:
    // An empty name leaves the file closed.
    explicit CReadFile(const char* name);

    int read(void* buffer, unsigned int sizeToRead) override;
    bool seek(long finalPos, bool relativeMovement) override;
    // Opens the same name again at this file's position; null when that fails.
    IReadFile* clone() const override;
    long getSize() const override { return m_size; }
    long getPos() const override;
    const char* getFileName() const override { return m_name.c_str(); }
    // The data root, "/" and the name; empty while closed.
    const char* getFullPath() const override;

    virtual bool isOpen() const { return m_file != nullptr; }

protected:
    boost::intrusive_ptr<CFile> m_file;
    long m_size = 0;
    core::stringc m_name;
};

}  // namespace io
}  // namespace talvek

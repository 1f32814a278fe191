// A disk file below the data root, written through C stdio. Opened through CFileSystem::open with
// "wb" (created or truncated) or "ab" (appended: every write goes to the end of the file); the
// position starts at 0 in both modes. A file that did not open writes 0 bytes and refuses to
// seek. Made with one reference (createWriteFile), renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/stringc.h"
#include "talvek/io/CFile.h"
#include "talvek/io/IWriteFile.h"

namespace talvek {
namespace io {

class CWriteFile : public IWriteFile {
public:
    // An empty name leaves the file closed.
    CWriteFile(const char* name, bool append);

    int write(const void* buffer, unsigned int sizeToWrite) override;
    void flush() override;
    bool seek(long finalPos, bool relativeMovement) override;
    long getPos() const override;
    const char* getFileName() const override { return m_name.c_str(); }
    // The data root, "/" and the name; empty while closed.
    const char* getFullPath() const override;

    bool isOpen() const { return m_file != nullptr; }

private:
    core::stringc m_name;
    boost::intrusive_ptr<CFile> m_file;
};

}  // namespace io
}  // namespace talvek

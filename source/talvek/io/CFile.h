// An open C stdio file and the full path it was opened with. Made only by CFileSystem::open, held
// through boost::intrusive_ptr by the disk files (CReadFile, CWriteFile); the handle is closed
// when the last holder goes. Renderer thread only.
#pragma once

#include <cstdio>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/stringc.h"

namespace talvek {
namespace io {

class CFile : public IReferenceCounted {
public:
    // Takes over handle (not null).
    CFile(FILE* handle, const char* fullPath);
    ~CFile() override;

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    FILE* getHandle() const { return m_handle; }
    const char* getFullPath() const { return m_fullPath.c_str(); }
    // The part of the full path after its last '/' or '\'.
    const char* getFileName() const { return m_fullPath.c_str() + m_fileNameOffset; }

private:
    FILE* m_handle;
    core::stringc m_fullPath;
    core::stringc::size_type m_fileNameOffset;
};

}  // namespace io
}  // namespace talvek

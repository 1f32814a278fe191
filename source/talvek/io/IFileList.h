// A list of files and folders made by the file system (createFileList); the caller holds one
// reference. Renderer thread only.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace io {

class IFileList : public IReferenceCounted {
public:
    virtual unsigned int getFileCount() const = 0;
    // The entry's name, or null when index is out of range.
    virtual const char* getFileName(unsigned int index) const = 0;
    // The entry's path joined with its name, or null when index is out of range.
    virtual const char* getFullFileName(unsigned int index) = 0;
    // False when index is out of range.
    virtual bool isDirectory(unsigned int index) const = 0;
};

}  // namespace io
}  // namespace talvek

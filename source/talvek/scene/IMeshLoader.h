// Turns a file of one format into an animated mesh. Created with one reference for the creator.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/scene/IAnimatedMesh.h"

namespace talvek {
namespace io {
class IReadFile;
}

namespace scene {

class IMeshLoader : public virtual IReferenceCounted {
public:
    ~IMeshLoader() override = default;

    // The name is lower-case.
    virtual bool isALoadableFileExtension(const char* fileName) const = 0;
    // Null when the file cannot be read.
    virtual boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) = 0;
};

}  // namespace scene
}  // namespace talvek

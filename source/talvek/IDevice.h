// The root object of the engine: it owns the services the rest of the system uses. Only the part
// the material system reaches through its video driver is declared so far: the file system.
// Renderer thread only.
#pragma once

#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/io/IFileSystem.h"

namespace talvek {

class IDevice : public IReferenceCounted {
public:
    const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() const { return m_fileSystem; }

protected:
    explicit IDevice(boost::intrusive_ptr<io::IFileSystem> fileSystem)
        : m_fileSystem(std::move(fileSystem))
    {
    }

    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
};

}  // namespace talvek

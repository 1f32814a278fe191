#include "talvek/scene/CColladaBinaryFileLoader.h"

#include <cstring>

namespace talvek {
namespace scene {

bool CColladaBinaryFileLoader::isALoadableFileExtension(const char* fileName) const
{
    static const char EXTENSION[] = ".bdae";
    constexpr std::size_t EXTENSION_LENGTH = sizeof(EXTENSION) - 1;
    if (!fileName)
        return false;
    const std::size_t length = std::strlen(fileName);
    return length >= EXTENSION_LENGTH &&
           std::memcmp(fileName + length - EXTENSION_LENGTH, EXTENSION, EXTENSION_LENGTH) == 0;
}

boost::intrusive_ptr<IAnimatedMesh> CColladaBinaryFileLoader::createMesh(io::IReadFile*)
{
    (void)m_manager;
    (void)m_fileSystem;
    return nullptr;
}

}  // namespace scene
}  // namespace talvek

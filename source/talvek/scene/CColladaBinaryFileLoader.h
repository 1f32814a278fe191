// The loader of ".bdae" files. It recognises their names; the meshes come with the Collada
// runtime, so until then it makes none.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IFileSystem.h"
#include "talvek/scene/IMeshLoader.h"

namespace talvek {
namespace scene {

class CSceneManager;

class CColladaBinaryFileLoader : public IMeshLoader {
public:
    // Neither is held: the manager owns the loader and outlives it.
    CColladaBinaryFileLoader(CSceneManager* manager, io::IFileSystem* fileSystem)
        : m_manager(manager), m_fileSystem(fileSystem)
    {
    }

    // Names ending in ".bdae".
    bool isALoadableFileExtension(const char* fileName) const override;
    boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) override;

private:
    CSceneManager* m_manager;
    io::IFileSystem* m_fileSystem;
};

}  // namespace scene
}  // namespace talvek

// The loader of ".bdae" files, the one mesh loader every scene manager starts with. A file's whole
// Collada scene is built with its animator and hung under the manager's root; no mesh comes back,
// so the manager reports the file as not loaded and caches nothing, and asking again attaches the
// scene again (the resource-file manager keeps the file itself cached). A file that does not load
// attaches nothing. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IFileSystem.h"
#include "talvek/scene/IMeshLoader.h"

namespace talvek {
namespace scene {

class CSceneManager;
class ISceneNode;

class CColladaBinaryFileLoader : public IMeshLoader {
public:
    // The manager owns the loader and outlives it (not held); the file system is held.
    CColladaBinaryFileLoader(CSceneManager* manager,
                             const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
        : m_manager(manager), m_fileSystem(fileSystem)
    {
    }

    // Names holding ".bdae" anywhere, as written: the manager passes a lower-case copy.
    bool isALoadableFileExtension(const char* fileName) const override;
    // Attaches the file's scene under the manager's root; always null.
    boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) override;
    // Loads nothing: null.
    boost::intrusive_ptr<ISceneNode> createScene(io::IReadFile* file);

private:
    CSceneManager* m_manager;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
};

}  // namespace scene
}  // namespace talvek

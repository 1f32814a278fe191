// A handle on one loaded ".bdae" resource file together with the factory that turns its effects
// into material renderers. Made from a file name, it finds the file through the resource-file
// manager and holds it while it lives; a file that is not loaded leaves the handle without data
// ("file not found" to its users). Made on a loaded file it is used for lookups only.
//
// Until the Collada runtime exists, "loading" finds what was registered with the resource-file
// manager, and the default factory builds nothing. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/CResFile.h"

namespace talvek {
namespace scene {
class ISceneNode;
}
namespace video {
class CMaterialRenderer;
class IVideoDriver;
}  // namespace video

namespace collada {

class CColladaDatabase;

// Builds the material renderer of an effect, with the driver's material renderer builder.
class CColladaFactory {
public:
    virtual ~CColladaFactory() = default;
    // The default builds nothing.
    virtual boost::intrusive_ptr<video::CMaterialRenderer>
    createEffect(video::IVideoDriver* driver, const CColladaDatabase& database,
                 const SEffect& effect, scene::ISceneNode* root);
};

class CColladaDatabase {
public:
    static CColladaFactory DefaultFactory;

    // Null factory: the default one.
    CColladaDatabase(const char* fileName, CColladaFactory* factory);
    // For lookups, with the default factory.
    explicit CColladaDatabase(const boost::intrusive_ptr<CResFile>& file);

    bool hasData() const { return m_file != nullptr; }
    const boost::intrusive_ptr<CResFile>& getResFile() const { return m_file; }

    // The effect of that id in the file; null when there is none or no file.
    const SEffect* getEffect(const char* id) const;
    // The renderer of the named effect: the driver's renderer of that name when one exists, else
    // what the factory builds; null when the file has no such effect.
    boost::intrusive_ptr<video::CMaterialRenderer>
    constructEffect(video::IVideoDriver* driver, const char* effectName,
                    scene::ISceneNode* root = nullptr) const;

private:
    boost::intrusive_ptr<CResFile> m_file;
    CColladaFactory* m_factory;
};

}  // namespace collada
}  // namespace talvek

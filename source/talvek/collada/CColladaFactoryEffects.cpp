// The factory's effect and material operations: material renderers from effect profiles,
// materials from material records, attribute maps from instance materials.
#include "talvek/collada/CColladaFactory.h"

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

boost::intrusive_ptr<video::CMaterialRenderer>
CColladaFactory::createMaterialRenderer(const CColladaDatabase&, video::IVideoDriver* driver,
                                        const SEffect* effect, CRootSceneNode*)
{
    if (!effect && driver)
        return driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer(
            "Mateiral PinkWireFrame");
    return nullptr;
}

boost::intrusive_ptr<video::CMaterial> CColladaFactory::createMaterial(const CColladaDatabase&,
                                                                       video::IVideoDriver*,
                                                                       const SMaterial*,
                                                                       CRootSceneNode*)
{
    return nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CColladaFactory::createMaterialVertexAttributeMap(const CColladaDatabase&, const SInstanceMaterial*,
                                                  const boost::intrusive_ptr<IMesh>&,
                                                  const boost::intrusive_ptr<video::CMaterial>&,
                                                  unsigned, bool)
{
    return nullptr;
}

}  // namespace collada
}  // namespace talvek

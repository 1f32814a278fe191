#include "talvek/video/CGenericBaker.h"

#include "talvek/video/CMaterial.h"
#include "talvek/video/CVertexAttributeMap.h"

namespace talvek {
namespace video {

void CGenericBaker::bake(const boost::intrusive_ptr<CVertexStreams>&, const CPrimitiveStream&,
                         const CMaterial*, unsigned char, const unsigned char*,
                         const boost::intrusive_ptr<CVertexStreams>&, CPrimitiveStream&,
                         const CMaterial*, const unsigned char*, const IVideoDriver*, unsigned,
                         unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) const
{
}

boost::intrusive_ptr<CMaterial> CGenericBaker::getBatchMaterial(const CMaterial*,
                                                                unsigned char) const
{
    return {};
}

boost::intrusive_ptr<CVertexAttributeMap> CGenericBaker::getVertexAttributeMap() const
{
    return {};
}

void CGenericBaker::configureAppendBuffer(
    const boost::intrusive_ptr<scene::CAppendMeshBuffer>&) const
{
}

bool CGenericBaker::isCompatible(const CMaterial*, unsigned char) const
{
    return false;
}

}  // namespace video
}  // namespace talvek

#include "talvek/video/CGenericBaker.h"

#include "talvek/video/CMaterial.h"
#include "talvek/video/CVertexAttributeMap.h"

namespace talvek {
namespace video {

CGenericBaker::CGenericBaker(const IShader* shader)
    : m_shader(shader), m_attributeMap(new CVertexAttributeMap())
{
}

CGenericBaker::~CGenericBaker() = default;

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
    return m_attributeMap;
}

void CGenericBaker::configureAppendBuffer(
    const boost::intrusive_ptr<scene::CAppendMeshBuffer>&) const
{
}

bool CGenericBaker::isCompatible(const CMaterial*, unsigned char) const
{
    return false;
}

bool CGenericBaker::checkParameters(const CMaterial&) const
{
    return false;
}

void CGenericBaker::initParameters(const CMaterial&, std::uint8_t) const {}

std::uint16_t buildBatchRenderer(const CMaterial&, std::uint8_t, const char* const*,
                                 const boost::intrusive_ptr<IShader>*, unsigned, const char*)
{
    return 0xFFFF;
}

}  // namespace video
}  // namespace talvek

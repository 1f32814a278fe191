#include "talvek/collada/CImage.h"

#include "talvek/video/ITexture.h"

namespace talvek {
namespace collada {

CImage::CImage(const CColladaDatabase& database, const SImage& image)
    : m_database(database), m_image(image), m_name(image.Id.c_str() ? image.Id.c_str() : "")
{
    prepareImage();
}

CImage::~CImage() = default;

void CImage::prepareImage()
{
    const CResFile* file = m_database.getResFile().get();
    if (!file)
        return;
    // The new texture is held before the old one goes: they may be the same.
    m_texture =
        m_image.IsList == 1 ? file->getTexture(m_image.List.get(), 0) : file->getTexture(&m_image);
}

}  // namespace collada
}  // namespace talvek

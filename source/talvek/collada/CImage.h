// One image of a ".bdae" document and its texture (for an image file list, the texture of frame
// 0), holding the document loaded while it lives. Reference counted (one reference for the
// creator). Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/CColladaDatabase.h"

namespace talvek {
namespace video {
class ITexture;
}

namespace collada {

class CImage : public IReferenceCounted {
public:
    CImage(const CColladaDatabase& database, const SImage& image);
    ~CImage() override;

    const char* getName() const { return m_name; }
    const SImage& getImage() const { return m_image; }
    const boost::intrusive_ptr<video::ITexture>& getTexture() const { return m_texture; }
    // Takes the image's current texture again.
    void prepareImage();

private:
    CColladaDatabase m_database;
    const SImage& m_image;
    const char* m_name;
    boost::intrusive_ptr<video::ITexture> m_texture;
};

}  // namespace collada
}  // namespace talvek

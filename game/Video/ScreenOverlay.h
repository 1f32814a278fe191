// A quad over the whole screen in one colour, blended over what is drawn: the plane of corners
// -1 to 1 drawn with identity projection, view and world transforms, with a material of the
// built-in type "Unlit Non Textured Blend Material Color" whose colour parameter gives its
// colour. The item showcase and the night proxies darken the scene with it.
//
// Without a driver, or when the material or the plane cannot be made (logged by whoever failed),
// it draws nothing. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {
class CMesh;
}
namespace video {
class CMaterial;
class CMaterialVertexAttributeMap;
class IVideoDriver;
}  // namespace video
}  // namespace talvek

class ScreenOverlay {
public:
    // The driver is not owned and must outlive the overlay.
    explicit ScreenOverlay(talvek::video::IVideoDriver* driver);
    ~ScreenOverlay();
    ScreenOverlay(const ScreenOverlay&) = delete;
    ScreenOverlay& operator=(const ScreenOverlay&) = delete;

    // Stored as four floats (each channel / 255) when the material keeps its colour so, else as
    // it is.
    void SetColor(talvek::video::SColor colour);
    void Draw();

    talvek::video::CMaterial* GetMaterial() const { return m_material.get(); }

private:
    talvek::video::IVideoDriver* m_driver;
    boost::intrusive_ptr<talvek::scene::CMesh> m_plane;
    boost::intrusive_ptr<talvek::video::CMaterial> m_material;
    boost::intrusive_ptr<talvek::video::CMaterialVertexAttributeMap> m_attributeMap;
    unsigned short m_colorId;
};

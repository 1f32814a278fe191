// Flashes one image over the screen for a number of frames, in place of the scene: the whole
// texture stretched over 512 x 512 pixels from the upper left corner, or, on a viewport 960 pixels
// wide or wider, over (width / 480 x 512, height / 320 x 512) (in floats, truncated), with the
// built-in material "Unlit Textured No Depth".
//
// The texture is the resource's short name read through the texture manager. A resource without
// a name or whose texture does not load is logged and draws nothing, but its frames still count.
// Once the frames shown reach the frames asked for (0 of 0 included), update resets the proxy
// and it asks to be popped. The device is not owned and must outlive the proxy. Renderer thread
// only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "Video/IEffectProxy.h"

namespace talvek {
class IDevice;
namespace video {
class CMaterial;
class ITexture;
}  // namespace video
}  // namespace talvek

class FlickerImageEffectProxy : public IEffectProxy {
public:
    // The image's side in pixels below the wide viewport.
    static constexpr int kImageSize = 512;
    static constexpr int kWideViewport = 960;

    explicit FlickerImageEffectProxy(talvek::IDevice* device);
    ~FlickerImageEffectProxy() override;

    void render() override;
    void reinit() override {}
    EFFECTSTATE getType() const override { return EFFECTSTATE_FLICKER_IMAGE; }
    void update(int ms) override;
    bool canAutoPop() const override { return m_framesShown >= m_framesToShow; }

    // The texture resource and the number of frames to show it.
    void CreateFlickerEffect(int textureId, int frames);
    // No frames, no texture: the material lets it go and the texture manager forgets it.
    void Reset();

    int GetFramesShown() const { return m_framesShown; }
    int GetFramesToShow() const { return m_framesToShow; }
    talvek::video::ITexture* GetTexture() const { return m_texture.get(); }

private:
    void setMaterialTexture(const boost::intrusive_ptr<talvek::video::ITexture>& texture);

    talvek::IDevice* m_device;
    int m_framesShown = 0;
    int m_framesToShow = 0;
    boost::intrusive_ptr<talvek::video::CMaterial> m_material;
    boost::intrusive_ptr<talvek::video::ITexture> m_texture;
    unsigned short m_textureId;
};

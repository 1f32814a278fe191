// Draws 2D images, rectangles, lines and regular polygons in screen pixels on top of a video
// driver. It holds three materials of built-in material types (made on the first draw that needs
// one): "Unlit Non Textured Blend No Depth" for untextured draws, "Unlit Textured Blend No Depth"
// for textures and "Unlit Textured Blend Texture Alpha No Culling No Depth" for textures drawn
// with their alpha. A draw selects one, puts the texture into its texture parameter (type
// Texture, index 0) and hands the rectangle to the video driver's draw2DRectangle.
//
// The device makes one per video driver and drops it before the driver; the video driver is not
// owned. The static forms reach the 2D driver of the video driver's device and do nothing
// without one. A material type that could not be built leaves its draws without a material: the
// video driver then draws nothing for them. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/position2d.h"
#include "talvek/core/rect.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {

class CMaterial;
class ITexture;
class IVideoDriver;

class C2DDriver : public IReferenceCounted {
public:
    using Rect = core::rect<int>;
    using Position = core::position2d<int>;

    explicit C2DDriver(IVideoDriver* driver);
    ~C2DDriver() override;

    IVideoDriver* getVideoDriver() const { return m_driver; }

    // Makes the three materials and finds their texture parameters, once.
    void init();

    // The untextured material for a null texture; else the (alpha-)textured one holding the
    // texture. Null when that material's type could not be built.
    boost::intrusive_ptr<CMaterial> get2DMaterial(ITexture* texture, bool useTextureAlpha);
    // get2DMaterial, made the driver's current material with its own technique.
    boost::intrusive_ptr<CMaterial> set2DTexture(ITexture* texture, bool useTextureAlpha);
    // Flushes the driver (a pending batch may still use the textures), then lets the textured
    // materials drop their textures.
    void freeTextures();

    // The whole texture at the position, white, without texture alpha; nothing for a null
    // texture.
    void draw2DImage(ITexture* texture, const Position& position);
    // The source rectangle (of texture pixels; left > right or top > bottom mirrors it) at the
    // position, at its own size, clipped to clipRect when one is given.
    void draw2DImage(ITexture* texture, const Position& position, const Rect& sourceRect,
                     const Rect* clipRect, SColor color, bool useTextureAlpha);
    // For each index in order, rectangle indices[k] of sourceRects drawn as above at the current
    // position, which then moves right by that rectangle's width plus the kerning width. Indices
    // outside the rectangles are skipped and do not move the position; a missing array for a
    // count is logged and draws nothing.
    void draw2DImage(ITexture* texture, const Position& position, const Rect* sourceRects,
                     unsigned rectCount, const int* indices, unsigned indexCount, int kerningWidth,
                     const Rect* clipRect, SColor color, bool useTextureAlpha);
    // The source rectangle stretched over the destination; corner colours in the driver's order
    // (upper-left, lower-left, lower-right, upper-right), white when none are given.
    void draw2DImage(ITexture* texture, const Rect& destinationRect, const Rect& sourceRect,
                     const Rect* clipRect, const SColor* colors, bool useTextureAlpha);

    // One colour over the rectangle, with the untextured material.
    void draw2DRectangle(SColor color, const Rect& rect, const Rect* clipRect);
    // Corner colours by corner, with the untextured material.
    void draw2DRectangle(const Rect& rect, SColor upperLeft, SColor lowerLeft, SColor upperRight,
                         SColor lowerRight, const Rect* clipRect);
    // Straight to the driver with its current material.
    void draw2DRectangle(const Rect& rect, const core::rect<float>& sourceRect,
                         const SColor* colors, const Rect* clipRect);
    // Straight to the driver with its current material.
    void draw2DLine(const Position& start, const Position& end, SColor color);
    // The outline of a regular polygon of `count` corners, the first straight below (+y) the
    // centre; with count 0 or less one line from (0, 0) to (0, 0).
    void draw2DPolygon(const Position& centre, float radius, SColor color, int count);

    // The same operations on the 2D driver of the video driver's device.
    static C2DDriver* get(IVideoDriver* driver);
    static boost::intrusive_ptr<CMaterial> get2DMaterial(IVideoDriver* driver, ITexture* texture,
                                                         bool useTextureAlpha);
    static boost::intrusive_ptr<CMaterial> set2DTexture(IVideoDriver* driver, ITexture* texture,
                                                        bool useTextureAlpha);
    static void freeTextures(IVideoDriver* driver);
    static void draw2DImage(IVideoDriver* driver, ITexture* texture, const Position& position);
    static void draw2DImage(IVideoDriver* driver, ITexture* texture, const Position& position,
                            const Rect& sourceRect, const Rect* clipRect, SColor color,
                            bool useTextureAlpha);
    static void draw2DImage(IVideoDriver* driver, ITexture* texture, const Position& position,
                            const Rect* sourceRects, unsigned rectCount, const int* indices,
                            unsigned indexCount, int kerningWidth, const Rect* clipRect,
                            SColor color, bool useTextureAlpha);
    static void draw2DImage(IVideoDriver* driver, ITexture* texture, const Rect& destinationRect,
                            const Rect& sourceRect, const Rect* clipRect, const SColor* colors,
                            bool useTextureAlpha);
    static void draw2DRectangle(IVideoDriver* driver, SColor color, const Rect& rect,
                                const Rect* clipRect);
    static void draw2DRectangle(IVideoDriver* driver, const Rect& rect, SColor upperLeft,
                                SColor lowerLeft, SColor upperRight, SColor lowerRight,
                                const Rect* clipRect);
    static void draw2DRectangle(IVideoDriver* driver, const Rect& rect,
                                const core::rect<float>& sourceRect, const SColor* colors,
                                const Rect* clipRect);
    static void draw2DLine(IVideoDriver* driver, const Position& start, const Position& end,
                           SColor color);
    static void draw2DPolygon(IVideoDriver* driver, const Position& centre, float radius,
                              SColor color, int count);

private:
    IVideoDriver* m_driver;
    boost::intrusive_ptr<CMaterial> m_untextured;
    boost::intrusive_ptr<CMaterial> m_alphaTextured;
    std::uint16_t m_alphaTexturedTextureId = 0xFFFF;
    boost::intrusive_ptr<CMaterial> m_textured;
    std::uint16_t m_texturedTextureId = 0xFFFF;
    bool m_initialised = false;
};

}  // namespace video
}  // namespace talvek

/*
 * Draws images, rectangles, lines and polygons by choosing one of three shared materials and
 * passing the geometry on to the video driver. The materials are created on first use. The image
 * forms write their texture into a shared material, set that material on the driver and then draw
 * a rectangle, an order that matters because the rectangle call itself names no material. The
 * static forms find the C2DDriver of the driver's device and forward to its member functions, or
 * do nothing when there is none.
 */
#include "talvek/video/C2DDriver.h"

#include <cmath>
#include <cstdlib>

#include "talvek/IDevice.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

namespace {

constexpr std::uint16_t NO_PARAMETER = CMaterialRenderer::NO_PARAMETER;

// A null material yields NO_PARAMETER, which putTexture takes as nothing to write, so init can
// call this without checking what it was given.
std::uint16_t textureParameterOf(const boost::intrusive_ptr<CMaterial>& material)
{
    return material ? material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0)
                    : NO_PARAMETER;
}

void putTexture(const boost::intrusive_ptr<CMaterial>& material, std::uint16_t id,
                ITexture* texture)
{
    // A null texture is written like any other and so empties the slot; freeTextures relies on
    // that.
    if (material && id != NO_PARAMETER)
        material->setParameter(id, 0, boost::intrusive_ptr<ITexture>(texture));
}

core::rect<float> toFloat(const C2DDriver::Rect& rect)
{
    return core::rect<float>(float(rect.UpperLeftCorner.X), float(rect.UpperLeftCorner.Y),
                             float(rect.LowerRightCorner.X), float(rect.LowerRightCorner.Y));
}

}  // namespace

C2DDriver::C2DDriver(IVideoDriver* driver) : m_driver(driver) {}

C2DDriver::~C2DDriver() = default;

// Runs on the first material request rather than in the constructor, so the driver's material
// renderer manager is needed only by then. Later calls return at once, which keeps the same three
// materials and the parameter ids that belong to them.
void C2DDriver::init()
{
    if (m_initialised)
        return;
    CMaterialRendererManager* renderers = m_driver->getMaterialRendererManager();
    m_untextured = renderers->createMaterialInstance(EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
    m_alphaTextured = renderers->createMaterialInstance(
        EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH);
    m_textured = renderers->createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH);
    // The id comes from the material's own renderer, so each textured material needs its own
    // lookup; the two ids are not interchangeable.
    m_alphaTexturedTextureId = textureParameterOf(m_alphaTextured);
    m_texturedTextureId = textureParameterOf(m_textured);
    m_initialised = true;
}

// The material returned is shared, not made for the caller: the next call with the same alpha flag
// and another texture replaces the texture in it. Without a texture, useTextureAlpha has no
// effect.
boost::intrusive_ptr<CMaterial> C2DDriver::get2DMaterial(ITexture* texture, bool useTextureAlpha)
{
    init();
    if (!texture)
        return m_untextured;
    if (useTextureAlpha) {
        putTexture(m_alphaTextured, m_alphaTexturedTextureId, texture);
        return m_alphaTextured;
    }
    putTexture(m_textured, m_texturedTextureId, texture);
    return m_textured;
}

boost::intrusive_ptr<CMaterial> C2DDriver::set2DTexture(ITexture* texture, bool useTextureAlpha)
{
    boost::intrusive_ptr<CMaterial> material = get2DMaterial(texture, useTextureAlpha);
    // A null material is still handed to the driver, with 255 in place of the technique that
    // cannot be asked of it.
    m_driver->setMaterial(material, material ? material->getTechnique() : 255, nullptr);
    return material;
}

void C2DDriver::freeTextures()
{
    // The flush has to come before the slots are emptied, so that draws the driver still holds
    // back go out while their textures are in place.
    m_driver->flush();
    putTexture(m_alphaTextured, m_alphaTexturedTextureId, nullptr);
    putTexture(m_textured, m_texturedTextureId, nullptr);
}

void C2DDriver::draw2DImage(ITexture* texture, const Position& position)
{
    // The size below is read from the texture, so this form needs one. The other image forms
    // accept null and draw with the untextured material.
    if (!texture)
        return;
    const core::dimension2d<int> size = texture->getOriginalSize();
    // A 64 by 32 texture at (10, 20) gets the source (0, 0, 64, 32) and so covers (10, 20) to (74,
    // 52).
    draw2DImage(texture, position, Rect(0, 0, size.Width, size.Height), nullptr,
                SColor(255, 255, 255, 255), false);
}

void C2DDriver::draw2DImage(ITexture* texture, const Position& position, const Rect& sourceRect,
                            const Rect* clipRect, SColor color, bool useTextureAlpha)
{
    set2DTexture(texture, useTextureAlpha);
    // A mirrored source still covers its own size on screen.
    const Rect destination(position.X, position.Y, position.X + std::abs(sourceRect.getWidth()),
                           position.Y + std::abs(sourceRect.getHeight()));
    const SColor colors[4] = {color, color, color, color};
    // The source goes on with its edges as given. One running from X 32 to X 0, drawn at X 10,
    // covers 10 to 42, and only the source rectangle still carries the mirroring.
    m_driver->draw2DRectangle(destination, toFloat(sourceRect), colors, clipRect);
}

void C2DDriver::draw2DImage(ITexture* texture, const Position& position, const Rect* sourceRects,
                            unsigned rectCount, const int* indices, unsigned indexCount,
                            int kerningWidth, const Rect* clipRect, SColor color,
                            bool useTextureAlpha)
{
    // A null rectangle array is accepted when rectCount is 0: each index is then out of range and
    // skipped below before the array is read.
    if (indexCount != 0 && (!indices || (!sourceRects && rectCount != 0))) {
        os::logFailure("C2DDriver::draw2DImage", "%u indices or %u rectangles without an array",
                       indexCount, rectCount);
        return;
    }
    Position at = position;
    for (unsigned k = 0; k < indexCount; ++k) {
        const int index = indices[k];
        // The sign is tested first because a negative index turns into a large unsigned value in
        // the second test. A skipped index draws nothing and does not advance the position either.
        if (index < 0 || unsigned(index) >= rectCount)
            continue;
        const Rect& source = sourceRects[index];
        draw2DImage(texture, at, source, clipRect, color, useTextureAlpha);
        // With kerningWidth 1, pieces 8 and 6 wide starting at X 100 are drawn at 100 and 109, and
        // a third would start at 116. The Y position stays the same, so the pieces form one row.
        at.X += source.getWidth() + kerningWidth;
    }
}

// The destination has a size of its own, so the source is stretched or shrunk to fit it. A
// non-null colors must point to four entries, in the corner order upper left, lower left, lower
// right, upper right.
void C2DDriver::draw2DImage(ITexture* texture, const Rect& destinationRect, const Rect& sourceRect,
                            const Rect* clipRect, const SColor* colors, bool useTextureAlpha)
{
    set2DTexture(texture, useTextureAlpha);
    static const SColor white[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                                    SColor(255, 255, 255, 255), SColor(255, 255, 255, 255)};
    m_driver->draw2DRectangle(destinationRect, toFloat(sourceRect), colors ? colors : white,
                              clipRect);
}

void C2DDriver::draw2DRectangle(SColor color, const Rect& rect, const Rect* clipRect)
{
    // Selects the untextured material, replacing whatever an earlier image draw had set; the zero
    // source rectangle below is therefore only a filler.
    set2DTexture(nullptr, false);
    const SColor colors[4] = {color, color, color, color};
    m_driver->draw2DRectangle(rect, core::rect<float>(0, 0, 0, 0), colors, clipRect);
}

void C2DDriver::draw2DRectangle(const Rect& rect, SColor upperLeft, SColor lowerLeft,
                                SColor upperRight, SColor lowerRight, const Rect* clipRect)
{
    set2DTexture(nullptr, false);
    // The last two swap places: the parameters end with upper right, lower right, while the array
    // goes round the rectangle and ends with lower right, upper right. Keeping the parameter order
    // would exchange the two right-hand colours.
    const SColor colors[4] = {upperLeft, lowerLeft, lowerRight, upperRight};
    m_driver->draw2DRectangle(rect, core::rect<float>(0, 0, 0, 0), colors, clipRect);
}

// Unlike the other rectangle forms, this one sets no material and draws with the one the driver
// has, so set2DTexture has to be called first.
void C2DDriver::draw2DRectangle(const Rect& rect, const core::rect<float>& sourceRect,
                                const SColor* colors, const Rect* clipRect)
{
    m_driver->draw2DRectangle(rect, sourceRect, colors, clipRect);
}

void C2DDriver::draw2DLine(const Position& start, const Position& end, SColor color)
{
    m_driver->draw2DLine(start, end, color);
}

void C2DDriver::draw2DPolygon(const Position& centre, float radius, SColor color, int count)
{
    Position first(0, 0);
    Position previous(0, 0);
    for (int j = 0; j < count; ++j) {
        // The division is done in float; as integers, j / count would be 0 for every j and all
        // points would coincide.
        const float angle = float(j) / float(count) * 6.2831855f;
        // Starts at the largest Y and steps round the centre. Centre (50, 50), radius 10 and count
        // 4 give (50, 60), (60, 50), (50, 40) and (40, 50). The casts drop the fraction, so points
        // move towards the centre, never beyond the radius.
        const Position point(centre.X + int(radius * std::sin(angle)),
                             centre.Y + int(radius * std::cos(angle)));
        if (j == 0)
            first = point;
        else
            m_driver->draw2DLine(point, previous, color);
        previous = point;
    }
    // The loop joins each point to the one before it, which makes count - 1 edges; this line adds
    // the last one, back to the first point.
    m_driver->draw2DLine(previous, first, color);
}

// ---- The static forms ---------------------------------------------------------------------------

C2DDriver* C2DDriver::get(IVideoDriver* driver)
{
    // Null at either step, driver or device, gives null, and each static form checks for that
    // before it forwards.
    IDevice* device = driver ? driver->getDevice() : nullptr;
    return device ? device->get2DDriver() : nullptr;
}

// Null here means that no C2DDriver was found, or that the material itself could not be created;
// the caller cannot tell the two apart.
boost::intrusive_ptr<CMaterial> C2DDriver::get2DMaterial(IVideoDriver* driver, ITexture* texture,
                                                         bool useTextureAlpha)
{
    C2DDriver* self = get(driver);
    return self ? self->get2DMaterial(texture, useTextureAlpha) : nullptr;
}

boost::intrusive_ptr<CMaterial> C2DDriver::set2DTexture(IVideoDriver* driver, ITexture* texture,
                                                        bool useTextureAlpha)
{
    C2DDriver* self = get(driver);
    return self ? self->set2DTexture(texture, useTextureAlpha) : nullptr;
}

void C2DDriver::freeTextures(IVideoDriver* driver)
{
    if (C2DDriver* self = get(driver))
        self->freeTextures();
}

void C2DDriver::draw2DImage(IVideoDriver* driver, ITexture* texture, const Position& position)
{
    if (C2DDriver* self = get(driver))
        self->draw2DImage(texture, position);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, ITexture* texture, const Position& position,
                            const Rect& sourceRect, const Rect* clipRect, SColor color,
                            bool useTextureAlpha)
{
    if (C2DDriver* self = get(driver))
        self->draw2DImage(texture, position, sourceRect, clipRect, color, useTextureAlpha);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, ITexture* texture, const Position& position,
                            const Rect* sourceRects, unsigned rectCount, const int* indices,
                            unsigned indexCount, int kerningWidth, const Rect* clipRect,
                            SColor color, bool useTextureAlpha)
{
    if (C2DDriver* self = get(driver))
        self->draw2DImage(texture, position, sourceRects, rectCount, indices, indexCount,
                          kerningWidth, clipRect, color, useTextureAlpha);
}

// A null colors is passed through unchanged, and the member form replaces it with white.
void C2DDriver::draw2DImage(IVideoDriver* driver, ITexture* texture, const Rect& destinationRect,
                            const Rect& sourceRect, const Rect* clipRect, const SColor* colors,
                            bool useTextureAlpha)
{
    if (C2DDriver* self = get(driver))
        self->draw2DImage(texture, destinationRect, sourceRect, clipRect, colors, useTextureAlpha);
}

void C2DDriver::draw2DRectangle(IVideoDriver* driver, SColor color, const Rect& rect,
                                const Rect* clipRect)
{
    if (C2DDriver* self = get(driver))
        self->draw2DRectangle(color, rect, clipRect);
}

void C2DDriver::draw2DRectangle(IVideoDriver* driver, const Rect& rect, SColor upperLeft,
                                SColor lowerLeft, SColor upperRight, SColor lowerRight,
                                const Rect* clipRect)
{
    if (C2DDriver* self = get(driver))
        self->draw2DRectangle(rect, upperLeft, lowerLeft, upperRight, lowerRight, clipRect);
}

// Sets no material, like the member form it calls, so the static set2DTexture has to come first
// with the same driver.
void C2DDriver::draw2DRectangle(IVideoDriver* driver, const Rect& rect,
                                const core::rect<float>& sourceRect, const SColor* colors,
                                const Rect* clipRect)
{
    if (C2DDriver* self = get(driver))
        self->draw2DRectangle(rect, sourceRect, colors, clipRect);
}

void C2DDriver::draw2DLine(IVideoDriver* driver, const Position& start, const Position& end,
                           SColor color)
{
    if (C2DDriver* self = get(driver))
        self->draw2DLine(start, end, color);
}

void C2DDriver::draw2DPolygon(IVideoDriver* driver, const Position& centre, float radius,
                              SColor color, int count)
{
    if (C2DDriver* self = get(driver))
        self->draw2DPolygon(centre, radius, color, count);
}

}  // namespace video
}  // namespace talvek

/*
 * Loads a sprite's data block, material and texture, answers queries about its records and draws
 * them through the video driver. Drawing narrows step by step: PaintAFrame hands its frame to
 * PaintFrame, which calls PaintFModule for each placed module, and the chain ends in
 * PaintModule_NoTrans, where clipping, mirroring, scale and rotation are applied. Logical
 * positions become pixels once, on entering a _NoTrans method. Load must come before painting,
 * since it supplies the texture and material; the clip, scale, anchor and alpha setters leave
 * state that later paint calls read.
 */
#include "generic/anim/ASprite.h"

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/res/FileManager.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

using talvek::video::SColor;
using IntRect = talvek::core::rect<int>;

namespace {

constexpr float kLogicalWidth = float(Application::kDefaultScreenWidth);
constexpr float kLogicalHeight = float(Application::kDefaultScreenHeight);
constexpr int kNameSuffixLength = 7;      // "_sprite"
constexpr int kFullWidth = 800;           // the width the plain sprite files are drawn for
constexpr int kTripleWidth = 960;         // the width that prefers the "_3x_sprite" files
constexpr std::uint8_t kNearest = 0;      // texture filter value
constexpr std::uint8_t kClampToEdge = 2;  // texture wrap value

talvek::video::IVideoDriver* videoDriver()
{
    return Application::s_instance ? Application::s_instance->GetVideoDriver() : nullptr;
}

// The logical-to-pixel ratios of the application's viewport; false for a missing or empty one,
// on which nothing is drawn.
bool pixelRatios(float& x, float& y)
{
    const Application* application = Application::s_instance;
    // On failure x and y are left untouched, so callers that go on without testing the result must
    // initialise them. On a 960 pixel wide viewport and a 480 unit logical screen the x ratio is
    // 2.
    if (!application || application->GetViewPortWidth() <= 0 ||
        application->GetViewPortHeight() <= 0)
        return false;
    x = application->GetViewPortWidth() / kLogicalWidth;
    y = application->GetViewPortHeight() / kLogicalHeight;
    return true;
}

// Truncation of a float that callers' coordinates may push past the int range: saturates
// instead of the undefined conversion (NaN gives 0).
int truncated(float value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // The bound is 2^31, which a float holds exactly; INT_MAX itself has no exact float, so
    // comparing against it would round.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

// Pixel sums saturate: positions come from callers and files, and a wrapped edge would turn a
// rectangle far off the screen into one across it.
int add(int a, int b)
{
    // The 64-bit sum cannot overflow, so the range test sees the true value: INT_MAX + 10 gives
    // INT_MAX rather than a negative number.
    const std::int64_t sum = std::int64_t(a) + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : int(sum);
}
int sub(int a, int b)
{
    // Negating INT_MIN does not fit an int, so INT_MAX stands in for it.
    return add(a, b == INT_MIN ? INT_MAX : -b);
}

// The sprite texture table, read from resource 4074 on the first load that needs it.
struct TextureTable {
    // Kept apart from the map, because an empty map may also mean a load that found nothing.
    bool read = false;
    std::map<int, int> textureBySprite;
};
TextureTable& textureTable()
{
    static TextureTable table;
    return table;
}

const std::map<int, int>& spriteTextures()
{
    // The flag is set before the load, so a failed read is not repeated for every sprite. Without
    // a file manager it stays false and a later call tries again. The map holds plain integers,
    // which lets the block be given back as soon as it has been read.
    TextureTable& table = textureTable();
    if (!table.read && FileManager::s_mgr) {
        table.read = true;
        int size = 0;
        const void* block = FileManager::s_mgr->_Load(ASprite::TEXTURE_TABLE_RESOURCE, &size);
        if (block)
            Structs::SpriteTextureEntry::Read(block, size, table.textureBySprite);
        FileManager::s_mgr->_Unload(ASprite::TEXTURE_TABLE_RESOURCE);
    }
    return table.textureBySprite;
}

// The four vertices of the turned picture: texture coordinate, colour, position.
struct SRotateVertex {
    // The member order is also the vertex layout given to the streams in DrawRotateClipped:
    // texture coordinates at byte 0, colour at 8, position at 12. Changing one means changing the
    // other.
    float U, V;
    SColor Color;
    float X, Y, Z;
};
static_assert(sizeof(SRotateVertex) == 24, "rotate vertices of 24 bytes");
constexpr unsigned kRotateBytes = 4 * sizeof(SRotateVertex);

}  // namespace

ASprite::ASprite(void* data, int size)
{
    setData(data, size);
}

// Takes just the block and its size, without passing it through setData's conversion again.
// Texture, material, resource id, alpha, scale and clip keep their initial values, so the copy
// answers queries but draws nothing until it has a texture and material of its own. The block must
// outlive both sprites.
ASprite::ASprite(const ASprite& other) : m_data(other.m_data), m_dataSize(other.m_dataSize) {}

ASprite::~ASprite()
{
    // The material can outlive the sprite through other references. Its texture parameter is
    // cleared just while it still holds this sprite's texture, so one bound there by someone else
    // stays.
    if (m_material && m_texture && m_textureParameter != NO_TEXTURE_PARAMETER) {
        boost::intrusive_ptr<talvek::video::ITexture> held;
        if (m_material->getParameter(m_textureParameter, 0, held) && held == m_texture)
            m_material->setParameter(m_textureParameter, 0,
                                     boost::intrusive_ptr<talvek::video::ITexture>());
    }
}

bool ASprite::setData(void* data, int size)
{
    // Cleared first, so that a refused block leaves the sprite without data instead of with the
    // previous block. The old block is not released here. Swap has to run before Check, which then
    // sees the converted values.
    m_data = nullptr;
    m_dataSize = 0;
    if (!data || !ASpriteData::Swap(data, size) || !ASpriteData::Check(data, size))
        return false;
    m_data = data;
    m_dataSize = size;
    return true;
}

void ASprite::ForgetTextureTable()
{
    // Replacing the whole table resets the read flag along with the map, so the next
    // spriteTextures call reads the resource again.
    textureTable() = TextureTable();
}

// Replaces data, material and texture in that order. The steps are partly independent: a sprite
// whose block was refused still gets its texture, while one without a material stops before the
// texture lookup. The previous data block is dropped without being unloaded, so its owner must
// release it by the old id, which GetResourceId no longer answers after this call.
void ASprite::Load(int resourceId)
{
    m_resourceId = resourceId;
    m_data = nullptr;
    m_dataSize = 0;
    m_texture.reset();
    FileManager* files = FileManager::s_mgr;
    const char* shortName = files ? files->_GetName(resourceId) : nullptr;
    if (!shortName) {
        sys::println("ASprite::Load: resource %d has no short name", resourceId);
        return;
    }
    // Screens wider than the plain files' 800 pixels draw from the larger variants.
    const int width =
        Application::s_instance ? Application::s_instance->GetViewPortWidth() : kFullWidth;
    std::string name = shortName;
    int id = resourceId;
    // The suffix is cut by length, without comparing its text; a shorter name is kept whole. At
    // width 960, "hero_sprite" becomes "hero" and then "hero_3x_sprite" if that has an id,
    // otherwise "hero_2x_sprite". At 1024 the 2x name is used without looking for the 3x one.
    if (width != kFullWidth) {
        if (name.size() >= std::size_t(kNameSuffixLength))
            name.resize(name.size() - kNameSuffixLength);
        const std::string triple = name + "_3x_sprite";
        name += width == kTripleWidth && files->_GetId(triple.c_str()) >= 0 ? "_3x_sprite"
                                                                            : "_2x_sprite";
        id = files->_GetId(name.c_str());
        // The stored id follows the variant, because this is the id whose block gets loaded and
        // which the owner has to unload.
        m_resourceId = id;
    }
    int size = 0;
    void* block = files->_Load(id, &size);
    // setData keeps no pointer to a block it refuses, so the block can go back at once.
    if (block && !setData(block, size))
        files->_Unload(id);

    talvek::video::IVideoDriver* driver = videoDriver();
    // The parameter id belongs to one material, so both are reset together; a failed creation then
    // leaves no stale id behind.
    m_material.reset();
    m_textureParameter = NO_TEXTURE_PARAMETER;
    if (driver && driver->getMaterialRendererManager())
        m_material = driver->getMaterialRendererManager()->createMaterialInstance(MATERIAL_TYPE);
    if (!m_material)
        return;
    m_textureParameter =
        m_material->getMaterialRenderer()->getParameterID(talvek::video::ESPT_TEXTURE, 0);

    // The lookup uses the variant's id, not the one passed in, so each size variant needs its own
    // entry in the table. A negative texture id counts as no entry.
    const std::map<int, int>& textures = spriteTextures();
    const auto entry = textures.find(id);
    if (entry == textures.end() || entry->second < 0) {
        sys::println("ASprite::Load: sprite %d (%s) has no texture in resource %d", id,
                     name.c_str(), TEXTURE_TABLE_RESOURCE);
        return;
    }
    const int textureId = entry->second;
    // The engine's file system reads the texture's file below the data root; the texture is
    // kept under the resource's short name.
    const char* textureName = files->_GetName(textureId);
    const char* file = files->_GetDvdName(textureId);
    if (!textureName || !file || !*file) {
        sys::println("ASprite::Load: texture resource %d of sprite %d has no file", textureId, id);
        return;
    }
    // Sprites draw texels one to one: no mip-maps, nearest filters.
    const bool mipMaps = driver->getOption(talvek::video::EDO_MIPMAPS);
    // The mip-map option belongs to the driver and affects other textures too, so it is switched
    // off just for this one request and put back before the result is examined. The driver is not
    // null here, since the material came from it.
    driver->setOption(talvek::video::EDO_MIPMAPS, false);
    m_texture = driver->getTextureManager()
                    ? driver->getTextureManager()->getTexture(file, textureName)
                    : nullptr;
    driver->setOption(talvek::video::EDO_MIPMAPS, mipMaps);
    if (!m_texture) {
        sys::println("ASprite::Load: texture %s of sprite %d cannot be read", textureName, id);
        return;
    }
    // A material may have no texture parameter; the sprite then keeps its texture but binds
    // nothing.
    if (m_textureParameter != NO_TEXTURE_PARAMETER)
        m_material->setParameter(m_textureParameter, 0, m_texture);
    if (m_texture->getMinFilter() != kNearest)
        m_texture->setMinFilter(kNearest);
    if (m_texture->getMagFilter() != kNearest)
        m_texture->setMagFilter(kNearest);
}

SColor ASprite::GetVertexColor() const
{
    // Just the low byte of the alpha reaches the colour: 128 stays 128, while 300 would give 44.
    // Values of 0 or less never get this far in painting, because PaintModule_NoTrans returns
    // first.
    return SColor(255, 255, 255, unsigned(m_alpha) & 0xFFu);
}

// Applies to each module separately, not to the frame as a whole. Types other than 0 and 1 are
// stored but have no effect when painting.
void ASprite::SetClip(int type, float fraction)
{
    m_clipActive = true;
    m_clipType = type;
    m_clipFraction = fraction;
}

void ASprite::SetScale(float x, float y)
{
    // One factor outside the band is enough to keep both as given: (1.005, 2) stores 1.005 and 2,
    // whereas (1.005, 1) resets both to 1.
    if (x <= 0.99f || x >= 1.01f || y <= 0.99f || y >= 1.01f) {
        m_hasScale = true;
        m_scaleX = x;
        m_scaleY = y;
    } else {
        ResetScale();
    }
}

void ASprite::ResetScale()
{
    m_hasScale = false;
    m_scaleX = 1;
    m_scaleY = 1;
}

// The conversion happens now, with the current viewport, so a region set before a resize must be
// set again. At a ratio of 2, the region 10,10..110,60 is kept as 20,20..220,120. Without a usable
// viewport the ratios stay 0 and the region becomes empty but active.
void ASprite::SetClipRegion(const talvek::core::rect<int>& region)
{
    float ratioX = 0;
    float ratioY = 0;
    pixelRatios(ratioX, ratioY);
    m_hasClipRegion = true;
    m_clipRegion = IntRect(truncated(region.UpperLeftCorner.X * ratioX),
                           truncated(region.UpperLeftCorner.Y * ratioY),
                           truncated(region.LowerRightCorner.X * ratioX),
                           truncated(region.LowerRightCorner.Y * ratioY));
}

// Keeps the anchor twice: as given, so that GetRotateAnchor returns it without rounding, and in
// pixels for painting. Like the clip region, the pixel form is not updated when the viewport
// changes.
void ASprite::SetRotateAnchor(const talvek::core::position2d<float>& anchor)
{
    float ratioX = 0;
    float ratioY = 0;
    pixelRatios(ratioX, ratioY);
    m_anchor = anchor;
    m_anchorX = anchor.X * ratioX;
    m_anchorY = anchor.Y * ratioY;
}

void ASprite::ResetRotateAnchor()
{
    m_anchor = talvek::core::position2d<float>(0, 0);
    m_anchorX = 0;
    m_anchorY = 0;
}

talvek::core::position2d<float> ASprite::GetRotateAnchor() const
{
    return m_anchor;
}

// ---- Queries ---------------------------------------------------------------------------------

template <class T> const T* ASprite::recordAt(std::int32_t offset, int count, int index) const
{
    // The offset counts bytes from the start of the block, while the index counts whole records of
    // T. The offset itself is not tested here; setData keeps a block only after Check has accepted
    // it.
    if (!m_data || index < 0 || index >= count)
        return nullptr;
    return reinterpret_cast<const T*>(static_cast<const unsigned char*>(m_data) + offset) + index;
}

int ASprite::GetNumberOfModules() const
{
    return m_data ? header()->numModules : 0;
}

int ASprite::GetNumberOfFrames() const
{
    return m_data ? header()->numFrames : 0;
}

int ASprite::GetNumberOfAnims() const
{
    return m_data ? header()->numAnims : 0;
}

int ASprite::GetNumberOfFModules(int frame) const
{
    const ASpriteData::Frame* record = GetFrame(frame);
    return record ? record->numFModules : 0;
}

int ASprite::GetNumberOfAFrames(int anim) const
{
    const ASpriteData::Anim* record = GetAnim(anim);
    return record ? record->numFrames : 0;
}

const ASpriteData::Module* ASprite::GetModule(int module) const
{
    // The data test has to come before the call: header() is read to form the arguments, before
    // recordAt could make its own test. The other table getters follow the same pattern.
    return m_data ? recordAt<ASpriteData::Module>(header()->modules, header()->numModules, module)
                  : nullptr;
}

const ASpriteData::Frame* ASprite::GetFrame(int frame) const
{
    return m_data ? recordAt<ASpriteData::Frame>(header()->frames, header()->numFrames, frame)
                  : nullptr;
}

const ASpriteData::FModule* ASprite::GetFModule(int fmodule) const
{
    return m_data
               ? recordAt<ASpriteData::FModule>(header()->fmodules, header()->numFModules, fmodule)
               : nullptr;
}

const ASpriteData::Anim* ASprite::GetAnim(int anim) const
{
    return m_data ? recordAt<ASpriteData::Anim>(header()->anims, header()->numAnims, anim)
                  : nullptr;
}

const ASpriteData::AFrame* ASprite::GetAFrame(int aframe) const
{
    return m_data ? recordAt<ASpriteData::AFrame>(header()->aframes, header()->numAFrames, aframe)
                  : nullptr;
}

const ASpriteData::AFrame* ASprite::animFrame(int anim, int aframe) const
{
    // Turns an index within the animation into one in the shared table. For an animation of 5
    // frames starting at 12, aframe 3 gives record 15, and aframe 5 gives null instead of the next
    // animation's first frame.
    const ASpriteData::Anim* record = GetAnim(anim);
    if (!record || aframe < 0 || aframe >= record->numFrames)
        return nullptr;
    return GetAFrame(record->startFrame + aframe);
}

const rect* ASprite::GetFrameRect(int frame, int rectIndex) const
{
    const ASpriteData::Frame* record = GetFrame(frame);
    if (!record || rectIndex < 0 || rectIndex >= record->numRects)
        return nullptr;
    // The rectangle number is relative to the frame, so the frame's first rectangle is added.
    // recordAt then checks the sum against the whole table.
    return recordAt<rect>(header()->rects, header()->numRects, record->startRect + rectIndex);
}

// The pointer leads into the data block, so it is valid no longer than the block stays loaded.
const rect* ASprite::GetFrameBoundingRect(int frame) const
{
    const ASpriteData::Frame* record = GetFrame(frame);
    return record ? &record->rcBound : nullptr;
}

int ASprite::GetFrameFromAFrame(int anim, int aframe) const
{
    const ASpriteData::AFrame* record = animFrame(anim, aframe);
    return record ? record->frame : -1;
}

const rect* ASprite::GetAnimFrameBoundingRect(int anim, int aframe) const
{
    // An animation frame that does not exist gives -1, which GetFrame refuses, so the answer is
    // null without a test here.
    return GetFrameBoundingRect(GetFrameFromAFrame(anim, aframe));
}

int ASprite::GetAFrameTime(int anim, int aframe) const
{
    const ASpriteData::AFrame* record = animFrame(anim, aframe);
    return record ? record->time : 0;
}

int ASprite::GetAnimDuration(int anim) const
{
    // An unknown animation has a frame count of 0, which makes its duration 0 as well.
    int total = 0;
    for (int k = 0; k < GetNumberOfAFrames(anim); ++k)
        total += GetAFrameTime(anim, k);
    return total;
}

int ASprite::GetAFrame(int anim, int time) const
{
    // With times 100, 50 and 200, time 99 gives 0, time 100 gives 1 and time 150 gives 2. Time 350
    // and beyond stays on the last frame, so a looping caller must reduce the time first. An
    // unknown animation gives -1, and a frame of time 0 is passed over unless it is last.
    const int count = GetNumberOfAFrames(anim);
    int sum = 0;
    for (int k = 0; k < count; ++k) {
        sum += GetAFrameTime(anim, k);
        if (sum > time)
            return k;
    }
    return count - 1;
}

int ASprite::GetFrameIdx(const char* name) const
{
    // The names lie in the block at the offsets in desc. Without data the frame count is 0, so the
    // null base is never used; a null name skips the loop too and is logged. Among equal names the
    // first wins.
    const auto* base = static_cast<const char*>(m_data);
    for (int k = 0; name && k < GetNumberOfFrames(); ++k)
        if (strcasecmp(base + GetFrame(k)->desc, name) == 0)
            return k;
    sys::println("ASprite: Wrong frame name : %s", name ? name : "(null)");
    return -1;
}

int ASprite::GetAnimIdx(const char* name) const
{
    const auto* base = static_cast<const char*>(m_data);
    for (int k = 0; name && k < GetNumberOfAnims(); ++k)
        if (strcasecmp(base + GetAnim(k)->desc, name) == 0)
            return k;
    sys::println("ASprite: Wrong anim name : %s", name ? name : "(null)");
    return -1;
}

// Walks the frame's modules in order and stops at the first hit. The result in fmodule is the
// global index that GetFModule takes, not the position within the frame. On false neither output
// is changed. Placement flags and the sprite's scale play no part in the test.
bool ASprite::GetPixelInfoInFrame(int frame, int x, int y, int& fmodule, int& color) const
{
    const ASpriteData::Frame* record = GetFrame(frame);
    if (!record)
        return false;
    const auto* base = static_cast<const unsigned char*>(m_data);
    for (int k = 0; k < record->numFModules; ++k) {
        const int index = record->startFModule + k;
        const ASpriteData::FModule* placed = GetFModule(index);
        const ASpriteData::Module* module = placed ? GetModule(placed->moduleIndex) : nullptr;
        if (!module || module->type != 0)
            continue;
        rect area;
        area.SetRectTopLeftWidthHeight(placed->ox, placed->oy, module->width, module->height);
        if (!area.IsPointInside(x, y))
            continue;
        const ASpriteData::Image* image =
            recordAt<ASpriteData::Image>(header()->images, header()->numImages, module->image);
        // The point is inside the placed module, so these stay within int16 sums.
        const int px = module->x + (x - placed->ox);
        const int py = module->y + (y - placed->oy);
        // A module can reach beyond its image, so the texel is tested against the image's size
        // before its byte is read.
        if (!image || px < 0 || py < 0 || px >= image->width || py >= image->height ||
            image->palCount < 1)
            continue;
        const auto* palette = reinterpret_cast<const ASpriteData::Palette*>(base + image->palettes);
        // The image holds one palette index per texel, row after row. The row offset is computed
        // in 64 bits so that a large image cannot overflow it.
        const int entry = base[image->data + std::int64_t(py) * image->width + px];
        // An index beyond the palette counts as a miss, and the search goes on with the next
        // module.
        if (entry >= palette->colorCount)
            continue;
        std::uint32_t argb;
        // Copied bytewise, because the colour's offset in the block need not be aligned for a
        // 32-bit read. The top byte, alpha, is then masked off.
        std::memcpy(&argb, base + palette->colors + 4 * entry, sizeof argb);
        fmodule = index;
        color = int(argb & 0xFFFFFFu);
        return true;
    }
    return false;
}

// ---- Painting --------------------------------------------------------------------------------

void ASprite::PaintAFrame(int anim, int aframe, int x, int y, int angle, int flags, void*,
                          void*) const
{
    const ASpriteData::AFrame* record = animFrame(anim, aframe);
    float ratioX = 0;
    float ratioY = 0;
    if (!record || !pixelRatios(ratioX, ratioY))
        return;
    // The frame's offsets are in pixels while x and y are logical, so they are divided by the
    // ratio that PaintFModule multiplies by later. At a ratio of 2, an offset of 8 adds 4 logical
    // units, and those become 8 pixels again.
    const float scaleX = m_hasScale ? m_scaleX : 1.0f;
    const float scaleY = m_hasScale ? m_scaleY : 1.0f;
    if (record->ox != 0)
        x = add(x, truncated(record->ox * scaleX / ratioX));
    if (record->oy != 0)
        y = add(y, truncated(record->oy * scaleY / ratioY));
    PaintFrame(record->frame, x, y, angle, flags ^ (record->flags & 0x0F));
}

void ASprite::PaintFrame(int frame, int x, int y, int angle, int flags, void*, void*) const
{
    // Later modules are painted over earlier ones, since depth testing is off, so the order of the
    // list is the layering. An unknown frame has no modules and paints nothing.
    for (int k = 0; k < GetNumberOfFModules(frame); ++k)
        PaintFModule(frame, k, x, y, angle, flags);
}

void ASprite::PaintFModule(int frame, int fmodule, int x, int y, int angle, int flags, void*,
                           void*) const
{
    float ratioX = 0;
    float ratioY = 0;
    if (pixelRatios(ratioX, ratioY))
        PaintFModule_NoTrans(frame, fmodule, truncated(x * ratioX), truncated(y * ratioY), angle,
                             flags);
}

void ASprite::PaintFModule_NoTrans(int frame, int fmodule, int x, int y, int angle, int flags,
                                   void*, void*) const
{
    const ASpriteData::Frame* record = GetFrame(frame);
    if (!record || fmodule < 0 || fmodule >= record->numFModules)
        return;
    const ASpriteData::FModule* placed = GetFModule(record->startFModule + fmodule);
    const ASpriteData::Module* module = placed ? GetModule(placed->moduleIndex) : nullptr;
    if (!module)
        return;
    int ox = placed->ox;
    int oy = placed->oy;
    int width = module->width;
    int height = module->height;
    // Scaled here to place the module within the frame. The scaled width and height serve just the
    // mirrored positions below; PaintModule_NoTrans scales the drawn rectangle itself.
    if (m_hasScale) {
        ox = truncated(ox * m_scaleX);
        width = truncated(width * m_scaleX);
        oy = truncated(oy * m_scaleY);
        height = truncated(height * m_scaleY);
    }
    // Mirroring reflects the module's place about the frame's origin: with x 100, ox 10 and width
    // 30 it covers 110..140 normally and 60..90 mirrored. The far edge becomes the near one, which
    // is why the width is subtracted too.
    const int screenX = flags & FLAG_MIRROR_X ? sub(sub(x, ox), width) : add(x, ox);
    const int screenY = flags & FLAG_MIRROR_Y ? sub(sub(y, oy), height) : add(y, oy);
    // The placement's flag bits 1, 2 and 4 move up to FLAG_MIRROR_X, FLAG_MIRROR_Y and
    // FLAG_ROTATE_90. Combining by exclusive or lets a mirrored module in a mirrored frame come
    // out unmirrored.
    PaintModule_NoTrans(placed->moduleIndex, screenX, screenY, angle,
                        flags ^ ((placed->flags << 4) & 0xFF));
}

void ASprite::PaintModule(int module, int x, int y, int angle, int flags, void*, void*) const
{
    float ratioX = 0;
    float ratioY = 0;
    if (pixelRatios(ratioX, ratioY))
        PaintModule_NoTrans(module, truncated(x * ratioX), truncated(y * ratioY), angle, flags);
}

// Every paint call ends here. The order of the steps matters: the clip cuts destination and source
// alike while both still have the module's size, mirroring then swaps texture coordinates, and
// scale changes the destination alone.
void ASprite::PaintModule_NoTrans(int module, int x, int y, int angle, int flags, void*,
                                  void*) const
{
    const ASpriteData::Module* record = GetModule(module);
    talvek::video::IVideoDriver* driver = videoDriver();
    if (!record || !m_texture || m_alpha <= 0 || !m_material || !driver)
        return;
    IntRect destination(x, y, add(x, record->width), add(y, record->height));
    IntRect source(record->x, record->y, record->x + record->width, record->y + record->height);
    if (m_clipActive && (m_clipType == 0 || m_clipType == 1)) {
        if (m_clipFraction <= 0)
            return;
        if (m_clipFraction < 1) {
            // Both rectangles lose the same columns, so the picture is cut rather than squeezed.
            // For width 40 at x 100 and fraction 0.25, type 0 draws 100..110 and type 1 draws
            // 130..140.
            const int kept = truncated(m_clipFraction * record->width);
            if (m_clipType == 0) {
                destination.LowerRightCorner.X = add(destination.UpperLeftCorner.X, kept);
                source.LowerRightCorner.X = source.UpperLeftCorner.X + kept;
            } else {
                destination.UpperLeftCorner.X = sub(destination.LowerRightCorner.X, kept);
                source.UpperLeftCorner.X = source.LowerRightCorner.X - kept;
            }
        }
    }
    talvek::core::rect<float> texels(
        float(source.UpperLeftCorner.X), float(source.UpperLeftCorner.Y),
        float(source.LowerRightCorner.X), float(source.LowerRightCorner.Y));
    // Swapping the texture edges flips the picture while the destination keeps its ordinary corner
    // order.
    if (flags & FLAG_MIRROR_X)
        std::swap(texels.UpperLeftCorner.X, texels.LowerRightCorner.X);
    if (flags & FLAG_MIRROR_Y)
        std::swap(texels.UpperLeftCorner.Y, texels.LowerRightCorner.Y);
    if (m_hasScale) {
        // Measured after the clip, so a clipped module scales its remaining part. The upper left
        // corner stays put and the other one moves: at scale 2 a height of 40 gives a difference
        // of -40, and subtracting that makes 80.
        const int height = sub(destination.LowerRightCorner.Y, destination.UpperLeftCorner.Y);
        const int width = sub(destination.LowerRightCorner.X, destination.UpperLeftCorner.X);
        destination.LowerRightCorner.Y =
            sub(destination.LowerRightCorner.Y, truncated(height - height * m_scaleY));
        destination.LowerRightCorner.X =
            sub(destination.LowerRightCorner.X, truncated(width - width * m_scaleX));
    }

    // Bound again at each draw, because a derived class may have exchanged m_texture since the
    // last one.
    if (m_textureParameter != NO_TEXTURE_PARAMETER)
        m_material->setParameter(m_textureParameter, 0, m_texture);
    driver->setMaterial(m_material, m_material->getTechnique(), nullptr);
    // Depth testing and writing are left off afterwards; code that draws with depth has to switch
    // them on again.
    driver->setDepthTestEnable(false);
    driver->setDepthMask(false);

    // Angles are in degrees. The flag can cancel a given angle: -90 with FLAG_ROTATE_90 is 0 and
    // takes the plain path without touching the world matrix.
    const int turned = flags & FLAG_ROTATE_90 ? angle + 90 : angle;
    // With m_rotateClip on, its initial value, a turned module takes the ordinary rectangle path
    // below and the clip region goes to the driver.
    if (turned != 0 && m_hasClipRegion && !m_rotateClip) {
        DrawRotateClipped(driver, turned, source);
        return;
    }
    const SColor colour = GetVertexColor();
    const SColor colours[4] = {colour, colour, colour, colour};
    talvek::core::CMatrix4<float> world;
    if (turned != 0) {
        world = driver->getTransform(talvek::video::ETS_WORLD);
        // Halved as floats, since the sum of two saturated edges would overflow an int. The anchor
        // moves the pivot away from the rectangle's centre.
        const float centreX =
            (float(destination.LowerRightCorner.X) + float(destination.UpperLeftCorner.X)) / 2 +
            m_anchorX;
        const float centreY =
            (float(destination.LowerRightCorner.Y) + float(destination.UpperLeftCorner.Y)) / 2 +
            m_anchorY;
        talvek::core::CMatrix4<float> to;
        to.setTranslation(talvek::core::vector3d<float>(centreX, centreY, 0));
        talvek::core::CMatrix4<float> rotation;
        rotation.setRotationRadians(
            talvek::core::vector3d<float>(0, 0, float(turned * M_PI / 180.0)));
        talvek::core::CMatrix4<float> back;
        back.setTranslation(talvek::core::vector3d<float>(-centreX, -centreY, 0));
        // Read from right to left: the pivot goes to the origin, the turn is made there, and the
        // pivot goes back. This replaces the world matrix instead of adding to it, so the saved
        // one is restored after the draw.
        driver->setTransform(talvek::video::ETS_WORLD, to * rotation * back);
    }
    driver->draw2DRectangle(destination, texels, colours,
                            m_hasClipRegion ? &m_clipRegion : nullptr);
    if (turned != 0)
        driver->setTransform(talvek::video::ETS_WORLD, world);
}

// Turns the texture coordinates instead of the rectangle: the quad always fills the clip region
// exactly, and its corners sample a turned area around the source's centre. The destination, scale
// and mirror flags are not passed in and have no influence here.
void ASprite::DrawRotateClipped(talvek::video::IVideoDriver* driver, int angle,
                                const talvek::core::rect<int>& source) const
{
    using namespace talvek::video;
    // Created on the first draw that needs them and reused afterwards. If either one fails, both
    // are dropped, so the next draw tries again and never finds half a set.
    if (!m_rotateVertices) {
        // The buffer owns its client copy, which each draw rewrites.
        m_rotateVertices = driver->createBuffer(EBT_VERTEX, EBU_DYNAMIC, kRotateBytes,
                                                new unsigned char[kRotateBytes](), true);
        m_rotateStreams = CVertexStreams::allocate(1, 1u << EVA_COLOR0);
        if (!m_rotateVertices || !m_rotateStreams) {
            m_rotateVertices.reset();
            m_rotateStreams.reset();
            return;
        }
        const unsigned stride = sizeof(SRotateVertex);
        // The byte offsets 0, 8 and 12 are those of U, Color and X in SRotateVertex.
        if (SVertexStream* stream = m_rotateStreams->getStream(EVA_TEXCOORD0))
            stream->set(m_rotateVertices, 0, EVAVT_FLOAT, 2, stride);
        if (SVertexStream* stream = m_rotateStreams->getStream(EVA_COLOR0))
            stream->set(m_rotateVertices, 8, EVAVT_UBYTE, 4, stride);
        if (SVertexStream* stream = m_rotateStreams->getStream(EVA_POSITION))
            stream->set(m_rotateVertices, 12, EVAVT_FLOAT, 3, stride);
    }
    const int left = add(source.UpperLeftCorner.X, truncated(m_anchorX));
    const int right = add(source.LowerRightCorner.X, truncated(m_anchorX));
    const int top = add(source.UpperLeftCorner.Y, truncated(m_anchorY));
    const int bottom = add(source.LowerRightCorner.Y, truncated(m_anchorY));
    // Summed in 64 bits, because the edges may already be saturated.
    const int centreX = int((std::int64_t(right) + left) / 2);
    const int centreY = int((std::int64_t(bottom) + top) / 2);
    const IntRect& window = m_clipRegion;
    // The sampled area has the window's size, one texel per pixel, centred on the source. A source
    // of 0..64 both ways with a 100 x 40 window gives -18..82 by 12..52.
    const float halfWidth = float(sub(window.LowerRightCorner.X, window.UpperLeftCorner.X)) / 2;
    const float halfHeight = float(sub(window.LowerRightCorner.Y, window.UpperLeftCorner.Y)) / 2;
    const float areaLeft = float(truncated(centreX - halfWidth));
    const float areaRight = float(truncated(centreX + halfWidth));
    const float areaTop = float(truncated(centreY - halfHeight));
    const float areaBottom = float(truncated(centreY + halfHeight));
    // Negated because turning the coordinates one way turns the visible picture the other way.
    const double radians = -angle * M_PI / 180.0;
    const float cosine = float(std::cos(radians));
    const float sine = float(std::sin(radians));
    const talvek::core::dimension2d<int> size = m_texture->getOriginalSize();
    // A texture that reports no size would otherwise cause a division by zero.
    const float texelsX = size.Width > 0 ? float(size.Width) : 1.0f;
    const float texelsY = size.Height > 0 ? float(size.Height) : 1.0f;
    // The sampled area can reach past the texture, as -18 above does; clamping repeats the edge
    // texels there instead of wrapping round to the opposite side. The setting stays on the
    // texture.
    m_texture->setWrapU(kClampToEdge);
    m_texture->setWrapV(kClampToEdge);
    const SColor colour = GetVertexColor();
    // The order right bottom, right top, left bottom, left top zigzags across the window, as a
    // triangle strip of two triangles requires.
    const float corners[4][4] = {
        // texture area corner, window corner
        {areaRight, areaBottom, float(window.LowerRightCorner.X), float(window.LowerRightCorner.Y)},
        {areaRight, areaTop, float(window.LowerRightCorner.X), float(window.UpperLeftCorner.Y)},
        {areaLeft, areaBottom, float(window.UpperLeftCorner.X), float(window.LowerRightCorner.Y)},
        {areaLeft, areaTop, float(window.UpperLeftCorner.X), float(window.UpperLeftCorner.Y)}};
    SRotateVertex vertices[4];
    for (int k = 0; k < 4; ++k) {
        const float dx = corners[k][0] - centreX;
        const float dy = corners[k][1] - centreY;
        // Turned about the centre in texels, then divided by the texture size to give 0..1
        // coordinates. At 90 degrees the cosine is 0 and the sine -1, so with centre 32,32 the
        // offset 50,0 samples texel 32,-18: the picture's top appears on the right.
        vertices[k] = SRotateVertex{(centreX + dx * cosine - dy * sine) / texelsX,
                                    (centreY + dx * sine + dy * cosine) / texelsY,
                                    colour,
                                    corners[k][2],
                                    corners[k][3],
                                    0.0f};
    }
    void* target = m_rotateVertices->map(EBMA_CLIENT_WRITE);
    if (!target)
        return;
    // The copy must happen between map and unmap, as the pointer is valid just for that time.
    std::memcpy(target, vertices, sizeof vertices);
    m_rotateVertices->unmap();
    m_rotateStreams->setVertexCount(4);
    const talvek::core::CMatrix4<float> world = driver->getTransform(ETS_WORLD);
    // The vertices are already in screen pixels, so the caller's world matrix must not move them.
    // It is put back after the draw.
    driver->setTransform(ETS_WORLD, talvek::core::CMatrix4<float>());
    driver->draw(m_rotateStreams,
                 CPrimitiveStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_STRIP));
    driver->setTransform(ETS_WORLD, world);
}

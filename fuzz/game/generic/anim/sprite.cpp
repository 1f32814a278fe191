// A sprite from any bytes (either byte order) through its data constructor, then every query
// and every paint on the null driver, with a texture and the sprite's material in place so that
// the paints reach the driver: a block is used only when it checks, and answers stay inside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "FuzzCheck.h"
#include "databuild/DefaultEffects.h"
#include "generic/anim/ASprite.h"
#include "generic/core/Application.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

using fuzzsupport::check;

namespace {

// The null driver makes no textures: a 64 x 64 one that only tells its size.
class SizeTexture : public talvek::video::ITexture {
public:
    SizeTexture() : ITexture("fuzz", nullptr) {}
    void* lock(bool) override { return nullptr; }
    void unlock() override {}
    talvek::core::dimension2d<int> getOriginalSize() const override { return {64, 64}; }
    talvek::core::dimension2d<int> getSize() const override { return {64, 64}; }
    talvek::video::E_DRIVER_TYPE getDriverType() const override { return talvek::video::EDT_NULL; }
    talvek::video::E_COLOR_FORMAT getColorFormat() const override
    {
        return talvek::video::ECF_A8R8G8B8;
    }
    unsigned getPitch() const override { return 256; }
    void regenerateMipMapLevels() override {}
    void unload() override {}
    void releaseDriverSpecificResources() override {}
};

class FuzzApplication : public Application {};

// The null device and the application on it, with the default effects in a data root of its
// own, made once per process.
struct World {
    World()
    {
        char folder[] = "/tmp/sprite-fuzz-XXXXXX";
        std::string error;
        if (!mkdtemp(folder) || !databuild::writeDefaultEffects(folder, error))
            std::abort();
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder);
        device = talvek::createDevice(talvek::video::EDT_NULL, {800, 480}, 16, false, false, false,
                                      nullptr);
        if (!device)
            std::abort();
        application.InitWin32(device, 0, nullptr);
        material = device->getVideoDriver()->getMaterialRendererManager()->createMaterialInstance(
            ASprite::MATERIAL_TYPE);
        texture = new SizeTexture();
    }
    talvek::IDevice* device = nullptr;
    FuzzApplication application;
    boost::intrusive_ptr<talvek::video::CMaterial> material;
    boost::intrusive_ptr<talvek::video::ITexture> texture;
};

// A sprite drawing with the world's texture and material, as a loaded one would.
class FuzzSprite : public ASprite {
public:
    FuzzSprite(void* data, int size, const World& world) : ASprite(data, size)
    {
        m_texture = world.texture;
        m_material = world.material;
    }
};

constexpr int kMaxRecords = 48;  // per table, so that one input stays fast

void queries(const ASprite& sprite, const std::uint8_t* block, int size)
{
    const int modules = sprite.GetNumberOfModules();
    const int frames = sprite.GetNumberOfFrames();
    const int anims = sprite.GetNumberOfAnims();
    check(sprite.GetModule(modules) == nullptr && sprite.GetFrame(-1) == nullptr);
    const auto inside = [block, size](const void* record, int bytes) {
        const auto* at = static_cast<const std::uint8_t*>(record);
        return at >= block && at + bytes <= block + size;
    };
    for (int m = 0; m < modules && m < kMaxRecords; ++m)
        check(inside(sprite.GetModule(m), 10));
    for (int f = 0; f < frames && f < kMaxRecords; ++f) {
        const ASpriteData::Frame* frame = sprite.GetFrame(f);
        check(inside(frame, 28));
        const char* name = reinterpret_cast<const char*>(block) + frame->desc;
        const int found = sprite.GetFrameIdx(name);
        check(found >= 0 && found <= f &&
              strcasecmp(name,
                         reinterpret_cast<const char*>(block) + sprite.GetFrame(found)->desc) == 0);
        for (int k = 0; k < sprite.GetNumberOfFModules(f) && k < kMaxRecords; ++k) {
            const ASpriteData::FModule* placed = sprite.GetFModule(frame->startFModule + k);
            check(inside(placed, 8) && sprite.GetModule(placed->moduleIndex) != nullptr);
        }
        for (int r = -1; r <= frame->numRects && r < kMaxRecords; ++r) {
            const rect* area = sprite.GetFrameRect(f, r);
            check(area == nullptr ? r < 0 || r == frame->numRects : inside(area, 16));
        }
        check(sprite.GetFrameBoundingRect(f) == &frame->rcBound);
        for (const int point : {-1, 0, 5, 31, 32, 63, 64, 1000}) {
            int fmodule = -1;
            int color = -1;
            if (sprite.GetPixelInfoInFrame(f, point, point / 2, fmodule, color))
                check(fmodule >= frame->startFModule &&
                      fmodule < frame->startFModule + frame->numFModules &&
                      (color & ~0xFFFFFF) == 0);
        }
    }
    for (int a = 0; a < anims && a < kMaxRecords; ++a) {
        const int count = sprite.GetNumberOfAFrames(a);
        const int duration = sprite.GetAnimDuration(a);
        for (int k = 0; k < count && k < kMaxRecords; ++k)
            check(sprite.GetFrame(sprite.GetFrameFromAFrame(a, k)) != nullptr &&
                  sprite.GetAnimFrameBoundingRect(a, k) != nullptr);
        for (const int time : {-1, 0, 1, duration / 2, duration, duration + 1}) {
            const int shown = sprite.GetAFrame(a, time);
            check(shown >= -1 && shown < (count > 0 ? count : 0));
        }
        const char* name = reinterpret_cast<const char*>(block) + sprite.GetAnim(a)->desc;
        check(sprite.GetAnimIdx(name) <= a);
    }
}

// Settings and paints taken from the input's first bytes, so that the fuzzer steers them.
void paints(FuzzSprite& sprite, const std::uint8_t* data, size_t size)
{
    std::uint8_t knobs[8] = {};
    std::memcpy(knobs, data, size < sizeof knobs ? size : sizeof knobs);
    const int angle = (knobs[0] % 8) * 45 - 135;
    const int flags = knobs[1];
    sprite.SetScale(knobs[2] & 1 ? 0.5f + knobs[2] / 64.0f : 1.0f, knobs[2] & 2 ? 1.5f : 1.0f);
    if (knobs[3] & 1)
        sprite.SetClip(knobs[3] >> 6, (knobs[3] & 0x3E) / 40.0f);
    if (knobs[4] & 1)
        sprite.SetClipRegion(
            talvek::core::rect<int>(knobs[5], knobs[6], knobs[5] + knobs[7], knobs[6] + knobs[4]));
    sprite.SetRotateClip(knobs[4] & 2);
    sprite.SetRotateAnchor(talvek::core::position2d<float>(knobs[6] - 128.0f, knobs[7] / 3.0f));
    sprite.SetAlpha(knobs[0] & 0x80 ? 128 : 255);
    talvek::video::IVideoDriver* driver = Application::s_instance->GetVideoDriver();
    driver->beginScene();
    driver->beginScene2D();
    for (int m = -1; m <= sprite.GetNumberOfModules() && m < kMaxRecords; ++m) {
        sprite.PaintModule(m, 10, 20, angle, flags);
        sprite.PaintModule_NoTrans(m, -5, 300, angle, flags ^ 0x40);
    }
    for (int f = -1; f <= sprite.GetNumberOfFrames() && f < kMaxRecords; ++f) {
        sprite.PaintFrame(f, 100, 50, angle, flags);
        sprite.PaintFModule(f, 0, 30, 40, angle, flags);
        sprite.PaintFModule_NoTrans(f, 1, 70, 20, 0, flags);
    }
    for (int a = -1; a <= sprite.GetNumberOfAnims() && a < kMaxRecords; ++a)
        for (int k = -1; k <= sprite.GetNumberOfAFrames(a) && k < 8; ++k)
            sprite.PaintAFrame(a, k, 240, 160, angle, flags);
    driver->endScene2D();
    driver->endScene();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    static World world;
    // The sprite converts its block in place: a writable copy of exactly the input's size.
    std::vector<std::uint8_t> block(data, data + size);
    FuzzSprite sprite(block.empty() ? nullptr : block.data(), int(size), world);
    check(sprite.HasData() == (!block.empty() && ASpriteData::Check(block.data(), int(size))));
    if (sprite.HasData()) {
        // A second sprite on the block, already converted, leaves it as it is.
        const std::vector<std::uint8_t> converted = block;
        const ASprite again(block.data(), int(size));
        check(again.HasData() && block == converted);
        queries(sprite, block.data(), int(size));
        if (size < 4096)
            ASpriteData::Debug(block.data());
    }
    paints(sprite, data, size);
    return 0;
}

// Engine objects are made with the game's allocation hooks and go with a plain delete; the fuzz
// program keeps the sanitizer's own operators, which would report the pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}

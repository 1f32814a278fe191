// Sprite modules on the OpenGL ES 2.0 driver (an 800 x 480 headless GL ES 2.0 pbuffer, the
// built-in material types built from the default effects the kit writes into a temporary data
// root, the application on the device for the logical-to-pixel ratios):
// - BM_PaintModules: one 2D scene of 500 PaintModule calls of the kit's quadrant sprite (its
//   five modules in turn) at 500 logical places: module lookup, pixel conversion, the texture
//   put into the sprite's material, the material and depth state set, the rectangle drawn;
// - BM_PaintModules_floor_draw2DRectangle: the same scene with the sprite's material set once
//   and the same 500 destination and source rectangles, computed before, handed to the video
//   driver's draw2DRectangle directly.
// Both draw the same pixels; the difference is the sprite's own cost per module.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "databuild/DefaultEffects.h"
#include "databuild/Sprite.h"
#include "generic/anim/ASprite.h"
#include "generic/core/Application.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "talvek/video/image/CImage.h"
#include "testsupport/GlesContext.h"
#include "testsupport/TempDir.h"

namespace {

using namespace talvek;
using namespace talvek::video;

constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kModules = 500;

class BenchApplication : public Application {};

// The sprite with a texture and its material in place, as a loaded one has them.
class BenchSprite : public ASprite {
public:
    BenchSprite(void* data, int size, const boost::intrusive_ptr<ITexture>& texture,
                const boost::intrusive_ptr<CMaterial>& material)
        : ASprite(data, size)
    {
        m_texture = texture;
        m_material = material;
    }
};

struct SScene {
    SScene()
    {
        std::string error;
        if (!databuild::writeDefaultEffects(root.path(), error))
            return;
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.path().c_str());
        testsupport::GlesContextOptions options;
        options.width = kWidth;
        options.height = kHeight;
        context = new testsupport::GlesContext(options);
        if (context->status() != testsupport::GlesContext::Status::Ready)
            return;
        device = createDevice(E_DRIVER_TYPE(1), core::dimension2d<int>(kWidth, kHeight), 32, false,
                              false, false, nullptr);
        if (!device || !device->getVideoDriver() ||
            device->getVideoDriver()->getDriverType() != EDT_OGLES2)
            return;
        driver = device->getVideoDriver();
        application = new BenchApplication();
        application->InitWin32(device, 0, nullptr);
        const boost::intrusive_ptr<CImage> image =
            new CImage(ECF_R8G8B8A8, core::dimension2d<int>(64, 64));
        image->fill(SColor(200, 120, 40, 255));
        texture = driver->createTexture(image, "quadrants", false);
        material =
            driver->getMaterialRendererManager()->createMaterialInstance(ASprite::MATERIAL_TYPE);
        if (!texture || !material)
            return;
        textureParameter = material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
        data = databuild::buildSprite(databuild::quadrantSprite());
        sprite = new BenchSprite(data.data(), int(data.size()), texture, material);
        if (!sprite->HasData())
            return;
        const float ratioX = kWidth / 480.0f;
        const float ratioY = kHeight / 320.0f;
        for (int i = 0; i < kModules; ++i) {
            const int module = i % sprite->GetNumberOfModules();
            const ASpriteData::Module& m = *sprite->GetModule(module);
            modules.push_back(module);
            x.push_back((i * 37) % 400);
            y.push_back((i * 23) % 260);
            const int left = int(x.back() * ratioX);
            const int top = int(y.back() * ratioY);
            destinations.emplace_back(left, top, left + m.width, top + m.height);
            sources.emplace_back(float(m.x), float(m.y), float(m.x + m.width),
                                 float(m.y + m.height));
        }
        ready = true;
    }

    template <class Draws> void scene(Draws draws)
    {
        driver->beginScene();
        driver->beginScene2D();
        draws();
        driver->endScene2D();
        driver->endScene();
        detail::gl().glFinish();
    }

    testsupport::TempDir root;
    testsupport::GlesContext* context = nullptr;
    IDevice* device = nullptr;
    IVideoDriver* driver = nullptr;
    BenchApplication* application = nullptr;
    boost::intrusive_ptr<ITexture> texture;
    boost::intrusive_ptr<CMaterial> material;
    std::uint16_t textureParameter = 0xFFFF;
    std::vector<std::uint8_t> data;
    BenchSprite* sprite = nullptr;
    std::vector<int> modules, x, y;
    std::vector<core::rect<int>> destinations;
    std::vector<core::rect<float>> sources;
    bool ready = false;
};

// Made once and kept: the context outlives every benchmark.
SScene& scene()
{
    static SScene* made = new SScene;
    return *made;
}

void BM_PaintModules(benchmark::State& state)
{
    SScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL ES 2.0 driver with the built-in materials");
        return;
    }
    for (auto _ : state) {
        s.scene([&] {
            for (int i = 0; i < kModules; ++i)
                s.sprite->PaintModule(s.modules[i], s.x[i], s.y[i], 0, 0);
        });
    }
    state.SetItemsProcessed(state.iterations() * kModules);
}
BENCHMARK(BM_PaintModules)->Unit(benchmark::kMillisecond);

void BM_PaintModules_floor_draw2DRectangle(benchmark::State& state)
{
    SScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL ES 2.0 driver with the built-in materials");
        return;
    }
    const SColor white(255, 255, 255, 255);
    const SColor colors[4] = {white, white, white, white};
    for (auto _ : state) {
        s.scene([&] {
            s.material->setParameter(s.textureParameter, 0, s.texture);
            s.driver->setMaterial(s.material, s.material->getTechnique(), nullptr);
            s.driver->setDepthTestEnable(false);
            s.driver->setDepthMask(false);
            for (int i = 0; i < kModules; ++i)
                s.driver->draw2DRectangle(s.destinations[i], s.sources[i], colors, nullptr);
        });
    }
    state.SetItemsProcessed(state.iterations() * kModules);
}
BENCHMARK(BM_PaintModules_floor_draw2DRectangle)->Unit(benchmark::kMillisecond);

}  // namespace

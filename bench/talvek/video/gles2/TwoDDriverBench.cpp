// The 2D driver on the OpenGL ES 2.0 driver (made by the device for driver type 1 on a 64 x 64
// headless GL ES 2.0 pbuffer, with the built-in material types built from the default effects
// the kit writes into a temporary data root):
// - BM_Draw2DImage: one 2D scene of 500 draw2DImage calls of a 16 x 16 texture at 500 places,
//   through the static form (the device's 2D driver: material choice, texture put into it,
//   material set, destination computed);
// - BM_Draw2DImage_floor_direct: the same scene with the 2D driver's material set once and the
//   same 500 rectangles handed to the video driver's draw2DRectangle directly.
// Both draw the same pixels; the difference is the 2D driver's own cost per image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "databuild/DefaultEffects.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CMaterial.h"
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

constexpr int kSize = 64;
constexpr int kImages = 500;
constexpr int kTexture = 16;

struct SScene {
    SScene()
    {
        std::string error;
        if (!databuild::writeDefaultEffects(root.path(), error))
            return;
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.path().c_str());
        testsupport::GlesContextOptions options;
        options.width = options.height = kSize;
        context = new testsupport::GlesContext(options);
        if (context->status() != testsupport::GlesContext::Status::Ready)
            return;
        device = createDevice(E_DRIVER_TYPE(1), core::dimension2d<int>(kSize, kSize), 32, false,
                              false, false, nullptr);
        if (!device || !device->getVideoDriver() ||
            device->getVideoDriver()->getDriverType() != EDT_OGLES2)
            return;
        driver = device->getVideoDriver();
        const boost::intrusive_ptr<CImage> image =
            new CImage(ECF_R8G8B8A8, core::dimension2d<int>(kTexture, kTexture));
        image->fill(SColor(200, 120, 40, 255));
        texture = driver->createTexture(image, "tile", false);
        for (int i = 0; i < kImages; ++i)
            places[i] =
                C2DDriver::Position((i * 7) % (kSize - kTexture), (i * 13) % (kSize - kTexture));
        ready = texture && C2DDriver::get2DMaterial(driver, texture.get(), false);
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
    boost::intrusive_ptr<ITexture> texture;
    C2DDriver::Position places[kImages];
    bool ready = false;
};

// Made once and kept: the context outlives every benchmark.
SScene& scene()
{
    static SScene* made = new SScene;
    return *made;
}

void BM_Draw2DImage(benchmark::State& state)
{
    SScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL ES 2.0 driver with the built-in materials");
        return;
    }
    const C2DDriver::Rect source(0, 0, kTexture, kTexture);
    const SColor white(255, 255, 255, 255);
    for (auto _ : state) {
        s.scene([&] {
            for (const C2DDriver::Position& at : s.places)
                C2DDriver::draw2DImage(s.driver, s.texture.get(), at, source, nullptr, white,
                                       false);
        });
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_Draw2DImage)->Unit(benchmark::kMillisecond);

void BM_Draw2DImage_floor_direct(benchmark::State& state)
{
    SScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL ES 2.0 driver with the built-in materials");
        return;
    }
    const core::rect<float> source(0, 0, float(kTexture), float(kTexture));
    const SColor white(255, 255, 255, 255);
    const SColor colors[4] = {white, white, white, white};
    for (auto _ : state) {
        s.scene([&] {
            C2DDriver::set2DTexture(s.driver, s.texture.get(), false);
            for (const C2DDriver::Position& at : s.places)
                s.driver->draw2DRectangle(
                    C2DDriver::Rect(at.X, at.Y, at.X + kTexture, at.Y + kTexture), source, colors,
                    nullptr);
        });
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_Draw2DImage_floor_direct)->Unit(benchmark::kMillisecond);

}  // namespace

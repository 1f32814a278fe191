// The colour model on kit animations: a texture-transform animation (offset u, rotation and
// scale u keyed on samplers of their own over five default floats) and a diffuse-colour
// animation of four bytes, played from each particle's key time without interpolation for the
// transform and through the track's value getter for the colour; the render data then shows the
// particle's colour. A colour track whose values do not fit a colour leaves it alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "databuild/Bdae.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/CResFileManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace modeltest;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using collada::CColladaDatabase;

// One sampler of millisecond keys per channel, in channel order.
bdae::Animation animation(const std::string& id, const std::vector<std::uint32_t>& types,
                          std::uint32_t valueType, std::uint32_t components,
                          const std::vector<std::vector<double>>& values)
{
    bdae::Animation a;
    a.id = id;
    for (std::size_t j = 0; j < types.size(); ++j) {
        const std::int32_t first = static_cast<std::int32_t>(a.sources.size());
        a.sources.push_back({L::S32, 1, {0, 400, 800}});
        a.sources.push_back({valueType, components, values[j]});
        bdae::AnimationSampler sampler;
        sampler.interpolation = 0;
        sampler.input = first;
        sampler.output = first + 1;
        a.samplers.push_back(sampler);
        a.channels.push_back({"particles", types[j], 0, "Diffuse Color"});
    }
    return a;
}

TEST(ColorModelTracks, ParticlesPlayTheTextureAndColourTracksAtTheirKeyTimes)
{
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    testsupport::CQuietNullDevice device{log};
    bdae::Document document;
    bdae::Animation uvs =
        animation("uvs", {63, 65, 66}, L::Float, 1, {{0.1, 0.2, 0.3}, {0, 0.5, 1.0}, {1, 2, 3}});
    const float defaults[5] = {9.f, 0.25f, 9.f, 9.f, 1.5f};
    uvs.defaults = bdae::AnimationDefaults{31, 5, std::vector<std::uint8_t>(20)};
    std::memcpy(uvs.defaults->value.data(), defaults, sizeof defaults);
    document.animations.push_back(uvs);
    document.animations.push_back(animation("colours", {62}, L::U8, 4,
                                            {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}}));
    document.animations.push_back(
        animation("floats", {62}, L::Float, 4, {std::vector<double>(12, 0.5)}));
    collada::CResFile* file =
        testsupport::loadDocument(*device.getResFileManager(), "tracks.bdae", document);
    ASSERT_TRUE(file);
    const CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>(file)};

    struct Case {
        const char* colours;
        float time;
        int key;
        video::SColor colour;
    };
    const Case cases[] = {
        {"colours", 0.1f, 0, video::SColor(10, 20, 30, 40)},
        {"colours", 0.5f, 1, video::SColor(50, 60, 70, 80)},
        {"colours", 0.9f, 2, video::SColor(90, 100, 110, 120)},
        {"floats", 0.5f, 1, video::SColor(255, 255, 255, 255)},
    };
    const double offsetU[3] = {0.1, 0.2, 0.3}, rotation[3] = {0, 0.5, 1.0}, scaleU[3] = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colours) + " at " + std::to_string(c.time));
        SSystem s;
        s.system->setParameter("BirthRate", 1000.f);
        s.system->setParameter("Life", 10.f);
        s.system->setParameter("AnimOffset", 0.2f);
        s.system->setParameter("TextureTransformTrack", database.getAnimation("uvs"));
        s.system->setParameter("DiffuseColorTrack", database.getAnimation(c.colours));
        EXPECT_TRUE(s.system->hasColorAnimationTrack());
        s.system->init();
        // Born at 0.01: the key time is (0.2 + age) s, 300, 700 or 1100 ms.
        s.system->update(0.01f);
        s.system->update(c.time);
        ASSERT_EQ(s.system->getParticles().size(), 1u);
        const ps::SParticle& p = s.system->getParticles()[0];
        const double su = scaleU[c.key], sv = defaults[4], r = rotation[c.key];
        const double expected[6] = {su * std::cos(r), -su * std::sin(r), offsetU[c.key],
                                    sv * std::sin(r), sv * std::cos(r),  defaults[1]};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(p.TextureTransform[i], expected[i], 1e-6) << "element " << i;
        EXPECT_EQ(p.Color, c.colour);
        const std::vector<SVertex> vertices = readVertices(*s.system->getRenderData(0));
        ASSERT_EQ(vertices.size(), 4u);
        EXPECT_EQ(vertices[0].Color, c.colour);
        // TexCoord0 (0, 1) of vertex 1 becomes (b + c, e + f).
        EXPECT_NEAR(vertices[1].U, expected[1] + expected[2], 1e-6);
        EXPECT_NEAR(vertices[1].V, expected[4] + expected[5], 1e-6);
    }
}

}  // namespace

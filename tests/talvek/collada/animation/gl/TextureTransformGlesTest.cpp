// Texture-transform animations (channel types 63 to 67, each channel on its own sampler) played on
// a GLSL material whose vertex shader moves the texture coordinates by the material's matrix,
// over a four-colour checker made by ImageMagick. At each query time, through the track the file
// keeps and through constructAnimation's (the forms with a hint), the 16 elements of the matrix
// the material holds are texture_transform_model.py's, and the quad shows the checker where the
// model's lookup through that matrix says. The forms without a hint leave the matrix alone.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "AnimationGlesTestSupport.h"
#include "talvek/collada/CApplicatorInfo.h"
#include "talvek/core/CMatrix4.h"

namespace animgltest {
namespace {

constexpr const char* kMovingVertex = "uniform mat4 uvMotion;\n"
                                      "varying vec2 uv;\n"
                                      "void main() {\n"
                                      "    gl_Position = vec4(position.xy, 0.0, 1.0);\n"
                                      "    uv = (uvMotion * vec4(texcoord0, 1.0, 0.0)).xy;\n"
                                      "}\n";
constexpr const char* kMovingFragment = "precision highp float;\n"
                                        "uniform sampler2D picture;\n"
                                        "varying vec2 uv;\n"
                                        "void main() { gl_FragColor = texture2D(picture, uv); }\n";

struct SChannel {
    std::uint32_t Type;
    std::vector<double> Times;
    std::vector<double> Values;
};

struct SMotion {
    const char* Id;
    std::array<float, 5> Defaults;
    std::vector<SChannel> Channels;
};

// Every component on its own keys; and two channels (the rotation first) over defaults that are
// not the identity's.
const std::vector<SMotion> kMotions = {
    {"every-component",
     {0, 0, 0, 1, 1},
     {{63, {0, 1000}, {0, 0.5}},
      {64, {0, 500, 1000}, {0, 0.25, -0.25}},
      {65, {0, 1000}, {0, 90}},
      {66, {0, 600}, {1, 2}},
      {67, {0, 1000}, {1, 0.5}}}},
    {"rotation-and-offset",
     {0.1f, 0.2f, 0, 2, 0.5f},
     {{65, {0, 1000}, {-45, 45}}, {63, {0, 500}, {0.25, 0.75}}}},
};

struct SQuery {
    int Time;
    bool Interpolate;
};
const SQuery kQueries[] = {{0, true},    {250, true},  {500, true},  {750, true},
                           {1000, true}, {1300, true}, {250, false}, {750, false}};

bdae::Document movingDocument()
{
    core::CMatrix4<float> identity;
    const bdae::Effect effect = programEffect(
        "moving", "moving.vsh", "moving.fsh",
        {images("picture", {0}), parameter("uvMotion", 10, video::ESPT_CONSTANT,
                                           bytesOf<float>(std::vector<float>(
                                               identity.pointer(), identity.pointer() + 16)))},
        {{"picture", 0, 0}, {"uvMotion", 1, 0}});
    bdae::Document d = quadDocument(effect, {images("picture", {0})});
    d.images = {{"checker", "checker.png", {}, {}}};
    for (const SMotion& motion : kMotions) {
        bdae::Animation a;
        a.id = motion.Id;
        for (std::size_t j = 0; j < motion.Channels.size(); ++j) {
            const SChannel& c = motion.Channels[j];
            a.sources.push_back({L::S32, 1, c.Times});
            a.sources.push_back({L::Float, 1, c.Values});
            bdae::AnimationSampler sampler;
            sampler.input = int(2 * j);
            sampler.output = int(2 * j + 1);
            a.samplers.push_back(sampler);
            bdae::AnimationChannel channel;
            channel.target = kQuadMaterial;
            channel.type = c.Type;
            channel.parameterName = "uvMotion";
            a.channels.push_back(channel);
        }
        a.defaults = bdae::AnimationDefaults{
            31, 5,
            bytesOf<float>(std::vector<float>(motion.Defaults.begin(), motion.Defaults.end()))};
        d.animations.push_back(a);
    }
    return d;
}

// What the model says for one query.
struct SPrediction {
    std::array<float, 16> Matrix;
    std::vector<std::array<int, 5>> Texels;  // x, y, r, g, b
};

std::vector<SPrediction> predict(const std::string& picture)
{
    const testsupport::TempDir folder;
    std::ostringstream cases;
    cases.precision(9);
    cases << "picture " << picture << ' ' << kWidth << ' ' << kHeight << '\n';
    for (const SMotion& motion : kMotions) {
        cases << "defaults";
        for (float d : motion.Defaults)
            cases << ' ' << d;
        cases << '\n';
        for (const SChannel& c : motion.Channels) {
            cases << "channel " << c.Type << ' ' << c.Times.size();
            for (double t : c.Times)
                cases << ' ' << t;
            for (double v : c.Values)
                cases << ' ' << v;
            cases << '\n';
        }
        for (const SQuery& q : kQueries)
            cases << "query " << q.Time << ' ' << (q.Interpolate ? 1 : 0) << '\n';
    }
    const std::string input = folder.write("cases.txt", cases.str());
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/animation/gl/texture_transform_model.py";
    std::istringstream lines(testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                                        testsupport::shellQuote(script) + " " +
                                                        testsupport::shellQuote(input)));
    std::vector<SPrediction> out;
    for (std::string kind; lines >> kind;) {
        if (kind == "matrix") {
            out.emplace_back();
            for (float& e : out.back().Matrix) {
                std::string hex;
                lines >> hex;
                const std::uint32_t bits = std::uint32_t(std::stoul(hex, nullptr, 16));
                std::memcpy(&e, &bits, sizeof e);
            }
        } else if (kind == "texel") {
            std::array<int, 5> texel;
            for (int& v : texel)
                lines >> v;
            out.back().Texels.push_back(texel);
        }
    }
    return out;
}

// How many floats lie between the two, counting from one to the other (0 for equal ones, either
// zero equal to the other): the cosine and sine of the model are the correctly rounded ones, the
// C library's may lie one away.
std::uint32_t ulps(float a, float b)
{
    const auto ordered = [](float f) {
        std::int32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits < 0 ? std::int64_t(INT32_MIN) - bits : std::int64_t(bits);
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return std::uint32_t(d < 0 ? -d : d);
}

class TextureTransformOnGles : public QuadSceneOnGles {
protected:
    core::CMatrix4<float> held() const
    {
        core::CMatrix4<float> m;
        EXPECT_TRUE(material->getParameter(parameterId("uvMotion"), 0, m));
        return m;
    }
};

TEST_F(TextureTransformOnGles, TheCheckerMovesTurnsAndScalesAsTheModelsMatrix)
{
    // Red, lime / blue, white quarters of 8 x 8 texels.
    const std::string picture = data.path() + "/checker.png";
    ASSERT_EQ(testsupport::runCommand(
                  "convert -size 2x2 xc:white -fill red -draw 'point 0,0' -fill lime -draw "
                  "'point 1,0' -fill blue -draw 'point 0,1' -scale 800% PNG24:" +
                  testsupport::shellQuote(picture)),
              0);
    ASSERT_TRUE(
        build(movingDocument(), "moving.vsh", kMovingVertex, "moving.fsh", kMovingFragment));
    const std::uint16_t id = parameterId("uvMotion");
    ASSERT_NE(id, video::CMaterialRenderer::NO_PARAMETER);
    const std::vector<SPrediction> predicted = predict(picture);
    ASSERT_EQ(predicted.size(), kMotions.size() * std::size(kQueries));

    for (EInterface which : {EInterface::Stateless, EInterface::PerAnimation}) {
        const SPrediction* expected = predicted.data();
        for (const SMotion& motion : kMotions) {
            const collada::SAnimation* played = database.getAnimation(motion.Id);
            ASSERT_TRUE(played) << motion.Id;
            collada::animation_track::CMaterialApplicatorInfo info("uvMotion", id);
            int hint = 0;
            for (const SQuery& q : kQueries) {
                SCOPED_TRACE(testing::Message()
                             << nameOf(which) << ", " << motion.Id << " at " << q.Time << " ms"
                             << (q.Interpolate ? "" : ", stepped"));
                const SPrediction& p = *expected++;
                ASSERT_TRUE(applyAt(which, database, *played, q.Time, material.get(), &info,
                                    q.Interpolate, &hint));
                const core::CMatrix4<float> m = held();
                for (int e = 0; e < 16; ++e)
                    EXPECT_LE(ulps(m.pointer()[e], p.Matrix[e]), 1u)
                        << "element " << e << ": " << m.pointer()[e] << " against " << p.Matrix[e];
                const std::vector<std::uint8_t> frame = draw();
                EXPECT_GT(p.Texels.size(), 40u);
                for (const std::array<int, 5>& t : p.Texels) {
                    SCOPED_TRACE(testing::Message() << "pixel " << t[0] << ", " << t[1]);
                    EXPECT_TRUE(near(pixelAt(frame, t[0], t[1]), {t[2], t[3], t[4], 255}, 1));
                }
                // The forms without a hint do not move the texture.
                ASSERT_TRUE(applyAt(which, database, *played, q.Time + 100, material.get(), &info,
                                    q.Interpolate));
                const core::CMatrix4<float> after = held();
                EXPECT_EQ(std::memcmp(after.pointer(), m.pointer(), 16 * sizeof(float)), 0);
            }
        }
    }
}

}  // namespace
}  // namespace animgltest

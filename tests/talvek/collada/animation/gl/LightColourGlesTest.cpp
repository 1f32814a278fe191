// A light-colour animation (unsigned bytes, three a key) played on the light of a document's point
// light node, through the track the file keeps and through constructAnimation's: the light's
// diffuse colour becomes the bytes / 255 with alpha 1, and the quad that the effect lights per
// pixel from that light shows it as the lighting formula says.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "AnimationGlesTestSupport.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/video/CLight.h"

namespace animgltest {
namespace {

constexpr float kLightHeight = 1.5f;  // the light node stands above the quad's centre
constexpr std::array<std::uint8_t, 4> kDocumentColour = {200, 100, 50, 128};

// Lambert from a point light, without ambient or attenuation; the alpha is the light's.
constexpr const char* kLitVertex = "varying vec3 place;\n"
                                   "void main() {\n"
                                   "    gl_Position = vec4(position.xy, 0.0, 1.0);\n"
                                   "    place = position.xyz;\n"
                                   "}\n";
constexpr const char* kLitFragment =
    "precision highp float;\n"
    "uniform vec3 lightPosition0;\n"
    "uniform vec4 lightDiffuseColor0;\n"
    "varying vec3 place;\n"
    "void main() {\n"
    "    float diffuse = max(dot(vec3(0.0, 0.0, 1.0), normalize(lightPosition0 - place)), 0.0);\n"
    "    gl_FragColor = vec4(lightDiffuseColor0.rgb * diffuse, lightDiffuseColor0.a);\n"
    "}\n";

// The key times (ms) and colours of the animation.
const std::vector<double> kTimes = {0, 400, 1000};
const std::vector<std::array<int, 3>> kKeys = {{255, 128, 0}, {40, 200, 90}, {0, 16, 255}};

bdae::Document litDocument()
{
    bdae::Effect effect =
        programEffect("lit", "lit.vsh", "lit.fsh", {effecttest::urls("light", {""})},
                      {{"lightPosition0", 0, 0}, {"lightDiffuseColor0", 0, 0}});
    bdae::Document d = quadDocument(effect, {effecttest::urls("light", {"#lamp"})});
    bdae::Light lamp;
    lamp.id = "lamp";
    lamp.kind = 1;
    lamp.colour = kDocumentColour;
    lamp.intensity = 1;
    lamp.extras = bdae::LightExtras{{1, 0, 0}};
    d.lights = {lamp};
    bdae::Node node;
    node.id = node.name = "lamp-node";
    node.position = {0, 0, kLightHeight};
    bdae::Instance instance;
    instance.kind = L::scene::kLight;
    instance.url = "#lamp";
    node.instances = {instance};
    d.visualScenes[0].nodes.push_back(node);
    std::vector<double> bytes;
    for (const auto& key : kKeys)
        bytes.insert(bytes.end(), key.begin(), key.end());
    d.animations = {animation("lamp-colour", 16, "lamp", "", kTimes, {L::U8, 3, bytes})};
    return d;
}

// The pixel the effect draws at (x, y) under a light of that colour: the colour times the cosine
// between the quad's normal and the direction to the light.
std::array<int, 4> litPixel(int x, int y, const std::array<float, 4>& colour)
{
    const double px = (x + 0.5) / (kWidth / 2.0) - 1, py = (y + 0.5) / (kHeight / 2.0) - 1;
    const double diffuse =
        kLightHeight / std::sqrt(px * px + py * py + kLightHeight * kLightHeight);
    return {toByte(colour[0] * diffuse), toByte(colour[1] * diffuse), toByte(colour[2] * diffuse),
            toByte(colour[3])};
}

// The drawn quad against the formula at pixels over the whole frame.
void expectLit(const std::vector<std::uint8_t>& frame, const std::array<float, 4>& colour)
{
    for (int x : {3, 200, 400, 611, 796})
        for (int y : {2, 120, 240, 477}) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            EXPECT_TRUE(near(pixelAt(frame, x, y), litPixel(x, y, colour), 2));
        }
}

class LightColourOnGles : public QuadSceneOnGles {};

TEST_F(LightColourOnGles, TheLitQuadFollowsTheKeysBytesOver255WithAlphaOne)
{
    ASSERT_TRUE(build(litDocument(), "lit.vsh", kLitVertex, "lit.fsh", kLitFragment));
    ASSERT_EQ(root->getLights().size(), 1u);
    video::CLight* light = root->getLights()[0]->getLightData().get();
    ASSERT_TRUE(light);
    const collada::SAnimation* lampColour = database.getAnimation("lamp-colour");
    ASSERT_TRUE(lampColour);

    // Before any key: the document's colour scaled by its intensity / 255, alpha included.
    {
        SCOPED_TRACE("the document's colour");
        std::array<float, 4> document;
        for (int c = 0; c < 4; ++c)
            document[c] = kDocumentColour[c] * (1.0f / 255);
        expectLit(draw(), document);
    }

    struct SCase {
        int Time;
        bool Interpolate;
        std::array<int, 3> Bytes;
    };
    // On the keys, past the last, and between keys stepped or interpolated (fractions dropped).
    const SCase cases[] = {
        {0, true, kKeys[0]},         {400, true, kKeys[1]},  {1000, true, kKeys[2]},
        {1300, true, kKeys[2]},      {100, false, kKeys[0]}, {100, true, {201, 146, 22}},
        {700, true, {20, 108, 172}}, {999, false, kKeys[1]},
    };
    for (EInterface which : {EInterface::Stateless, EInterface::PerAnimation}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(testing::Message() << nameOf(which) << " at " << c.Time << " ms"
                                            << (c.Interpolate ? "" : ", stepped"));
            ASSERT_TRUE(
                applyAt(which, database, *lampColour, c.Time, light, nullptr, c.Interpolate));
            const std::array<float, 4> expected = {c.Bytes[0] / 255.0f, c.Bytes[1] / 255.0f,
                                                   c.Bytes[2] / 255.0f, 1.0f};
            EXPECT_EQ(light->DiffuseColor.r, expected[0]);
            EXPECT_EQ(light->DiffuseColor.g, expected[1]);
            EXPECT_EQ(light->DiffuseColor.b, expected[2]);
            EXPECT_EQ(light->DiffuseColor.a, expected[3]);
            expectLit(draw(), expected);
        }
    }
}

}  // namespace
}  // namespace animgltest

// Material-parameter animations (channel type 62) on a GLSL material with a float, a float4 and a
// colour uniform: one float, four floats, three and four colour bytes, and one colour byte with
// the other three from the animation's defaults. Played at each key through the track the file
// keeps and through constructAnimation's, the parameter holds the key's value, the program's
// uniform holds it after a draw, and the quad shows it where the shader outputs that uniform.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "AnimationGlesTestSupport.h"
#include "talvek/collada/CApplicatorInfo.h"

namespace animgltest {
namespace {

// The frame in three columns: the float as grey, the float4, the colour.
constexpr const char* kColumnsVertex =
    "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }\n";
// The bounds 266 and 533 split the frame so that the test's pixels at x = 100, 400 and 700 fall
// one in each column. The grey column writes alpha 1 itself, because a lone float carries none;
// the other two pass on all four components of their uniform.
constexpr const char* kColumnsFragment = "precision highp float;\n"
                                         "uniform float gain;\n"
                                         "uniform vec4 shift;\n"
                                         "uniform vec4 paint;\n"
                                         "void main() {\n"
                                         "    if (gl_FragCoord.x < 266.0)\n"
                                         "        gl_FragColor = vec4(gain, gain, gain, 1.0);\n"
                                         "    else if (gl_FragCoord.x < 533.0)\n"
                                         "        gl_FragColor = shift;\n"
                                         "    else\n"
                                         "        gl_FragColor = paint;\n"
                                         "}\n";

enum class EUniform { Gain, Shift, Paint };

// Each case gives one key value per time here, and its Expected list is indexed by the same key
// number, so the three must keep equal lengths.
const std::vector<double> kTimes = {0, 400, 1000};
// Red, green, blue, alpha. These differ from the effect's own paint of 1, 2, 3, 4, so a component
// taken from the material instead of from the animation's defaults shows up.
constexpr std::array<std::uint8_t, 4> kDefaultPaint = {10, 20, 30, 40};

struct SCase {
    const char* Animation;
    EUniform Uniform;
    bdae::Values Keys;
    // For a one-component colour: the defaults' mask (the animated byte); 0 for none.
    std::uint32_t Mask;
    // What the parameter holds after each key: floats, or colour bytes.
    std::vector<std::array<double, 4>> Expected;
};

// The one string serves as the uniform in the shader, the effect's parameter and the parameter an
// animation targets, so a renamed uniform has to change in all of these places.
const char* nameOf(EUniform u)
{
    return u == EUniform::Gain ? "gain" : u == EUniform::Shift ? "shift" : "paint";
}

// Both the document and the test walk this table, and the animation's id is what ties a row to the
// track loaded from the file. Key values lie flat, one key after another: the second key of
// paint-x3 is 16, 200, 64, and its expected alpha is 255 because three bytes carry none. In a
// mask, bit i stands for component i, so 1 is red, 4 is blue and 8 is alpha.
std::vector<SCase> cases()
{
    return {
        {"gain-x1",
         EUniform::Gain,
         {L::Float, 1, {0.25, 0.75, 0.5}},
         0,
         {{0.25, 0, 0, 0}, {0.75, 0, 0, 0}, {0.5, 0, 0, 0}}},
        {"shift-x4",
         EUniform::Shift,
         {L::Float, 4, {0.125, 0.875, 0.5, 1, 0.625, 0.25, 0.375, 0.75, 1, 0, 0.5, 0.5}},
         0,
         {{0.125, 0.875, 0.5, 1}, {0.625, 0.25, 0.375, 0.75}, {1, 0, 0.5, 0.5}}},
        {"paint-x3",
         EUniform::Paint,
         {L::U8, 3, {255, 0, 128, 16, 200, 64, 90, 90, 250}},
         0,
         {{255, 0, 128, 255}, {16, 200, 64, 255}, {90, 90, 250, 255}}},
        {"paint-x4",
         EUniform::Paint,
         {L::U8, 4, {255, 0, 128, 200, 16, 200, 64, 100, 90, 90, 250, 30}},
         0,
         {{255, 0, 128, 200}, {16, 200, 64, 100}, {90, 90, 250, 30}}},
        {"paint-red",
         EUniform::Paint,
         {L::U8, 1, {0, 128, 255}},
         1,
         {{0, 20, 30, 40}, {128, 20, 30, 40}, {255, 20, 30, 40}}},
        {"paint-blue",
         EUniform::Paint,
         {L::U8, 1, {0, 128, 255}},
         4,
         {{10, 20, 0, 40}, {10, 20, 128, 40}, {10, 20, 255, 40}}},
        {"paint-alpha",
         EUniform::Paint,
         {L::U8, 1, {255, 7, 160}},
         8,
         {{10, 20, 30, 255}, {10, 20, 30, 7}, {10, 20, 30, 160}}},
    };
}

bdae::Document columnsDocument()
{
    const bdae::Effect effect = programEffect(
        "columns", "columns.vsh", "columns.fsh",
        {parameter("gain", 4, video::ESPT_CONSTANT, bytesOf<float>({0.1f})),
         parameter("shift", 7, video::ESPT_CONSTANT, bytesOf<float>({0.1f, 0.2f, 0.3f, 0.4f})),
         parameter("paint", 15, video::ESPT_CONSTANT, {1, 2, 3, 4})},
        {{"gain", 0, 0}, {"shift", 1, 0}, {"paint", 2, 0}});
    bdae::Document d = quadDocument(effect);
    for (const SCase& c : cases()) {
        d.animations.push_back(
            animation(c.Animation, 62, kQuadMaterial, nameOf(c.Uniform), kTimes, c.Keys));
        // Only the one-byte colours need defaults, for the three components they don't animate.
        // All four bytes are stored, the animated one too: paint-red never shows the default red
        // 10, since its keys replace it, but keeps 20, 30, 40.
        if (c.Mask)
            d.animations.back().defaults = bdae::AnimationDefaults{
                c.Mask, 4, std::vector<std::uint8_t>(kDefaultPaint.begin(), kDefaultPaint.end())};
    }
    return d;
}

class MaterialParametersOnGles : public QuadSceneOnGles {
protected:
    // What the material holds for the uniform, as floats or colour bytes.
    std::array<double, 4> held(EUniform u) const
    {
        // The result is laid out like a row of Expected, with zeros in the places a single float
        // doesn't fill.
        const std::uint16_t id = parameterId(nameOf(u));
        if (u == EUniform::Gain) {
            // No key holds -1, so a read that fails can't pass for an animated value.
            float gain = -1;
            EXPECT_TRUE(material->getParameter(id, 0, gain));
            return {gain, 0, 0, 0};
        }
        if (u == EUniform::Shift) {
            core::vector4d<float> shift;
            EXPECT_TRUE(material->getParameterCvt(id, 0, shift));
            return {shift.X, shift.Y, shift.Z, shift.W};
        }
        video::SColor paint;
        EXPECT_TRUE(material->getParameterCvt(id, 0, paint));
        return {double(paint.getRed()), double(paint.getGreen()), double(paint.getBlue()),
                double(paint.getAlpha())};
    }
};

TEST_F(MaterialParametersOnGles, EachKeyReachesTheParameterTheUniformAndThePixels)
{
    ASSERT_TRUE(
        build(columnsDocument(), "columns.vsh", kColumnsVertex, "columns.fsh", kColumnsFragment));
    // The ids go into the applicator info and into every later read, so a missing parameter has to
    // stop the test here.
    for (const char* name : {"gain", "shift", "paint"})
        ASSERT_NE(parameterId(name), video::CMaterialRenderer::NO_PARAMETER) << name;
    // Before any key the columns show the effect's defaults.
    const std::vector<std::uint8_t> defaults = draw();
    // 0.1 * 255 is 25.5 and 0.3 * 255 is 76.5; the tolerance of 1 accepts either rounding of such
    // halves.
    EXPECT_TRUE(near(pixelAt(defaults, 100, 240), {26, 26, 26, 255}, 1));
    EXPECT_TRUE(near(pixelAt(defaults, 400, 240), {26, 51, 77, 102}, 1));
    EXPECT_TRUE(near(pixelAt(defaults, 700, 240), {1, 2, 3, 4}, 1));

    // One material serves all the cases, so each starts from what earlier ones left. Before
    // paint-red the paint holds 90, 90, 250, 30 from the last key of paint-x4; the expected 20,
    // 30, 40 can then come only from the animation's defaults.
    for (EInterface which : {EInterface::Stateless, EInterface::PerAnimation}) {
        for (const SCase& c : cases()) {
            const collada::SAnimation* played = database.getAnimation(c.Animation);
            ASSERT_TRUE(played) << c.Animation;
            const char* name = nameOf(c.Uniform);
            collada::animation_track::CMaterialApplicatorInfo info(name, parameterId(name));
            for (std::size_t k = 0; k < kTimes.size(); ++k) {
                SCOPED_TRACE(testing::Message()
                             << nameOf(which) << ", " << c.Animation << " at key " << k);
                // The query times are the key times themselves, so even with interpolation on the
                // result has to be the key's own value.
                ASSERT_TRUE(
                    applyAt(which, database, *played, int(kTimes[k]), material.get(), &info, true));
                const std::array<double, 4>& expected = c.Expected[k];
                const bool colour = c.Uniform == EUniform::Paint;
                // The parameter is read before the draw and the uniform after it, as it is the
                // draw that brings the material's value into the program.
                const std::array<double, 4> value = held(c.Uniform);
                const std::vector<std::uint8_t> frame = draw();
                const std::array<float, 16> inProgram = uniform(name);
                const int column = c.Uniform == EUniform::Gain    ? 100
                                   : c.Uniform == EUniform::Shift ? 400
                                                                  : 700;
                const std::array<int, 4> drawn = pixelAt(frame, column, 240);
                const int components = c.Uniform == EUniform::Gain ? 1 : 4;
                for (int i = 0; i < components; ++i) {
                    SCOPED_TRACE(testing::Message() << "component " << i);
                    if (colour) {
                        // Here the parameter holds bytes while the program holds fractions, hence
                        // the factor of 255: byte 128 is about 0.502 in the program and 128 again
                        // in the pixel.
                        EXPECT_NEAR(value[i], expected[i], 1);
                        EXPECT_NEAR(inProgram[i] * 255.0, expected[i], 1);
                        EXPECT_NEAR(drawn[i], expected[i], 1);
                    } else {
                        // Every float key is a multiple of 1/8, which a float holds exactly, so
                        // these two comparisons need no tolerance. The pixel does: 0.125 * 255 is
                        // 31.875.
                        EXPECT_EQ(value[i], expected[i]);
                        EXPECT_EQ(inProgram[i], float(expected[i]));
                        EXPECT_NEAR(drawn[i], toByte(expected[i]), 1);
                    }
                }
                // For the single float the loop above looks at red only; this also covers green,
                // blue and the shader's constant alpha.
                if (c.Uniform == EUniform::Gain) {
                    const int grey = toByte(expected[0]);
                    EXPECT_TRUE(near(drawn, {grey, grey, grey, 255}, 1));
                }
            }
        }
    }
}

}  // namespace
}  // namespace animgltest

// What a fixed-function shader derives from its states and the driver's limits: vertex
// attributes, client arrays and texture-coordinate slots, and the parameter list materials bind
// to, in order, with types, value types and sub-IDs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FixedShaderTestSupport.h"

namespace {

using namespace fixedtest;

// Derives shaders from a table of states and driver limits and compares what they report with
// lists written out by hand. Each row's setter edits a fresh pair of states, the row's limits go
// into the shared driver, and a shader is then constructed directly from both. Its attributes,
// client arrays, slots and parameters are flattened into plain vectors and strings, so a mismatch
// prints readably and order counts. A second test builds a shader with no driver and counts the
// parameters that fall under a limit.
struct SLimits {
    unsigned units, lights, planes;
};

// One row of the table. The setter receives default-constructed states, so a row spells out just
// what differs from them.
struct SCase {
    const char* what;
    std::function<void(SFixedGLShaderVertexState&, SFixedGLShaderFragmentState&)> set;
    SLimits limits;
    std::vector<E_VERTEX_ATTRIBUTE> attributes;
    // Compared with getRequiredStreams(), not with the attribute mask. The two differ when texture
    // coordinates are generated: such a unit has a client array but no vertex attribute.
    std::uint32_t clientArrays;
    std::vector<int> slots;  // slot -> unit, 255 none
    // "name|type|value type|sub-ID"
    std::vector<std::string> parameters;
    // Sub-ID of the first light the shader reads, or 255 when it reads none. Colour generation
    // counts as reading light 0 even with no light enabled.
    std::uint8_t firstLight;
};

// Flattens a parameter to the form the rows use. The type and value type appear as raw enumeration
// numbers, so renumbering either enumeration breaks the expected strings. Texture unit 0 gives
// "Texture0|2|13|0"; a sub-ID of 255 marks a parameter that belongs to no unit, light or plane.
std::string describe(const SShaderParameterDef& def)
{
    return std::string(def.Name.c_str()) + "|" + std::to_string(def.Type) + "|" +
           std::to_string(def.ValueType) + "|" + std::to_string(def.SubID);
}

// Turns an attribute or client-array number into its mask bit; n must stay below 32. In the rows,
// bits 1 to 4 are the client arrays of texture-coordinate slots 0 to 3.
constexpr std::uint32_t bit(unsigned n)
{
    return 1u << n;
}
const std::uint32_t kPos = bit(EVA_POSITION), kNormal = bit(EVA_NORMAL), kColor = bit(EVA_COLOR0);

// Expected parameters of one light, in the order the shader lists them, types 17 to 24. The light
// number appears both in the name and as the sub-ID: light 1 starts with "Light Position
// [1]|17|8|1".
std::vector<std::string> lightParameters(unsigned l)
{
    const std::string n = " [" + std::to_string(l) + "]|";
    const std::string sub = "|" + std::to_string(l);
    return {"Light Position" + n + "17|8" + sub,       "Light Direction" + n + "18|7" + sub,
            "Light Attenuation" + n + "19|7" + sub,    "Light Ambient Color" + n + "20|18" + sub,
            "Light Diffuse Color" + n + "21|18" + sub, "Light Specular Color" + n + "22|18" + sub,
            "Light Spot Exponent" + n + "23|5" + sub,  "Light Spot Cutoff" + n + "24|5" + sub};
}

// Concatenates the parts in order; the comparison is order-sensitive, so parts must be passed as
// the shader lists them.
std::vector<std::string> join(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Four units, eight lights and six clip planes: limits high enough that rows using them lose
// nothing to the driver.
const SLimits kFull{4, 8, 6};

class FixedShaderDerivationTest : public FixedShaderTest {};

TEST_F(FixedShaderDerivationTest, StatesAndLimitsGiveAttributesSlotsAndParameters)
{
    // The material and scene parameters of a lit shader without colour material; the lights' own
    // parameters follow them.
    const std::vector<std::string> lit3 = {
        "Diffuse Color|6|17|255",   "Ambient Color|5|17|255", "Specular Color|7|17|255",
        "Emsission Color|8|17|255", "Shininess|9|5|255",      "Scene Ambient Light|26|18|255"};
    const SCase cases[] = {
        {"one textured unit, unlit",
         [](auto&, auto& f) { f = activeUnits(1); },
         kFull,
         {EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0},
         kPos | bit(1) | kColor,
         {0, 255, 255, 255},
         {"Diffuse Color|6|17|255", "Texture0|2|13|0", "Texture Matrix0|3|11|0"},
         255},
        {"two lights with colour material",
         [](auto& v, auto&) {
             // Colour material takes "Ambient Color" out of the list and brings in the vertex
             // colour attribute, which plain lighting does without.
             v.setLightCount(2);
             v.setColorMaterialEnable(true);
         },
         kFull,
         {EVA_POSITION, EVA_NORMAL, EVA_COLOR0},
         kPos | kNormal | kColor,
         {255, 255, 255, 255},
         join({{"Diffuse Color|6|17|255", "Specular Color|7|17|255", "Emsission Color|8|17|255",
                "Shininess|9|5|255", "Scene Ambient Light|26|18|255"},
               lightParameters(0),
               lightParameters(1)}),
         0},
        {"five lights on a driver of three, no colour material",
         [](auto& v, auto&) { v.setLightCount(5); },
         {4, 3, 6},
         {EVA_POSITION, EVA_NORMAL},
         kPos | kNormal,
         {255, 255, 255, 255},
         join({lit3, lightParameters(0), lightParameters(1), lightParameters(2)}),
         0},
        {"twelve lights stop at eight",
         [](auto& v, auto&) { v.setLightCount(12); },
         {4, 16, 6},
         {EVA_POSITION, EVA_NORMAL},
         kPos | kNormal,
         {255, 255, 255, 255},
         join({lit3, lightParameters(0), lightParameters(1), lightParameters(2), lightParameters(3),
               lightParameters(4), lightParameters(5), lightParameters(6), lightParameters(7)}),
         0},
        {"generated unit 0 before fed unit 1",
         [](auto& v, auto& f) {
             // Unit 0's coordinates are generated from the normal, so it has no texture matrix and
             // no coordinate attribute, yet it still takes slot 0. Unit 1 is the first fed unit
             // and reads EVA_TEXCOORD0, but sits in slot 1. Hence one coordinate attribute beside
             // two client arrays, bits 1 and 2.
             f = activeUnits(2);
             v.setTexGen(0, ETGT_SPHERE_MAP);
         },
         kFull,
         {EVA_POSITION, EVA_TEXCOORD0, EVA_NORMAL, EVA_COLOR0},
         kPos | bit(1) | bit(2) | kNormal | kColor,
         {0, 1, 255, 255},
         {"Diffuse Color|6|17|255", "Texture0|2|13|0", "Texture1|2|13|1", "Texture Matrix1|3|11|1"},
         255},
        {"two generated units",
         [](auto& v, auto& f) {
             // With both units generated, no coordinate attribute and no texture matrix remain,
             // while both slots and their client arrays stay.
             f = activeUnits(2);
             v.setTexGen(0, ETGT_SIMPLE_SPHERE_MAP);
             v.setTexGen(1, ETGT_SPHERE_MAP);
         },
         kFull,
         {EVA_POSITION, EVA_NORMAL, EVA_COLOR0},
         kPos | bit(1) | bit(2) | kNormal | kColor,
         {0, 1, 255, 255},
         {"Diffuse Color|6|17|255", "Texture0|2|13|0", "Texture1|2|13|1"},
         255},
        {"three units on a driver of two",
         [](auto&, auto& f) { f = activeUnits(3); },
         {2, 8, 6},
         {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_COLOR0},
         kPos | bit(1) | bit(2) | kColor,
         {0, 1, 255, 255},
         {"Diffuse Color|6|17|255", "Texture0|2|13|0", "Texture Matrix0|3|11|0", "Texture1|2|13|1",
          "Texture Matrix1|3|11|1"},
         255},
        {"a unit count of seven stops at four units",
         [](auto&, auto& f) { f = activeUnits(7); },
         {8, 8, 6},
         {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_TEXCOORD2, EVA_TEXCOORD3, EVA_COLOR0},
         kPos | bit(1) | bit(2) | bit(3) | bit(4) | kColor,
         {0, 1, 2, 3},
         {"Diffuse Color|6|17|255", "Texture0|2|13|0", "Texture Matrix0|3|11|0", "Texture1|2|13|1",
          "Texture Matrix1|3|11|1", "Texture2|2|13|2", "Texture Matrix2|3|11|2", "Texture3|2|13|3",
          "Texture Matrix3|3|11|3"},
         255},
        {"combine reading the constant colour only",
         [](auto&, auto& f) {
             // The unit is active but none of its three sources is the texture, so it gets no
             // texture parameter, matrix, slot or coordinate attribute. The environment colour is
             // all that it adds.
             f = activeUnits(1);
             SFixedGLShaderTexEnv& e = f.TexEnv[0];
             e.EnvMode = ETEM_COMBINE;
             e.setRGBMode(ETCM_INTERPOLATE);
             e.setAlphaMode(ETCM_INTERPOLATE);
             const E_TEXTURE_COMBINE_SOURCE s[] = {ETCS_PREVIOUS, ETCS_PRIMARY_COLOR,
                                                   ETCS_CONSTANT};
             for (unsigned k = 0; k < 3; ++k) {
                 e.setRGBSource(k, s[k]);
                 e.setAlphaSource(k, s[k]);
             }
             // Writing EnvMode leaves the usage flags as they were, so they are recomputed once
             // the modes and sources are in place.
             e.updateTextureFlags();
         },
         kFull,
         {EVA_POSITION, EVA_COLOR0},
         kPos | kColor,
         {255, 255, 255, 255},
         {"Diffuse Color|6|17|255", "Texture Env Color0|4|17|0"},
         255},
        {"blend reads texture and constant",
         [](auto&, auto& f) {
             // Blend reads the constant as well as the texture, so the environment colour follows
             // the unit's texture and matrix.
             f = activeUnits(1);
             f.TexEnv[0].EnvMode = ETEM_BLEND;
             f.TexEnv[0].updateTextureFlags();
         },
         kFull,
         {EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0},
         kPos | bit(1) | kColor,
         {0, 255, 255, 255},
         {"Diffuse Color|6|17|255", "Texture0|2|13|0", "Texture Matrix0|3|11|0",
          "Texture Env Color0|4|17|0"},
         255},
        {"a point-sprite unit takes no slot and no matrix",
         [](auto&, auto& f) {
             // Unit 0 keeps its texture but needs no coordinates from the vertex. Slots are handed
             // out without gaps, so unit 1 moves down to slot 0 and EVA_TEXCOORD0, while its
             // parameters keep sub-ID 1.
             f = activeUnits(2);
             f.setPointSpriteReplace(0, true);
         },
         kFull,
         {EVA_POSITION, EVA_TEXCOORD0, EVA_COLOR0},
         kPos | bit(1) | kColor,
         {1, 255, 255, 255},
         {"Diffuse Color|6|17|255", "Texture0|2|13|0", "Texture1|2|13|1", "Texture Matrix1|3|11|1"},
         255},
        {"a generated point-sprite unit keeps its slot",
         [](auto& v, auto& f) {
             // Here generation decides: unit 0 holds slot 0 in spite of point-sprite replacement,
             // which pushes unit 1 to slot 1. Compare the row above, where unit 1 has slot 0.
             f = activeUnits(2);
             f.setPointSpriteReplace(0, true);
             v.setTexGen(0, ETGT_SPHERE_MAP);
         },
         kFull,
         {EVA_POSITION, EVA_TEXCOORD0, EVA_NORMAL, EVA_COLOR0},
         kPos | bit(1) | bit(2) | kNormal | kColor,
         {0, 1, 255, 255},
         {"Diffuse Color|6|17|255", "Texture0|2|13|0", "Texture1|2|13|1", "Texture Matrix1|3|11|1"},
         255},
        {"alpha test, clip planes 2 and 4, linear fog",
         [](auto& v, auto& f) {
             // A clip plane's sub-ID is its plane number, not its place among the enabled planes,
             // so 2 and 4 stay 2 and 4. Linear fog asks for start and end in one parameter.
             f.setAlphaTestEnable(true);
             f.setClipPlaneEnable(2, true);
             f.setClipPlaneEnable(4, true);
             v.setFogMode(EFM_LINEAR);
         },
         kFull,
         {EVA_POSITION, EVA_COLOR0},
         kPos | kColor,
         {255, 255, 255, 255},
         {"Diffuse Color|6|17|255", "Alpha Ref|10|5|255", "Clip Plane2|30|8|2",
          "Clip Plane4|30|8|4", "Fog Start End0|28|6|0", "Fog Color0|29|17|0"},
         255},
        {"clip planes past the driver's count, exponential fog",
         [](auto& v, auto& f) {
             // With three planes the driver knows numbers 0 to 2, so plane 2 stays and plane 4 is
             // dropped. Exponential fog asks for a density in place of start and end.
             f.setClipPlaneEnable(2, true);
             f.setClipPlaneEnable(4, true);
             v.setFogMode(EFM_EXP);
         },
         {4, 8, 3},
         {EVA_POSITION, EVA_COLOR0},
         kPos | kColor,
         {255, 255, 255, 255},
         {"Diffuse Color|6|17|255", "Clip Plane2|30|8|2", "Fog Density0|27|5|0",
          "Fog Color0|29|17|0"},
         255},
        {"tangent-space colour generation",
         [](auto& v, auto&) { v.setColorGen(ECG_TANGENT_SPACE_POINT_LIGHT); },
         kFull,
         {EVA_POSITION, EVA_NORMAL, EVA_COLOR0, EVA_TANGENT, EVA_BINORMAL},
         kPos | kNormal | kColor | bit(EVA_TANGENT) | bit(EVA_BINORMAL),
         {255, 255, 255, 255},
         {"Diffuse Color|6|17|255", "Light Position [0]|17|8|0"},
         0},
        {"object-space colour generation",
         [](auto& v, auto&) { v.setColorGen(ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT); },
         kFull,
         {EVA_POSITION, EVA_NORMAL, EVA_COLOR0},
         kPos | kNormal | kColor,
         {255, 255, 255, 255},
         {"Diffuse Color|6|17|255", "Light Position [0]|17|8|0"},
         0},
        // The generator reads light 0's position, which a lit shader has already.
        {"two lights and colour generation",
         [](auto& v, auto&) {
             // Generation adds the colour attribute but no parameter: six shared ones and eight
             // for each light make 22.
             v.setLightCount(2);
             v.setColorGen(ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT);
         },
         kFull,
         {EVA_POSITION, EVA_NORMAL, EVA_COLOR0},
         kPos | kNormal | kColor,
         {255, 255, 255, 255},
         join({lit3, lightParameters(0), lightParameters(1)}),
         0},
        {"a light and colour generation on a driver of none",
         [](auto& v, auto&) {
             // The light count is cut to zero, which removes the per-light parameters, but the
             // shader still counts as lit and keeps the six shared ones. Colour generation adds
             // light 0's position whatever the driver's light limit.
             v.setLightCount(1);
             v.setColorGen(ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT);
         },
         {4, 0, 6},
         {EVA_POSITION, EVA_NORMAL, EVA_COLOR0},
         kPos | kNormal | kColor,
         {255, 255, 255, 255},
         join({lit3, {"Light Position [0]|17|8|0"}}),
         0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The driver is shared by the rows, so all three limits are set again for each, and before
        // the shader is constructed from them.
        driver.setLimits(c.limits.units, c.limits.lights, c.limits.planes);
        SFixedGLShaderVertexState v;
        SFixedGLShaderFragmentState f;
        c.set(v, f);
        // Made directly: the limits must be the ones in force, not a shader interned earlier.
        const boost::intrusive_ptr<CFixedGLShader> shader =
            testsupport::adopt(new CFixedGLShader(0, "s", &v, &f, &driver));
        std::vector<E_VERTEX_ATTRIBUTE> attributes;
        std::uint32_t mask = 0;
        for (unsigned i = 0; i < shader->getVertexAttributeCount(); ++i) {
            const SShaderVertexAttributeDef& def = shader->getVertexAttributeDefs()[i];
            attributes.push_back(E_VERTEX_ATTRIBUTE(def.Type));
            // Rebuilt from the attribute list to check that the shader's own mask agrees with the
            // definitions it hands out.
            mask |= bit(def.Type);
            // 0xFFFF means that no attribute index is assigned.
            EXPECT_EQ(def.Index, 0xFFFF);
            // The null pointer is there for its type, which picks the string table of the vertex
            // attributes; the attribute number then indexes that table.
            EXPECT_STREQ(def.Name.c_str(),
                         talvek::video::getStringsInternal(
                             static_cast<E_VERTEX_ATTRIBUTE*>(nullptr))[def.Type]);
        }
        EXPECT_EQ(attributes, c.attributes);
        EXPECT_EQ(shader->getVertexAttributeMask(), mask);
        EXPECT_EQ(shader->getRequiredStreams(), c.clientArrays);
        std::vector<int> slots;
        for (unsigned n = 0; n < CFixedGLShader::SLOT_COUNT; ++n)
            slots.push_back(shader->getSlotUnit(n));
        EXPECT_EQ(slots, c.slots);
        std::vector<std::string> parameters;
        for (std::uint16_t i = 0; i < shader->getParameterCount(0); ++i) {
            const SShaderParameterDef* def = shader->getParameterDef(0, i);
            parameters.push_back(describe(*def));
            // Lights, textures and planes are separate parameters told apart by sub-ID, so none of
            // them is an array.
            EXPECT_EQ(def->ArraySize, 1u);
            EXPECT_EQ(def->Index, 0u);
        }
        EXPECT_EQ(parameters, c.parameters);
        // All parameters are in group 0, the one walked above; group 1 stays empty.
        EXPECT_EQ(shader->getParameterCount(1), 0);
        EXPECT_EQ(shader->getFirstLightSubID(), c.firstLight);
    }
    // Cutting a light, unit or plane count down to the limit is silent.
    EXPECT_EQ(log.count(), 0u);
}

// A null driver must be accepted by the constructor. Nine lights are asked for and eight remain,
// while four units and planes 0 to 5 just fit the built-in limits.
TEST_F(FixedShaderDerivationTest, WithoutADriverTheLimitsAreFourUnitsEightLightsSixPlanes)
{
    SFixedGLShaderVertexState v;
    v.setLightCount(9);
    SFixedGLShaderFragmentState f = activeUnits(4);
    for (unsigned p = 0; p < 6; ++p)
        f.setClipPlaneEnable(p, true);
    const boost::intrusive_ptr<CFixedGLShader> shader =
        testsupport::adopt(new CFixedGLShader(0, "s", &v, &f, nullptr));
    EXPECT_EQ(shader->getParameterID(ESPT_LIGHT_POSITION, 0, 0) != IShader::NO_PARAMETER, true);
    unsigned lights = 0, textures = 0, planes = 0;
    for (std::uint16_t i = 0; i < shader->getParameterCount(0); ++i) {
        const E_SHADER_PARAMETER_TYPE type = shader->getParameterDef(0, i)->getType();
        // Each comparison adds 0 or 1. Counting one type per light, texture and plane gives the
        // number that survived the limits.
        lights += type == ESPT_LIGHT_POSITION;
        textures += type == ESPT_TEXTURE;
        planes += type == ESPT_CLIP_PLANE;
    }
    EXPECT_EQ(lights, 8u);
    EXPECT_EQ(textures, 4u);
    EXPECT_EQ(planes, 6u);
}

}  // namespace

// Copying one parameter between owners reads with the source's value type and writes as the
// converting setters do, as many values as the smaller array holds; comparing needs the same
// type and count and then equal values, float colours within 0.000001, matrices flagged identity
// or equal element by element, textures and lights by identity. One table of cases over both.
#include "MaterialParameterTestSupport.h"

#include <functional>

#include "talvek/video/materialParameterHelpers.h"

namespace {

using namespace paramtest;

// Parameter 0 of each owner takes part: the first owner is the copy's destination.
struct SCase {
    const char* name;
    SParameter first, second;
    // Gives both owners their values.
    std::function<void(CTestOwner& first, CTestOwner& second)> fill;
    bool equalBefore;
    bool copies;
    // What the destination holds after the copy (nothing to check when empty).
    std::function<void(const CTestOwner& first)> check;
    bool equalAfter;
};

const float SMALL = 5e-7f;
const float LARGE = 2e-6f;

class MaterialParameterCopy : public EngineTest {};

TEST_F(MaterialParameterCopy, CopyAndCompareTable)
{
    const TexturePtr texture = makeTexture();
    const TexturePtr other = makeTexture();
    const LightPtr light = makeLight();
    Matrix translated;
    translated[13] = 4;
    // The identity's elements without its flag, and the identity but for 1e-7 (which
    // isIdentity() would call the identity).
    Matrix unflagged;
    unflagged[0] = 1;
    Matrix nearly;
    nearly[1] = 1e-7f;

    const SCase table[] = {
        {"float from int converts",
         {"a", ESPVT_FLOAT, 1},
         {"b", ESPVT_INT, 1},
         [](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, 7); },
         false,
         true,
         [](const CTestOwner& a) {
             float v = 0;
             a.getParameter(0, 0, v);
             EXPECT_EQ(v, 7.0f);
         },
         false},
        {"int from float truncates toward zero",
         {"a", ESPVT_INT, 2},
         {"b", ESPVT_FLOAT, 2},
         [](CTestOwner&, CTestOwner& b) {
             b.setParameter(0, 0, 2.9f);
             b.setParameter(0, 1, -2.9f);
         },
         false,
         true,
         [](const CTestOwner& a) {
             int v[2] = {};
             a.getParameter(0, 0, v[0]);
             a.getParameter(0, 1, v[1]);
             EXPECT_EQ(v[0], 2);
             EXPECT_EQ(v[1], -2);
         },
         false},
        {"colorf from color",
         {"a", ESPVT_COLORF, 1},
         {"b", ESPVT_COLOR, 1},
         [](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, SColor(255, 0, 51, 255)); },
         false,
         true,
         [](const CTestOwner& a) {
             SColorf v;
             a.getParameter(0, 0, v);
             EXPECT_TRUE(v.equals(SColorf(1, 0, 0.2f, 1))) << v.r << " " << v.g << " " << v.b;
         },
         false},
        {"float4 from colorf",
         {"a", ESPVT_FLOAT4, 1},
         {"b", ESPVT_COLORF, 1},
         [](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, SColorf(0.25f, 0.5f, 0.75f, 1)); },
         false,
         true,
         [](const CTestOwner& a) {
             core::vector4d<float> v;
             a.getParameter(0, 0, v);
             EXPECT_EQ(v, core::vector4d<float>(0.25f, 0.5f, 0.75f, 1));
         },
         false},
        {"float3 takes no int",
         {"a", ESPVT_FLOAT3, 1},
         {"b", ESPVT_INT, 1},
         [](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, 7); },
         false,
         false,
         [](const CTestOwner& a) {
             core::vector3d<float> v(1, 1, 1);
             a.getParameter(0, 0, v);
             EXPECT_EQ(v, core::vector3d<float>());
         },
         false},
        {"float3x3 takes no float4x4",
         {"a", ESPVT_FLOAT3X3, 1},
         {"b", ESPVT_FLOAT4X4, 1},
         [&](CTestOwner&, CTestOwner& b) { b.setParameter(0, translated); },
         false,
         false,
         {},
         false},
        {"ubyte from ubyte component by component",
         {"a", ESPVT_UBYTE, 1},
         {"b", ESPVT_UBYTE, 1},
         [](CTestOwner&, CTestOwner& b) {
             b.setParameterElement(0, 0, 0, static_cast<unsigned char>(9));
         },
         false,
         true,
         {},
         true},
        {"ubyte takes no int",
         {"a", ESPVT_UBYTE, 1},
         {"b", ESPVT_INT, 1},
         [](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, 9); },
         false,
         false,
         {},
         false},
        {"shorter destination takes the first values",
         {"a", ESPVT_FLOAT, 2},
         {"b", ESPVT_FLOAT, 3},
         [](CTestOwner&, CTestOwner& b) {
             const float v[3] = {1, 2, 3};
             b.setParameter(0, v, 0);
         },
         false,
         true,
         [](const CTestOwner& a) {
             float v[2] = {};
             a.getParameter(0, v, 0);
             EXPECT_EQ(v[0], 1.0f);
             EXPECT_EQ(v[1], 2.0f);
         },
         false},
        {"longer destination keeps its last value",
         {"a", ESPVT_FLOAT, 3},
         {"b", ESPVT_FLOAT, 2},
         [](CTestOwner& a, CTestOwner& b) {
             const float v[2] = {1, 2};
             b.setParameter(0, v, 0);
             a.setParameter(0, 2, 8.0f);
         },
         false,
         true,
         [](const CTestOwner& a) {
             float v[3] = {};
             a.getParameter(0, v, 0);
             EXPECT_EQ(v[0], 1.0f);
             EXPECT_EQ(v[1], 2.0f);
             EXPECT_EQ(v[2], 8.0f);
         },
         false},
        {"empty arrays", {"a", ESPVT_FLOAT, 0}, {"b", ESPVT_FLOAT, 0}, {}, true, true, {}, true},
        {"one empty array",
         {"a", ESPVT_FLOAT, 0},
         {"b", ESPVT_FLOAT, 1},
         {},
         false,
         true,
         {},
         false},
        {"colorf 5e-7 apart",
         {"a", ESPVT_COLORF, 1},
         {"b", ESPVT_COLORF, 1},
         [](CTestOwner& a, CTestOwner& b) {
             a.setParameter(0, 0, SColorf(0.5f, 0.5f, 0.5f, 1));
             b.setParameter(0, 0, SColorf(0.5f, 0.5f + SMALL, 0.5f, 1));
         },
         true,
         true,
         {},
         true},
        {"colorf 2e-6 apart",
         {"a", ESPVT_COLORF, 1},
         {"b", ESPVT_COLORF, 1},
         [](CTestOwner& a, CTestOwner& b) {
             a.setParameter(0, 0, SColorf(0.5f, 0.5f, 0.5f, 1));
             b.setParameter(0, 0, SColorf(0.5f, 0.5f, 0.5f + LARGE, 1));
         },
         false,
         true,
         [](const CTestOwner& a) {
             SColorf v;
             a.getParameter(0, 0, v);
             EXPECT_EQ(v.b, 0.5f + LARGE);
         },
         true},
        {"identity matrices",
         {"a", ESPVT_FLOAT4X4, 1},
         {"b", ESPVT_FLOAT4X4, 1},
         {},
         true,
         true,
         {},
         true},
        {"identity elements without the flag",
         {"a", ESPVT_FLOAT4X4, 1},
         {"b", ESPVT_FLOAT4X4, 1},
         [&](CTestOwner&, CTestOwner& b) { b.setParameter(0, unflagged); },
         true,
         true,
         {},
         true},
        {"a matrix 1e-7 off the identity",
         {"a", ESPVT_FLOAT4X4, 1},
         {"b", ESPVT_FLOAT4X4, 1},
         [&](CTestOwner&, CTestOwner& b) { b.setParameter(0, nearly); },
         false,
         true,
         [&](const CTestOwner& a) {
             Matrix v;
             a.getParameter(0, v);
             EXPECT_EQ(v, nearly);
         },
         true},
        {"a translation against the identity",
         {"a", ESPVT_FLOAT4X4, 1},
         {"b", ESPVT_FLOAT4X4, 1},
         [&](CTestOwner&, CTestOwner& b) { b.setParameter(0, translated); },
         false,
         true,
         [&](const CTestOwner& a) {
             Matrix v;
             a.getParameter(0, v);
             EXPECT_EQ(v, translated);
         },
         true},
        {"two textures",
         {"a", ESPVT_SAMPLER2D, 1},
         {"b", ESPVT_SAMPLER2D, 1},
         [&](CTestOwner& a, CTestOwner& b) {
             a.setParameter(0, 0, other);
             b.setParameter(0, 0, texture);
         },
         false,
         true,
         [&](const CTestOwner& a) {
             TexturePtr v;
             a.getParameter(0, 0, v);
             EXPECT_EQ(v, texture);
         },
         true},
        {"one texture",
         {"a", ESPVT_SAMPLER2D, 1},
         {"b", ESPVT_SAMPLER2D, 1},
         [&](CTestOwner& a, CTestOwner& b) {
             a.setParameter(0, 0, texture);
             b.setParameter(0, 0, texture);
         },
         true,
         true,
         {},
         true},
        {"a cube texture into a 2D sampler",
         {"a", ESPVT_SAMPLER2D, 1},
         {"b", ESPVT_SAMPLER_CUBE, 1},
         [&](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, texture); },
         false,
         true,
         [&](const CTestOwner& a) {
             TexturePtr v;
             a.getParameter(0, 0, v);
             EXPECT_EQ(v, texture);
         },
         false},
        {"lights",
         {"a", ESPVT_LIGHT, 1},
         {"b", ESPVT_LIGHT, 1},
         [&](CTestOwner&, CTestOwner& b) { b.setParameter(0, 0, light); },
         false,
         true,
         {},
         true},
    };
    const int textureReferences = texture->getReferenceCount();
    for (const SCase& c : table) {
        SCOPED_TRACE(c.name);
        {
            CTestOwner first({c.first});
            CTestOwner second({c.second});
            if (c.fill)
                c.fill(first, second);
            EXPECT_EQ(core::compareParameter(first, 0, second, 0), c.equalBefore);
            EXPECT_EQ(core::compareParameter(second, 0, first, 0), c.equalBefore);
            first.clearDirty();
            EXPECT_EQ(core::copyParameter(first, 0, second, 0), c.copies);
            if (!c.copies) {
                EXPECT_FALSE(first.dirty());
            }
            if (c.check)
                c.check(first);
            EXPECT_EQ(core::compareParameter(first, 0, second, 0), c.equalAfter);
        }
        EXPECT_EQ(texture->getReferenceCount(), textureReferences);
        EXPECT_EQ(light->getReferenceCount(), 1);
    }
    EXPECT_EQ(log.count(), 0u);
}

}  // namespace

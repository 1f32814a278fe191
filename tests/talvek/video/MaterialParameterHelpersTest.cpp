// Copying and comparing one parameter between two parameter owners, for every value type, with
// the references of textures and lights kept balanced and the ids and types it refuses.
#include "MaterialParameterTestSupport.h"

#include "talvek/video/materialParameterHelpers.h"

namespace {

using namespace paramtest;

// Every value type once, arrays of two values, and an empty array.
std::vector<SParameter> everyValueType()
{
    std::vector<SParameter> parameters;
    const char* const* names = getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(0));
    for (unsigned type = 0; type < ESPVT_COUNT; ++type)
        parameters.push_back({names[type], E_SHADER_PARAMETER_VALUE_TYPE(type), 2});
    parameters.push_back({"empty", ESPVT_FLOAT, 0});
    return parameters;
}

constexpr unsigned short EMPTY = ESPVT_COUNT;

// Gives value i of every parameter something other than the zero start, distinct per element.
void fill(CTestOwner& owner, const TexturePtr& texture, const LightPtr& light)
{
    for (unsigned i = 0; i < 2; ++i) {
        const int n = static_cast<int>(i) + 3;
        const float f = 0.5f + static_cast<float>(i);
        owner.setParameterElement(ESPVT_UBYTE, i, 0, static_cast<unsigned char>(n));
        owner.setParameter(ESPVT_INT, i, n);
        owner.setParameter(ESPVT_INT2, i, core::vector2d<int>(n, -n));
        owner.setParameter(ESPVT_INT3, i, core::vector3d<int>(n, 1, 2));
        owner.setParameter(ESPVT_INT4, i, core::vector4d<int>(n, 1, 2, 3));
        owner.setParameter(ESPVT_FLOAT, i, f);
        owner.setParameter(ESPVT_FLOAT2, i, core::vector2d<float>(f, 1));
        owner.setParameter(ESPVT_FLOAT3, i, core::vector3d<float>(f, 1, 2));
        owner.setParameter(ESPVT_FLOAT4, i, core::vector4d<float>(f, 1, 2, 3));
        owner.setParameterElement(ESPVT_FLOAT2X2, i, 3, f);
        owner.setParameterElement(ESPVT_FLOAT3X3, i, 8, f);
        Matrix m;
        m[13] = f;
        owner.setParameter(ESPVT_FLOAT4X4, i, m);
        for (unsigned sampler = ESPVT_SAMPLER1D; sampler <= ESPVT_SAMPLER_RECT; ++sampler)
            owner.setParameter(static_cast<unsigned short>(sampler), i, texture);
        owner.setParameter(ESPVT_COLOR, i, SColor(1, 2, 3, static_cast<unsigned char>(n)));
        owner.setParameter(ESPVT_COLORF, i, SColorf(0, 0, f, 1));
        owner.setParameter(ESPVT_LIGHT, i, light);
        owner.setParameterElement(ESPVT_TEXTURE_BIAS, i, 0, f);
    }
}

class MaterialParameterHelpers : public EngineTest {};

TEST_F(MaterialParameterHelpers, EveryValueTypeCopiesAndCompares)
{
    int texturesDeleted = 0;
    const TexturePtr texture = makeTexture(&texturesDeleted);
    const LightPtr light = makeLight();
    {
        CTestOwner source(everyValueType());
        CTestOwner destination(everyValueType());
        fill(source, texture, light);
        const int textureReferences = texture->getReferenceCount();
        for (unsigned short id = 0; id < ESPVT_COUNT; ++id) {
            SCOPED_TRACE(source.getParameterDef(id)->Name.c_str());
            EXPECT_FALSE(core::compareParameter(destination, id, source, id));
            destination.clearDirty();
            EXPECT_TRUE(core::copyParameter(destination, id, source, id));
            EXPECT_TRUE(destination.dirty());
            EXPECT_TRUE(core::compareParameter(destination, id, source, id));
            EXPECT_TRUE(core::compareParameter(source, id, destination, id));
        }
        // Five sampler parameters of two values each now also hold the texture.
        EXPECT_EQ(texture->getReferenceCount(), textureReferences + 10);
        // The second value differs from the first, so copying only one of them is seen.
        destination.setParameter(ESPVT_FLOAT3, 1, core::vector3d<float>(9, 9, 9));
        EXPECT_FALSE(core::compareParameter(destination, ESPVT_FLOAT3, source, ESPVT_FLOAT3));
        destination.setParameterElement(ESPVT_FLOAT3X3, 1, 4, 7.0f);
        EXPECT_FALSE(core::compareParameter(destination, ESPVT_FLOAT3X3, source, ESPVT_FLOAT3X3));
        EXPECT_TRUE(core::compareParameter(destination, EMPTY, source, EMPTY));
    }
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(texturesDeleted, 0);
}

TEST_F(MaterialParameterHelpers, OtherIdsTypesAndSizes)
{
    CTestOwner source({{"a", ESPVT_FLOAT, 3}, {"b", ESPVT_INT, 1}, {"c", ESPVT_FLOAT, 0}});
    CTestOwner smaller({{"a", ESPVT_FLOAT, 2}, {"b", ESPVT_FLOAT, 1}, {"d", ESPVT_FLOAT3, 1}});
    const float values[3] = {1, 2, 3};
    source.setParameter(0, values, 0);
    source.setParameter(1, 0, 5);

    // As many values as the destination holds; arrays of other sizes never compare equal.
    EXPECT_TRUE(core::copyParameter(smaller, 0, source, 0));
    float copied[2] = {};
    smaller.getParameter(0, copied, 0);
    EXPECT_EQ(copied[0], 1.0f);
    EXPECT_EQ(copied[1], 2.0f);
    EXPECT_FALSE(core::compareParameter(smaller, 0, source, 0));

    // An int read from the source is written as the float the destination holds, yet the two
    // never compare equal; a value type that takes nothing of the source's, and ids without a
    // parameter, copy and compare nothing.
    EXPECT_TRUE(core::copyParameter(smaller, 1, source, 1));
    float converted = 0;
    smaller.getParameter(1, 0, converted);
    EXPECT_EQ(converted, 5.0f);
    EXPECT_FALSE(core::compareParameter(smaller, 1, source, 1));
    smaller.clearDirty();
    EXPECT_FALSE(core::copyParameter(smaller, 2, source, 1));
    EXPECT_FALSE(smaller.dirty());
    EXPECT_FALSE(core::compareParameter(smaller, 2, source, 1));
    EXPECT_FALSE(core::copyParameter(smaller, 7, source, 0));
    EXPECT_FALSE(core::copyParameter(smaller, 0, source, 7));
    EXPECT_FALSE(core::compareParameter(smaller, 0, source, 7));
    EXPECT_FALSE(core::compareParameter(source, 2, smaller, 0));
    EXPECT_TRUE(core::compareParameter(source, 2, source, 2));
    EXPECT_EQ(log.count(), 0u);
}

}  // namespace

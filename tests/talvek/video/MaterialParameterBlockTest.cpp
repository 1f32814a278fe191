// The value block's lifetime rules: copies take their own matrices and references, dropping and
// resetting release them, matrices are stored only when they are not the identity (counted
// through the allocation hooks), the first values reset to their neutral ones, and the attribute
// form of every value type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/io/CAttributes.h"
#include "talvek/video/MaterialParameterTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace paramtest;
using core::vector2d;
using core::vector3d;
using core::vector4d;
using testsupport::TalvekAllocScope;

// The callers in these tests pass a non-zero x, so the result is not flagged as the identity and
// needs a matrix of its own in the block. Different x values tell apart which matrix a read came
// from.
Matrix translation(float x)
{
    Matrix m;
    m.setTranslation(vector3d<float>(x, 0, 0));
    return m;
}

// Each test starts with T holding the texture, both L elements holding the same light, and M
// holding an identity at element 0 and translation(2) at element 1. CUBE and F4 are left unset.
// Later reference counts build on the two asserted in SetUp.
class MaterialParameterBlock : public EngineTest {
protected:
    // Defaults a material copies: a texture, two lights, a matrix array and plain values.
    CTestOwner defaults{{{"t", ESPVT_SAMPLER2D, 1},
                         {"l", ESPVT_LIGHT, 2},
                         {"m", ESPVT_FLOAT4X4, 2},
                         {"f4", ESPVT_FLOAT4, 3},
                         {"cube", ESPVT_SAMPLER_CUBE, 1}}};
    // Parameter ids are positions in the definition list above, so the enumerators must keep the
    // same order as that list.
    enum : unsigned short { T, L, M, F4, CUBE };
    // Goes to 1 when the last reference to the texture is released.
    int deleted = 0;
    TexturePtr texture = makeTexture(&deleted);
    LightPtr light = makeLight();

    void SetUp() override
    {
        ASSERT_TRUE(defaults.setParameter(T, 0, texture));
        ASSERT_TRUE(defaults.setParameter(L, 0, light));
        ASSERT_TRUE(defaults.setParameter(L, 1, light));
        ASSERT_TRUE(defaults.setParameter(M, 1, translation(2)));
        // One reference belongs to the fixture's pointer and one to the T slot. A failed ASSERT
        // here keeps the test body from running on wrong starting counts.
        ASSERT_EQ(texture->getReferenceCount(), 2);
        // The fixture's pointer plus two slots: a light set in two elements is counted once per
        // element.
        ASSERT_EQ(light->getReferenceCount(), 3);
    }
};

TEST_F(MaterialParameterBlock, ACopyHoldsReferencesAndMatricesOfItsOwn)
{
    {
        // Opened before the copy is built, so that the constructor's own allocations are counted.
        const TalvekAllocScope allocations;
        CTestOwner copy(defaults);
        EXPECT_EQ(allocations.allocationsSince(), 1);  // the one non-identity matrix
        // The copy adds one reference per filled slot: the texture goes from 2 to 3, and the light
        // from 3 to 5 because two elements hold it.
        EXPECT_EQ(texture->getReferenceCount(), 3);
        EXPECT_EQ(light->getReferenceCount(), 5);
        // Different addresses mean the matrix was duplicated. A shared one would be freed twice,
        // and a write to one owner would show in the other.
        EXPECT_NE(copy.slotPointer(M, 1), defaults.slotPointer(M, 1));
        EXPECT_EQ(copy.slotPointer(M, 0), nullptr);

        // Written over the copied matrix, then the source is read back: it must still give 2, not
        // 7.
        ASSERT_TRUE(copy.setParameter(M, 1, translation(7)));
        Matrix source;
        ASSERT_TRUE(defaults.getParameter(M, 1, source));
        EXPECT_EQ(source, translation(2));
    }
    // The copy is gone here. The counts are back to those of SetUp, and the source's matrix is
    // still readable, so the copy released just what it had taken itself.
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_EQ(light->getReferenceCount(), 3);
    Matrix source;
    ASSERT_TRUE(defaults.getParameter(M, 1, source));
    EXPECT_EQ(source, translation(2));
}

TEST_F(MaterialParameterBlock, ResetReleasesWhatWasSetAndTakesTheDefaultsAgain)
{
    CTestOwner material(defaults);
    int otherDeleted = 0;
    {
        const TexturePtr other = makeTexture(&otherDeleted);
        ASSERT_TRUE(material.setParameter(CUBE, 0, other));
        // Replacing the copied texture releases it, so its count falls from 3 to 2. The new
        // texture then has three holders: the local pointer, CUBE and T.
        ASSERT_TRUE(material.setParameter(T, 0, other));
        EXPECT_EQ(texture->getReferenceCount(), 2);
        EXPECT_EQ(other->getReferenceCount(), 3);
    }
    // The local pointer has ended, so the two slots hold the last references to the other texture.
    // Reset has to release both for it to be deleted, including CUBE, which has no texture in the
    // defaults to replace it.
    material.reset(defaults);
    EXPECT_EQ(otherDeleted, 1);
    // Held again by the fixture, the defaults and the material.
    EXPECT_EQ(texture->getReferenceCount(), 3);
    TexturePtr read;
    ASSERT_TRUE(material.getParameter(T, 0, read));
    EXPECT_EQ(read, texture);
}

TEST_F(MaterialParameterBlock, DestructionReleasesEveryReference)
{
    const TalvekAllocScope allocations;
    {
        CTestOwner copy(defaults);
        // Declared after the copy and therefore destroyed before it, which leaves the copy's slot
        // with the last reference to this light.
        const LightPtr another = makeLight();
        // Element 1 gives up the fixture's light here, so destroying the copy has to release one
        // reference to each of two lights.
        ASSERT_TRUE(copy.setParameter(L, 1, another));
        EXPECT_EQ(another->getReferenceCount(), 2);
    }
    EXPECT_EQ(allocations.leakedBlocks(), 0);
    EXPECT_EQ(light->getReferenceCount(), 3);
    texture.reset();
    EXPECT_EQ(deleted, 0);  // the defaults still hold it
    // Releases the texture's last reference and both light slots, taking the light from 3 to 1,
    // the fixture's own pointer.
    defaults.dropParameters();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(light->getReferenceCount(), 1);
}

TEST_F(MaterialParameterBlock, OnlyNonIdentityMatricesAreStored)
{
    const TalvekAllocScope allocations;
    // The slot is already empty, and an empty slot stands for the identity, so there is nothing to
    // allocate.
    ASSERT_TRUE(defaults.setParameter(M, 0, Matrix()));
    EXPECT_EQ(allocations.allocationsSince(), 0);
    EXPECT_EQ(defaults.slotPointer(M, 0), nullptr);

    ASSERT_TRUE(defaults.setParameter(M, 0, translation(1)));
    EXPECT_EQ(allocations.allocationsSince(), 1);
    EXPECT_EQ(allocations.leakedBytes(), 68);  // 16 floats and the identity flag, padded
    ASSERT_TRUE(defaults.setParameter(M, 0, translation(3)));
    EXPECT_EQ(allocations.allocationsSince(), 1);  // the held matrix is overwritten

    // Only the flag counts: a matrix equal to the identity without its flag is stored.
    Matrix unflagged;
    // Writing through the index operator clears the flag even though the element already was 1,
    // which gives identity values without the flag.
    unflagged[0] = 1.0f;
    ASSERT_FALSE(unflagged.getIdentityFlag());
    ASSERT_TRUE(defaults.setParameter(M, 0, unflagged));
    EXPECT_NE(defaults.slotPointer(M, 0), nullptr);

    // Storing the flagged identity in an occupied slot frees its matrix and empties the slot. The
    // matrix of element 1 was allocated in SetUp, before the scope, and so does not count as
    // leaked.
    ASSERT_TRUE(defaults.setParameter(M, 0, core::IdentityMatrix));
    EXPECT_EQ(defaults.slotPointer(M, 0), nullptr);
    EXPECT_EQ(allocations.leakedBlocks(), 0);
    // Starts as a translation so that the read has to overwrite it. Without an element index the
    // read takes element 0, as element 1 still holds translation(2).
    Matrix read = translation(5);
    ASSERT_TRUE(defaults.getParameter(M, read));
    EXPECT_TRUE(read.getIdentityFlag());
}

TEST_F(MaterialParameterBlock, AMatrixThatCannotBeAllocatedIsRefused)
{
    // The armed failure is used up by the one allocation the next call attempts, so it is armed
    // again before each case.
    testsupport::failNextTalvekAllocs(1);
    EXPECT_FALSE(defaults.setParameter(M, 0, translation(1)));
    EXPECT_EQ(defaults.slotPointer(M, 0), nullptr);
    testsupport::failNextTalvekAllocs(1);
    // Writing a single component of an empty slot also needs a matrix allocated first. When that
    // fails, the call returns false and the slot stays the identity.
    EXPECT_FALSE(defaults.setParameterElement<float>(M, 0, 3, 1.0f));
    EXPECT_EQ(defaults.slotPointer(M, 0), nullptr);

    testsupport::failNextTalvekAllocs(1);
    // Element 1 of M is the one matrix the defaults hold, so the single failure hits exactly that
    // allocation. A constructor has no result to return, which is why the log is checked.
    CTestOwner copy(defaults);  // the copy falls back to the identity and says so
    EXPECT_EQ(copy.slotPointer(M, 1), nullptr);
    EXPECT_TRUE(log.contains(
        "IMaterialParameters::grabParameters: no memory for a matrix of parameter: m"));
}

TEST_F(MaterialParameterBlock, DroppingOneParameter)
{
    ASSERT_TRUE(defaults.setParameter(F4, 0, vector4d<float>(1, 2, 3, 4)));
    // Dropping releases references and matrices. A plain value owns nothing, so its numbers stay
    // readable afterwards.
    defaults.dropParameter(F4);
    vector4d<float> kept;
    ASSERT_TRUE(defaults.getParameter(F4, 0, kept));
    EXPECT_EQ(kept, vector4d<float>(1, 2, 3, 4));
    // The owner has five parameters, so this id is out of range and the call changes nothing.
    defaults.dropParameter(99);
    EXPECT_EQ(texture->getReferenceCount(), 2);
    defaults.dropParameter(T);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(defaults.slotPointer(T), nullptr);
    // Dropping goes through the whole array, not just element 0: the matrix here sits in element
    // 1.
    defaults.dropParameter(M);
    EXPECT_EQ(defaults.slotPointer(M, 1), nullptr);
}

// Calls init and exit itself. The inner block ends the owner, the light and the remaining
// references before exit runs.
TEST(MaterialParameterIdentity, ResetsTheFirstValueOfEveryParameter)
{
    ASSERT_TRUE(talvek::init());
    {
        CTestOwner owner({{"u", ESPVT_UBYTE, 1},
                          {"i4", ESPVT_INT4, 1},
                          {"f3", ESPVT_FLOAT3, 1},
                          {"f4", ESPVT_FLOAT4, 3},
                          {"m3", ESPVT_FLOAT3X3, 1},
                          {"m", ESPVT_FLOAT4X4, 1},
                          {"cube", ESPVT_SAMPLER_CUBE, 1},
                          {"c", ESPVT_COLOR, 1},
                          {"cf", ESPVT_COLORF, 1},
                          {"l", ESPVT_LIGHT, 1},
                          {"tb", ESPVT_TEXTURE_BIAS, 1}});
        // Every plain value byte 0x41 first; the reference slots stay empty until set.
        unsigned char* block = owner.getParameterBlock();
        // Writes raw bytes from a parameter's offset onwards. A run may span several neighbouring
        // parameters, so the byte counts below depend on the definition order and on values packed
        // without gaps.
        const auto fill = [&](unsigned short id, std::size_t bytes) {
            std::memset(block + owner.getParameterDef(id)->Index, 0x41, bytes);
        };
        // Ids 0 to 4 take 1 + 16 + 12 + 48 + 36 = 113 bytes. Ids 5, 6 and 9 are left out because
        // their slots hold pointers, and setting them later would treat the pattern as an address
        // to release.
        fill(0, 1 + 16 + 12 + 48 + 36);
        fill(7, 4 + 16);
        fill(10, 4);
        int deleted = 0;
        // The texture is passed as a temporary, so the slot holds its sole reference and the
        // deletion count shows directly whether the slot was released.
        ASSERT_TRUE(owner.setParameter(6, 0, makeTexture(&deleted)));
        ASSERT_TRUE(owner.setParameter(5, translation(1)));
        const LightPtr light = makeLight();
        ASSERT_TRUE(owner.setParameter(9, 0, light));
        // Clears the marks left by the setters above, so the last check shows that resetting to
        // the identity does not itself mark the owner dirty.
        owner.clearDirty();

        owner.initParametersToIdentity();
        EXPECT_EQ(block[0], 0);
        vector4d<int> i4;
        ASSERT_TRUE(owner.getParameter(1, 0, i4));
        EXPECT_EQ(i4, vector4d<int>(0, 0, 0, 0));
        vector3d<float> f3;
        ASSERT_TRUE(owner.getParameter(2, 0, f3));
        EXPECT_EQ(f3, vector3d<float>(0, 0, 0));
        vector4d<float> f4[3];
        ASSERT_TRUE(owner.getParameter(3, f4, 0));
        // Just the first of the three elements becomes ones. The next still holds the fill
        // pattern, which as a float is about 12.08.
        EXPECT_EQ(f4[0], vector4d<float>(1, 1, 1, 1));
        EXPECT_NE(f4[1], vector4d<float>(1, 1, 1, 1));
        EXPECT_EQ(block[owner.getParameterDef(4)->Index], 0x41);  // float3x3 unchanged
        EXPECT_EQ(owner.slotPointer(5), nullptr);
        EXPECT_EQ(deleted, 1);
        SColor c;
        ASSERT_TRUE(owner.getParameter(7, 0, c));
        EXPECT_EQ(c, SColor(255, 255, 255, 255));
        SColorf cf;
        ASSERT_TRUE(owner.getParameter(8, 0, cf));
        EXPECT_TRUE(cf.equals(SColorf(1, 1, 1, 1), 0));
        EXPECT_EQ(light->getReferenceCount(), 1);
        EXPECT_EQ(block[owner.getParameterDef(10)->Index], 0x41);  // TextureBias unchanged
        EXPECT_FALSE(owner.dirty());
    }
    EXPECT_TRUE(talvek::exit());
}

// Lists the names of the group currently pushed, in stored order, so comparing the result checks
// order as well as content.
std::vector<std::string> attributeNames(io::IAttributes* set)
{
    std::vector<std::string> names;
    for (int i = 0; i < set->getAttributeCount(); ++i)
        names.push_back(set->getAttributeName(i));
    return names;
}

class MaterialParameterAttributes : public EngineTest {
protected:
    // Built anew with the fixture for each test, so groups written by one test are not seen by
    // another.
    const boost::intrusive_ptr<io::CAttributes> set = testsupport::adopt(new io::CAttributes);
};

TEST_F(MaterialParameterAttributes, GroupsPerParameterWithHeaderAndValues)
{
    CTestOwner owner({{"one", ESPVT_FLOAT, 1, ESPT_SHININESS},
                      {"three", ESPVT_INT2, 3},
                      {"none", ESPVT_COLOR, 0},
                      {"bias", ESPVT_TEXTURE_BIAS, 1, ESPT_TEXTURE_BIAS},
                      {"u", ESPVT_UBYTE, 2},
                      {"m3", ESPVT_FLOAT3X3, 1},
                      {"m2", ESPVT_FLOAT2X2, 1},
                      {"emission", ESPVT_COLORF, 1, ESPT_EMISSION_COLOR}});
    ASSERT_TRUE(owner.setParameter(0, 0, 0.5f));
    // Sets the last of three elements, so that a value written under the wrong index would show.
    ASSERT_TRUE(owner.setParameter(1, 2, vector2d<int>(-4, 5)));
    owner.serializeAttributes(set.get());
    // One group per parameter, even for the one with array size 0.
    EXPECT_EQ(set->getGroupsCount(), 8);
    const std::vector<std::string> header = {"Type", "Value Type", "Array Size"};

    set->push("one");
    // An array of size 1 names its value "value"; longer arrays use the index in brackets.
    EXPECT_EQ(attributeNames(set.get()),
              (std::vector<std::string>{"Type", "Value Type", "Array Size", "value"}));
    EXPECT_STREQ(set->getEnum("Type"), "Shininess");
    EXPECT_STREQ(set->getEnum("Value Type"), "float");
    EXPECT_EQ(set->getInt("Array Size"), 1);
    EXPECT_EQ(set->getAttributeType("value"), io::EAK_FLOAT);
    EXPECT_EQ(set->getFloat("value"), 0.5f);
    set->pop();

    set->push("three");
    EXPECT_EQ(attributeNames(set.get()),
              (std::vector<std::string>{"Type", "Value Type", "Array Size", "[0]", "[1]", "[2]"}));
    EXPECT_EQ(set->getAttributeType("[2]"), io::EAK_VECTOR2DI);
    EXPECT_EQ(set->getString("[2]"), "-4, 5");
    set->pop();

    // The first has no elements to write; the other four have value types that get no value
    // attribute, so their groups end after the header.
    for (const char* headerOnly : {"none", "bias", "u", "m3", "m2"}) {
        set->push(headerOnly);
        EXPECT_EQ(attributeNames(set.get()), header) << headerOnly;
        set->pop();
    }
    set->push("emission");
    EXPECT_STREQ(set->getEnum("Type"), "Emsission Color");
    EXPECT_EQ(set->getAttributeType("value"), io::EAK_COLORF);
    set->pop();
}

TEST_F(MaterialParameterAttributes, EveryWrittenValueTypeReadsBack)
{
    // The eight plain types come first and together, because the byte comparison below covers one
    // run from the start of the block.
    const std::vector<SParameter> parameters = {
        {"i", ESPVT_INT, 1},       {"i2", ESPVT_INT2, 1},          {"i3", ESPVT_INT3, 1},
        {"i4", ESPVT_INT4, 2},     {"f", ESPVT_FLOAT, 1},          {"f2", ESPVT_FLOAT2, 1},
        {"f3", ESPVT_FLOAT3, 1},   {"f4", ESPVT_FLOAT4, 1},        {"m", ESPVT_FLOAT4X4, 3},
        {"t", ESPVT_SAMPLER1D, 1}, {"c", ESPVT_COLOR, 1},          {"cf", ESPVT_COLORF, 1},
        {"l", ESPVT_LIGHT, 1},     {"cube", ESPVT_SAMPLER_CUBE, 1}};
    CTestOwner source(parameters);
    const TexturePtr texture = makeTexture();
    const LightPtr light = makeLight();
    ASSERT_TRUE(source.setParameter(0, 0, -7));
    ASSERT_TRUE(source.setParameter(1, 0, vector2d<int>(1, -2)));
    ASSERT_TRUE(source.setParameter(2, 0, vector3d<int>(3, 4, 5)));
    ASSERT_TRUE(source.setParameter(3, 1, vector4d<int>(6, 7, 8, 9)));
    ASSERT_TRUE(source.setParameter(4, 0, 0.25f));
    ASSERT_TRUE(source.setParameter(5, 0, vector2d<float>(1.5f, -2.5f)));
    ASSERT_TRUE(source.setParameter(6, 0, vector3d<float>(0.5f, 1, 2)));
    ASSERT_TRUE(source.setParameter(7, 0, vector4d<float>(4, 3, 2, 1)));
    ASSERT_TRUE(source.setParameter(8, 1, translation(4)));
    ASSERT_TRUE(source.setParameter(9, 0, texture));
    ASSERT_TRUE(source.setParameter(10, 0, SColor(10, 20, 30, 40)));
    ASSERT_TRUE(source.setParameter(11, 0, SColorf(0.5f, 0.25f, 0.125f, 1)));
    ASSERT_TRUE(source.setParameter(12, 0, light));
    ASSERT_TRUE(source.setParameter(13, 0, texture));
    source.serializeAttributes(set.get());

    CTestOwner copy(parameters);
    ASSERT_TRUE(copy.setParameter(8, 0, translation(9)));  // read back as the identity
    copy.clearDirty();
    // Opened after the translation above was stored, so it counts just what reading back
    // allocates.
    const TalvekAllocScope allocations;
    copy.deserializeAttributes(set.get());
    EXPECT_EQ(allocations.allocationsSince(), 1);  // the one translation
    EXPECT_EQ(copy.slotPointer(8, 0), nullptr);
    EXPECT_EQ(copy.slotPointer(8, 2), nullptr);
    // Reading attributes back does not mark the owner dirty, unlike the setters, whose marks were
    // cleared above.
    EXPECT_FALSE(copy.dirty());
    // The sizes of ids 0 to 7, with 32 for the two int4 elements: 96 bytes. The run stops before
    // the matrices, whose slots hold pointers that differ between the owners.
    const std::size_t bytes = 4 + 8 + 12 + 32 + 4 + 8 + 12 + 16;
    EXPECT_EQ(std::memcmp(copy.getParameterBlock(), source.getParameterBlock(), bytes), 0);
    Matrix m;
    ASSERT_TRUE(copy.getParameter(8, 1, m));
    EXPECT_EQ(m, translation(4));
    TexturePtr t;
    ASSERT_TRUE(copy.getParameter(9, 0, t));
    EXPECT_EQ(t, texture);
    ASSERT_TRUE(copy.getParameter(13, 0, t));
    EXPECT_EQ(t, texture);
    SColor c;
    ASSERT_TRUE(copy.getParameter(10, 0, c));
    EXPECT_EQ(c, SColor(10, 20, 30, 40));
    SColorf cf;
    ASSERT_TRUE(copy.getParameter(11, 0, cf));
    EXPECT_TRUE(cf.equals(SColorf(0.5f, 0.25f, 0.125f, 1), 0));
    LightPtr l;
    ASSERT_TRUE(copy.getParameter(12, 0, l));
    EXPECT_EQ(l, light);
    EXPECT_EQ(light->getReferenceCount(), 5);  // ours, source, copy, the set, l
}

TEST_F(MaterialParameterAttributes, ValuesReadByPositionAndUnwrittenTypesNotRead)
{
    CTestOwner owner({{"rect", ESPVT_SAMPLER_RECT, 1},
                      {"bias", ESPVT_TEXTURE_BIAS, 1},
                      {"m3", ESPVT_FLOAT3X3, 1},
                      {"f", ESPVT_FLOAT, 2}});
    const TexturePtr texture = makeTexture();
    ASSERT_TRUE(owner.setParameter(0, 0, texture));
    // Non-zero values in the bias and in the last matrix component make sure that the zeros found
    // in the copy are not simply copied ones.
    ASSERT_TRUE(owner.setParameterElement<float>(1, 0, 0, 2.0f));
    ASSERT_TRUE(owner.setParameterElement<float>(2, 0, 8, 3.0f));
    owner.serializeAttributes(set.get());
    set->push("rect");
    EXPECT_EQ(set->getAttributeType("value"), io::EAK_TEXTURE);
    set->pop();
    set->push("f");  // renamed values still count by position; a missing one reads as 0
    // Positions 0 to 2 are the header attributes, so position 3 is the first value.
    set->setAttribute(3, 6.0f);
    set->pop();

    // The last array is one longer than the one written. Its third element is set to 9 below, and
    // has to read back as 0 because the set has no value for it.
    CTestOwner copy({{"rect", ESPVT_SAMPLER_RECT, 1},
                     {"bias", ESPVT_TEXTURE_BIAS, 1},
                     {"m3", ESPVT_FLOAT3X3, 1},
                     {"f", ESPVT_FLOAT, 3}});
    ASSERT_TRUE(copy.setParameter(3, 2, 9.0f));
    copy.deserializeAttributes(set.get());
    // A rectangle texture is written to the set but not read from it, so the slot stays empty.
    EXPECT_EQ(copy.slotPointer(0), nullptr);
    const unsigned char* block = copy.getParameterBlock();
    // Skips the pointer slot of the texture, then covers the bias (4 bytes) and the float3x3 (36
    // bytes), which keep their initial zeros.
    EXPECT_EQ(std::vector<unsigned char>(block + sizeof(void*), block + sizeof(void*) + 40),
              std::vector<unsigned char>(40, 0));
    float f[3];
    ASSERT_TRUE(copy.getParameter(3, f, 0));
    EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{6.0f, 0.0f, 0.0f}));
}

}  // namespace

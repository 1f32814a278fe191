// The shader parameter vocabulary: the two name tables, the value-type storage tables and the
// attribute form of a parameter definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/SShaderParameterDef.h"
#include "talvek/video/detail/EShaderParameterTypeDetail.h"

namespace {

using namespace talvek::video;
using Inspection = detail::SShaderParameterTypeInspection;

// Copies a null-terminated name table into a vector, so that one comparison covers spelling, order
// and length. The table must end with a null entry, or the loop would run past it.
std::vector<std::string> tableOf(const char* const* table)
{
    std::vector<std::string> names;
    for (; *table; ++table)
        names.emplace_back(*table);
    return names;
}

// Position is as important as spelling, because the enum value is the index into this table. The
// strings also go into serialized attributes, where ESPT_FOG_COLOR is written as "Fog Color", so
// renaming an entry would change what is stored and what can be read back.
TEST(ShaderParameterVocabulary, ParameterTypeNamesAreTheStoredSpellings)
{
    const std::vector<std::string> expected = {"Constant",
                                               "Color",
                                               "Texture",
                                               "Texture Matrix",
                                               "Texture Env Color",
                                               "Ambient Color",
                                               "Diffuse Color",
                                               "Specular Color",
                                               "Emsission Color",
                                               "Shininess",
                                               "Alpha Ref",
                                               "Bone Matrices",
                                               "Bone Texture",
                                               "Bone Texture Params",
                                               "Bone Quaternions",
                                               "Weight Mask",
                                               "Light",
                                               "Light Position",
                                               "Light Direction",
                                               "Light Attenuation",
                                               "Light Ambient Color",
                                               "Light Diffuse Color",
                                               "Light Specular Color",
                                               "Light Spot Exponent",
                                               "Light Spot Cutoff",
                                               "Light Cone Angles",
                                               "Scene Ambient Light",
                                               "Fog Density",
                                               "Fog Start End",
                                               "Fog Color",
                                               "Clip Plane",
                                               "Point Size",
                                               "Model Matrix",
                                               "View Matrix",
                                               "Projection Matrix",
                                               "Model View Matrix",
                                               "Model View Projection Matrix",
                                               "Model Matrix Inverse",
                                               "View Matrix Inverse",
                                               "Model View Inverse",
                                               "Model View Projection Inverse",
                                               "Model Matrix Inverse Transpose",
                                               "View Matrix Inverse Transpose",
                                               "Model View Matrix Inverse Transpose",
                                               "Model View Projection Inverse Transpose",
                                               "Model Matrix Transpose",
                                               "View Matrix Transpose",
                                               "Model View Matrix Transpose",
                                               "Model View Projection Matrix Transpose",
                                               "Projection Matrix Inverse",
                                               "Projection Matrix Transpose",
                                               "Projection Matrix Inverse Transpose",
                                               "Texture Bias",
                                               "Camera Near and Far",
                                               "Viewport",
                                               "Viewport Dimensions",
                                               "Viewport Dimensions Inverse",
                                               "Time"};
    EXPECT_EQ(tableOf(getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr))),
              expected);
    EXPECT_EQ(expected.size(), std::size_t(ESPT_COUNT));
    // The last entry sits at index 57, so the table has 58 names. Inserting a type anywhere before
    // it shifts this value and fails here.
    EXPECT_EQ(ESPT_TIME, 57);
    // The unknown marker lies outside the table and must not be used as an index into it.
    EXPECT_EQ(ESPT_UNKNOWN, 255);
}

// As with the parameter types, the index of a name is its enum value, from "ubyte" at 0 to
// "TextureBias" at 20. The case of the letters differs between entries and has to be kept, as in
// "samplerCUBE" and "TextureBias".
TEST(ShaderParameterVocabulary, ValueTypeNames)
{
    const std::vector<std::string> expected = {
        "ubyte",     "int",       "int2",       "int3",        "int4",        "float",
        "float2",    "float3",    "float4",     "float2x2",    "float3x3",    "float4x4",
        "sampler1D", "sampler2D", "sampler3D",  "samplerCUBE", "samplerRECT", "color",
        "colorf",    "light",     "TextureBias"};
    EXPECT_EQ(tableOf(getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr))),
              expected);
    EXPECT_EQ(expected.size(), std::size_t(ESPVT_COUNT));
    // 255 is the largest value that fits the one-byte ValueType field checked in the next test, so
    // the marker can be stored there without loss.
    EXPECT_EQ(ESPVT_UNKNOWN, 255);
}

// The widths limit what a definition can hold: SubID has one byte and so ends at 255, which agrees
// with the 8 bits kept when a sub-ID is guessed from a name. Array size and index have four bytes
// each.
TEST(ShaderParameterVocabulary, DefinitionFieldsHaveTheirStoredWidths)
{
    const SShaderParameterDef def;
    EXPECT_EQ(sizeof(def.Type), 2u);
    EXPECT_EQ(sizeof(def.ValueType), 1u);
    EXPECT_EQ(sizeof(def.SubID), 1u);
    EXPECT_EQ(sizeof(def.ArraySize), 4u);
    EXPECT_EQ(sizeof(def.Index), 4u);
}

// One row per value type: base type, elements, bytes in a value block, convertible from.
struct SInspectionRow {
    E_SHADER_PARAMETER_VALUE_TYPE type;
    unsigned baseType;
    unsigned elements;
    unsigned size;
    std::vector<E_SHADER_PARAMETER_VALUE_TYPE> from;
};

// Compares the four storage tables with one hand-written row per value type. Size is usually
// elements times the size of the base type: FLOAT3X3 has 9 floats and takes 36 bytes, COLOR has 4
// bytes. FLOAT4X4 is the exception among the numeric types, with 16 elements but only a pointer in
// the value block. Code that computes offsets therefore has to use the size table and not
// multiply.
TEST(ShaderParameterVocabulary, InspectionTablesDescribeEveryValueType)
{
    // Matrix, texture and light slots hold one pointer each.
    const unsigned P = sizeof(void*);
    // Conversion works in both directions within two groups: INT with FLOAT, and FLOAT4 with COLOR
    // and COLORF. The other types accept only themselves, even where the layout is the same, so
    // TEXTURE_BIAS does not accept FLOAT and FLOAT2X2 does not accept FLOAT4.
    const std::vector<SInspectionRow> rows = {
        {ESPVT_UBYTE, ESPVT_UBYTE, 1, 1, {ESPVT_UBYTE}},
        {ESPVT_INT, ESPVT_INT, 1, 4, {ESPVT_INT, ESPVT_FLOAT}},
        {ESPVT_INT2, ESPVT_INT, 2, 8, {ESPVT_INT2}},
        {ESPVT_INT3, ESPVT_INT, 3, 12, {ESPVT_INT3}},
        {ESPVT_INT4, ESPVT_INT, 4, 16, {ESPVT_INT4}},
        {ESPVT_FLOAT, ESPVT_FLOAT, 1, 4, {ESPVT_INT, ESPVT_FLOAT}},
        {ESPVT_FLOAT2, ESPVT_FLOAT, 2, 8, {ESPVT_FLOAT2}},
        {ESPVT_FLOAT3, ESPVT_FLOAT, 3, 12, {ESPVT_FLOAT3}},
        {ESPVT_FLOAT4, ESPVT_FLOAT, 4, 16, {ESPVT_FLOAT4, ESPVT_COLOR, ESPVT_COLORF}},
        {ESPVT_FLOAT2X2, ESPVT_FLOAT, 4, 16, {ESPVT_FLOAT2X2}},
        {ESPVT_FLOAT3X3, ESPVT_FLOAT, 9, 36, {ESPVT_FLOAT3X3}},
        {ESPVT_FLOAT4X4, ESPVT_FLOAT, 16, P, {ESPVT_FLOAT4X4}},
        {ESPVT_SAMPLER1D, ESPVT_SAMPLER1D, 1, P, {ESPVT_SAMPLER1D}},
        {ESPVT_SAMPLER2D, ESPVT_SAMPLER2D, 1, P, {ESPVT_SAMPLER2D}},
        {ESPVT_SAMPLER3D, ESPVT_SAMPLER3D, 1, P, {ESPVT_SAMPLER3D}},
        {ESPVT_SAMPLER_CUBE, ESPVT_SAMPLER_CUBE, 1, P, {ESPVT_SAMPLER_CUBE}},
        {ESPVT_SAMPLER_RECT, ESPVT_SAMPLER_RECT, 1, P, {ESPVT_SAMPLER_RECT}},
        {ESPVT_COLOR, ESPVT_UBYTE, 4, 4, {ESPVT_FLOAT4, ESPVT_COLOR, ESPVT_COLORF}},
        {ESPVT_COLORF, ESPVT_FLOAT, 4, 16, {ESPVT_FLOAT4, ESPVT_COLOR, ESPVT_COLORF}},
        {ESPVT_LIGHT, ESPVT_LIGHT, 1, P, {ESPVT_LIGHT}},
        {ESPVT_TEXTURE_BIAS, ESPVT_FLOAT, 1, 4, {ESPVT_TEXTURE_BIAS}},
    };
    // The row number is used as an index into the storage tables, so a missing or extra row has to
    // stop the test before the loop.
    ASSERT_EQ(rows.size(), std::size_t(ESPVT_COUNT));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SInspectionRow& row = rows[i];
        // Adds the name of the value type to failure messages, which would otherwise show only
        // numbers.
        SCOPED_TRACE(getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr))[i]);
        // A row out of place would be compared with the table entries of another type, so this
        // stops the test instead of reporting misleading differences.
        ASSERT_EQ(unsigned(row.type), i);
        EXPECT_EQ(Inspection::ValueTypeBaseType[i], row.baseType);
        EXPECT_EQ(Inspection::ValueTypeArraySize[i], row.elements);
        EXPECT_EQ(Inspection::ValueTypeSize[i], row.size);
        std::uint32_t mask = 0;
        // Bit n stands for the value type with enum value n. INT accepts INT (1) and FLOAT (5),
        // which gives 2 + 32 = 34. COLOR accepts types 8, 17 and 18, which gives 0x60100. The 21
        // types fit in the 32 bits of the mask.
        for (E_SHADER_PARAMETER_VALUE_TYPE from : row.from)
            mask |= 1u << from;
        EXPECT_EQ(Inspection::Convertions[i], mask);
    }
}

// Adds nothing to the base fixture; it gives the attribute tests a suite name of their own.
class ShaderParameterDefAttributes : public shadertest::EngineTest {};

TEST_F(ShaderParameterDefAttributes, WritesItsGroup)
{
    // The arguments after the value type are array size, index and sub-ID, in that order. The
    // three numbers differ, so a swap of two fields would show in the checks below.
    const SShaderParameterDef def(talvek::core::SSharedString("uFogColor"), ESPT_FOG_COLOR,
                                  ESPVT_COLORF, 3, 40, 2);
    talvek::io::CAttributes attributes;
    def.serializeAttributes(&attributes);

    // Writing must leave the attributes at the root, where there is one group and no loose values.
    // The five values become visible only after setGroup enters that group.
    EXPECT_EQ(attributes.getAttributeCount(), 0);
    ASSERT_EQ(attributes.getGroupsCount(), 1);
    attributes.setGroup(0);
    EXPECT_EQ(attributes.getGroupName(), "uFogColor");
    ASSERT_EQ(attributes.getAttributeCount(), 5);
    // The order in which the values are written is checked too, not just their presence.
    const char* const names[] = {"Type", "ValueType", "SubID", "ArraySize", "Index"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(attributes.getAttributeName(i), names[i]);
    // Both enums are stored as names from the string tables and not as numbers, so stored data
    // survives a renumbering but not a renaming.
    EXPECT_STREQ(attributes.getEnum("Type"), "Fog Color");
    EXPECT_STREQ(attributes.getEnum("ValueType"), "colorf");
    EXPECT_EQ(attributes.getInt("SubID"), 2);
    EXPECT_EQ(attributes.getInt("ArraySize"), 3);
    EXPECT_EQ(attributes.getInt("Index"), 40);
}

// The stored definition and the target share a name but differ in all five other fields. After
// reading, Type and SubID must have the stored values, 7 for the latter, while value type, array
// size and index keep what the target was built with.
TEST_F(ShaderParameterDefAttributes, ReadsOnlyTypeAndSubId)
{
    const talvek::core::SSharedString name("diffuse");
    talvek::io::CAttributes attributes;
    SShaderParameterDef(name, ESPT_SPECULAR_COLOR, ESPVT_FLOAT4, 8, 100, 7)
        .serializeAttributes(&attributes);

    // The name has to equal that of the written definition, because the name selects the group to
    // read.
    SShaderParameterDef def(name, ESPT_CONSTANT, ESPVT_COLOR, 1, 12, 0);
    def.deserializeAttributes(&attributes);
    EXPECT_EQ(def.Type, ESPT_SPECULAR_COLOR);
    EXPECT_EQ(def.SubID, 7);
    EXPECT_EQ(def.ValueType, ESPVT_COLOR);
    EXPECT_EQ(def.ArraySize, 1u);
    EXPECT_EQ(def.Index, 12u);
    EXPECT_TRUE(def.Name == name);
}

TEST_F(ShaderParameterDefAttributes, MissingOrUnknownValuesLeaveTheDefinition)
{
    talvek::io::CAttributes attributes;
    // Builds the group by hand, with a type name that is not in the table and no SubID at all. The
    // pop returns to the root, where reading a definition starts looking for its group.
    attributes.push("p");
    attributes.addEnum("Type", "Sparkle", nullptr);
    attributes.pop();

    SShaderParameterDef def(talvek::core::SSharedString("p"), ESPT_TIME, ESPVT_FLOAT, 1, 0, 4);
    def.deserializeAttributes(&attributes);
    // Neither the unknown name nor the missing value may reset a field: the type does not turn
    // into ESPT_UNKNOWN and the sub-ID stays 4.
    EXPECT_EQ(def.Type, ESPT_TIME);
    EXPECT_EQ(def.SubID, 4);

    // No group is called "q", so reading changes nothing and must not pick up values from "p". The
    // sub-ID is left out here, which shows that the constructor's default is NO_SUB_ID and that it
    // survives the read.
    SShaderParameterDef other(talvek::core::SSharedString("q"), ESPT_VIEWPORT, ESPVT_FLOAT4, 1, 0);
    other.deserializeAttributes(&attributes);
    EXPECT_EQ(other.Type, ESPT_VIEWPORT);
    EXPECT_EQ(other.SubID, SShaderParameterDef::NO_SUB_ID);
}

}  // namespace

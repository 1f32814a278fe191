/*
 * Compares the display names of the render enumerations with lists written out here. A helper
 * template fetches the name table of an enumeration by its type, and a shared check walks each
 * table up to its closing null entry and compares names, order and length with the enumeration's
 * count value. Because a table is indexed by enumerator, order matters as much as spelling. The
 * last test ties single enumerators to their names and numbers, which the list comparison alone
 * cannot do.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/video/detail/EFixedShaderStateStrings.h"
#include "talvek/video/detail/ELightTypeStrings.h"
#include "talvek/video/detail/ERenderStatesStrings.h"

namespace {

using namespace talvek::video;
using Names = std::vector<std::string>;

// The null pointer carries just a type: it selects the getStringsInternal that belongs to E, so no
// value of the enumeration is needed.
template <typename E> const char* const* table()
{
    return getStringsInternal(static_cast<E*>(nullptr));
}

// The names up to the closing null entry, after at most `limit` entries.
Names namesOf(const char* const* table, std::size_t limit = 64)
{
    Names names;
    for (std::size_t i = 0; table[i] && i < limit; ++i)
        names.push_back(table[i]);
    // The null entry is not copied, so the size of the result is also the index at which the table
    // ended.
    return names;
}

struct SCase {
    const char* enumeration;
    const char* const* table;
    // Taken from the enumeration itself, not from the list beside it, so an enumerator added
    // without a name makes the two disagree.
    int count;  // the enumeration's count value
    Names names;
};

void expectTables(const std::vector<SCase>& cases)
{
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.enumeration);
        // Ends the check before the table is read; a null table would otherwise be dereferenced by
        // namesOf.
        ASSERT_NE(c.table, nullptr);
        EXPECT_EQ(namesOf(c.table), c.names);
        EXPECT_EQ(static_cast<int>(c.names.size()), c.count);
        // The null entry must directly follow the last name. For E_SHADE_MODEL that means two
        // names, ESM_COUNT equal to 2 and null at index 2.
        EXPECT_EQ(c.table[c.names.size()], nullptr);
    }
}

TEST(RenderEnumNames, FixedShaderStateTables)
{
    // Strings are compared character for character, so case, punctuation and a trailing space all
    // count. A name changed in a table has to be changed here in the same way.
    expectTables({
        {"E_SHADE_MODEL", table<E_SHADE_MODEL>(), ESM_COUNT, {"Flat", "Smooth"}},
        {"E_FOG_MODE", table<E_FOG_MODE>(), EFM_COUNT, {"None", "Linear", "Exp", "Exp2"}},
        {"E_RENDER_HINT", table<E_RENDER_HINT>(), ERH_COUNT, {"Fastest", "Nicest", "Don't Care"}},
        {"E_TEXTURE_ENV_MODE",
         table<E_TEXTURE_ENV_MODE>(),
         ETEM_COUNT,
         {"Modulate", "Replace", "Decal", "Blend", "Add", "Combine"}},
        {"E_TEXTURE_COMBINE_MODE",
         table<E_TEXTURE_COMBINE_MODE>(),
         ETCM_COUNT,
         {"Modulate", "Replace", "Add", "Add Signed", "Interpolate", "Substract", "DOT3 RGB"}},
        {"E_TEXTURE_COMBINE_SOURCE",
         table<E_TEXTURE_COMBINE_SOURCE>(),
         ETCS_COUNT,
         {"Texture", "Constant", "Previous", "Primary Color"}},
        {"E_TEXTURE_COMBINE_OPERAND",
         table<E_TEXTURE_COMBINE_OPERAND>(),
         ETCO_COUNT,
         {"Source Color", "1 - Source Color", "Source Alpha", "1 - Source Alpha"}},
        {"E_TEX_GEN_TYPE",
         table<E_TEX_GEN_TYPE>(),
         ETGT_COUNT,
         {"None", "Simple Sphere Map", "Sphere Map"}},
        {"E_COLOR_GEN",
         table<E_COLOR_GEN>(),
         ECG_COUNT,
         {"None", "Skinned Mesh - ObjectSpace Directional Light",
          "Skinned Mesh - ObjectSpace Point Light", "ObjectSpace Directional Light",
          "ObjectSpace Point Light", "TangentSpace Directional Light",
          "TangentSpace Point Light "}},
        {"E_PSP_TEXTURE_FUNC_MODE",
         table<E_PSP_TEXTURE_FUNC_MODE>(),
         EPTFM_COUNT,
         {"Modulate", "Replace", "Decal", "Blend", "Add"}},
        {"E_PSP_TEXTURE_FUNC_COLOR",
         table<E_PSP_TEXTURE_FUNC_COLOR>(),
         EPTFC_COUNT,
         {"RGB", "RGBA"}},
        {"E_PSP_TEXTURE_MAP_MODE",
         table<E_PSP_TEXTURE_MAP_MODE>(),
         EPTMM_COUNT,
         {"UV Map", "Projection Map", "Shade Map"}},
        {"E_PSP_TEXTURE_PROJECTION_MAP_MODE",
         table<E_PSP_TEXTURE_PROJECTION_MAP_MODE>(),
         EPTPMM_COUNT,
         {"Projection with Vertex coordinates (Vx, Vy, Vz)",
          "Projection with Texture coordinates (U, V, 0)",
          "Projection with Normalized normal coordinates (Nx/|N|, Ny/|N|, Nz/|N|)",
          "Projection with Normal coordinates (Nx, Ny, Nz)"}},
        {"E_PSP_LIGHT_MODE",
         table<E_PSP_LIGHT_MODE>(),
         EPLM_COUNT,
         {"single color", "Separate specular color"}},
    });
}

TEST(RenderEnumNames, LightTypeTable)
{
    expectTables({{"E_LIGHT_TYPE",
                   table<E_LIGHT_TYPE>(),
                   ELT_COUNT,
                   {"Point", "Spot", "Directional", "Ambient"}}});
    // Pins the storage size: a different underlying type would leave the names and the count
    // intact but change the layout of whatever stores the value.
    EXPECT_EQ(sizeof(E_LIGHT_TYPE), 2u);
}

TEST(RenderEnumNames, RenderStateTables)
{
    // Position in a list is the enumerator's number. In E_COMPARE_FUNC "Always" is at index 7 and
    // "Separate" at 8, which makes nine names for ECFN_COUNT.
    expectTables({
        {"E_BLEND_FACTOR",
         table<E_BLEND_FACTOR>(),
         EBF_COUNT,
         {"Zero", "One", "Source Color", "1 - Source Color", "Source Alpha", "1 - Source Alpha",
          "Destination Color", "1 - Destination Color", "Destination Alpha",
          "1 - Destination Alpha", "Constant Color", "1 - Constant Color", "Constant Alpha",
          "1 - Constant Alpha", "Source Alpha Saturate", "Separate"}},
        {"E_BLEND_EQUATION",
         table<E_BLEND_EQUATION>(),
         EBE_COUNT,
         {"Add", "Subtract", "Reverse Subtract", "Min", "Max", "Separate"}},
        {"E_FACE_SIDE", table<E_FACE_SIDE>(), EFS_COUNT, {"Back", "Front", "Front and Back"}},
        {"E_FACE_WINDING", table<E_FACE_WINDING>(), EFW_COUNT, {"Counterclockwise", "Clockwise"}},
        {"E_COMPARE_FUNC",
         table<E_COMPARE_FUNC>(),
         ECFN_COUNT,
         {"Never", "Less", "Equal", "Less or Equal", "Greater", "Not Equal", "Greater or Equal",
          "Always", "Separate"}},
        {"E_POLYGON_MODE", table<E_POLYGON_MODE>(), EPM_COUNT, {"Fill", "Line", "Point"}},
        {"E_STENCIL_OP",
         table<E_STENCIL_OP>(),
         ESO_COUNT,
         {"Keep", "Zero", "Replace", "Increment", "Increment Wrap", "Decrement", "Decrement Wrap",
          "Separate"}},
    });
}

// The values that other parts of the engine name by number.
TEST(RenderEnumNames, ValuesNamedElsewhere)
{
    // Two enumerators that change places keep the count and the table as they were, so the tests
    // above would still pass; looking a name up through its enumerator catches that.
    EXPECT_STREQ(table<E_BLEND_FACTOR>()[EBF_SRC_ALPHA], "Source Alpha");
    EXPECT_STREQ(table<E_BLEND_FACTOR>()[EBF_ONE_MINUS_SRC_ALPHA], "1 - Source Alpha");
    EXPECT_STREQ(table<E_BLEND_FACTOR>()[EBF_DST_ALPHA], "Destination Alpha");
    // The plain number catches an enumerator and its name moving together, where the lookup by
    // name would still agree.
    EXPECT_EQ(EBF_DST_ALPHA, 8);
    EXPECT_STREQ(table<E_COMPARE_FUNC>()[ECFN_LESS_OR_EQUAL], "Less or Equal");
    EXPECT_EQ(ECFN_LESS_OR_EQUAL, 3);
    EXPECT_STREQ(table<E_COMPARE_FUNC>()[ECFN_ALWAYS], "Always");
    EXPECT_EQ(ECFN_ALWAYS, 7);
    // Seven names occupy 0 to 6, so this is the last enumerator before the count value, as
    // ELT_AMBIENT is with 3 among four.
    EXPECT_EQ(ECG_TANGENT_SPACE_POINT_LIGHT, 6);
    EXPECT_EQ(ELT_AMBIENT, 3);
}

}  // namespace

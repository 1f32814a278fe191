/*
 * Ties the table of extension names to its enum: the name at index i belongs to the enumerator of
 * value i, and getGLExtensionValue leads from the name back to i. An entry added or moved on one
 * side alone shifts the numbers after it, which the fixed indices here bring to light.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "talvek/video/gl/detail/EGLExtension.h"

using namespace talvek::video;

namespace {

TEST(GLExtension, TableHoldsEveryNameInRegistryOrder)
{
    // The null pointer carries no data; its type says which enum's names are wanted. The table
    // ends with a null entry, which stops the loops.
    const char* const* names = getStringsInternal(static_cast<E_GL_EXTENSION*>(nullptr));
    unsigned count = 0;
    while (names[count])
        ++count;
    EXPECT_EQ(count, 432u);
    EXPECT_EQ(unsigned(EGLE_COUNT), 432u);
    // The first and last of each run: ARB, other desktop, ES.
    const struct {
        // The last two rows lie inside runs: 197 between 83 and 363, 401 between 364 and 431.
        unsigned Index;
        const char* Name;
    } boundaries[] = {{0, "GL_ARB_multitexture"},
                      {82, "GL_ARB_transform_feedback3"},
                      {83, "GL_EXT_abgr"},
                      {363, "GL_NV_vertex_attrib_integer_64bit"},
                      {364, "GL_OES_blend_equation_separate"},
                      {431, "GL_IMG_multisampled_render_to_texture"},
                      {401, "GL_OES_texture_npot"},
                      {197, "GL_EXT_texture_filter_anisotropic"}};
    for (const auto& boundary : boundaries) {
        EXPECT_STREQ(names[boundary.Index], boundary.Name);
        EXPECT_EQ(unsigned(getGLExtensionValue(boundary.Name)), boundary.Index);
    }
}

TEST(GLExtension, EnumeratorsFollowTheNames)
{
    EXPECT_EQ(unsigned(EGLE_OES_texture_npot), 401u);
    EXPECT_EQ(unsigned(EGLE_EXT_texture_filter_anisotropic), 197u);
    EXPECT_EQ(unsigned(EGLE_IMG_multisampled_render_to_texture), 431u);
}

TEST(GLExtension, LookupIsExactAndBytewise)
{
    // A mere prefix, a trailing blank, other case, empty and null must all miss.
    EXPECT_EQ(getGLExtensionValue("GL_OES_texture_np"), EGLE_UNKNOWN);
    EXPECT_EQ(getGLExtensionValue("GL_OES_texture_npot "), EGLE_UNKNOWN);
    EXPECT_EQ(getGLExtensionValue("gl_oes_texture_npot"), EGLE_UNKNOWN);
    EXPECT_EQ(getGLExtensionValue(""), EGLE_UNKNOWN);
    EXPECT_EQ(getGLExtensionValue(nullptr), EGLE_UNKNOWN);
}

TEST(GLExtension, NamesAreUnique)
{
    const char* const* names = getStringsInternal(static_cast<E_GL_EXTENSION*>(nullptr));
    // Of two equal names the lookup could return one index only, so the other would fail here.
    for (unsigned i = 0; names[i]; ++i)
        EXPECT_EQ(unsigned(getGLExtensionValue(names[i])), i) << names[i];
}

}  // namespace

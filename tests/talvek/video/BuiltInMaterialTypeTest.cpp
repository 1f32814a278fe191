// The built-in material types on the null driver: renderers built from the default effects file
// written by the kit, their table and its names, and the retry of types whose build failed.
#include <gtest/gtest.h>

#include <cstdio>

#include "BuiltInMaterialTestSupport.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace talvek;
using builtintest::CCountingFileSystem;
using builtintest::NONE;
using builtintest::SDefaultEffectsRoot;

TEST(BuiltInMaterialTypes, NamesCloseWithANullEntry)
{
    // The null pointer carries no value; its type alone picks the table of this enumeration.
    const char* const* names =
        video::getStringsInternal(static_cast<video::E_MATERIAL_TYPE*>(nullptr));
    EXPECT_EQ(names, video::builtInMaterialTypeNames);
    EXPECT_STREQ(names[video::EMT_UNLIT_NON_TEXTURED], "Unlit Non Textured");
    EXPECT_STREQ(names[video::EMT_TODO], "**** TODO ****");
    EXPECT_STREQ(names[video::EMT_UNLIT_MULTI_TEXTURED_BLEND], "Unlit Multi Textured Blend");
    // The null entry lets a reader walk the names without knowing their count.
    EXPECT_EQ(names[video::EMT_COUNT], nullptr);
}

TEST(BuiltInMaterialTypes, NullDriverBuildsThemFromTheDefaultEffects)
{
    // The root comes before the device, so that the data path and the counting factory are in
    // place when the device is made; it also outlives the device.
    SDefaultEffectsRoot root;
    const testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    testsupport::CQuietNullDevice device(log);
    builtintest::expectBuiltInTypes(device, log);
}

// A failed build is not remembered: with the file moved away, two requests for two types try it
// twice, and no type gets a renderer. Opens are counted before the file is looked for, so the
// failed ones count too.
TEST(BuiltInMaterialTypes, AFailedBuildIsTriedAgainOnTheNextRequest)
{
    SDefaultEffectsRoot root;
    const std::string file = root.folder.file("DefaultEffects.bdae");
    const std::string kept = root.folder.file("kept.bdae");
    ASSERT_EQ(std::rename(file.c_str(), kept.c_str()), 0);
    testsupport::LogCapture log;
    testsupport::CQuietNullDevice device(log);
    video::CMaterialRendererManager& renderers =
        *device.getVideoDriver()->getMaterialRendererManager();
    const int before = CCountingFileSystem::effectsOpens();

    EXPECT_EQ(renderers.createMaterialRenderer(video::EMT_UNLIT_TEXTURED_NO_DEPTH), NONE);
    EXPECT_FALSE(renderers.createMaterialInstance(video::EMT_UNLIT_NON_TEXTURED));
    EXPECT_EQ(CCountingFileSystem::effectsOpens(), before + 2);
    for (unsigned type = 0; type < video::EMT_COUNT; ++type)
        EXPECT_EQ(renderers.getBuiltInRendererId(type), NONE) << type;

    ASSERT_EQ(std::rename(kept.c_str(), file.c_str()), 0);
    EXPECT_NE(renderers.createMaterialRenderer(video::EMT_UNLIT_TEXTURED_NO_DEPTH), NONE);
    EXPECT_EQ(CCountingFileSystem::effectsOpens(), before + 3);
    // This type was not asked for after the file came back; the third open built it along with the
    // requested one.
    EXPECT_NE(renderers.getBuiltInRendererId(video::EMT_UNLIT_NON_TEXTURED), NONE);
}

}  // namespace

// What the tests of the built-in material types and of the 2D driver share: a data root holding
// the default effects written by `databuild defaulteffects`, devices whose file system counts
// how often the effects file is opened, and the checks every driver kind must pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/device/CEngineFactory.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace builtintest {

using namespace talvek;

// The engine's file system, counting the opens of the default effects file.
class CCountingFileSystem : public io::CFileSystem {
public:
    io::IReadFile* createAndOpenFile(const char* name) override
    {
        if (name && std::strstr(name, "DefaultEffects.bdae"))
            ++effectsOpens();
        return io::CFileSystem::createAndOpenFile(name);
    }
    static int& effectsOpens()
    {
        static int opens = 0;
        return opens;
    }
};

class CCountingEngineFactory : public CEngineFactory {
public:
    boost::intrusive_ptr<io::IFileSystem> createFileSystem() override
    {
        return new CCountingFileSystem();
    }
};

// Registers the counting factory for the rest of the test program (it outlives every device).
inline void useCountingFileSystem()
{
    static CCountingEngineFactory factory;
}

// A temporary data root with the default effects and their shaders, for the scope.
class SDefaultEffectsRoot {
public:
    SDefaultEffectsRoot()
    {
        useCountingFileSystem();
        const std::string command = std::string(DATABUILD_TOOL) + " defaulteffects " +
                                    testsupport::shellQuote(folder.path());
        EXPECT_EQ(testsupport::runCommand(command), 0) << command;
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder.path().c_str());
    }
    ~SDefaultEffectsRoot() { m_gAppPath[0] = '\0'; }
    SDefaultEffectsRoot(const SDefaultEffectsRoot&) = delete;
    SDefaultEffectsRoot& operator=(const SDefaultEffectsRoot&) = delete;

    testsupport::TempDir folder;
};

constexpr std::uint16_t NONE = video::CMaterialRendererManager::INVALID_ID;

// What every driver kind must do with the built-in types, from a manager that has built none.
inline void expectBuiltInTypes(IDevice& device, testsupport::LogCapture& log)
{
    video::CMaterialRendererManager& renderers =
        *device.getVideoDriver()->getMaterialRendererManager();
    int& opens = CCountingFileSystem::effectsOpens();
    const int before = opens;

    // The first request builds every named type from one open of the file.
    const std::uint16_t first = renderers.createMaterialRenderer(video::EMT_UNLIT_TEXTURED_BLEND);
    EXPECT_EQ(opens, before + 1);
    EXPECT_EQ(first, renderers.getBuiltInRendererId(video::EMT_UNLIT_TEXTURED_BLEND));
    for (unsigned type = 0; type < video::EMT_COUNT; ++type) {
        SCOPED_TRACE(video::builtInMaterialTypeNames[type]);
        const std::uint16_t id = renderers.getBuiltInRendererId(type);
        if (type == video::EMT_TODO) {
            EXPECT_EQ(id, NONE);
            continue;
        }
        ASSERT_NE(id, NONE);
        EXPECT_STREQ(renderers.getRenderer(id)->getName(), video::builtInMaterialTypeNames[type]);
        EXPECT_EQ(renderers.getProperties(id).BuiltInType, type);
    }
    // Built types come from the table; the placeholder type and values outside the enumeration
    // never open the file.
    EXPECT_EQ(renderers.createMaterialRenderer(video::EMT_UNLIT_NON_TEXTURED),
              renderers.getBuiltInRendererId(video::EMT_UNLIT_NON_TEXTURED));
    log.clear();
    EXPECT_EQ(renderers.createMaterialRenderer(video::EMT_TODO), NONE);
    EXPECT_FALSE(renderers.createMaterialInstance(video::EMT_TODO));
    EXPECT_TRUE(log.texts().empty());
    for (unsigned type : {unsigned(video::EMT_COUNT), 0xFFFFFFFFu}) {
        log.clear();
        EXPECT_EQ(renderers.createMaterialRenderer(type), NONE);
        EXPECT_EQ(log.texts(), (std::vector<std::string>{
                                   "CMaterialRendererManager::createMaterialRenderer: built-in "
                                   "material type " +
                                   std::to_string(type) + " out of range"}));
        EXPECT_FALSE(renderers.createMaterialInstance(type));
    }
    EXPECT_EQ(opens, before + 1);

    // Each instance is new, of the type's renderer, and not the renderer's cached material.
    const std::uint16_t textured = renderers.getBuiltInRendererId(video::EMT_UNLIT_TEXTURED_BLEND);
    {
        const boost::intrusive_ptr<video::CMaterial> a =
            renderers.createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
        const boost::intrusive_ptr<video::CMaterial> b =
            renderers.createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->getMaterialRenderer(), renderers.getRenderer(textured));
        EXPECT_EQ(b->getMaterialRenderer(), renderers.getRenderer(textured));
        EXPECT_NE(a, renderers.getMaterialInstance(textured));
    }

    // A removed type is built again on its next request; the others keep their renderers.
    const std::uint16_t noDepth =
        renderers.getBuiltInRendererId(video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH);
    ASSERT_TRUE(renderers.removeRenderer(noDepth, true));
    EXPECT_EQ(renderers.getBuiltInRendererId(video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH), NONE);
    const std::uint16_t rebuilt =
        renderers.createMaterialRenderer(video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH);
    EXPECT_EQ(opens, before + 2);
    ASSERT_NE(rebuilt, NONE);
    EXPECT_STREQ(renderers.getRenderer(rebuilt)->getName(), "Unlit Non Textured No Depth");
    EXPECT_EQ(renderers.getBuiltInRendererId(video::EMT_UNLIT_TEXTURED_BLEND), textured);
}

}  // namespace builtintest

// What the shader tests share: the engine running over a fresh data root with its logger
// installed, a null device and a null driver whose current shader can be set, and a shader that
// carries definitions.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/IBatchBaker.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace shadertest {

using CTestDevice = testsupport::CQuietNullDevice;

// The null driver, with the current shader settable.
class CTestDriver : public talvek::video::CNullDriver {
public:
    explicit CTestDriver(talvek::IDevice* device) : CNullDriver(device) {}
    void setCurrentShader(talvek::video::IShader* shader) { m_currentShader = shader; }
};

// A shader with definitions of its own, counting how often it freed its driver resources.
class CTestShader : public talvek::video::IShader {
public:
    CTestShader(std::uint16_t id, const char* name, talvek::video::IVideoDriver* driver,
                std::uint32_t hash = 0)
        : IShader(id, name, driver), m_hash(hash)
    {
    }

    void setAttributes(std::vector<talvek::video::SShaderVertexAttributeDef> defs)
    {
        m_attributes = std::move(defs);
        setVertexAttributeDefs(m_attributes.data(), static_cast<std::uint8_t>(m_attributes.size()));
    }
    void setParameters(unsigned stage, std::vector<talvek::video::SShaderParameterDef> defs)
    {
        m_parameters[stage] = std::move(defs);
        setParameterDefs(stage, m_parameters[stage].data(),
                         static_cast<std::uint16_t>(m_parameters[stage].size()));
    }
    void setMask(std::uint32_t mask) { m_vertexAttributeMask = mask; }
    void setFirstLight(std::uint8_t subId) { m_firstLightSubID = subId; }

    void releaseDriverSpecificResources() override { ++releases; }
    std::uint32_t getHashValue() const override { return m_hash; }
    std::uint32_t getShaderSize() const override { return 0; }

    int releases = 0;

private:
    std::uint32_t m_hash;
    std::vector<talvek::video::SShaderVertexAttributeDef> m_attributes;
    std::vector<talvek::video::SShaderParameterDef> m_parameters[STAGE_COUNT];
};

// A shader named "batched" whose hash is `hash`, with `baker` registered under that hash to
// bake its batches.
inline boost::intrusive_ptr<CTestShader>
makeBatchedShader(talvek::video::IVideoDriver& driver, std::uint32_t hash,
                  const boost::intrusive_ptr<talvek::video::IBatchBaker>& baker)
{
    boost::intrusive_ptr<CTestShader> shader(new CTestShader(0, "batched", &driver, hash), false);
    talvek::BakerMap[hash] = baker;
    return shader;
}

// The engine running (shared strings need its heaps) over an empty data root, a logger installed
// and the log captured. Everything allocated through the hooks must be freed by the end.
class EngineTest : public ::testing::Test {
protected:
    // The engine starts before the fixture's own members (a device among them).
    EngineTest()
    {
        std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str());
        running = talvek::init();
    }
    // After the fixture's own members (drivers, shaders) are gone.
    ~EngineTest() override
    {
        talvek::BakerMap.clear();
        EXPECT_TRUE(talvek::exit());
        EXPECT_EQ(allocations.leakedBlocks(), 0);
        talvek::io::CFileSystem::WorkingDirectory[0] = '\0';
        m_gAppPath[0] = '\0';
    }

    void SetUp() override { ASSERT_TRUE(running); }

    testsupport::TalvekAllocScope allocations;
    testsupport::TempDir root;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    bool running = false;
};

}  // namespace shadertest

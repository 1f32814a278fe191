// What the shader tests share: the engine running over a fresh data root with its logger
// installed, and small doubles of the shaders' neighbours (a device that only has a file system,
// a driver that only tracks its current shader and makes client-memory buffers) plus a shader
// that carries definitions.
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
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/CClientBuffer.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace shadertest {

class CTestDevice : public talvek::IDevice {
public:
    CTestDevice() : IDevice(talvek::io::createFileSystem()) {}
};

class CTestDriver : public talvek::video::IVideoDriver {
public:
    explicit CTestDriver(talvek::IDevice* device) : IVideoDriver(device) {}
    talvek::video::E_DRIVER_TYPE getDriverType() const override { return talvek::video::EDT_NULL; }

    boost::intrusive_ptr<talvek::video::IBuffer> createBuffer(talvek::video::E_BUFFER_TYPE type,
                                                              talvek::video::E_BUFFER_USAGE usage,
                                                              unsigned size, void* data,
                                                              bool takeOwnership) override
    {
        return testsupport::makeClientBuffer(type, usage, size, data, takeOwnership);
    }

    talvek::video::IShader* getCurrentShader() const { return m_currentShader; }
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

// The engine running (shared strings need its heaps) over an empty data root, a logger installed
// and the log captured. Everything allocated through the hooks must be freed by the end.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() { std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str()); }
    // After the fixture's own members (drivers, shaders) are gone.
    ~EngineTest() override
    {
        talvek::BakerMap.clear();
        EXPECT_TRUE(talvek::exit());
        EXPECT_EQ(allocations.leakedBlocks(), 0);
        talvek::io::CFileSystem::WorkingDirectory[0] = '\0';
        m_gAppPath[0] = '\0';
    }

    void SetUp() override { ASSERT_TRUE(talvek::init()); }

    testsupport::TalvekAllocScope allocations;
    testsupport::TempDir root;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
};

}  // namespace shadertest

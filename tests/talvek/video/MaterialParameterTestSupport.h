// What the parameter tests share: the engine running (shared strings need its init steps) over a
// data root of its own with the engine logger, a log capture and a leak check; small doubles of
// a texture and a light whose references the tests count; and a parameter owner built like a
// material (definitions laid out in order, a value block, two dirty masks that setDirty() sets).
#pragma once

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <cstring>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/io/IoTestFixture.h"
#include "talvek/video/CLight.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/SShaderParameterDef.h"
#include "talvek/video/detail/EShaderParameterTypeDetail.h"
#include "talvek/video/detail/IMaterialParameters.h"
#include "testsupport/talvek/CTestTexture.h"

namespace paramtest {

using namespace talvek;
using namespace talvek::video;
using Matrix = core::CMatrix4<float>;
using TexturePtr = boost::intrusive_ptr<ITexture>;
using LightPtr = boost::intrusive_ptr<CLight>;

// A texture that only counts: its references through getReferenceCount, its deletion here.
class CTestTexture : public testsupport::CTestTexture {
public:
    explicit CTestTexture(int* deleted = nullptr) : m_deleted(deleted) {}
    ~CTestTexture() override
    {
        if (m_deleted)
            ++*m_deleted;
    }

private:
    int* m_deleted;
};

inline TexturePtr makeTexture(int* deleted = nullptr)
{
    return TexturePtr(new CTestTexture(deleted));
}

inline LightPtr makeLight()
{
    return CLight::allocate();
}

class EngineTest : public iotest::DataRootTest {
protected:
    EngineTest() { running = init(); }
    ~EngineTest() override
    {
        if (running)
            exit();
    }
    bool running = false;
};

struct SParameter {
    const char* name;
    E_SHADER_PARAMETER_VALUE_TYPE valueType;
    unsigned arraySize;
    E_SHADER_PARAMETER_TYPE type = ESPT_CONSTANT;
};

// Owns its definitions and value block like a material: values laid out in order with no gap,
// a copy takes its source's bytes and then grabParameters(), destruction drops the parameters.
struct STestOwnerBase {};

class CTestOwner : public detail::IMaterialParameters<CTestOwner, STestOwnerBase> {
public:
    explicit CTestOwner(const std::vector<SParameter>& parameters)
    {
        std::uint32_t offset = 0;
        for (const SParameter& p : parameters) {
            m_defs.emplace_back(core::SSharedString(p.name), p.type, p.valueType, p.arraySize,
                                offset);
            offset +=
                detail::SShaderParameterTypeInspection::ValueTypeSize[p.valueType] * p.arraySize;
        }
        m_block.assign(offset, 0);
    }
    CTestOwner(const CTestOwner& other) : m_defs(other.m_defs), m_block(other.m_block)
    {
        grabParameters();
    }
    CTestOwner& operator=(const CTestOwner&) = delete;
    ~CTestOwner() { dropParameters(); }

    // Back to the values of `defaults` (same definitions), as a material resets.
    void reset(const CTestOwner& defaults)
    {
        dropParameters();
        m_block = defaults.m_block;
        grabParameters();
    }

    const SShaderParameterDef* getParameterDef(unsigned short id) const
    {
        return id < m_defs.size() ? &m_defs[id] : nullptr;
    }
    unsigned char* getParameterBlock() { return m_block.data(); }
    const unsigned char* getParameterBlock() const { return m_block.data(); }
    unsigned short getParameterIdEnd() const { return static_cast<unsigned short>(m_defs.size()); }
    void setDirty()
    {
        parametersDirty = 0xFF;
        hashDirty = 0xFF;
    }
    void clearDirty() { parametersDirty = hashDirty = 0; }
    bool dirty() const { return parametersDirty != 0 || hashDirty != 0; }

    // The pointer a reference or matrix slot of parameter id holds at element i.
    const void* slotPointer(unsigned short id, unsigned i = 0) const
    {
        const void* pointer;
        std::memcpy(
            &pointer,
            m_block.data() + m_defs[id].Index +
                i * detail::SShaderParameterTypeInspection::ValueTypeSize[m_defs[id].ValueType],
            sizeof(pointer));
        return pointer;
    }

    unsigned char parametersDirty = 0;
    unsigned char hashDirty = 0;

private:
    std::vector<SShaderParameterDef> m_defs;
    std::vector<unsigned char> m_block;
};

}  // namespace paramtest

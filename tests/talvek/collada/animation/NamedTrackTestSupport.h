// What the tests of the named tracks share: kit animations keyed in milliseconds, loaded into a
// null device's resource-file manager; a scene node that records its setVisible calls; a
// material whose renderer has a texture matrix and a texture parameter; and untouched-buffer
// sentinels, so that "writes nothing" is seen.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "databuild/Bdae.h"
#include "talvek/collada/CApplicatorInfo.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace tracktest {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using collada::CColladaDatabase;
using collada::SAnimation;
using collada::animation_track::CMaterialApplicatorInfo;
using Matrix = core::CMatrix4<float>;
using MaterialPtr = boost::intrusive_ptr<video::CMaterial>;
using RendererPtr = boost::intrusive_ptr<video::CMaterialRenderer>;

constexpr float kNaN = NAN;
constexpr float kInf = INFINITY;

// A float no track computes, to see that a buffer was left alone.
constexpr float kUntouched = -12345.5f;

inline std::vector<float> untouched(std::size_t count)
{
    return std::vector<float>(count, kUntouched);
}

// Bitwise, so that NaN equals NaN.
inline bool sameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// A sampler of key times in milliseconds and float values of `components` each.
inline void addSampler(bdae::Animation& a, std::vector<double> times, std::uint32_t components,
                       std::vector<double> values)
{
    const std::int32_t first = static_cast<std::int32_t>(a.sources.size());
    a.sources.push_back({L::S32, 1, std::move(times)});
    a.sources.push_back({L::Float, components, std::move(values)});
    bdae::AnimationSampler sampler;
    sampler.input = first;
    sampler.output = first + 1;
    a.samplers.push_back(sampler);
}

// An animation of one channel of that type on sampler 0.
inline bdae::Animation keyed(const std::string& id, std::uint32_t channelType,
                             std::vector<double> times, std::uint32_t components,
                             std::vector<double> values)
{
    bdae::Animation a;
    a.id = id;
    addSampler(a, std::move(times), components, std::move(values));
    a.channels = {{"target", channelType, 0, channelType >= 62 ? "textureMatrix" : ""}};
    return a;
}

// Five floats as the bytes of a defaults value.
inline std::vector<std::uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A scene node that records every setVisible call.
class CVisibilityRecorder : public scene::ISceneNode {
public:
    CVisibilityRecorder() : ISceneNode(-1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}) {}

    void render(void*) override {}
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    void setVisible(bool visible) override
    {
        calls.push_back(visible);
        ISceneNode::setVisible(visible);
    }

    std::vector<bool> calls;

private:
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
};

// A null device with kit documents loaded into its manager, and materials of a renderer with the
// parameters "textureMatrix" (float4x4, id 0) and "diffuse" (sampler2D, id 1).
class TrackTest : public ::testing::Test {
protected:
    static constexpr std::uint16_t kMatrixId = 0;
    static constexpr std::uint16_t kTextureId = 1;

    CColladaDatabase load(const std::string& name, const bdae::Document& document)
    {
        collada::CResFile* file = testsupport::loadDocument(files, name, document);
        EXPECT_TRUE(file) << name << " does not load";
        return CColladaDatabase(boost::intrusive_ptr<collada::CResFile>(file));
    }

    // The records are read-only in the file; the old interface holds them as its constructors
    // take them.
    static SAnimation& animationOf(const CColladaDatabase& database, const char* id)
    {
        const SAnimation* animation = database.getAnimation(id);
        EXPECT_TRUE(animation) << id;
        return const_cast<SAnimation&>(*animation);
    }

    MaterialPtr newMaterial()
    {
        if (!m_renderer) {
            const video::SShaderParameterDef definitions[] = {
                {core::SSharedString("textureMatrix"), video::ESPT_TEXTURE_MATRIX,
                 video::ESPVT_FLOAT4X4, 1, 0},
                {core::SSharedString("diffuse"), video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D, 1,
                 sizeof(void*)},
            };
            const video::SShaderParameterDef* pointers[] = {&definitions[0], &definitions[1]};
            video::SRenderPass pass;
            video::detail::material_renderer_manager::STechniqueList techniques;
            techniques.push_back(video::STechnique{core::SSharedString("only"), 1, &pass});
            m_renderer = video::CMaterialRenderer::allocate(
                nullptr, 1, "tracks", techniques, 2, pointers, 2 * sizeof(void*), 0, nullptr);
            EXPECT_TRUE(m_renderer);
        }
        return video::CMaterial::allocate(m_renderer, "animated");
    }

    static Matrix matrixOf(const MaterialPtr& material)
    {
        Matrix m;
        EXPECT_TRUE(material->getParameter(kMatrixId, 0, m));
        return m;
    }

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    testsupport::CQuietNullDevice device{log};
    collada::CResFileManager& files = *device.getResFileManager();

private:
    RendererPtr m_renderer;
};

}  // namespace tracktest

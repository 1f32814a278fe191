// What the animator tests share: the engine running, a scene manager over a null driver that
// also makes (empty) textures, materials of renderers with chosen shader parameters, the device
// timer set to a chosen time, nodes to animate, and vectors and quaternions compared within a
// tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../BuiltInNodeTestSupport.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/vector3d.h"
#include "talvek/io/CAttributes.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/ISceneNodeAnimator.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/SShaderParameterDef.h"
#include "talvek/video/ShaderTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace talvek {
namespace core {
inline std::ostream& operator<<(std::ostream& out, const quaternion& q)
{
    return out << "(" << q.X << ", " << q.Y << ", " << q.Z << ", " << q.W << ")";
}
}  // namespace core
}  // namespace talvek

namespace animtest {

using V3 = talvek::core::vector3d<float>;
using Quaternion = talvek::core::quaternion;
using AnimatorPtr = boost::intrusive_ptr<talvek::scene::ISceneNodeAnimator>;
using NodePtr = boost::intrusive_ptr<talvek::scene::ISceneNode>;
using AttributesPtr = boost::intrusive_ptr<talvek::io::CAttributes>;

// Within `tolerance`, relative to the larger magnitude above 1.
inline bool near(float actual, float expected, float tolerance)
{
    if (std::isnan(expected))
        return std::isnan(actual);
    const float scale = std::fmax(1.0f, std::fmax(std::fabs(actual), std::fabs(expected)));
    return std::fabs(actual - expected) <= tolerance * scale;
}

inline ::testing::AssertionResult nearV3(const V3& actual, const V3& expected,
                                         float tolerance = 1e-5f)
{
    if (near(actual.X, expected.X, tolerance) && near(actual.Y, expected.Y, tolerance) &&
        near(actual.Z, expected.Z, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.X << ", " << actual.Y << ", " << actual.Z << "), expected ("
           << expected.X << ", " << expected.Y << ", " << expected.Z << ")";
}

inline ::testing::AssertionResult nearQuaternion(const Quaternion& actual,
                                                 const Quaternion& expected, float tolerance)
{
    if (near(actual.X, expected.X, tolerance) && near(actual.Y, expected.Y, tolerance) &&
        near(actual.Z, expected.Z, tolerance) && near(actual.W, expected.W, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << ", expected " << expected;
}

// The pass-logging null driver, whose textures are empty ones of the name asked for, so that
// textures can be registered and found again by name.
class CTexturingDriver : public nodetest::CPassDriver {
public:
    boost::intrusive_ptr<talvek::video::ITexture>
    createTexture(const boost::intrusive_ptr<talvek::video::CImage>&, const char* name,
                  bool) override
    {
        return boost::intrusive_ptr<talvek::video::ITexture>(
            new testsupport::CTestTexture(name ? name : ""));
    }
};

class AnimatorTest : public streamtest::EngineTest {
protected:
    using MaterialPtr = boost::intrusive_ptr<talvek::video::CMaterial>;

    AnimatorTest() { driver.manager = manager.get(); }
    ~AnimatorTest() override { talvek::os::Timer::setTime(0); }

    // A material of a new one-pass renderer `name` whose shader (of the same name) has these
    // parameters.
    MaterialPtr materialWith(const char* name,
                             std::vector<talvek::video::SShaderParameterDef> parameters)
    {
        const auto shader = testsupport::adopt(
            new shadertest::CTestShader(driver.shaders().getShaders().getNextId(), name, &driver));
        shader->setParameters(0, std::move(parameters));
        EXPECT_TRUE(driver.shaders().addShader(name, shader));
        talvek::video::CMaterialRendererManager& renderers = driver.renderers();
        EXPECT_TRUE(renderers.beginMaterialRenderer(name, true));
        EXPECT_TRUE(renderers.beginTechnique(nullptr));
        EXPECT_TRUE(
            renderers.addRenderPass(shader, talvek::video::detail::renderpass::SRenderState()));
        EXPECT_TRUE(renderers.endTechnique(true, 0));
        return talvek::video::CMaterial::allocate(
            renderers.getRenderer(renderers.endMaterialRenderer()), name);
    }

    // A new empty node under the root (the root holds it).
    talvek::scene::ISceneNode* addNode(const V3& position = V3(0, 0, 0))
    {
        auto* node = new talvek::scene::CEmptySceneNode(-1);
        node->setPosition(position);
        manager->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    static void setTime(std::uint32_t timeMs) { talvek::os::Timer::setTime(timeMs); }

    // The animator's attributes (written with `options`), read back into `into`.
    static AttributesPtr attributesOf(const talvek::scene::ISceneNodeAnimator& animator,
                                      talvek::io::SAttributeReadWriteOptions* options = nullptr)
    {
        AttributesPtr attributes = testsupport::adopt(new talvek::io::CAttributes());
        animator.serializeAttributes(attributes.get(), options);
        return attributes;
    }

    // "<name>=<text>" of every attribute, in order.
    static std::string describe(const talvek::io::IAttributes& attributes)
    {
        std::string text;
        for (int i = 0; i < attributes.getAttributeCount(); ++i)
            text += std::string(attributes.getAttributeName(i)) + "=" +
                    attributes.getString(i).c_str() + ";";
        return text;
    }

    CTexturingDriver driver;
    testsupport::CQuietNullDevice device{log};
    boost::intrusive_ptr<talvek::scene::CSceneManager> manager =
        testsupport::adopt(new talvek::scene::CSceneManager(&driver, device.getFileSystem(),
                                                            nullptr, nullptr, nullptr));
};

}  // namespace animtest

// What the animation tests on Mesa's GL ES 2.0 driver share: a kit document of one quad that
// covers the frame (its positions are clip coordinates, its normal +z, its texture coordinates
// 0..1 from the lower left corner) drawn with a GLSL effect of the test's own shaders, built by
// constructScene (without animator, so nothing but the test moves the scene) and drawn by the
// device's scene manager; pixels read back; a track applied by time through either interface.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../EffectTestSupport.h"
#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/IAnimationTrackEx.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/gl/CGLSLShader.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "testsupport/GlesContext.h"

namespace animgltest {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using boost::intrusive_ptr;
using collada::CColladaDatabase;
using collada::CRootSceneNode;
using effecttest::bytesOf;
using effecttest::images;
using effecttest::parameter;
using MaterialPtr = intrusive_ptr<video::CMaterial>;

constexpr int kWidth = 800, kHeight = 480;
constexpr const char* kQuadNode = "quad";
constexpr const char* kQuadMaterial = "quad-material";

// Attributes as the mesh buffers name them.
constexpr std::size_t kPosition = 0, kTexcoord = 1, kNormal = 5;

// Each vertex shader starts with these attributes and places the quad in clip space.
constexpr const char* kQuadVertexHead = "attribute vec4 position;\n"
                                        "attribute vec3 normal;\n"
                                        "attribute vec2 texcoord0;\n";

inline bdae::Geometry quadGeometry()
{
    bdae::Geometry g;
    g.id = "quad-geometry";
    g.streams = {{L::Float, 3, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}},
                 {L::Float, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}},
                 {L::Float, 2, {0, 0, 1, 0, 1, 1, 0, 1}}};
    bdae::MeshBuffer buffer;
    buffer.sources[kPosition] = 0;
    buffer.sources[kNormal] = 1;
    buffer.sources[kTexcoord] = 2;
    buffer.lastVertex = 3;
    buffer.indices = {0, 1, 2, 0, 2, 3};
    g.buffers = {buffer};
    g.box = {-1, -1, 0, 1, 1, 0};
    return g;
}

// An effect of one programmable pass over the two shader files.
inline bdae::Effect programEffect(const std::string& id, const std::string& vertexFile,
                                  const std::string& fragmentFile,
                                  std::vector<bdae::Parameter> params,
                                  std::vector<bdae::ShaderBinding> bindings)
{
    bdae::Pass pass;
    pass.vertexFile = vertexFile;
    pass.fragmentFile = fragmentFile;
    pass.shaderBindings = std::move(bindings);
    bdae::Effect effect;
    effect.id = id;
    effect.profiles[L::effect::kProgrammableProfile].techniques = {{"default", {pass}}};
    effect.profiles[L::effect::kProgrammableProfile].params = std::move(params);
    return effect;
}

// The quad's node with an instance of the quad under kQuadMaterial, whose effect is document
// effect 0; the material sets `settings`. The test adds animations, lights and images.
inline bdae::Document quadDocument(const bdae::Effect& effect,
                                   std::vector<bdae::Parameter> settings = {})
{
    bdae::Document d;
    d.effects = {effect};
    bdae::Material material;
    material.id = kQuadMaterial;
    material.effectUrl = "#" + effect.id;
    material.effect = 0;
    material.settings = std::move(settings);
    d.materials = {material};
    d.geometries = {quadGeometry()};
    bdae::Node node;
    node.id = node.name = kQuadNode;
    bdae::Instance instance;
    instance.kind = L::scene::kGeometry;
    instance.url = "#quad-geometry";
    bdae::InstanceMaterial used;
    used.url = std::string("#") + kQuadMaterial;
    instance.materials = {used};
    node.instances = {instance};
    bdae::VisualScene scene;
    scene.id = "quad-scene";
    scene.nodes = {node};
    d.visualScenes = {scene};
    bdae::Instance sceneInstance;
    sceneInstance.kind = L::scene::kVisualScene;
    sceneInstance.url = "#quad-scene";
    d.scene = {sceneInstance};
    return d;
}

// An animation of one channel on sampler 0 (source 0 the key times in milliseconds, source 1 the
// values).
inline bdae::Animation animation(const std::string& id, std::uint32_t channelType,
                                 const std::string& target, const std::string& parameterName,
                                 std::vector<double> times, bdae::Values values)
{
    bdae::Animation a;
    a.id = id;
    a.sources = {{L::S32, 1, std::move(times)}, std::move(values)};
    a.samplers = {bdae::AnimationSampler()};
    bdae::AnimationChannel channel;
    channel.target = target;
    channel.type = channelType;
    channel.parameterName = parameterName;
    a.channels = {channel};
    return a;
}

inline std::vector<std::uint8_t> text(const char* source)
{
    return std::vector<std::uint8_t>(source, source + std::strlen(source));
}

// Which track answers for an animation: the one its file keeps (getTrack), or a new one of the
// older interface (constructAnimation).
enum class EInterface { Stateless, PerAnimation };

inline const char* nameOf(EInterface i)
{
    return i == EInterface::Stateless ? "getTrack" : "constructAnimation";
}

// Applies the animation at the time through the interface: the form with a hint when `hint` is
// given, else the one without. False (with a failure) when the interface has no track for it.
inline bool applyAt(EInterface which, const CColladaDatabase& database,
                    const collada::SAnimation& animation, int time, void* target,
                    collada::animation_track::CApplicatorInfo* info, bool interpolate,
                    int* hint = nullptr)
{
    if (which == EInterface::Stateless) {
        const collada::IAnimationTrackEx* track = database.getTrack(&animation);
        EXPECT_TRUE(track) << "no track kept for the animation";
        if (!track)
            return false;
        if (hint)
            track->applyValue(animation, time, target, info, *hint, interpolate);
        else
            track->applyValue(animation, time, target, info, interpolate);
        return true;
    }
    const intrusive_ptr<collada::CAnimationTrack> track(database.constructAnimation(&animation),
                                                        false);
    EXPECT_TRUE(track) << "constructAnimation made no track";
    if (!track)
        return false;
    if (hint)
        track->applyValue(time, target, info, *hint, interpolate);
    else
        track->applyValue(time, target, info, interpolate);
    return true;
}

// One RGBA pixel of a frame read back (bottom row first).
inline std::array<int, 4> pixelAt(const std::vector<std::uint8_t>& frame, int x, int y)
{
    const std::size_t at = 4 * (std::size_t(y) * kWidth + std::size_t(x));
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
}

// Every channel of the pixel within `tolerance` of the expected bytes.
inline ::testing::AssertionResult near(const std::array<int, 4>& drawn,
                                       const std::array<int, 4>& expected, int tolerance)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(drawn[c] - expected[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "drawn " << ::testing::PrintToString(drawn) << ", expected "
                   << ::testing::PrintToString(expected) << " +-" << tolerance;
    return ::testing::AssertionSuccess();
}

// A float in [0, 1] as the frame stores it.
inline int toByte(double v)
{
    return int(std::lround(std::min(std::max(v, 0.0), 1.0) * 255));
}

// A GL ES 2.0 context and a device on it over a data folder; the document's scene built into the
// device's scene manager and drawn on demand. Skips only when there is no EGL display.
class QuadSceneOnGles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (context.status() == testsupport::GlesContext::Status::NoDisplay) {
            if (testsupport::glRequired())
                FAIL() << "GL is required but no EGL display: " << context.error();
            GTEST_SKIP() << "no EGL display: " << context.error();
        }
        ASSERT_EQ(context.status(), testsupport::GlesContext::Status::Ready) << context.error();
        ASSERT_TRUE(context.makeCurrent());
        device = std::make_unique<colladatest::CDataRootDevice>(video::EDT_OGLES_BEST, log);
        driver = device->getVideoDriver();
        ASSERT_TRUE(driver);
        ASSERT_EQ(driver->getDriverType(), video::EDT_OGLES2);
    }

    // The scene goes before the device, the device before the context.
    void TearDown() override
    {
        if (root)
            root->remove();
        material = nullptr;
        root = nullptr;
        database = CColladaDatabase(intrusive_ptr<collada::CResFile>());
        device.reset();
    }

    // Writes the shaders (the vertex shader after kQuadVertexHead) and the document into the data
    // folder, loads it through the device's resource-file manager and builds its scene into the
    // scene manager; the quad's material and a handle on the file are kept. False (with failures)
    // when a step fails.
    bool build(const bdae::Document& document, const char* vertexFile, const char* vertexSource,
               const char* fragmentFile, const char* fragmentSource)
    {
        data.write(vertexFile, text((std::string(kQuadVertexHead) + vertexSource).c_str()));
        data.write(fragmentFile, text(fragmentSource));
        data.write("quad.bdae", document);
        root = intrusive_ptr<CRootSceneNode>(
            CColladaDatabase::constructScene(driver, "quad.bdae", false,
                                             &CColladaDatabase::DefaultFactory),
            false);
        EXPECT_TRUE(root) << testing::PrintToString(log.texts());
        if (!root)
            return false;
        database = CColladaDatabase("quad.bdae", nullptr);
        EXPECT_TRUE(database.hasData());
        const scene::ISceneNode* quad = root->getSceneNodeFromUID(kQuadNode);
        EXPECT_TRUE(quad && quad->getChildren().size() == 1);
        if (!quad || quad->getChildren().size() != 1)
            return false;
        material = quad->getChildren().front().getMaterial(0);
        EXPECT_TRUE(material);
        if (!material)
            return false;
        device->getSceneManager()->getRootSceneNode()->addChild(root.get());
        return database.hasData();
    }

    // The id of the quad material's parameter of that name.
    std::uint16_t parameterId(const char* name) const
    {
        return material->getMaterialRenderer()->getParameterID(name);
    }

    // The GL program of the quad's pass.
    unsigned program() const
    {
        const video::IShader* shader = material->getMaterialRenderer()->getRenderPass(0, 0).Shader;
        return shader ? static_cast<const video::CGLSLShader*>(shader)->getProgram() : 0;
    }

    // The uniform's value in the program, as GL holds it after a draw (up to 16 floats).
    std::array<float, 16> uniform(const char* name) const
    {
        std::array<float, 16> value{};
        const GLint location = video::detail::gl().glGetUniformLocation(program(), name);
        EXPECT_GE(location, 0) << name;
        if (location >= 0)
            video::detail::gl().glGetUniformfv(program(), location, value.data());
        return value;
    }

    // One frame of the scene on a transparent black background.
    std::vector<std::uint8_t> draw()
    {
        driver->setClearColor(video::SColor(0, 0, 0, 0));
        driver->clearBuffers(3);
        device->getSceneManager()->drawAll();
        EXPECT_EQ(video::detail::gl().glGetError(), GLenum(GL_NO_ERROR));
        return context.readPixels();
    }

    testsupport::GlesContext context;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    colladatest::CDataFolder data;
    std::unique_ptr<colladatest::CDataRootDevice> device;
    video::IVideoDriver* driver = nullptr;
    CColladaDatabase database{intrusive_ptr<collada::CResFile>()};
    intrusive_ptr<CRootSceneNode> root;
    MaterialPtr material;
};

}  // namespace animgltest

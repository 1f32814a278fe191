// The sky box node on Mesa's OpenGL ES 2.0 and 1.1 through a real device and its scene manager,
// with the built-in materials of the default effects the kit writes and face pictures made by
// ImageMagick: each of the 64 x 64 pictures has four quadrants of colours of its own, so a frame
// tells which face, and which way up, every pixel shows. Perspective frames are compared with
// skybox_model.py (cameras along the axes, moved, the node turned and scaled); orthogonal frames
// with the face the view direction picks, stretched over the target from one pixel left of it.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../../video/BuiltInMaterialTestSupport.h"
#include "../SceneXmlTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CSkyBoxSceneNode.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/ReferenceModelTest.h"
#include "testsupport/GlesContext.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using scene::CSkyBoxSceneNode;
using testsupport::GlesVersion;
using TexturePtr = intrusive_ptr<video::ITexture>;
using V3 = core::vector3d<float>;

constexpr int kSize = 64;
constexpr std::uint32_t kClear = 0x000000FFu;
constexpr unsigned kFaces = CSkyBoxSceneNode::FACE_COUNT;

// Quadrant q of face f: 0 top left, 1 top right, 2 bottom left, 3 bottom right of the picture.
std::uint32_t quadrantColour(unsigned face, unsigned quadrant)
{
    const std::uint32_t r = 30 + 40 * face;
    const std::uint32_t g = quadrant & 1 ? 200 : 60;
    const std::uint32_t b = quadrant & 2 ? 200 : 60;
    return r << 24 | g << 16 | b << 8 | 0xFF;
}

std::string hex(std::uint32_t value)
{
    return testsupport::hexOf(value);
}

std::string rgb(std::uint32_t colour)
{
    return "rgb(" + std::to_string(colour >> 24) + "," + std::to_string(colour >> 16 & 0xFF) + "," +
           std::to_string(colour >> 8 & 0xFF) + ")";
}

const char* versionName(const ::testing::TestParamInfo<GlesVersion>& info)
{
    return info.param == GlesVersion::ES2 ? "ES2" : "ES1";
}

testsupport::GlesContextOptions contextOptions(GlesVersion version)
{
    testsupport::GlesContextOptions options;
    options.version = version;
    options.width = kSize;
    options.height = kSize;
    return options;
}

// A box 20 units wide and high, from 1 to 100 deep; the sky box only asks whether the camera is
// orthogonal.
core::CMatrix4<float> orthogonalProjection()
{
    core::CMatrix4<float> m;
    m[0] = 0.1f;
    m[5] = 0.1f;
    m[10] = 1.0f / 99;
    m[14] = -1.0f / 99;
    return m;
}

// Which textured faces a sky box gets.
using FaceSet = std::vector<bool>;
const FaceSet kAllFaces(kFaces, true);

class SkyBoxGl : public ::testing::TestWithParam<GlesVersion> {
protected:
    void start(testsupport::GlesContext& context)
    {
        for (unsigned face = 0; face < kFaces; ++face) {
            const std::string png = root.folder.file("face" + std::to_string(face) + ".png");
            std::string command = "convert -size 64x64 xc:'" + rgb(quadrantColour(face, 0)) + "'";
            const char* rectangles[] = {"32,0 63,31", "0,32 31,63", "32,32 63,63"};
            for (unsigned q = 1; q < 4; ++q)
                command += " -fill '" + rgb(quadrantColour(face, q)) + "' -draw 'rectangle " +
                           rectangles[q - 1] + "'";
            command += " PNG24:" + testsupport::shellQuote(png);
            ASSERT_EQ(testsupport::runCommand(command), 0) << command;
        }
        device = testsupport::adopt(createDevice(video::E_DRIVER_TYPE(1),
                                                 core::dimension2d<int>(kSize, kSize), 16, false,
                                                 false, false, nullptr));
        ASSERT_TRUE(device);
        driver = device->getVideoDriver();
        manager = device->getSceneManager();
        ASSERT_TRUE(driver && manager);
        for (unsigned face = 0; face < kFaces; ++face) {
            const std::string name = "face" + std::to_string(face) + ".png";
            textures[face] = driver->getTextureManager()->getTexture(name.c_str());
            ASSERT_TRUE(textures[face]) << name;
        }
        camera = new scene::CCameraSceneNode(-1, V3(0, 0, 0), V3(0, 0, 1), false);
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        manager->setActiveCamera(camera);
        m_context = &context;
    }

    // A sky box under the root with the pictures of the faces in the set, handed to the
    // constructor in its order (y = +10, y = -10, x = +10, x = -10, z = -10, z = +10).
    CSkyBoxSceneNode* addSkyBox(const FaceSet& faces)
    {
        auto texture = [&](unsigned face) { return faces[face] ? textures[face] : nullptr; };
        auto* node = new CSkyBoxSceneNode(driver, texture(4), texture(5), texture(1), texture(3),
                                          texture(0), texture(2), 7);
        manager->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    void look(const V3& position, const V3& direction, const V3& up)
    {
        camera->setPosition(position);
        camera->setTarget(position + direction);
        camera->setUpVector(up);
        camera->setFOV(1.2566371f);
        camera->setAspectRatio(1.0f);
        camera->setNearValue(1.0f);
        camera->setFarValue(3000.0f);
        camera->updateAbsolutePosition(false);
    }

    void frame()
    {
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(3);
        driver->beginScene();
        manager->drawAll();
        driver->endScene();
    }

    // (0, 0) the bottom-left corner.
    std::uint32_t pixel(int x, int y) const { return m_context->pixel(x, y); }

    void expectPixel(int x, int y, std::uint32_t expected, const std::string& what) const
    {
        const std::uint32_t actual = pixel(x, y);
        EXPECT_TRUE(testsupport::pixelsNear(actual, expected, 6))
            << what << " (" << x << ", " << y << "): " << hex(actual) << ", expected "
            << hex(expected);
    }

    builtintest::SDefaultEffectsRoot root;
    intrusive_ptr<IDevice> device;
    video::IVideoDriver* driver = nullptr;
    scene::CSceneManager* manager = nullptr;
    scene::CCameraSceneNode* camera = nullptr;
    TexturePtr textures[kFaces];
    testsupport::GlesContext* m_context = nullptr;
};

#define START(context)                                                                             \
    REQUIRE_GLES_CONTEXT(context, contextOptions(GetParam()));                                     \
    ASSERT_NO_FATAL_FAILURE(start(context))

class SkyBoxModel : public videotest::ReferenceModelTest<SkyBoxModel> {
public:
    static constexpr const char* kScript = "talvek/scene/skybox/skybox_model.py";

    struct SCase {
        std::string Id;
        V3 Camera, Target, Up, Scale;
        core::quaternion Rotation;
    };
    struct SSample {
        int X, Y;
        unsigned Face, Quadrant;
    };

    // Runs the model for a suite of another fixture.
    static void load() { SetUpTestSuite(); }
    static void unload() { TearDownTestSuite(); }

    static std::vector<SCase> modelCases()
    {
        std::vector<SCase> found;
        for (const std::string& line : cases("case")) {
            std::istringstream in(line);
            SCase c;
            int width = 0, height = 0;
            float fovy = 0, zNear = 0, zFar = 0;
            in >> c.Id >> width >> height >> fovy >> zNear >> zFar >> c.Camera.X >> c.Camera.Y >>
                c.Camera.Z >> c.Target.X >> c.Target.Y >> c.Target.Z >> c.Up.X >> c.Up.Y >>
                c.Up.Z >> c.Rotation.X >> c.Rotation.Y >> c.Rotation.Z >> c.Rotation.W >>
                c.Scale.X >> c.Scale.Y >> c.Scale.Z;
            EXPECT_FALSE(in.fail()) << line;
            // The frame and camera below are the model's.
            EXPECT_EQ(width, kSize);
            EXPECT_EQ(height, kSize);
            EXPECT_FLOAT_EQ(fovy, 1.2566371f);
            EXPECT_EQ(zNear, 1.0f);
            EXPECT_EQ(zFar, 3000.0f);
            found.push_back(c);
        }
        return found;
    }

    static std::vector<SSample> samples(const std::string& id)
    {
        std::vector<SSample> found;
        for (const std::string& line : cases("sample")) {
            std::istringstream in(line);
            std::string caseId;
            SSample s{};
            in >> caseId >> s.X >> s.Y >> s.Face >> s.Quadrant;
            if (caseId == id)
                found.push_back(s);
        }
        return found;
    }
};

// The frames compared with the model, which runs once for the suite.
class SkyBoxGlModel : public SkyBoxGl {
protected:
    static void SetUpTestSuite() { SkyBoxModel::load(); }
    static void TearDownTestSuite() { SkyBoxModel::unload(); }
};

TEST_P(SkyBoxGlModel, PerspectiveFramesShowTheModelsFaceAndQuadrantAtEverySample)
{
    START(context);
    CSkyBoxSceneNode* sky = addSkyBox(kAllFaces);
    const std::vector<SkyBoxModel::SCase> all = SkyBoxModel::modelCases();
    ASSERT_FALSE(all.empty());
    for (const SkyBoxModel::SCase& c : all) {
        SCOPED_TRACE(c.Id);
        sky->setRotation(c.Rotation);
        sky->setScale(c.Scale);
        sky->updateAbsolutePosition(false);
        look(c.Camera, c.Target - c.Camera, c.Up);
        frame();
        int wrong = 0;
        const std::vector<SkyBoxModel::SSample> samples = SkyBoxModel::samples(c.Id);
        EXPECT_GE(samples.size(), 50u);
        for (const SkyBoxModel::SSample& s : samples) {
            const std::uint32_t expected = quadrantColour(s.Face, s.Quadrant);
            if (!testsupport::pixelsNear(pixel(s.X, s.Y), expected, 6) && ++wrong <= 3)
                expectPixel(s.X, s.Y, expected,
                            "face " + std::to_string(s.Face) + " quadrant " +
                                std::to_string(s.Quadrant));
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Faces without a picture are skipped: along their axis the clear colour shows; a sky box
// without pictures draws nothing in either camera mode.
TEST_P(SkyBoxGl, FacesWithoutPictureAreSkipped)
{
    START(context);
    struct SLook {
        V3 Direction;
        V3 Up;
        unsigned Face;
    };
    const SLook looks[] = {{V3(1, 0, 0), V3(0, 1, 0), 1}, {V3(-1, 0, 0), V3(0, 1, 0), 3},
                           {V3(0, 1, 0), V3(0, 0, 1), 4}, {V3(0, -1, 0), V3(0, 0, 1), 5},
                           {V3(0, 0, 1), V3(0, 1, 0), 2}, {V3(0, 0, -1), V3(0, 1, 0), 0}};
    // Faces 0, 3 and 4 textured.
    const FaceSet some = {true, false, false, true, true, false};
    CSkyBoxSceneNode* sky = addSkyBox(some);
    for (const SLook& l : looks) {
        look(V3(3, -2, 8), l.Direction, l.Up);
        frame();
        const std::uint32_t centre = pixel(kSize / 2, kSize / 2);
        // The centre blends the four quadrants; their red is the face's.
        if (some[l.Face])
            EXPECT_TRUE(testsupport::pixelsNear(centre & 0xFF0000FF,
                                                quadrantColour(l.Face, 0) & 0xFF0000FF, 6))
                << "face " << l.Face << ": " << hex(centre);
        else
            expectPixel(kSize / 2, kSize / 2, kClear, "untextured face " + std::to_string(l.Face));
        // The orthogonal camera's face alike.
        camera->setProjectionMatrix(orthogonalProjection(), true);
        frame();
        expectPixel(2, 2, some[l.Face] ? quadrantColour(l.Face, 2) : kClear,
                    "orthogonal, face " + std::to_string(l.Face));
        camera->setProjectionMatrix(core::CMatrix4<float>(), false);
    }
    sky->remove();

    addSkyBox(FaceSet(kFaces, false));
    for (bool orthogonal : {false, true}) {
        look(V3(0, 0, 0), V3(0, 0, 1), V3(0, 1, 0));
        if (orthogonal) {
            camera->setProjectionMatrix(orthogonalProjection(), true);
        }
        frame();
        for (int y : {1, kSize / 2, kSize - 2})
            for (int x : {1, kSize / 2, kSize - 2})
                expectPixel(x, y, kClear, orthogonal ? "orthogonal" : "perspective");
    }
}

// An orthogonal camera shows the face it looks at (the largest component of the view direction,
// x before y before z on a tie), stretched over the target from (-1, 0): the last column stays
// clear.
TEST_P(SkyBoxGl, OrthogonalCameraShowsTheFaceItLooksAtOverTheTarget)
{
    START(context);
    struct SCase {
        V3 Direction;
        unsigned Face;
    };
    const SCase cases[] = {{V3(1, 0, 0), 1},         {V3(-1, 0, 0), 3}, {V3(0, 1, 0), 4},
                           {V3(0, -1, 0), 5},        {V3(0, 0, 1), 2},  {V3(0, 0, -1), 0},
                           {V3(1, 1, 0), 1},         {V3(-1, 0, 1), 3}, {V3(0, -1, 1), 5},
                           {V3(0.5f, -0.2f, -3), 0}, {V3(1, 1, 1), 1},  {V3(-0.1f, 2, 1), 4},
                           {V3(0.3f, 0.1f, 0.9f), 2}};
    addSkyBox(kAllFaces);
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "view (" << c.Direction.X << ", " << c.Direction.Y
                                          << ", " << c.Direction.Z << ")");
        look(V3(40, -15, 6), c.Direction, V3(0.3f, 0.9f, 0.1f));
        camera->setProjectionMatrix(orthogonalProjection(), true);
        frame();
        // Window rows from the bottom: the picture's top is the screen's top.
        const struct {
            int X, Y;
            unsigned Quadrant;
        } points[] = {{2, kSize - 3, 0}, {kSize - 4, kSize - 3, 1}, {2, 2, 2},
                      {kSize - 4, 2, 3}, {kSize / 2 - 4, 20, 2},    {kSize / 2 + 3, 44, 1}};
        for (const auto& p : points)
            expectPixel(p.X, p.Y, quadrantColour(c.Face, p.Quadrant), "quadrant");
        for (int y : {2, kSize / 2, kSize - 3})
            expectPixel(kSize - 1, y, kClear, "last column");
    }
}

// The node's own settings: the sky-box pass on its own layer, no culling, the zero box, six
// materials (null past them) of the "Unlit Textured No Depth" type, in white, holding the
// pictures by face; the vertices of the face table in one static buffer; the clone sharing the
// materials.
TEST_P(SkyBoxGl, HoldsTheFaceTableAndSharesItsMaterialsWithItsClone)
{
    START(context);
    CSkyBoxSceneNode* sky = addSkyBox(kAllFaces);
    EXPECT_EQ(sky->getType(), scene::ESNT_SKY_BOX);
    EXPECT_EQ(sky->getAutomaticCulling(), scene::EAC_OFF);
    EXPECT_EQ(sky->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
    ASSERT_EQ(sky->getMaterialCount(), kFaces);
    const std::uint16_t type = driver->getMaterialRendererManager()->getBuiltInRendererId(
        video::EMT_UNLIT_TEXTURED_NO_DEPTH);
    for (unsigned face = 0; face < kFaces; ++face) {
        SCOPED_TRACE(face);
        const intrusive_ptr<video::CMaterial> material = sky->getMaterial(face);
        ASSERT_TRUE(material);
        EXPECT_EQ(material->getMaterialRenderer(),
                  driver->getMaterialRendererManager()->getRenderer(type));
        const std::uint16_t textureId =
            material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        TexturePtr texture;
        ASSERT_TRUE(material->getParameter(textureId, 0, texture));
        EXPECT_EQ(texture, textures[face]);
        const std::uint16_t diffuseId =
            material->getMaterialRenderer()->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
        video::SColor diffuse(0, 0, 0, 0);
        if (diffuseId != video::CMaterialRenderer::NO_PARAMETER) {
            ASSERT_TRUE(material->getParameterCvt(diffuseId, 0, diffuse));
            EXPECT_EQ(diffuse, video::SColor(255, 255, 255, 255));
        }
        for (unsigned other = 0; other < face; ++other)
            EXPECT_NE(material, sky->getMaterial(other));
    }
    for (unsigned i : {6u, 7u, 0xFFFFFFFFu})
        EXPECT_FALSE(sky->getMaterial(i)) << i;

    // Texture coordinates at byte 0, positions at byte 8, 20 bytes a vertex, in the face table.
    const intrusive_ptr<video::CVertexStreams>& streams = sky->getVertexStreams();
    ASSERT_TRUE(streams);
    EXPECT_EQ(streams->getVertexCount(), 24u);
    const video::SVertexStream* uv = streams->getStream(video::EVA_TEXCOORD0);
    const video::SVertexStream* position = streams->getStream(video::EVA_POSITION);
    ASSERT_TRUE(uv && position && uv->Buffer && uv->Buffer == position->Buffer);
    EXPECT_EQ(uv->Offset, 0u);
    EXPECT_EQ(position->Offset, 8u);
    EXPECT_EQ(uv->Stride, 20u);
    EXPECT_EQ(position->Stride, 20u);
    EXPECT_EQ(uv->Buffer->getUsage(), video::EBU_STATIC);
    EXPECT_EQ(uv->Buffer->getSize(), 480u);
    EXPECT_TRUE(uv->Buffer->getStateFlags() & video::IBuffer::ESF_HAS_DRIVER_OBJECT);
    // x, y, z, u, v of the face table.
    const float table[24][5] = {
        {-10, -10, -10, 1, 1}, {10, -10, -10, 0, 1},  {10, 10, -10, 0, 0},   {-10, 10, -10, 1, 0},
        {10, -10, -10, 1, 1},  {10, -10, 10, 0, 1},   {10, 10, 10, 0, 0},    {10, 10, -10, 1, 0},
        {10, -10, 10, 1, 1},   {-10, -10, 10, 0, 1},  {-10, 10, 10, 0, 0},   {10, 10, 10, 1, 0},
        {-10, -10, 10, 1, 1},  {-10, -10, -10, 0, 1}, {-10, 10, -10, 0, 0},  {-10, 10, 10, 1, 0},
        {10, 10, -10, 1, 1},   {10, 10, 10, 0, 1},    {-10, 10, 10, 0, 0},   {-10, 10, -10, 1, 0},
        {10, -10, 10, 0, 0},   {10, -10, -10, 1, 0},  {-10, -10, -10, 1, 1}, {-10, -10, 10, 0, 1}};
    const auto* bytes = static_cast<const unsigned char*>(uv->Buffer->getData());
    ASSERT_TRUE(bytes);
    for (unsigned v = 0; v < 24; ++v) {
        float stored[5];
        std::memcpy(stored, bytes + 20 * v + 8, 12);
        std::memcpy(stored + 3, bytes + 20 * v, 8);
        for (unsigned k = 0; k < 5; ++k)
            EXPECT_EQ(stored[k], table[v][k]) << "vertex " << v << " value " << k;
    }

    // The clone: the same id and base settings, the same six material objects.
    sky->setPosition(V3(1, 2, 3));
    sky->setScale(V3(2, 2, 2));
    sky->setName("sky");
    CSkyBoxSceneNode* copy = sky->clone(nullptr, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_STREQ(copy->getName(), "sky");
    EXPECT_EQ(copy->getScale(), V3(2, 2, 2));
    EXPECT_EQ(copy->getPosition(), V3(1, 2, 3));
    for (unsigned face = 0; face < kFaces; ++face)
        EXPECT_EQ(copy->getMaterial(face), sky->getMaterial(face)) << face;
    EXPECT_NE(copy->getVertexStreams(), sky->getVertexStreams());
    // The argument-less clone is the base's: none.
    EXPECT_EQ(sky->ISceneNode::clone(), nullptr);
    copy->drop();

    // The factory's sky box: no pictures, same materials type.
    scene::ISceneNode* made = manager->addSceneNode("skyBox");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getType(), scene::ESNT_SKY_BOX);
    EXPECT_EQ(made->getID(), -1);
    ASSERT_EQ(made->getMaterialCount(), kFaces);
    for (unsigned face = 0; face < kFaces; ++face) {
        const intrusive_ptr<video::CMaterial> material = made->getMaterial(face);
        ASSERT_TRUE(material);
        TexturePtr texture;
        material->getParameter(
            material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0), 0, texture);
        EXPECT_FALSE(texture) << face;
    }
}

// What the sky box asks of its scene manager.
class CRegistrationLog : public scene::CSceneManager {
public:
    using CSceneManager::CSceneManager;

    struct SEntry {
        scene::ISceneNode* Node;
        video::CMaterial* Material;
        void* RenderData;
        scene::E_SCENE_NODE_RENDER_PASS Pass;
        bool HasPosition;
        int Layer;
    };

    bool registerNodeForRendering(scene::ISceneNode* node,
                                  const intrusive_ptr<video::CMaterial>& material, void* renderData,
                                  scene::E_SCENE_NODE_RENDER_PASS pass, const V3* position,
                                  int layer) override
    {
        if (node && node->getType() == scene::ESNT_SKY_BOX)
            entries.push_back({node, material.get(), renderData, pass, position != nullptr, layer});
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position,
                                                       layer);
    }

    std::vector<SEntry> entries;
};

// Once a frame in the sky-box pass, without material, render data or sort position, on its own
// layer; each frame sets the world transform to the node's turn and scale at the camera and draws
// one fan of four vertices per textured face, one upload for all frames.
TEST_P(SkyBoxGl, RegistersInTheSkyBoxPassAndDrawsOneFanPerFace)
{
    START(context);
    const intrusive_ptr<CRegistrationLog> log = testsupport::adopt(
        new CRegistrationLog(driver, io::createFileSystem(), nullptr, nullptr, nullptr));
    manager = log.get();
    camera = new scene::CCameraSceneNode(-1, V3(0, 0, 0), V3(0, 0, 1), false);
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);
    CSkyBoxSceneNode* sky = addSkyBox(kAllFaces);
    sky->setRenderingLayer(3);
    sky->setScale(V3(2, 3, 4));
    sky->setPosition(V3(100, 200, 300));
    sky->updateAbsolutePosition(false);
    look(V3(-7, 5, 11), V3(0.2f, 0.1f, 1), V3(0, 1, 0));
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        log->entries.clear();
        frame();
        ASSERT_EQ(log->entries.size(), 1u);
        const CRegistrationLog::SEntry& entry = log->entries[0];
        EXPECT_EQ(entry.Node, sky);
        EXPECT_EQ(entry.Material, nullptr);
        EXPECT_EQ(entry.RenderData, nullptr);
        EXPECT_EQ(entry.Pass, scene::ESNRP_SKY_BOX);
        EXPECT_FALSE(entry.HasPosition);
        EXPECT_EQ(entry.Layer, scene::CSceneManager::NODE_LAYER);
        EXPECT_EQ(driver->getDrawCallCount(), kFaces);
        // The last transform set is the sky box's: its scale, at the camera.
        const core::CMatrix4<float>& world = driver->getTransform(video::ETS_WORLD);
        EXPECT_EQ(world[0], 2.0f);
        EXPECT_EQ(world[5], 3.0f);
        EXPECT_EQ(world[10], 4.0f);
        EXPECT_EQ(world.getTranslation(), V3(-7, 5, 11));
    }
}

// "<name>=<value>" of every attribute the node writes.
// A saved sky box is XML that xmllint accepts and loads back as a sky box with the same base
// settings, its faces without pictures.
TEST_P(SkyBoxGl, SavedSceneLoadsBackASkyBox)
{
    START(context);
    CSkyBoxSceneNode* sky = addSkyBox(kAllFaces);
    sky->setName("heaven");
    sky->setID(12);
    sky->setPosition(V3(1, -2, 3));
    sky->setRotation(core::quaternion(0, 0.6f, 0, 0.8f));
    sky->setScale(V3(4, 5, 6));
    // Written below the data root.
    ASSERT_TRUE(manager->saveScene("sky.xml", nullptr));
    const std::string path = root.folder.file("sky.xml");
    scenexml::expectXmllintAccepts(path);

    const intrusive_ptr<scene::CSceneManager> loaded = testsupport::adopt(
        new scene::CSceneManager(driver, device->getFileSystem(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(scenexml::load(*loaded, testsupport::readFile(path)));
    scene::ISceneNode* copy = loaded->getSceneNodeFromName("heaven");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getType(), scene::ESNT_SKY_BOX);
    EXPECT_EQ(scenexml::describe(copy), scenexml::describe(sky));
    ASSERT_EQ(copy->getMaterialCount(), kFaces);
    for (unsigned face = 0; face < kFaces; ++face) {
        const intrusive_ptr<video::CMaterial> material = copy->getMaterial(face);
        ASSERT_TRUE(material) << face;
        EXPECT_NE(material, sky->getMaterial(face));
    }
}

// Hostile base values (NaN, infinities, zero and negative scales, huge ids) and cameras standing
// on their targets load and draw in both camera modes without harm.
TEST_P(SkyBoxGl, HostileValuesAndCamerasOnTheirTargetsDrawWithoutHarm)
{
    START(context);
    const char* hostile[] = {"nan, nan, nan", "inf, -inf, 1e39", "0, 0, 0", "-1, -2, -3",
                             "1e30, -1e30, 3e38"};
    std::string text = "<?xml version=\"1.0\"?>\n<talvek_scene>\n";
    for (const char* value : hostile) {
        text += std::string("<node type=\"skyBox\"><attributes>") +
                "<int name=\"Id\" value=\"2147483647\" />"
                "<vector3d name=\"Position\" value=\"" +
                value +
                "\" />"
                "<quaternion name=\"Rotation\" value=\"" +
                value +
                ", nan\" />"
                "<vector3d name=\"Scale\" value=\"" +
                value + "\" /></attributes></node>\n";
    }
    text += "</talvek_scene>\n";
    ASSERT_TRUE(scenexml::load(*manager, scenexml::wide(text)));
    unsigned skies = 0;
    manager->getRootSceneNode()->forEachChild(
        [&](scene::ISceneNode& node) { skies += node.getType() == scene::ESNT_SKY_BOX; });
    EXPECT_EQ(skies, 5u);
    addSkyBox(kAllFaces);
    for (bool orthogonal : {false, true}) {
        SCOPED_TRACE(orthogonal ? "orthogonal" : "perspective");
        camera->setPosition(V3(5, 5, 5));
        camera->setTarget(V3(5, 5, 5));
        camera->updateAbsolutePosition(false);
        if (orthogonal)
            camera->setProjectionMatrix(orthogonalProjection(), true);
        frame();
        if (orthogonal) {
            // No direction: the tie goes to x, and x is not positive.
            expectPixel(2, 2, quadrantColour(3, 2), "camera on its target");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, SkyBoxGlModel,
                         ::testing::Values(GlesVersion::ES2, GlesVersion::ES1), versionName);
INSTANTIATE_TEST_SUITE_P(Versions, SkyBoxGl, ::testing::Values(GlesVersion::ES2, GlesVersion::ES1),
                         versionName);

}  // namespace

// The textured duck of the test models, converted by `databuild import` at test time, loaded with
// its TGA through the resource files of a GL ES 2.0 device and drawn by Collada mesh nodes placed
// as the document's nodes place them, with a material that samples the image: the frame covers
// the pixels textured_model.py (numpy over pycollada and PIL, none of our code) predicts, and
// shows the image's colours where the model says the image shows through.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../scene/gl/SceneGlTestSupport.h"
#include "../ColladaTestSupport.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/scene/CEmptySceneNode.h"

namespace colladatest {
namespace {

using boost::intrusive_ptr;
using scenegltest::V3;

// The importer needs assimp and the models, which native builds have and fetch; a cross build
// has neither.
#ifdef TEST_MODELS_DIR
constexpr const char* kModelsDir = TEST_MODELS_DIR;
#else
constexpr const char* kModelsDir = nullptr;
#endif

constexpr const char* TEXTURED_VERTEX = "attribute vec4 position;\n"
                                        "attribute vec2 texcoord0;\n"
                                        "uniform mat4 WorldViewProjection;\n"
                                        "varying vec2 uv;\n"
                                        "void main() {\n"
                                        "    uv = texcoord0;\n"
                                        "    gl_Position = WorldViewProjection * position;\n"
                                        "}\n";
constexpr const char* TEXTURED_FRAGMENT = "precision mediump float;\n"
                                          "uniform sampler2D image;\n"
                                          "varying vec2 uv;\n"
                                          "void main() { gl_FragColor = texture2D(image, uv); }\n";

// What the model predicts for a model file.
struct SPrediction {
    scenegltest::SCoverageCase Camera;
    core::aabbox3d<float> Box;
    int Instances = 0;
    struct STexel {
        int X, Y;
        int Rgb[3];
    };
    std::vector<STexel> Texels;
    std::vector<std::uint8_t> Mask;
};

SPrediction predict(const std::string& model)
{
    const testsupport::TempDir out;
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/gl/textured_model.py";
    SPrediction p;
    const int status = testsupport::runCommand(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
        testsupport::shellQuote(model) + " " + testsupport::shellQuote(out.path()));
    EXPECT_EQ(status, 0) << "the reference model textured_model.py failed";
    std::istringstream manifest(testsupport::readFile(out.file("cases.txt")));
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        scenegltest::SCoverageCase& c = p.Camera;
        if (kind == "camera") {
            in >> c.Width >> c.Height >> c.Fovy >> c.Near >> c.Far >> c.Camera.X >> c.Camera.Y >>
                c.Camera.Z >> c.Target.X >> c.Target.Y >> c.Target.Z;
        } else if (kind == "box") {
            in >> p.Box.MinEdge.X >> p.Box.MinEdge.Y >> p.Box.MinEdge.Z >> p.Box.MaxEdge.X >>
                p.Box.MaxEdge.Y >> p.Box.MaxEdge.Z;
        } else if (kind == "instances") {
            in >> p.Instances;
        } else if (kind == "texel") {
            SPrediction::STexel t;
            in >> t.X >> t.Y >> t.Rgb[0] >> t.Rgb[1] >> t.Rgb[2];
            p.Texels.push_back(t);
        }
        EXPECT_FALSE(in.fail()) << line;
    }
    p.Camera.Id = "model";
    p.Camera.NodeScale = V3(1, 1, 1);
    const std::string mask = testsupport::readFile(out.file("coverage.mask"));
    p.Mask.assign(mask.begin(), mask.end());
    return p;
}

// A scene node per node record below `parent`, placed as the record places it, and a mesh node
// of `mesh` under each record that instances `geometryUrl`. Returns the mesh nodes made.
int addNodes(scene::ISceneNode& parent, const res::vector<collada::SNode>& records,
             const intrusive_ptr<collada::CMesh>& mesh, const std::string& geometryUrl)
{
    int meshNodes = 0;
    for (const collada::SNode& record : records) {
        auto* node = new scene::CEmptySceneNode(-1);
        node->setPosition(V3(record.Position[0], record.Position[1], record.Position[2]));
        node->setRotation(core::quaternion(record.Rotation[0], record.Rotation[1],
                                           record.Rotation[2], record.Rotation[3]));
        node->setScale(V3(record.Scale[0], record.Scale[1], record.Scale[2]));
        parent.addChild(node);
        node->drop();
        for (const collada::SInstance& instance : record.Instances) {
            const collada::SInstanceRecord* target = instance.Record.get();
            if (instance.Kind != collada::SInstance::EK_GEOMETRY || !target ||
                !target->Url.c_str() || geometryUrl != target->Url.c_str())
                continue;
            auto* meshNode =
                new collada::CMeshSceneNode(mesh, &record, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
            node->addChild(meshNode);
            meshNode->drop();
            ++meshNodes;
        }
        meshNodes += addNodes(*node, record.Children, mesh, geometryUrl);
    }
    return meshNodes;
}

class DuckOnGles2 : public ::testing::Test {
protected:
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDataFolder data;
};

TEST_F(DuckOnGles2, TheConvertedDuckCoversTheModelsPixelsAndShowsItsTexture)
{
    if (!kModelsDir)
        GTEST_SKIP() << "the importer and its test models are native only (cross build)";
    const std::string models = std::string(kModelsDir) + "/Collada/";
    const std::string converted = data.path() + "/duck.bdae";
    ASSERT_EQ(testsupport::commandOutput(std::string(DATABUILD_TOOL) + " import " +
                                         testsupport::shellQuote(models + "duck.dae") + " " +
                                         testsupport::shellQuote(converted) + " 2>&1; echo $?"),
              "0\n");
    const std::string tga = testsupport::readFile(models + "duckCM.tga");
    data.write("duckCM.tga", Bytes(tga.begin(), tga.end()));
    const SPrediction predicted = predict(models + "duck.dae");
    ASSERT_EQ(predicted.Mask.size(),
              std::size_t(predicted.Camera.Width) * std::size_t(predicted.Camera.Height));

    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    ASSERT_EQ(context.options().width, predicted.Camera.Width);
    ASSERT_EQ(context.options().height, predicted.Camera.Height);
    // The best driver on a GL ES 2.0 context is the GL ES 2.0 one.
    CDataRootDevice device(video::EDT_OGLES_BEST, log);
    ASSERT_NE(device.getVideoDriver(), nullptr);
    ASSERT_EQ(device.getVideoDriver()->getDriverType(), video::EDT_OGLES2);
    auto& driver = static_cast<video::COpenGLES2Driver&>(*device.getVideoDriver());
    collada::CResFile* file = device.files().get("duck.bdae", true);
    ASSERT_NE(file, nullptr) << testing::PrintToString(log.texts());
    const collada::SCollada& root = *file->getRoot();

    // The image the duck's material samples, a texture of the file's now.
    ASSERT_EQ(root.Materials.size(), 1u);
    const intrusive_ptr<video::ITexture> texture =
        file->getTexture(root.Materials[0]->Images[0].get());
    ASSERT_TRUE(texture) << testing::PrintToString(log.texts());
    EXPECT_EQ(texture->getSize(), (core::dimension2d<int>(512, 512)));
    const intrusive_ptr<video::CMaterial> material =
        scenegltest::glslMaterial(driver, "duck texture", TEXTURED_VERTEX, TEXTURED_FRAGMENT);
    ASSERT_TRUE(material);
    ASSERT_TRUE(material->setParameter(material->getMaterialRenderer()->getParameterID("image"), 0,
                                       texture));

    ASSERT_EQ(root.Geometries.size(), 1u);
    const collada::SGeometry& geometry = *root.Geometries[0];
    collada::SBufferConfig config;
    config.Usage = video::EBU_STATIC;
    const intrusive_ptr<collada::CMesh> mesh(
        new collada::CMesh(collada::CColladaDatabase(intrusive_ptr<collada::CResFile>(file)),
                           &driver, geometry, config, config));
    ASSERT_GT(mesh->getMeshBufferCount(), 0u);
    for (unsigned j = 0; j < mesh->getMeshBufferCount(); ++j) {
        ASSERT_TRUE(mesh->getMeshBuffer(j)) << j;
        mesh->setMaterial(j, material, nullptr);
    }
    // The mesh's box is its geometry's own, before the nodes and the unit place it.
    const core::aabbox3d<float>& box = mesh->getBoundingBox();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR((&box.MinEdge.X)[k], (&predicted.Box.MinEdge.X)[k], 1e-3f) << k;
        EXPECT_NEAR((&box.MaxEdge.X)[k], (&predicted.Box.MaxEdge.X)[k], 1e-3f) << k;
    }

    ASSERT_EQ(root.VisualScenes.size(), 1u);
    // A blue background: the eye's black is the image's.
    const video::SColor background(0, 0, 255, 255);
    int meshNodes = 0;
    scenegltest::drawCoverageFrame(
        driver, predicted.Camera,
        [&](scene::CSceneManager& manager) {
            auto* scene = new scene::CEmptySceneNode(-1);
            manager.getRootSceneNode()->addChild(scene);
            scene->drop();
            meshNodes = addNodes(*scene, root.VisualScenes[0]->Nodes, mesh,
                                 std::string("#") + geometry.Id.c_str());
            return scene;
        },
        background);
    EXPECT_EQ(scenegltest::gl().glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(meshNodes, predicted.Instances);

    const scenegltest::SCoverageMismatch mismatch =
        scenegltest::compareCoverage(context.readPixels(), predicted.Mask, 0x0000FFFF);
    EXPECT_EQ(mismatch.Missing, 0);
    EXPECT_EQ(mismatch.Unexpected, 0);
    EXPECT_GT(mismatch.Covered, 50000);

    // The model picks pixels of unlike colours first: the eye's black and white, the beak's
    // orange, the body's yellow at least.
    ASSERT_GE(predicted.Texels.size(), 4u);
    for (const SPrediction::STexel& t : predicted.Texels) {
        const std::uint32_t pixel = context.pixel(t.X, t.Y);
        const std::uint32_t expected =
            std::uint32_t(t.Rgb[0]) << 24 | std::uint32_t(t.Rgb[1]) << 16 | t.Rgb[2] << 8 | 0xFF;
        EXPECT_TRUE(gles2test::near(pixel, expected, 4))
            << "at " << t.X << ", " << t.Y << std::hex << ": " << pixel << ", expected "
            << expected;
    }
}

}  // namespace
}  // namespace colladatest

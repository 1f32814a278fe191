// What the tests of the scene graph on the real GL drivers share: a scene manager over a driver on
// the headless context, materials of the renderer builder over small GLSL shaders and
// fixed-function ones, rectangles in clip space that test nodes draw in the pass they register
// in, camera, cube and light nodes, and the numpy projection model (projection_model.py) with the
// pixels it predicts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../video/gles1/Gles1TestSupport.h"
#include "../../video/gles2/GLES2DriverTestSupport.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CLightSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/ReferenceModelTest.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace scenegltest {

using namespace talvek;
using boost::intrusive_ptr;
using talvek::video::detail::gl;
using testsupport::scene::CallLog;
using testsupport::scene::CTestNode;
using V3 = core::vector3d<float>;

// Position, TexCoord0, Normal and Color0.
constexpr unsigned kCubeMask = 0x60003;

inline intrusive_ptr<scene::CSceneManager> makeSceneManager(video::IVideoDriver& driver)
{
    return testsupport::adopt(
        new scene::CSceneManager(&driver, io::createFileSystem(), nullptr, nullptr, nullptr));
}

// Positions taken as clip coordinates, whatever the transforms.
constexpr const char* CLIP_SPACE_VERTEX = "attribute vec4 position;\n"
                                          "void main() { gl_Position = position; }\n";
using gles2test::FLAT_VERTEX;
// A program needs a uniform to link: the colour is one.
using gles2test::TINT_FRAGMENT;

// Source-alpha blending; the depth test and mask stay the defaults (on).
inline video::detail::renderpass::SRenderState alphaBlending()
{
    video::detail::renderpass::SRenderState state;
    state.setBlendEnable(true);
    state.setBlendFactorSrc(video::EBF_SRC_ALPHA);
    state.setBlendFactorDest(video::EBF_ONE_MINUS_SRC_ALPHA);
    return state;
}

// A material of the renderer builder: one technique of one pass of the shader with the render
// state, every shader parameter bound by the builder's automatic rules (matrices and dynamic
// lights to the driver's globals, the others to material parameters of their names). The
// renderer takes `name`, which must be new to the driver.
inline intrusive_ptr<video::CMaterial>
builtMaterial(video::IVideoDriver& driver, const char* name,
              const intrusive_ptr<video::IShader>& shader,
              const video::detail::renderpass::SRenderState& state = {})
{
    video::CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
    if (!shader || !renderers.beginMaterialRenderer(name, true))
        return nullptr;
    renderers.beginTechnique(nullptr);
    renderers.addRenderPass(shader, state);
    renderers.endTechnique(true, 0);
    const std::uint16_t id = renderers.endMaterialRenderer();
    const intrusive_ptr<video::CMaterialRenderer> renderer = renderers.getRenderer(id);
    return renderer ? video::CMaterial::allocate(renderer, name) : nullptr;
}

inline intrusive_ptr<video::CMaterial>
glslMaterial(video::COpenGLES2Driver& driver, const char* name, const char* vertex,
             const char* fragment, const video::detail::renderpass::SRenderState& state = {})
{
    auto* shaders = static_cast<video::CGLSLShaderManager*>(driver.getShaderManager());
    return builtMaterial(driver, name,
                         shaders->createShader(name, vertex, nullptr, fragment, nullptr), state);
}

// A material of one colour ("tint") over the vertex shader.
inline intrusive_ptr<video::CMaterial>
colorMaterial(video::COpenGLES2Driver& driver, const char* name, const char* vertex,
              video::SColor color, const video::detail::renderpass::SRenderState& state = {})
{
    const intrusive_ptr<video::CMaterial> material =
        glslMaterial(driver, name, vertex, TINT_FRAGMENT, state);
    // The builder declares the uniform as it is, a vec4: the colour converts.
    if (!material || !material->setParameterCvt(
                         material->getMaterialRenderer()->getParameterID("tint"), 0, color))
        return nullptr;
    return material;
}

// A fixed-function material of one unlit pass without textures (the vertex colours show).
inline intrusive_ptr<video::CMaterial> unlitMaterial(video::COpenGLESDriver& driver)
{
    const intrusive_ptr<video::IShader> shader(
        const_cast<video::CFixedGLShader*>(gles1test::makeShader(
            driver, video::SFixedGLShaderVertexState(), gles1test::unitsFragment(0))));
    return builtMaterial(driver, "unlit", shader);
}

// A rectangle (x0, y0)-(x1, y1) at depth z, in clip space, as two triangles.
class CClipRect {
public:
    CClipRect(video::IVideoDriver& driver, float x0, float y0, float x1, float y1, float z)
        : m_vertices{x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z}
    {
        static const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_vertexBuffer = driver.createBuffer(video::EBT_VERTEX, video::EBU_STATIC,
                                             sizeof m_vertices, m_vertices, false);
        m_indexBuffer = driver.createBuffer(video::EBT_INDEX, video::EBU_STATIC, sizeof indices,
                                            const_cast<std::uint16_t*>(indices), false);
        m_streams = video::CVertexStreams::allocate(0, 0);
        m_streams->getStream(video::EVA_POSITION)
            ->set(m_vertexBuffer, 0, video::EVAVT_FLOAT, 3, 3 * sizeof(float));
        m_streams->setVertexCount(4);
    }
    // The buffers read the vertices in place.
    CClipRect(const CClipRect&) = delete;
    CClipRect& operator=(const CClipRect&) = delete;

    void draw(video::IVideoDriver& driver) const
    {
        driver.draw(m_streams, video::CPrimitiveStream(m_indexBuffer, 0, 6, 0, 4, video::EIT_16BIT,
                                                       video::EPT_TRIANGLES));
    }

private:
    float m_vertices[12];
    intrusive_ptr<video::IBuffer> m_vertexBuffer;
    intrusive_ptr<video::IBuffer> m_indexBuffer;
    intrusive_ptr<video::CVertexStreams> m_streams;
};

// A test node under the root registering in `pass` with the material, drawing the rectangle
// with it (and logging its name) when the scene renders it.
inline CTestNode* addRectNode(scene::CSceneManager& manager, CallLog& log, const char* name,
                              scene::E_SCENE_NODE_RENDER_PASS pass,
                              const intrusive_ptr<video::CMaterial>& material,
                              const CClipRect& rect)
{
    auto* node = new CTestNode(&log, name, pass);
    node->Material = material;
    node->OnRender = [&manager, &rect](CTestNode& self) {
        video::IVideoDriver& driver = *manager.getRenderDriver();
        driver.setMaterial(self.Material, 0, nullptr);
        rect.draw(driver);
    };
    manager.getRootSceneNode()->addChild(node);
    node->drop();
    return node;
}

// A mesh of one cube of edges `size` per material, in order.
inline intrusive_ptr<scene::CMesh>
cubeMesh(video::IVideoDriver& driver, float size,
         const std::vector<intrusive_ptr<video::CMaterial>>& materials)
{
    const intrusive_ptr<scene::CMesh> mesh(new scene::CMesh());
    for (const intrusive_ptr<video::CMaterial>& material : materials) {
        const intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(kCubeMask, &driver, size);
        if (!cube)
            return nullptr;
        mesh->addMeshBuffer(cube->getMeshBuffer(0), material, nullptr);
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

// A mesh node at the origin under the root.
inline scene::CMeshSceneNode* addMeshNode(scene::CSceneManager& manager,
                                          const intrusive_ptr<scene::IMesh>& mesh)
{
    auto* node = new scene::CMeshSceneNode(mesh, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
    manager.getRootSceneNode()->addChild(node);
    node->drop();
    return node;
}

// The active camera under the root.
inline scene::CCameraSceneNode* addCamera(scene::CSceneManager& manager, const V3& position,
                                          const V3& target)
{
    auto* camera = new scene::CCameraSceneNode(-1, position, target, false);
    manager.getRootSceneNode()->addChild(camera);
    camera->drop();
    manager.setActiveCamera(camera);
    return camera;
}

// One case of the projection model: a camera over a cube of edges CubeSize on a node that scales
// and moves it.
struct SCoverageCase {
    std::string Id;
    int Orientation = 0;
    int Width = 0;
    int Height = 0;
    float Fovy = 0;
    float Near = 0;
    float Far = 0;
    V3 Camera;
    V3 Target;
    float CubeSize = 0;
    V3 NodePosition;
    V3 NodeScale;
};

class ProjectionModel : public videotest::ReferenceModelTest<ProjectionModel> {
public:
    static constexpr const char* kScript = "talvek/scene/projection_model.py";

    static std::vector<SCoverageCase> coverageCases()
    {
        std::vector<SCoverageCase> found;
        for (const std::string& line : cases("coverage")) {
            std::istringstream in(line);
            SCoverageCase c;
            in >> c.Id >> c.Orientation >> c.Width >> c.Height >> c.Fovy >> c.Near >> c.Far >>
                c.Camera.X >> c.Camera.Y >> c.Camera.Z >> c.Target.X >> c.Target.Y >> c.Target.Z >>
                c.CubeSize >> c.NodePosition.X >> c.NodePosition.Y >> c.NodePosition.Z >>
                c.NodeScale.X >> c.NodeScale.Y >> c.NodeScale.Z;
            EXPECT_FALSE(in.fail()) << line;
            found.push_back(c);
        }
        return found;
    }

    static SCoverageCase coverageCase(const std::string& id)
    {
        for (const SCoverageCase& c : coverageCases())
            if (c.Id == id)
                return c;
        ADD_FAILURE() << "no coverage case " << id;
        return {};
    }

    // The window pixel (bottom-left origin) of the centre of a face ("+x", "-z", ...) the
    // camera of the case sees.
    static std::pair<int, int> faceCentre(const std::string& id, const std::string& face)
    {
        for (const std::string& line : cases("face")) {
            std::istringstream in(line);
            std::string caseId, name;
            int x = -1, y = -1;
            in >> caseId >> name >> x >> y;
            if (caseId == id && name == face)
                return {x, y};
        }
        ADD_FAILURE() << "no face " << face << " in case " << id;
        return {0, 0};
    }

    // Where the cube is (1), is not (0) and its edge (2), one byte a pixel, bottom row first.
    static std::vector<std::uint8_t> coverageMask(const std::string& id)
    {
        return file(id + ".mask");
    }
};

// The pixels where the frame disagrees with the model's mask: covered is any pixel unlike the
// background colour; edge pixels may be either.
struct SCoverageMismatch {
    int Missing = 0;     // inside the model's outline but background
    int Unexpected = 0;  // outside it but drawn
    int Covered = 0;     // drawn pixels in all
};

inline SCoverageMismatch compareCoverage(const std::vector<std::uint8_t>& rgba,
                                         const std::vector<std::uint8_t>& mask,
                                         std::uint32_t background)
{
    SCoverageMismatch result;
    if (rgba.size() != mask.size() * 4) {
        ADD_FAILURE() << "frame of " << rgba.size() / 4 << " pixels, mask of " << mask.size();
        return result;
    }
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const std::uint32_t pixel = std::uint32_t(rgba[4 * i]) << 24 |
                                    std::uint32_t(rgba[4 * i + 1]) << 16 |
                                    std::uint32_t(rgba[4 * i + 2]) << 8 | rgba[4 * i + 3];
        const bool covered = !gles2test::near(pixel, background, 2);
        result.Covered += covered;
        if (mask[i] == 1 && !covered)
            ++result.Missing;
        if (mask[i] == 0 && covered)
            ++result.Unexpected;
    }
    return result;
}

// Puts the node under test under the root of the manager and returns it.
using AddNode = std::function<scene::ISceneNode*(scene::CSceneManager&)>;

// Draws what addNode adds, placed at the case's node position and scale, seen by the case's
// camera, after the background is cleared to `background`: one frame of a fresh scene as an
// application draws it (update, then drawAll).
inline void drawCoverageFrame(video::IVideoDriver& driver, const SCoverageCase& c,
                              const AddNode& addNode,
                              video::SColor background = video::SColor(0, 0, 0, 255))
{
    // Before the camera is made: its projection adapts to the orientation when it is attached.
    driver.setOrientation3D(video::E_ORTHO_ORIENTATION(c.Orientation));
    const intrusive_ptr<scene::CSceneManager> manager = makeSceneManager(driver);
    scene::CCameraSceneNode* camera = addCamera(*manager, c.Camera, c.Target);
    camera->setFOV(c.Fovy);
    camera->setNearValue(c.Near);
    camera->setFarValue(c.Far);
    scene::ISceneNode* node = addNode(*manager);
    node->setPosition(c.NodePosition);
    node->setScale(c.NodeScale);
    manager->update(0, false);
    driver.setClearColor(background);
    driver.clearBuffers(3);
    manager->drawAll();
    driver.setOrientation3D(video::EOO_0);
}

// The case's cube with the material on a mesh node.
inline void drawCoverageFrame(video::IVideoDriver& driver, const SCoverageCase& c,
                              const intrusive_ptr<video::CMaterial>& material)
{
    drawCoverageFrame(driver, c, [&](scene::CSceneManager& manager) {
        return addMeshNode(manager, cubeMesh(driver, c.CubeSize, {material}));
    });
}

// One frame of what addNode adds, seen by the camera of the "front" case; the colour at the
// centre of the face -z.
inline std::uint32_t drawFrontFaceCentre(const testsupport::GlesContext& context,
                                         video::IVideoDriver& driver, const AddNode& addNode)
{
    const intrusive_ptr<scene::CSceneManager> manager = makeSceneManager(driver);
    const SCoverageCase c = ProjectionModel::coverageCase("front");
    addCamera(*manager, c.Camera, c.Target);
    addNode(*manager);
    manager->update(0, false);
    driver.setClearColor(video::SColor(0, 0, 0, 255));
    driver.clearBuffers(3);
    manager->drawAll();
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    const auto centre = ProjectionModel::faceCentre("front", "-z");
    return context.pixel(centre.first, centre.second);
}

// The frame against a model's mask of the case, edges within a pixel.
inline void expectCoverage(const testsupport::GlesContext& context, const SCoverageCase& c,
                           const std::vector<std::uint8_t>& mask)
{
    const SCoverageMismatch mismatch = compareCoverage(context.readPixels(), mask, 0x000000FF);
    EXPECT_EQ(mismatch.Missing, 0) << c.Id;
    EXPECT_EQ(mismatch.Unexpected, 0) << c.Id;
    EXPECT_GT(mismatch.Covered, 1000) << c.Id;
}

// The frame of the case against the projection model's mask.
inline void expectCoverage(const testsupport::GlesContext& context, const SCoverageCase& c)
{
    expectCoverage(context, c, ProjectionModel::coverageMask(c.Id));
}

// The red channel at the centres of the cube's faces +x and -z.
struct SFaceBrightness {
    int PlusX = 0;
    int MinusZ = 0;
};
struct SLitFaces {
    SFaceBrightness Before;  // the light node at (4, 0, 0), beside +x
    SFaceBrightness After;   // moved to (0, 0, -4), before -z
};

// The "corner" case's cube with the material under a white point light node and an ambient
// light of 0.2, drawn twice: the light node moves between the frames, the light itself is never
// touched.
inline SLitFaces drawLitCubeTwice(const testsupport::GlesContext& context,
                                  video::IVideoDriver& driver,
                                  const intrusive_ptr<video::CMaterial>& material)
{
    const intrusive_ptr<scene::CSceneManager> manager = makeSceneManager(driver);
    manager->setAmbientLight(video::SColorf(0.2f, 0.2f, 0.2f, 1));
    const SCoverageCase c = ProjectionModel::coverageCase("corner");
    addCamera(*manager, c.Camera, c.Target);
    addMeshNode(*manager, cubeMesh(driver, c.CubeSize, {material}));
    auto* light = new scene::CLightSceneNode(-1, {4, 0, 0}, video::SColorf(1, 1, 1, 1), 100);
    manager->getRootSceneNode()->addChild(light);
    light->drop();
    const auto plusX = ProjectionModel::faceCentre("corner", "+x");
    const auto minusZ = ProjectionModel::faceCentre("corner", "-z");
    const auto drawFrame = [&] {
        manager->update(0, false);
        driver.setClearColor(video::SColor(0, 0, 0, 255));
        driver.clearBuffers(3);
        manager->drawAll();
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        return SFaceBrightness{int(context.pixel(plusX.first, plusX.second) >> 24),
                               int(context.pixel(minusZ.first, minusZ.second) >> 24)};
    };
    SLitFaces faces;
    faces.Before = drawFrame();
    light->setPosition(V3(0, 0, -4));
    faces.After = drawFrame();
    return faces;
}

// The face beside the light is lit fully, the one turned away shows the ambient light alone
// (0.2 of white).
inline void expectLitFaces(const SLitFaces& faces)
{
    EXPECT_GT(faces.Before.PlusX, 240);
    EXPECT_NEAR(faces.Before.MinusZ, 51, 2);
    EXPECT_NEAR(faces.After.PlusX, 51, 2);
    EXPECT_GT(faces.After.MinusZ, 240);
}

}  // namespace scenegltest

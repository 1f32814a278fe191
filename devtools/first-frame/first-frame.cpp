// Draws two scenes with the OpenGL ES 2.0 driver on a headless pbuffer and writes them as PNGs:
// first-frame <output.png> <kit-scene.png>.
// - The first, under the scene manager: the active camera, one point light and three
//   geometry-creator meshes (a cube, a sphere, a hill plane) with a textured GLSL material lit by
//   the driver's dynamic light. The shaders and glsl.config are read through the device's file
//   system from a temporary data folder. The same frame again after the manager compiled the
//   three mesh nodes into one batch scene node, as the game compiles a map (culling off around
//   the compile, a new node, set up to the end, no callback, no cells), which replaces them under
//   the root: <output>-batched.png beside <output.png>. It prints both frames' draw calls on one
//   line ("first-frame: 6 draws unbatched, 4 batched") and fails unless the batched frame takes
//   fewer and agrees with the first within 2 per channel away from its edges. The pbuffer has an
//   8-bit stencil: the cube casts a z-fail shadow volume over its silhouette from the point light
//   (the kit's "ShadowVolume.bdae" in the data folder), drawn in two stencil passes, and the
//   scene manager darkens the shadowed ground with its shadow zone; the batched frame keeps the
//   volume on a node standing where the cube stood.
// - The second, the kit's scene (`databuild scene`) as a game ships it: the default effects file
//   and the scene's archive in the data folder, the scene loaded from the archive by the scene
//   manager's getMesh, which hangs it under the manager's root with its animator, under a 2D
//   overlay of the device's 2D driver (a translucent bar holding the scene's picture). The
//   manager's frames, one every 50 ms of device time, let the animator play the scene's clip
//   (the skinned arm's elbow and the morph's weight) and the particles fly: the frames at 0, 500
//   and 1000 ms are <kit-scene.png>, and beside it <kit-scene>-500ms.png and
//   <kit-scene>-1000ms.png; the frame at 1500 ms (after 30 updates) is <kit-scene>-1500ms.png,
//   and the same frame without the particle system <kit-scene>-1500ms-still.png. The
//   animator reports the scene's events to a callback of this program.
// Exits non-zero, with one line on stderr, when the device, a shader, a material or the scene
// cannot be made, on a GL error, when a frame is flat (every pixel one colour), when the batched
// frame is not the first one from fewer draws, or when the kit scene's events are not reported
// once each, in order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "HeadlessEgl.h"
#include "databuild/DefaultEffects.h"
#include "databuild/KitScene.h"
#include "framecheck/FrameCheck.h"
#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/ISceneNodeAnimator.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CLightSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CShadowVolumeSceneNode.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/IMeshSceneNode.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/gl/CGLSLShaderManager.h"
#include "talvek/video/gl/COpenGLES2Driver.h"
#include "talvek/video/image/CImage.h"

using namespace talvek;
using namespace talvek::video;

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 480;
// The kit scene's frames: one every 50 ms, the particles' frame after 1.5 s (30 updates).
constexpr int FRAME_STEP_MS = 50;
constexpr int PARTICLE_TIME_MS = 1500;
// How far a channel of the batched frame may stray from the unbatched one: the batch's vertices
// are moved into world space on the CPU, which rounds differently from the shader.
constexpr int BATCHED_TOLERANCE = 2;

// Every stage starts with this text; its '^' become newlines. The shaders below need both lines.
constexpr const char* GLSL_CONFIG = "precision mediump float;^const float AMBIENT_FLOOR = 0.15;";

// Diffuse light of the first dynamic light (a point light, in world space) plus the scene's
// ambient light and a floor, over a texture.
constexpr const char* VERTEX_SHADER =
    "attribute vec4 position;\n"
    "attribute vec3 normal;\n"
    "attribute vec2 texcoord0;\n"
    "uniform mat4 WorldViewProjection;\n"
    "uniform mat4 World;\n"
    "uniform vec3 lightPosition0;\n"
    "uniform vec3 lightDiffuseColor0;\n"
    "uniform vec4 sceneAmbientLight;\n"
    "varying vec2 uv;\n"
    "varying vec3 light;\n"
    "void main() {\n"
    "    gl_Position = WorldViewProjection * position;\n"
    "    vec3 worldPosition = (World * position).xyz;\n"
    "    vec3 worldNormal = normalize(mat3(World) * normal);\n"
    "    float diffuse = max(dot(worldNormal, normalize(lightPosition0 - worldPosition)), 0.0);\n"
    "    light = AMBIENT_FLOOR + sceneAmbientLight.rgb + diffuse * lightDiffuseColor0;\n"
    "    uv = texcoord0;\n"
    "}\n";
constexpr const char* FRAGMENT_SHADER = "uniform sampler2D texture0;\n"
                                        "varying vec2 uv;\n"
                                        "varying vec3 light;\n"
                                        "void main() {\n"
                                        "    vec4 texel = texture2D(texture0, uv);\n"
                                        "    gl_FragColor = vec4(texel.rgb * light, 1.0);\n"
                                        "}\n";

// The data folder's files, written before the device reads them and removed at the end.
struct SDataFile {
    const char* Name;
    const char* Text;
};
constexpr SDataFile DATA_FILES[] = {{CGLSLShaderManager::CONFIG_FILE_NAME, GLSL_CONFIG},
                                    {"lit.vsh", VERTEX_SHADER},
                                    {"lit.fsh", FRAGMENT_SHADER}};

int fail(const char* why)
{
    std::fprintf(stderr, "first-frame: %s\n", why);
    return 1;
}

bool writeText(const std::string& path, const char* text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text, 1, std::strlen(text), file) == std::strlen(text);
    return std::fclose(file) == 0 && written;
}

// A checkerboard of two colours, four cells a side.
boost::intrusive_ptr<CImage> checkerboard()
{
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(64, 64)));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image->setPixel(x, y,
                            ((x / 16) + (y / 16)) % 2 == 0 ? SColor(240, 200, 60, 255)
                                                           : SColor(40, 90, 200, 255));
    return image;
}

// The shader of the lit material from the data folder's files; null when it does not build.
boost::intrusive_ptr<IShader> makeLitShader(COpenGLES2Driver& driver, io::IFileSystem& files)
{
    const boost::intrusive_ptr<io::IReadFile> vertexFile(files.createAndOpenFile("lit.vsh"), false);
    const boost::intrusive_ptr<io::IReadFile> fragmentFile(files.createAndOpenFile("lit.fsh"),
                                                           false);
    if (!vertexFile || !fragmentFile)
        return nullptr;
    auto* shaders = static_cast<CGLSLShaderManager*>(driver.getShaderManager());
    return shaders->createShader("lit", vertexFile.get(), nullptr, fragmentFile.get(), nullptr);
}

// The lit material: one technique of one pass whose parameters the builder binds by their names
// (the matrices and the ambient light to the driver, the light to the first dynamic light, the
// texture to a material parameter). Null when the renderer cannot be made.
boost::intrusive_ptr<CMaterial> makeLitMaterial(COpenGLES2Driver& driver,
                                                const boost::intrusive_ptr<IShader>& shader)
{
    CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
    if (!renderers.beginMaterialRenderer("lit", true) || !renderers.beginTechnique("lit") ||
        !renderers.addRenderPass(shader, detail::renderpass::SRenderState()) ||
        !renderers.endTechnique(true, 0))
        return nullptr;
    const std::uint16_t id = renderers.endMaterialRenderer();
    const boost::intrusive_ptr<CMaterialRenderer>& renderer = renderers.getRenderer(id);
    const std::uint16_t texture = renderer ? renderer->getParameterID("texture0") : 0xFFFF;
    if (texture == 0xFFFF)
        return nullptr;
    const boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, "lit");
    if (!material || !material->setParameter(
                         texture, 0, driver.createTexture(checkerboard(), "checkerboard", false)))
        return nullptr;
    return material;
}

// A mesh node of the mesh's first buffer drawn with the material.
void showWith(scene::ISceneNode& node, const boost::intrusive_ptr<CMaterial>& material)
{
    static_cast<scene::IMeshSceneNode&>(node).getMesh()->setMaterial(0, material, nullptr);
}

// The cube's place and size, which the shadow's holder takes after the batch replaced the cube.
const core::vector3d<float> CUBE_POSITION(-2.2f, 1.5f, 0);
const core::vector3d<float> CUBE_SCALE(2.4f, 2.4f, 2.4f);

// A z-fail silhouette shadow volume of the mesh under `parent`, cast from the light; its volumes
// are rebuilt before each frame (shadowFrame). Null when the shadow material cannot be had.
scene::CShadowVolumeSceneNode* addShadow(scene::CSceneManager& scene, scene::ISceneNode& parent,
                                         const boost::intrusive_ptr<const scene::IMesh>& mesh,
                                         const boost::intrusive_ptr<CLight>& light)
{
    auto* shadow = new scene::CShadowVolumeSceneNode(scene.getVideoDriver(), mesh, -1,
                                                     scene::ESVT_STATIC_SILHOUETTE_ZFAIL, 1000);
    parent.addChild(shadow);
    shadow->drop();
    shadow->addLight(light);
    return scene::IShadowVolumeSceneNode::Material ? shadow : nullptr;
}

// The camera, the light and the three mesh nodes, which go into `meshes` too, and the cube's
// shadow; false when a node cannot be made.
bool buildScene(scene::CSceneManager& scene, const boost::intrusive_ptr<CMaterial>& material,
                scene::SceneNodeVector& meshes, scene::CShadowVolumeSceneNode*& shadow)
{
    auto* camera = static_cast<scene::ICameraSceneNode*>(scene.addSceneNode("camera"));
    auto* light = static_cast<scene::CLightSceneNode*>(scene.addSceneNode("light"));
    scene::ISceneNode* cube = scene.addSceneNode("cube");
    scene::ISceneNode* sphere = scene.addSceneNode("sphere");
    scene::ISceneNode* plane = scene.addSceneNode("mesh");
    if (!camera || !light || !cube || !sphere || !plane)
        return false;
    // Seen from the camera +x is on the left (the view's x axis is the look direction crossed
    // with the up vector): the sphere stands on the left, the cube on the right.
    camera->setPosition(3, 5, -7);
    camera->setTarget(core::vector3d<float>(0, 1, 0));
    // In front, above and to the right: the cube's front and top are lit, its side towards the
    // sphere faces away.
    light->setPosition(-6, 7, -5);
    light->getLightData()->DiffuseColor = SColorf(1.0f, 0.95f, 0.85f, 1.0f);
    scene.setAmbientLight(SColorf(0.05f, 0.05f, 0.1f, 1.0f));

    cube->setPosition(CUBE_POSITION);
    cube->setScale(CUBE_SCALE);
    showWith(*cube, material);
    // A darker shadow than the manager's default, so that the lit slopes show it clearly.
    scene.setShadowColor(SColor(0, 0, 0, 150));
    // The volume is cast from a cube a little inside the drawn one: caps that lay on the drawn
    // faces would fight them in the depth test, and the batched cube's depths round otherwise.
    const boost::intrusive_ptr<scene::CMesh> caster =
        scene::createCubeMesh(0x60003, scene.getVideoDriver(), 0.98f);
    if (!caster)
        return false;
    shadow = addShadow(scene, *cube, caster, light->getLightData());
    if (!shadow)
        return false;
    // The factory's sphere has the radius 5.
    sphere->setPosition(2.2f, 1.2f, 0.5f);
    sphere->setScale(core::vector3d<float>(0.25f, 0.25f, 0.25f));
    showWith(*sphere, material);
    const boost::intrusive_ptr<scene::CMesh> hills =
        scene::createHillPlaneMesh(0x60003, scene.getRenderDriver(), core::dimension2d<float>(1, 1),
                                   core::dimension2d<unsigned>(20, 20), material, nullptr, 0.4f,
                                   core::dimension2d<float>(2, 2), core::dimension2d<float>(5, 5));
    if (!hills)
        return false;
    static_cast<scene::IMeshSceneNode*>(plane)->setMesh(hills);
    meshes = {cube, sphere, plane};
    return true;
}

// The mesh nodes compiled into one batch scene node the way the game compiles a map, the new node
// under the root in their place, and the cube's shadow moved to a node where the cube stood;
// false when the manager makes none.
bool batchMeshNodes(scene::CSceneManager& scene, const scene::SceneNodeVector& meshes,
                    scene::CShadowVolumeSceneNode*& shadow)
{
    // Held while it is out of the tree: the compile takes the mesh nodes' subtrees, the shadow
    // keeps to its pass.
    const boost::intrusive_ptr<scene::CShadowVolumeSceneNode> moved(shadow);
    shadow->remove();
    scene.setCullingEnabled(false);
    scene::CBatchSceneNode* batch =
        scene.compile(meshes, nullptr, false, nullptr, core::vector3d<float>(0, 0, 0));
    scene.setCullingEnabled(true);
    if (!batch)
        return false;
    for (scene::ISceneNode* node : meshes)
        node->remove();
    scene.getRootSceneNode()->addChild(batch);
    batch->drop();
    auto* holder = new scene::CEmptySceneNode(-1);
    holder->setPosition(CUBE_POSITION);
    holder->setScale(CUBE_SCALE);
    scene.getRootSceneNode()->addChild(holder);
    holder->drop();
    holder->addChild(moved.get());
    return true;
}

// The pixels of `other` more than BATCHED_TOLERANCE from `reference` in a channel, edges of the
// reference aside: pixels with a neighbour (of the 3 x 3 around them) more than BATCHED_TOLERANCE
// from them in a channel, where a coverage decision rounded the other way moves the outline.
// Every pixel when the frames differ in size or format.
unsigned disagreements(const CImage& reference, const CImage& other)
{
    const core::dimension2d<int> size = reference.getDimension();
    const int bytes = int(reference.getBytesPerPixel());
    if (other.getDimension() != size || other.getColorFormat() != reference.getColorFormat())
        return unsigned(size.Width * size.Height);
    const auto* a = static_cast<const std::uint8_t*>(reference.getData());
    const auto* b = static_cast<const std::uint8_t*>(other.getData());
    const auto at = [&](const std::uint8_t* pixels, int x, int y) {
        return pixels + std::size_t(y) * reference.getPitch() + std::size_t(x) * bytes;
    };
    const auto apart = [&](const std::uint8_t* p, const std::uint8_t* q) {
        for (int c = 0; c < bytes; ++c)
            if (std::abs(int(p[c]) - int(q[c])) > BATCHED_TOLERANCE)
                return true;
        return false;
    };
    unsigned count = 0;
    for (int y = 0; y < size.Height; ++y)
        for (int x = 0; x < size.Width; ++x) {
            const std::uint8_t* centre = at(a, x, y);
            if (!apart(centre, at(b, x, y)))
                continue;
            bool edge = false;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, size.Height - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, size.Width - 1); ++nx)
                    edge = edge || apart(centre, at(a, nx, ny));
            count += !edge;
        }
    return count;
}

// The frame written as a PNG whose path is printed.
int saveFrame(COpenGLES2Driver& driver, const boost::intrusive_ptr<CImage>& shot,
              const std::string& output)
{
    if (!driver.getTextureManager()->writeImageToFile(shot, output.c_str()))
        return fail("cannot write the PNG");
    std::printf("%s\n", output.c_str());
    return 0;
}

int writeFrame(COpenGLES2Driver& driver, const std::string& output)
{
    const boost::intrusive_ptr<CImage> shot = framecheck::takeFrame(driver, "first-frame");
    return shot ? saveFrame(driver, shot, output) : 1;
}

// The names of the events the animator reports, in order.
struct SEvents {
    std::vector<std::string> Names;

    static void record(const collada::STriggeredEvent& event, void* user)
    {
        static_cast<SEvents*>(user)->Names.push_back(event.Name);
    }

    bool areTheKitScenes() const
    {
        if (Names.size() != std::size(databuild::kKitSceneEvents))
            return false;
        for (std::size_t i = 0; i < Names.size(); ++i)
            if (Names[i] != databuild::kKitSceneEvents[i].name)
                return false;
        return true;
    }
};

// `output` with `suffix` before its extension.
std::string beside(const std::string& output, const std::string& suffix)
{
    const std::size_t dot = output.rfind('.');
    return dot == std::string::npos ? output + suffix
                                    : output.substr(0, dot) + suffix + output.substr(dot);
}

// `output` with "-<time>ms" and `extra` before its extension.
std::string atTime(const std::string& output, int timeMs, const char* extra = "")
{
    return beside(output, "-" + std::to_string(timeMs) + "ms" + extra);
}

// The kit's scene from its archive in the data folder, seen by its own camera, under the overlay,
// at each of the device times.
int drawKitScene(IDevice& device, COpenGLES2Driver& driver, const std::string& dataFolder,
                 const char* output)
{
    std::string error;
    if (!databuild::writeDefaultEffects(dataFolder, error) ||
        !databuild::writeKitScene(dataFolder, error))
        return fail(error.c_str());
    // The documents as a game ships them: only in the archive.
    std::remove((dataFolder + "/" + databuild::kKitSceneFile).c_str());
    std::remove((dataFolder + "/" + databuild::kKitSceneQuantizedFile).c_str());
    io::IFileSystem& files = *device.getFileSystem();
    if (!files.addZipFileArchive(databuild::kKitSceneArchive, false, false))
        return fail("cannot mount the scene's archive");
    scene::CSceneManager& scene = *device.getSceneManager();
    // No mesh comes back: the scene is attached instead.
    scene.getMesh(databuild::kKitSceneFile);
    auto* root = static_cast<collada::CRootSceneNode*>(
        scene.getSceneNodeFromType(collada::ESNT_COLLADA_ROOT));
    if (!root || root->getCameras().empty())
        return fail("the kit's scene does not build");
    if (root->getAnimators().size() != 1)
        return fail("the kit's scene has no animator");
    // The scene's one animator is the Collada runtime's.
    auto& animator = *static_cast<collada::ISceneNodeAnimator*>(root->getAnimators().front());
    SEvents events;
    animator.setEventsCallback(&SEvents::record, &events);
    scene.setActiveCamera(root->getCameras()[0]);
    const boost::intrusive_ptr<ITexture> picture =
        driver.getTextureManager()->getTexture(databuild::kKitScenePicture);
    C2DDriver* overlay = device.get2DDriver();
    if (!picture || !overlay)
        return fail("no picture or no 2D driver for the overlay");

    const auto frame = [&](int deltaMs) {
        driver.beginScene();
        driver.setClearColor(SColor(20, 20, 30, 255));
        driver.clearBuffers(3);
        scene.update(float(deltaMs), false);
        scene.drawAll();
        driver.beginScene2D();
        overlay->draw2DRectangle(SColor(0, 0, 0, 160),
                                 core::rect<int>(0, HEIGHT - 80, WIDTH, HEIGHT), nullptr);
        overlay->draw2DImage(picture.get(), core::position2d<int>(8, HEIGHT - 72));
        driver.endScene2D();
        driver.endScene();
    };
    // The manager's clock stands at 0 ms (the first scene's frame added nothing). The first
    // update starts the animator's clip at its start, 0 ms; each later one moves the device
    // time, and with it the animation time, on by a step. The particles run in the same steps.
    int status = 0;
    for (int timeMs = 0; timeMs <= PARTICLE_TIME_MS && status == 0; timeMs += FRAME_STEP_MS) {
        frame(timeMs == 0 ? 0 : FRAME_STEP_MS);
        if (timeMs == 0)
            status = writeFrame(driver, output);
        else if (timeMs == databuild::kKitSceneAnimationLength / 2 ||
                 timeMs == databuild::kKitSceneAnimationLength || timeMs == PARTICLE_TIME_MS)
            status = writeFrame(driver, atTime(output, timeMs));
        // One play of the clip; it loops on after.
        if (status == 0 && timeMs == databuild::kKitSceneAnimationLength &&
            !events.areTheKitScenes())
            status = fail("the kit scene's events were not reported once each, in order");
    }
    // The last frame again without the particles, at the same time: what differs is theirs.
    scene::ISceneNode* particles = root->getParticleSystem(databuild::kKitSceneEmitter);
    if (status == 0 && !particles)
        status = fail("the kit's scene has no particle system");
    if (status == 0) {
        particles->setVisible(false);
        frame(0);
        status = writeFrame(driver, atTime(output, PARTICLE_TIME_MS, "-still"));
    }
    scene.setActiveCamera(nullptr);
    root->remove();
    return status;
}

int drawFrame(const char* output, const char* kitOutput, const std::string& dataFolder)
{
    platform::HeadlessPbufferOptions options;
    options.width = WIDTH;
    options.height = HEIGHT;
    // Mesa pairs a stencil only with 24-bit depth.
    options.depthBits = 24;
    options.stencilBits = 8;
    platform::HeadlessPbuffer pbuffer;
    if (!pbuffer.create(options))
        return fail(pbuffer.error().c_str());
    const auto device = boost::intrusive_ptr<IDevice>(
        createDevice(E_DRIVER_TYPE(1), core::dimension2d<int>(WIDTH, HEIGHT), 32, false, true,
                     false, nullptr),
        false);
    if (!device || !device->getSceneManager())
        return fail("no device for driver type 1");
    // Type 1 on an ES 2.0 context is the OpenGL ES 2.0 driver.
    auto& driver = static_cast<COpenGLES2Driver&>(*device->getVideoDriver());
    scene::CSceneManager& scene = *device->getSceneManager();

    for (const SDataFile& file : DATA_FILES)
        if (!writeText(dataFolder + "/" + file.Name, file.Text))
            return fail("cannot write the data folder");
    io::IFileSystem& files = *device->getFileSystem();
    // Mounted as the game mounts its data: relative names are looked up in it first.
    if (!files.addFolderFileArchive(dataFolder.c_str(), false, false))
        return fail("cannot mount the data folder");
    const boost::intrusive_ptr<IShader> shader = makeLitShader(driver, files);
    if (!shader)
        return fail("the shader does not build");
    const boost::intrusive_ptr<CMaterial> material = makeLitMaterial(driver, shader);
    if (!material)
        return fail("no lit material");
    std::string error;
    if (!databuild::writeShadowVolumeEffects(dataFolder, error))
        return fail(error.c_str());
    scene::SceneNodeVector meshes;
    scene::CShadowVolumeSceneNode* shadow = nullptr;
    if (!buildScene(scene, material, meshes, shadow))
        return fail("cannot build the scene");

    // The frame's draw calls, as the driver counts them. The device's run starts each frame as a
    // game's loop does: the batch node tells frames apart by the tick it counts.
    const auto litFrame = [&] {
        device->run();
        driver.beginScene();
        driver.setClearColor(SColor(20, 20, 30, 255));
        driver.clearBuffers(7);
        scene.update(0, false);
        // The volumes follow the light and the cube as they stand this frame.
        scene.getRootSceneNode()->updateAbsolutePosition(true);
        shadow->updateShadowVolumes();
        scene.drawAll();
        driver.endScene();
        return driver.getDrawCallCount();
    };
    const unsigned unbatchedDraws = litFrame();
    const boost::intrusive_ptr<CImage> unbatched = framecheck::takeFrame(driver, "first-frame");
    if (!unbatched)
        return 1;
    int status = saveFrame(driver, unbatched, output);
    if (status != 0)
        return status;
    if (!batchMeshNodes(scene, meshes, shadow))
        return fail("the scene manager made no batch scene node");
    const unsigned batchedDraws = litFrame();
    const boost::intrusive_ptr<CImage> batched = framecheck::takeFrame(driver, "first-frame");
    if (!batched)
        return 1;
    status = saveFrame(driver, batched, beside(output, "-batched"));
    if (status != 0)
        return status;
    std::printf("first-frame: %u draws unbatched, %u batched\n", unbatchedDraws, batchedDraws);
    if (batchedDraws >= unbatchedDraws)
        return fail("the batched frame takes no fewer draws");
    const unsigned differing = disagreements(*unbatched, *batched);
    if (differing != 0) {
        std::fprintf(stderr, "first-frame: the batched frame differs at %u pixels off the edges\n",
                     differing);
        return 1;
    }
    scene.getRootSceneNode()->removeAll();
    return drawKitScene(*device, driver, dataFolder, kitOutput);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: first-frame <output.png> <kit-scene.png>\n");
        return 2;
    }
    char folder[] = "/tmp/first-frame-XXXXXX";
    if (!mkdtemp(folder))
        return fail("no temporary data folder");
    if (!talvek::init())
        return fail("the engine does not start");
    const int status = drawFrame(argv[1], argv[2], folder);
    talvek::exit();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

// Draws one lit, textured frame with the OpenGL ES 2.0 driver on a headless pbuffer and writes
// it as a PNG: first-frame <output.png>. Exits non-zero when the device or the material cannot
// be made, on a GL error, or when the frame is flat (every pixel one colour).
#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HeadlessEgl.h"
#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/video/CGLSLShaderManager.h"
#include "talvek/video/CImage.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/COpenGLES2Driver.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/detail/GLEntryPoints.h"

using namespace talvek;
using namespace talvek::video;

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 480;

// Diffuse light from one direction over a texture, with an ambient floor so the unlit side
// still shows the texture.
constexpr const char* VERTEX_SHADER =
    "attribute vec4 position;\n"
    "attribute vec3 normal;\n"
    "attribute vec2 texcoord0;\n"
    "uniform mat4 WorldViewProjection;\n"
    "uniform vec3 lightDirection;\n"
    "varying vec2 uv;\n"
    "varying float light;\n"
    "void main() {\n"
    "    gl_Position = WorldViewProjection * position;\n"
    "    uv = texcoord0;\n"
    "    light = 0.25 + 0.75 * max(dot(normalize(normal), -lightDirection), 0.0);\n"
    "}\n";
constexpr const char* FRAGMENT_SHADER = "precision mediump float;\n"
                                        "uniform sampler2D texture0;\n"
                                        "varying vec2 uv;\n"
                                        "varying float light;\n"
                                        "void main() {\n"
                                        "    gl_FragColor = texture2D(texture0, uv) * light;\n"
                                        "}\n";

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

// The headless ES 2.0 context at the frame's size, current on this thread.
bool makeContext(std::string& error)
{
    EGLDisplay display = platform::headlessEglDisplay(error);
    if (display == EGL_NO_DISPLAY)
        return false;
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_DEPTH_SIZE,
                             16,
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, WIDTH, EGL_HEIGHT, HEIGHT, EGL_NONE};
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count == 0 ||
        !eglBindAPI(EGL_OPENGL_ES_API)) {
        error = "no GL ES 2.0 pbuffer config";
        return false;
    }
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, surface, surface, context)) {
        error = "no GL ES 2.0 pbuffer context";
        return false;
    }
    return true;
}

// A checkerboard of two colours in 8x8 cells.
boost::intrusive_ptr<CImage> checkerboard()
{
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(64, 64)));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image->setPixel(x, y,
                            ((x / 8) + (y / 8)) % 2 == 0 ? SColor(240, 200, 60, 255)
                                                         : SColor(40, 90, 200, 255));
    return image;
}

// Position, normal and texture coordinate, interleaved.
struct SVertex {
    float X, Y, Z, NX, NY, NZ, U, V;
};

bool isFlat(const CImage& image)
{
    const auto* pixels = static_cast<const std::uint8_t*>(image.getData());
    const int bytes = image.getBytesPerPixel();
    const core::dimension2d<int> size = image.getDimension();
    for (int y = 0; y < size.Height; ++y)
        for (int x = 0; x < size.Width; ++x)
            if (std::memcmp(pixels, pixels + y * image.getPitch() + x * bytes, bytes) != 0)
                return false;
    return true;
}

int drawFrame(const char* output, const std::string& dataFolder)
{
    std::string error;
    if (!makeContext(error))
        return fail(error.c_str());
    const auto device = boost::intrusive_ptr<IDevice>(
        createDevice(E_DRIVER_TYPE(1), core::dimension2d<int>(WIDTH, HEIGHT), 32, false, false,
                     false, nullptr),
        false);
    if (!device)
        return fail("no device for driver type 1");
    // Type 1 on an ES 2.0 context is the OpenGL ES 2.0 driver.
    auto& driver = static_cast<COpenGLES2Driver&>(*device->getVideoDriver());

    const std::string vertexPath = dataFolder + "/lit.vsh";
    const std::string fragmentPath = dataFolder + "/lit.fsh";
    if (!writeText(vertexPath, VERTEX_SHADER) || !writeText(fragmentPath, FRAGMENT_SHADER))
        return fail("cannot write the shaders");
    io::IFileSystem& files = *device->getFileSystem();
    const boost::intrusive_ptr<io::IReadFile> vertexFile(
        files.createAndOpenFile(vertexPath.c_str()), false);
    const boost::intrusive_ptr<io::IReadFile> fragmentFile(
        files.createAndOpenFile(fragmentPath.c_str()), false);
    if (!vertexFile || !fragmentFile)
        return fail("cannot read the shaders");
    auto* shaders = static_cast<CGLSLShaderManager*>(driver.getShaderManager());
    const boost::intrusive_ptr<IShader> shader =
        shaders->createShader("lit", vertexFile.get(), nullptr, fragmentFile.get(), nullptr);
    if (!shader)
        return fail("the shader does not build");

    // Material parameters: the texture and the light's direction; the matrix is the driver's.
    const SShaderParameterDef texture(core::SSharedString("texture0"), ESPT_TEXTURE,
                                      ESPVT_SAMPLER2D, 1, 0);
    const SShaderParameterDef light(core::SSharedString("lightDirection"), ESPT_CONSTANT,
                                    ESPVT_FLOAT3, 1, 64);
    const SShaderParameterDef* definitions[] = {&texture, &light};
    std::vector<std::uint16_t> bindings;
    for (unsigned stage = 0; stage < 2; ++stage) {
        for (std::uint16_t i = 0; i < shader->getParameterCount(stage); ++i) {
            const std::string name = shader->getParameterDef(stage, i)->Name.c_str();
            bindings.push_back(name == "texture0"         ? 0
                               : name == "lightDirection" ? 1
                                                          : CMaterialRenderer::UNBOUND);
        }
    }
    SRenderPass pass;
    pass.Shader = shader.get();
    pass.Bindings = bindings.data();
    detail::material_renderer_manager::STechniqueList techniques;
    techniques.push_back(STechnique{core::SSharedString("lit"), 1, &pass});
    const boost::intrusive_ptr<CMaterialRenderer> renderer =
        CMaterialRenderer::allocate(&driver, 1, "lit", techniques, 2, definitions, 128,
                                    std::uint16_t(bindings.size()), bindings.data());
    const boost::intrusive_ptr<CMaterial> material =
        renderer ? CMaterial::allocate(renderer, "lit") : nullptr;
    if (!material)
        return fail("no material");
    material->setParameter(0, 0, driver.createTexture(checkerboard(), "checkerboard", false));
    const core::vector3d<float> direction = core::vector3d<float>(0.6f, -0.3f, 0.75f).normalize();
    material->setParameter(1, 0, direction);

    // A quad whose normals fan out, so the light falls off across it.
    static const SVertex vertices[4] = {{-0.8f, -0.8f, 0, -0.7f, -0.7f, -1, 0, 0},
                                        {0.8f, -0.8f, 0, 0.7f, -0.7f, -1, 4, 0},
                                        {0.8f, 0.8f, 0, 0.7f, 0.7f, -1, 4, 4},
                                        {-0.8f, 0.8f, 0, -0.7f, 0.7f, -1, 0, 4}};
    static const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const boost::intrusive_ptr<IBuffer> vertexBuffer = driver.createBuffer(
        EBT_VERTEX, EBU_STATIC, sizeof vertices, const_cast<SVertex*>(vertices), false);
    const boost::intrusive_ptr<IBuffer> indexBuffer = driver.createBuffer(
        EBT_INDEX, EBU_STATIC, sizeof indices, const_cast<std::uint16_t*>(indices), false);
    const boost::intrusive_ptr<CVertexStreams> streams =
        CVertexStreams::allocate(1, 1u << EVA_NORMAL);
    streams->getStream(EVA_POSITION)->set(vertexBuffer, 0, EVAVT_FLOAT, 3, sizeof(SVertex));
    streams->getStream(EVA_NORMAL)->set(vertexBuffer, 12, EVAVT_FLOAT, 3, sizeof(SVertex));
    streams->getStream(EVA_TEXCOORD0)->set(vertexBuffer, 24, EVAVT_FLOAT, 2, sizeof(SVertex));
    streams->setVertexCount(4);

    driver.setClearColor(SColor(20, 20, 30, 255));
    driver.clearBuffers(3);
    driver.setMaterial(material, 0, nullptr);
    driver.draw(streams, CPrimitiveStream(indexBuffer, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES));
    const GLenum glError = detail::gl().glGetError();
    if (glError != GL_NO_ERROR) {
        std::fprintf(stderr, "first-frame: GL error 0x%04X\n", glError);
        return 1;
    }
    const boost::intrusive_ptr<CImage> shot = driver.createScreenShot();
    if (!shot)
        return fail("no screenshot");
    if (isFlat(*shot))
        return fail("the frame is flat");
    if (!driver.getTextureManager()->writeImageToFile(shot, output))
        return fail("cannot write the PNG");
    std::printf("%s\n", output);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: first-frame <output.png>\n");
        return 2;
    }
    char folder[] = "/tmp/first-frame-XXXXXX";
    if (!mkdtemp(folder))
        return fail("no temporary data folder");
    if (!talvek::init())
        return fail("the engine does not start");
    const int status = drawFrame(argv[1], folder);
    talvek::exit();
    const std::string data(folder);
    std::remove((data + "/lit.vsh").c_str());
    std::remove((data + "/lit.fsh").c_str());
    std::remove(folder);
    return status;
}

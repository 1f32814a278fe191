// The desktop host's GL surface: a headless EGL pbuffer with a GL ES 2.0 context, current on the
// calling thread, which the host can lose (destroy and make anew, as a phone does when the app
// goes to the background) and read back. Natives of desktophost.HeadlessGl; one surface per
// process, used from the host's GL thread only.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <jni.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HeadlessEgl.h"

namespace {

struct Surface {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    int width = 0;
    int height = 0;
};

Surface g_surface;

bool failed(const char* what)
{
    std::fprintf(stderr, "HeadlessGl: %s (EGL error 0x%x)\n", what, eglGetError());
    return false;
}

// Exactly 8 bits a channel: Mesa may list deeper colour configs first.
bool chooseConfig()
{
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES2_BIT,
                             EGL_DEPTH_SIZE,
                             16,
                             EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(g_surface.display, wanted, nullptr, 0, &count) || count == 0)
        return failed("no GL ES 2.0 pbuffer config");
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(g_surface.display, wanted, configs.data(), count, &count);
    for (EGLConfig config : configs) {
        EGLint red = 0, green = 0, blue = 0, alpha = 0;
        eglGetConfigAttrib(g_surface.display, config, EGL_RED_SIZE, &red);
        eglGetConfigAttrib(g_surface.display, config, EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(g_surface.display, config, EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(g_surface.display, config, EGL_ALPHA_SIZE, &alpha);
        if (red == 8 && green == 8 && blue == 8 && alpha == 8) {
            g_surface.config = config;
            return true;
        }
    }
    return failed("no RGBA 8888 GL ES 2.0 pbuffer config");
}

bool createContext()
{
    const EGLint surfaceAttributes[] = {EGL_WIDTH, g_surface.width, EGL_HEIGHT, g_surface.height,
                                        EGL_NONE};
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return failed("eglBindAPI failed");
    g_surface.surface =
        eglCreatePbufferSurface(g_surface.display, g_surface.config, surfaceAttributes);
    if (g_surface.surface == EGL_NO_SURFACE)
        return failed("eglCreatePbufferSurface failed");
    g_surface.context =
        eglCreateContext(g_surface.display, g_surface.config, EGL_NO_CONTEXT, contextAttributes);
    if (g_surface.context == EGL_NO_CONTEXT)
        return failed("eglCreateContext failed");
    if (!eglMakeCurrent(g_surface.display, g_surface.surface, g_surface.surface, g_surface.context))
        return failed("eglMakeCurrent failed");
    return true;
}

void destroyContext()
{
    eglMakeCurrent(g_surface.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g_surface.context != EGL_NO_CONTEXT)
        eglDestroyContext(g_surface.display, g_surface.context);
    if (g_surface.surface != EGL_NO_SURFACE)
        eglDestroySurface(g_surface.display, g_surface.surface);
    g_surface.context = EGL_NO_CONTEXT;
    g_surface.surface = EGL_NO_SURFACE;
}

}  // namespace

extern "C" JNIEXPORT jboolean JNICALL Java_desktophost_HeadlessGl_create(JNIEnv*, jclass,
                                                                         jint width, jint height)
{
    if (g_surface.context != EGL_NO_CONTEXT || width <= 0 || height <= 0)
        return failed("create: a surface exists, or the size is not positive");
    std::string error;
    g_surface.display = platform::headlessEglDisplay(error);
    if (g_surface.display == EGL_NO_DISPLAY) {
        std::fprintf(stderr, "HeadlessGl: %s\n", error.c_str());
        return JNI_FALSE;
    }
    g_surface.width = width;
    g_surface.height = height;
    return chooseConfig() && createContext() ? JNI_TRUE : JNI_FALSE;
}

// Every GL object of the old context is gone with it.
extern "C" JNIEXPORT jboolean JNICALL Java_desktophost_HeadlessGl_loseContext(JNIEnv*, jclass)
{
    if (g_surface.context == EGL_NO_CONTEXT)
        return failed("loseContext: no surface");
    destroyContext();
    return createContext() ? JNI_TRUE : JNI_FALSE;
}

// The colour buffer as RGBA bytes, the bottom row first; null without a surface.
extern "C" JNIEXPORT jbyteArray JNICALL Java_desktophost_HeadlessGl_readPixels(JNIEnv* env, jclass)
{
    if (g_surface.context == EGL_NO_CONTEXT)
        return nullptr;
    const jsize size = g_surface.width * g_surface.height * 4;
    std::vector<jbyte> pixels(static_cast<size_t>(size));
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, g_surface.width, g_surface.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    jbyteArray array = env->NewByteArray(size);
    if (array)
        env->SetByteArrayRegion(array, 0, size, pixels.data());
    return array;
}

extern "C" JNIEXPORT void JNICALL Java_desktophost_HeadlessGl_destroy(JNIEnv*, jclass)
{
    if (g_surface.context != EGL_NO_CONTEXT)
        destroyContext();
}

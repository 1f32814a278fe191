// The desktop host's GL surface: a headless EGL pbuffer with a GL ES 2.0 context, current on the
// calling thread, which the host can lose (destroy and make anew, as a phone does when the app
// goes to the background) and read back. Natives of desktophost.HeadlessGl; one surface per
// process, used from the host's GL thread only.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <jni.h>

#include <cstdio>
#include <vector>

#include "HeadlessEgl.h"

namespace {

// Never destroyed at exit: the host destroys it while EGL is still up.
platform::HeadlessPbuffer& surface()
{
    static auto* pbuffer = new platform::HeadlessPbuffer;
    return *pbuffer;
}
int g_width = 0;
int g_height = 0;

bool failed(const char* what)
{
    std::fprintf(stderr, "HeadlessGl: %s\n", what);
    return false;
}

}  // namespace

extern "C" JNIEXPORT jboolean JNICALL Java_desktophost_HeadlessGl_create(JNIEnv*, jclass,
                                                                         jint width, jint height)
{
    if (surface().context() != EGL_NO_CONTEXT || width <= 0 || height <= 0)
        return failed("create: a surface exists, or the size is not positive");
    platform::HeadlessPbufferOptions options;
    options.width = g_width = width;
    options.height = g_height = height;
    if (!surface().create(options))
        return failed(surface().error().c_str());
    return JNI_TRUE;
}

// Every GL object of the old context is gone with it.
extern "C" JNIEXPORT jboolean JNICALL Java_desktophost_HeadlessGl_loseContext(JNIEnv*, jclass)
{
    if (surface().context() == EGL_NO_CONTEXT)
        return failed("loseContext: no surface");
    if (!surface().loseContext())
        return failed(surface().error().c_str());
    return JNI_TRUE;
}

// The colour buffer as RGBA bytes, the bottom row first; null without a surface.
extern "C" JNIEXPORT jbyteArray JNICALL Java_desktophost_HeadlessGl_readPixels(JNIEnv* env, jclass)
{
    if (surface().context() == EGL_NO_CONTEXT)
        return nullptr;
    const jsize size = g_width * g_height * 4;
    std::vector<jbyte> pixels(static_cast<size_t>(size));
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, g_width, g_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    jbyteArray array = env->NewByteArray(size);
    if (array)
        env->SetByteArrayRegion(array, 0, size, pixels.data());
    return array;
}

extern "C" JNIEXPORT void JNICALL Java_desktophost_HeadlessGl_destroy(JNIEnv*, jclass)
{
    surface().destroy();
}

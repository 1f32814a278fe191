/*
 * Draws the loading picture and its progress bar with raw GL calls, past the engine's driver. The
 * first DrawIntBackground outside the splash builds the program and loads the textures; later
 * calls reuse them until DeinitDrawIntBackground deletes them or ForgetContext drops their names.
 * m_ready guards this cycle, and m_lastWidth carries the bar's position from one frame to the
 * next. All calls but ForgetContext need a current GL context.
 */
#include "generic/core/IntBackground.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <utility>

#include "generic/core/SysLog.h"
#include "generic/io/FileStream.h"
#include "talvek/AppPath.h"

namespace {

constexpr int kHeaderSize = 18;
// Fewer unloaded textures than this reload too fast for a picture to be worth drawing.
constexpr int kLeastTexturesShown = 50;
// In GL's -1 to 1 coordinates the full bar runs from -0.575 to 0.575, centred on the screen.
constexpr float kBarLeft = -0.575f;
constexpr float kBarLength = 1.15f;
constexpr float kBarTop = -0.8125f;
constexpr float kBarBottom = -0.8542f;

const char* const kVertexShader = "attribute vec4 a_position;\n"
                                  "attribute vec2 a_texCoord;\n"
                                  "varying vec2 v_texCoord;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = a_position;\n"
                                  "    v_texCoord = a_texCoord;\n"
                                  "}\n";
const char* const kFragmentShader = "precision mediump float;\n"
                                    "varying vec2 v_texCoord;\n"
                                    "uniform sampler2D s_texture;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    gl_FragColor = texture2D(s_texture, v_texCoord);\n"
                                    "}\n";

// Returns 0 on failure. glDeleteShader ignores 0, so the caller can delete both shaders whether or
// not they compiled.
GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A picture of the data root as an RGB texture; 0 (logged) when the file is missing or short.
GLuint loadPicture(const char* name, int width, int height)
{
    char path[sizeof m_gAppPath + 32];
    std::snprintf(path, sizeof path, "%s%s", m_gAppPath, name);
    int size = 0;
    unsigned char* bytes = static_cast<unsigned char*>(FileStream::Load(path, &size));
    // The size comes from the caller, not from the file's header: 1024 x 512 needs 1572864 bytes
    // after the 18 of the header.
    const int pixelBytes = width * height * 3;
    if (!bytes || size < kHeaderSize + pixelBytes) {
        sys::println("IntBackground: %s %s", path, bytes ? "is too short" : "is missing");
        FileStream::Unload(bytes);
        return 0;
    }
    unsigned char* pixels = bytes + kHeaderSize;
    // Swaps the first and third byte of each pixel, since GL_RGB takes red first.
    for (int i = 0; i < pixelBytes; i += 3)
        std::swap(pixels[i], pixels[i + 2]);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are packed without padding; the default alignment of 4 would skew a picture whose row
    // length is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // glTexImage2D has copied the pixels by now, so the file's buffer can go.
    FileStream::Unload(bytes);
    return texture;
}

// Two triangles of {x, y} positions and {s, t} coordinates, negated on a turned screen.
void drawQuad(const float (&positions)[12], const float (&coordinates)[12], bool turned)
{
    float placed[12];
    // Negating x and y is a half turn about the screen's centre: the corner (-1, 1) lands on (1,
    // -1).
    for (int i = 0; i < 12; ++i)
        placed[i] = turned ? -positions[i] : positions[i];
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, placed);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

}  // namespace

void IntBackground::InitDrawIntBackground(bool splashShowing)
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    GLuint program = vertex && fragment ? glCreateProgram() : 0;
    if (program) {
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        // Attribute locations take effect at the link, so they are bound before it; drawQuad
        // relies on 0 and 1.
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_texCoord");
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // The program keeps what it needs of its shaders.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!program) {
        sys::println("IntBackground: the shaders do not build");
        // m_ready stays false here, so the next draw tries to build again.
        return;
    }
    m_program = program;
    m_samplerLocation = glGetUniformLocation(program, "s_texture");
    glClearColor(1, 0, 0, 1);
    m_backgroundTexture = loadPicture("data/BackgroundInt.vht", 1024, 512);
    if (!splashShowing)
        m_progressTexture = loadPicture("data/IntProgress.vht", 512, 32);
    // A missing picture does not prevent this: its texture stays 0 and drawPictures leaves the bar
    // out.
    m_ready = true;
}

void IntBackground::DrawIntBackground(const Frame& frame)
{
    // The splash needs only a black screen, so this path builds nothing.
    if (frame.splashShowing) {
        glViewport(frame.viewportX, frame.viewportY, frame.viewportWidth, frame.viewportHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    if (!m_ready)
        InitDrawIntBackground(false);
    if (!m_ready)
        return;
    if (!frame.complete) {
        const float done = frame.unloaded > 0 ? static_cast<float>(frame.reloaded) /
                                                    static_cast<float>(frame.unloaded)
                                              : 0.0f;
        // Despite its name, m_lastWidth is the x of the bar's right end: 25 of 100 textures give
        // -0.575 + 1.15 * 0.25 = -0.2875. A complete frame keeps the last value.
        m_lastWidth = kBarLeft + kBarLength * done;
    }
    glViewport(frame.viewportX, frame.viewportY, frame.viewportWidth, frame.viewportHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(m_program);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(m_samplerLocation, 0);
    // With fewer textures the frame is still cleared, but nothing is drawn on it.
    if (frame.unloaded >= kLeastTexturesShown && m_backgroundTexture)
        drawPictures(frame);
    // The arrays point into this frame's stack: no later draw may read them.
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
}

void IntBackground::drawPictures(const Frame& frame)
{
    const bool turned = frame.orientation == 1;
    // The 800 x 480 picture fills the lower left of its 1024 x 512 texture.
    static const float kScreen[12] = {-1, 1, -1, -1, 1, -1, -1, 1, 1, -1, 1, 1};
    // 800 / 1024 is 0.78125, and 1 - 480 / 512 is 0.0625, so the unused margin of the texture is
    // never sampled.
    static const float kPicture[12] = {0, 1, 0,        0.0625f, 0.78125f, 0.0625f,
                                       0, 1, 0.78125f, 0.0625f, 0.78125f, 1};
    glBindTexture(GL_TEXTURE_2D, m_backgroundTexture);
    drawQuad(kScreen, kPicture, turned);
    if (!m_progressTexture)
        return;
    // The bar shows as much of its picture as it is long.
    const float right = m_lastWidth;
    // Turns the bar's end back into the share done: -0.2875 gives 0.25, so a quarter of the
    // picture covers a quarter of the length and is not squeezed.
    const float shown = (right - kBarLeft) / kBarLength;
    const float bar[12] = {kBarLeft, kBarTop, kBarLeft, kBarBottom, right, kBarBottom,
                           kBarLeft, kBarTop, right,    kBarBottom, right, kBarTop};
    const float barPicture[12] = {0, 1, 0, 0, shown, 0, 0, 1, shown, 0, shown, 1};
    glBindTexture(GL_TEXTURE_2D, m_progressTexture);
    drawQuad(bar, barPicture, turned);
}

void IntBackground::DeinitDrawIntBackground(bool splashShowing)
{
    if (!m_ready || splashShowing)
        return;
    const GLuint textures[2] = {m_backgroundTexture, m_progressTexture};
    // GL ignores texture name 0, so a picture that failed to load needs no test.
    glDeleteTextures(2, textures);
    glDeleteProgram(m_program);
    ForgetContext();
}

void IntBackground::ForgetContext()
{
    // Makes no GL calls and deletes nothing, so it also works once the context is gone. Where the
    // context still lives, the objects must be deleted first, as DeinitDrawIntBackground does.
    m_program = 0;
    m_samplerLocation = -1;
    m_backgroundTexture = 0;
    m_progressTexture = 0;
    m_ready = false;
}

/*
 * Draws a texture over a framebuffer of the same size and reads the pixels back. The shaders,
 * program and target are made for each call and deleted on both outcomes; the pixels stay empty if
 * linking fails or the framebuffer is incomplete.
 */
#include "porting/support/TextureReadback.h"

namespace portingtest {
namespace {

// Compile errors are not checked here; a shader that failed makes the link fail, which readTexture
// does check.
GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace

std::vector<uint8_t> readTexture(GLuint texture, int width, int height)
{
    // Positions from -1 to 1 become texture coordinates from 0 to 1, so the first uploaded row
    // lands at the bottom, where glReadPixels starts.
    static const char* kVertex = "attribute vec2 p; varying vec2 t;\n"
                                 "void main() { t = p * 0.5 + 0.5; gl_Position = vec4(p, 0, 1); }";
    static const char* kFragment = "precision highp float; varying vec2 t; uniform sampler2D s;\n"
                                   "void main() { gl_FragColor = texture2D(s, t); }";
    const GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragment);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // The binding takes effect only at the next link, so it has to come before glLinkProgram.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);

    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);

    std::vector<uint8_t> pixels;
    if (linked && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        // The target is still bound from its setup, so the source must replace it before the draw.
        // The sampler uniform is never set and keeps its default, unit 0.
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter needs mipmaps, without which a texture with only level 0 is
        // incomplete. These parameters stay set on the caller's texture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glViewport(0, 0, width, height);
        glDisable(GL_BLEND);
        glUseProgram(program);
        static const GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With a buffer bound, the kQuad pointer would be taken as an offset into that buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        pixels.resize(size_t(width) * size_t(height) * 4);
        // An alignment of 8 left by earlier code would pad rows of odd width beyond the width * 4
        // bytes reserved.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDisableVertexAttribArray(0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    // The program may still be current; GL then puts off its deletion until another one replaces
    // it.
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return pixels;
}

}  // namespace portingtest

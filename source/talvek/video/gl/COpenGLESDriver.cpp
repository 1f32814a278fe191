/*
 * Instantiates the fixed-function driver templates and supplies the parts special to this driver,
 * among them a PVR loader that looks at the pixel type before passing the file on to the base. The
 * free function forceCommitToVRAM draws one point that leaves the colours unchanged, so that GL
 * has to use the bound texture. It talks to GL directly, not through a driver object, and
 * therefore runs in strict order: query the state, change it, draw, restore it.
 */
#include "talvek/video/gl/COpenGLESDriver.h"

namespace talvek {
namespace video {

template class CCommonGLDriver<COpenGLESDriver, detail::CFixedGLFunctionPointerSet>;
template class CFixedGLDriver<COpenGLESDriver>;

// The clearing happens in this body because virtual calls made after it ends no longer reach
// COpenGLESDriver.
COpenGLESDriver::~COpenGLESDriver()
{
    clearImplementationDependentData();
}

bool COpenGLESDriver::swapBuffers(int mask)
{
    if (mask != 0)
        clearBuffers(mask);
    return false;
}

std::uint32_t COpenGLESDriver::loadPVRTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                              int& internalFormat, int& format, int& dataType,
                                              unsigned& mipCount, unsigned bytesAlreadyRead)
{
    if (!file)
        return 0;
    // The pixel type is the low byte of the flags word, 16 bytes into the texture header.
    const long start = file->getPos();
    // Twenty bytes are just enough: the flags word fills bytes 16 to 19.
    std::uint8_t header[20];
    const bool read = file->read(header, sizeof(header)) == int(sizeof(header));
    // The position goes back before the result is tested, so a short file is also left where it
    // was, and the base loader starts at the same header.
    file->seek(start, false);
    if (!read)
        return 0;
    const unsigned pixelType = header[16];
    if (pixelType == 24 || pixelType == 25) {
        os::Printer::log("COpenGLESDriver::loadPVRTexture: PVRTC textures are not supported",
                         file->getFileName(), ELL_ERROR);
        return 0;
    }
    return CFixedGLDriver<COpenGLESDriver>::loadPVRTexture(file, size, internalFormat, format,
                                                           dataType, mipCount, bytesAlreadyRead);
}

// ---- Forced upload ----------------------------------------------------------------------------

void forceCommitToVRAM()
{
    // GL_VERTEX_ARRAY is neither tested nor enabled here, so the point depends on the caller
    // having left it on.
    auto& gl = detail::gl();
    // 1. Client arrays: only unit 0's texture coordinates and the vertices are drawn from.
    const bool normals = gl.glIsEnabled(GL_NORMAL_ARRAY) != GL_FALSE;
    const bool colors = gl.glIsEnabled(GL_COLOR_ARRAY) != GL_FALSE;
    if (normals)
        gl.glDisableClientState(GL_NORMAL_ARRAY);
    if (colors)
        gl.glDisableClientState(GL_COLOR_ARRAY);
    GLint clientUnit = GL_TEXTURE0;
    gl.glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientUnit);
    GLint units = 1;
    gl.glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // One bit of enabledUnits stands for each unit, so the count must not pass 32: unit 31 takes
    // the top bit, and a shift by 32 would be undefined.
    units = std::min(std::max(units, GLint(1)), GLint(32));
    std::uint32_t enabledUnits = 0;
    GLenum selected = GLenum(clientUnit);
    for (GLint unit = 1; unit < units; ++unit) {
        selected = GL_TEXTURE0 + GLenum(unit);
        // The texture coordinate enable belongs to the selected client unit, so the unit is
        // selected before it is asked.
        gl.glClientActiveTexture(selected);
        if (gl.glIsEnabled(GL_TEXTURE_COORD_ARRAY)) {
            enabledUnits |= 1u << unit;
            gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    // Unit 0 must stay selected from here to the restoring of its pointer, because the texture
    // coordinate queries and glTexCoordPointer act on the selected client unit.
    selected = GL_TEXTURE0;
    gl.glClientActiveTexture(selected);
    const bool unit0Disabled = gl.glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_FALSE;
    if (unit0Disabled)
        gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    // 2. Buffer bindings and the two pointers.
    GLint arrayBuffer = 0, elementBuffer = 0;
    gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    // With an array buffer bound, the address of the client array below would be taken as an
    // offset into that buffer.
    if (arrayBuffer)
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (elementBuffer)
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    struct SPointer {
        GLint Size = 4, Stride = 0, Type = GL_FLOAT;
        void* Pointer = nullptr;
    } vertex, texCoord;
    // A pointer recorded while a buffer was bound is an offset into that buffer: it is restored
    // with the buffer bound again.
    gl.glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &vertex.Size);
    gl.glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &vertex.Stride);
    gl.glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &vertex.Type);
    gl.glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertex.Pointer);
    gl.glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &texCoord.Size);
    gl.glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &texCoord.Stride);
    gl.glGetIntegerv(GL_TEXTURE_COORD_ARRAY_TYPE, &texCoord.Type);
    gl.glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &texCoord.Pointer);
    GLint vertexBuffer = 0, texCoordBuffer = 0;
    // The buffer recorded with each pointer may differ from the one bound now, so all three are
    // kept.
    gl.glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &vertexBuffer);
    gl.glGetIntegerv(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, &texCoordBuffer);

    // 3. Texturing on, blending on with a function that keeps the colour buffer.
    const bool texture2D = gl.glIsEnabled(GL_TEXTURE_2D) != GL_FALSE;
    // Texturing is tested and switched on the active server unit, which the client unit selection
    // does not change.
    const bool blend = gl.glIsEnabled(GL_BLEND) != GL_FALSE;
    if (!texture2D)
        gl.glEnable(GL_TEXTURE_2D);
    if (!blend)
        gl.glEnable(GL_BLEND);
    GLint source = GL_ONE, destination = GL_ZERO;
    gl.glGetIntegerv(GL_BLEND_SRC, &source);
    gl.glGetIntegerv(GL_BLEND_DST, &destination);
    // The result is 0 * source + 1 * destination, so a stored 0.5 stays 0.5 whatever the texture
    // holds.
    gl.glBlendFunc(GL_ZERO, GL_ONE);

    // 4. One point.
    static const GLshort zero[2] = {0, 0};
    gl.glVertexPointer(2, GL_SHORT, 0, zero);
    gl.glTexCoordPointer(2, GL_SHORT, 0, zero);
    gl.glDrawArrays(GL_POINTS, 0, 1);

    // 5. Everything back.
    gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(vertexBuffer));
    gl.glVertexPointer(vertex.Size, GLenum(vertex.Type), vertex.Stride, vertex.Pointer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(texCoordBuffer));
    gl.glTexCoordPointer(texCoord.Size, GLenum(texCoord.Type), texCoord.Stride, texCoord.Pointer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    if (elementBuffer)
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
    if (!texture2D)
        gl.glDisable(GL_TEXTURE_2D);
    if (!blend)
        gl.glDisable(GL_BLEND);
    if (!(source == GL_ZERO && destination == GL_ONE))
        gl.glBlendFunc(GLenum(source), GLenum(destination));
    if (normals)
        gl.glEnableClientState(GL_NORMAL_ARRAY);
    if (colors)
        gl.glEnableClientState(GL_COLOR_ARRAY);
    // With units 1 and 3 noted, enabledUnits is 2 + 8 = 10, and just those two are selected and
    // enabled again.
    for (GLint unit = 1; unit < units; ++unit) {
        if (!(enabledUnits >> unit & 1u))
            continue;
        selected = GL_TEXTURE0 + GLenum(unit);
        gl.glClientActiveTexture(selected);
        gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Unit 0 was enabled only for the point; selected tells whether the loop has moved away from
    // it.
    if (unit0Disabled) {
        if (selected != GL_TEXTURE0) {
            selected = GL_TEXTURE0;
            gl.glClientActiveTexture(selected);
        }
        gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // The caller's client unit is put back last, since the steps above may move the selection.
    if (selected != GLenum(clientUnit))
        gl.glClientActiveTexture(GLenum(clientUnit));
}

}  // namespace video
}  // namespace talvek

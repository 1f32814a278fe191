/*
 * Computes sphere-map texture coordinates vertex by vertex on the CPU. Both public functions walk
 * strided arrays with byte pointers, carry each normal through a matrix and pass an x, y pair with
 * a scale to one shared routine that applies the screen orientation. They differ in the pair: one
 * reflects the view direction at the normal, the other uses the normal itself.
 */
#include "talvek/video/TexGen.h"

#include <cmath>
#include <cstring>

namespace talvek {
namespace video {

namespace {

// Strided vertex data need not be aligned for floats, so it is read and written bytewise.
core::vector3d<float> readVector(const unsigned char* at)
{
    float v[3];
    std::memcpy(v, at, sizeof(v));
    return core::vector3d<float>(v[0], v[1], v[2]);
}

void writeCoordinate(unsigned char* at, float s, float t)
{
    const float v[2] = {s, t};
    std::memcpy(at, v, sizeof(v));
}

// Reads the matrix with its translation in elements 12 to 14 and ignores the fourth component, so
// the matrix has to be affine: no division by w takes place.
core::vector3d<float> transformPoint(const float* m, const core::vector3d<float>& p)
{
    return core::vector3d<float>(p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12],
                                 p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13],
                                 p.X * m[2] + p.Y * m[6] + p.Z * m[10] + m[14]);
}

// Leaves out the translation, since moving an object must not turn its normals.
core::vector3d<float> transformDirection(const float* m, const core::vector3d<float>& d)
{
    return core::vector3d<float>(d.X * m[0] + d.Y * m[4] + d.Z * m[8],
                                 d.X * m[1] + d.Y * m[5] + d.Z * m[9],
                                 d.X * m[2] + d.Y * m[6] + d.Z * m[10]);
}

// (0.5 + k x, 0.5 - k y) for the upright screen, turned for the others.
void writeOriented(unsigned char* at, float x, float y, float k, E_ORTHO_ORIENTATION orientation)
{
    // With x = 1, y = 0 and k = 0.5, the upright case gives (1, 0.5), EOO_90 gives (0.5, 1) and
    // EOO_270 gives (0.5, 0).
    switch (orientation) {
    case EOO_90:
        writeCoordinate(at, 0.5f + k * y, 0.5f + k * x);
        break;
    case EOO_180:
        writeCoordinate(at, 0.5f + k * x, 0.5f + k * y);
        break;
    case EOO_270:
        writeCoordinate(at, 0.5f + k * y, 0.5f - k * x);
        break;
    default:
        writeCoordinate(at, 0.5f + k * x, 0.5f - k * y);
        break;
    }
}

}  // namespace

void computeSphereMapTexCoords(const core::CMatrix4<float>& modelView,
                               const core::CMatrix4<float>* normalMatrix, unsigned int count,
                               const core::vector3d<float>* positions, unsigned int positionStride,
                               const core::vector3d<float>* normals, unsigned int normalStride,
                               core::vector2d<float>* out, unsigned int outStride,
                               E_ORTHO_ORIENTATION orientation)
{
    const unsigned char* position = reinterpret_cast<const unsigned char*>(positions);
    const unsigned char* normal = reinterpret_cast<const unsigned char*>(normals);
    unsigned char* coordinate = reinterpret_cast<unsigned char*>(out);
    const float* mv = modelView.pointer();
    for (unsigned int i = 0; i < count; ++i) {
        core::vector3d<float> e = transformPoint(mv, readVector(position));
        // The eye sits at the origin of view space, so the normalised position is the viewing
        // direction.
        e.normalize();
        core::vector3d<float> n;
        if (normalMatrix) {
            n = transformDirection(normalMatrix->pointer(), readVector(normal));
            n.normalize();
        } else {
            // Used unnormalised, so the reflection below has unit length only if modelView keeps
            // the supplied normals at unit length.
            n = transformDirection(mv, readVector(normal));
        }
        // For e = (0, 0, -1) and n = (0, 0, 1) twoDot is -2 and r is (0, 0, 1); then z1 = 2, m =
        // 0.25 and the coordinate is the centre, (0.5, 0.5).
        const float twoDot = 2.0f * (e.X * n.X + e.Y * n.Y + e.Z * n.Z);
        const core::vector3d<float> r(e.X - twoDot * n.X, e.Y - twoDot * n.Y, e.Z - twoDot * n.Z);
        const float z1 = r.Z + 1.0f;
        const float m = static_cast<float>(
            0.5 / std::sqrt(static_cast<double>(r.X * r.X + r.Y * r.Y + z1 * z1)));
        writeOriented(coordinate, r.X, r.Y, m, orientation);
        position += positionStride;
        normal += normalStride;
        coordinate += outStride;
    }
}

void computeSimpleSphereMapTexCoords(const core::CMatrix4<float>& matrix, unsigned int count,
                                     const core::vector3d<float>* normals,
                                     unsigned int normalStride, core::vector2d<float>* out,
                                     unsigned int outStride, bool normalizeNormals,
                                     E_ORTHO_ORIENTATION orientation)
{
    const unsigned char* normal = reinterpret_cast<const unsigned char*>(normals);
    unsigned char* coordinate = reinterpret_cast<unsigned char*>(out);
    for (unsigned int i = 0; i < count; ++i) {
        core::vector3d<float> n = transformDirection(matrix.pointer(), readVector(normal));
        if (normalizeNormals)
            n.normalize();
        // A scale of 0.5 maps components from -1..1 to 0..1: upright, n = (0.6, 0.8, 0) gives
        // (0.8, 0.1). Longer normals leave that range.
        writeOriented(coordinate, n.X, n.Y, 0.5f, orientation);
        normal += normalStride;
        coordinate += outStride;
    }
}

}  // namespace video
}  // namespace talvek

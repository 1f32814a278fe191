// The draw side of CFixedGLDriver: transforms and their lazy loading, the per-pass set-up of the
// client arrays, the software texture-coordinate and colour generators and the screenshot.
// Included by CFixedGLDriver.h.
#pragma once

#include <cmath>

#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/TexGen.h"

namespace talvek {
namespace video {
namespace detail {
namespace fixedgl {

constexpr GLenum VertexValueTypeMap[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                         GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};

// The matrix with diagonal (sx, sy, sz, 1) and translation (ox, oy, oz).
inline core::CMatrix4<float> scaleOffsetMatrix(float sx, float sy, float sz, float ox, float oy,
                                               float oz)
{
    core::CMatrix4<float> m;
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
    m[12] = ox;
    m[13] = oy;
    m[14] = oz;
    return m;
}

inline core::vector3d<float> normalized(core::vector3d<float> v)
{
    const float length = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    if (length > 0.0f)
        v = core::vector3d<float>(v.X / length, v.Y / length, v.Z / length);
    return v;
}

inline core::vector4d<float> encodeDirection(const core::vector3d<float>& d)
{
    return core::vector4d<float>(0.5f + 0.5f * d.X, 0.5f + 0.5f * d.Y, 0.5f + 0.5f * d.Z, 1.0f);
}

inline core::vector3d<float> loadVector(const unsigned char* p)
{
    float v[3];
    std::memcpy(v, p, sizeof(v));
    return core::vector3d<float>(v[0], v[1], v[2]);
}

}  // namespace fixedgl
}  // namespace detail

// ---- Transforms -------------------------------------------------------------------------------

template <class D>
void CFixedGLDriver<D>::setTransform(E_TRANSFORMATION_STATE state,
                                     const core::CMatrix4<float>& matrix)
{
    switch (state) {
    case ETS_VIEW:
        this->flush();
        this->m_transforms[ETS_VIEW] = matrix;
        m_matrixDirty |= VIEW_DIRTY;
        break;
    case ETS_WORLD:
        // Batched geometry is pre-transformed: no flush.
        this->m_transforms[ETS_WORLD] = matrix;
        m_matrixDirty |= WORLD_DIRTY;
        break;
    case ETS_PROJECTION:
        this->flush();
        this->m_transforms[ETS_PROJECTION] = matrix;
        m_matrixDirty |= PROJECTION_DIRTY;
        break;
    default:
        break;
    }
}

template <class D>
const core::CMatrix4<float>& CFixedGLDriver<D>::getTransform(E_TRANSFORMATION_STATE state) const
{
    return this->m_transforms[state < ETS_COUNT ? state : ETS_WORLD];
}

template <class D> void CFixedGLDriver<D>::applyMatricesChanges(bool force)
{
    auto& gl = detail::gl();
    if (!force && !m_matrixDirty)
        return;
    const core::CMatrix4<float>& view = this->m_transforms[ETS_VIEW];
    const core::CMatrix4<float>& world = this->m_transforms[ETS_WORLD];
    if (force || (m_matrixDirty & (VIEW_DIRTY | WORLD_DIRTY))) {
        if (world.getIdentityFlag()) {
            gl.glLoadMatrixf(view.pointer());
        } else if (view.getIdentityFlag()) {
            gl.glLoadMatrixf(world.pointer());
        } else {
            const core::CMatrix4<float> modelView = view * world;
            gl.glLoadMatrixf(modelView.pointer());
        }
        m_matrixDirty &= std::uint16_t(~(VIEW_DIRTY | WORLD_DIRTY));
    }
    if (force || (m_matrixDirty & PROJECTION_DIRTY)) {
        // The slot keeps the caller's matrix: the flip and the 2D orientation change a copy.
        core::CMatrix4<float> projection = this->m_transforms[ETS_PROJECTION];
        const E_ORTHO_ORIENTATION orientation = this->getOrthoOrientation();
        if (this->m_renderMode == 1 && orientation >= EOO_90 && orientation <= EOO_270) {
            // Turned within the target drawn to: a texture target has its own size.
            const core::dimension2d<int> size = this->getDrawnTargetSize();
            const float w = float(size.Width), h = float(size.Height);
            projection[12] = -1.0f;
            projection[13] = 1.0f;
            projection[14] = 0.0f;
            core::CMatrix4<float> rotation;
            float angle = 0.0f;
            if (orientation == EOO_90) {
                rotation.setTranslation(core::vector3d<float>(0.0f, h, 0.0f));
                angle = -1.57079637f;
            } else if (orientation == EOO_180) {
                rotation.setTranslation(core::vector3d<float>(w, h, 0.0f));
                angle = 3.14159274f;
            } else {
                rotation.setTranslation(core::vector3d<float>(w, 0.0f, 0.0f));
                angle = 1.57079637f;
            }
            rotation.setRotationRadians(core::vector3d<float>(0.0f, 0.0f, angle));
            projection = projection * rotation;
        }
        if (this->getFlipFlag()) {
            projection[1] = -projection[1];
            projection[5] = -projection[5];
            projection[9] = -projection[9];
            projection[13] = -projection[13];
        }
        gl.glMatrixMode(GL_PROJECTION);
        gl.glLoadMatrixf(projection.pointer());
        gl.glMatrixMode(GL_MODELVIEW);
        m_matrixDirty &= std::uint16_t(~PROJECTION_DIRTY);
    }
}

// ---- Screenshot -------------------------------------------------------------------------------

template <class D> boost::intrusive_ptr<CImage> CFixedGLDriver<D>::createScreenShot()
{
    this->flush();
    const core::dimension2d<int> size = this->getCurrentRenderTargetSizeBase();
    // An image starts without references: this pointer takes the first.
    boost::intrusive_ptr<CImage> image(new (memory::EMH_DEFAULT) CImage(ECF_R8G8B8, size));
    unsigned char* pixels = static_cast<unsigned char*>(image->getData());
    if (!pixels)
        return nullptr;
    detail::gl().glReadPixels(0, 0, size.Width, size.Height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    const unsigned pitch = image->getPitch();
    unsigned char* row = static_cast<unsigned char*>(core::allocProcessBuffer(int(pitch)));
    if (!row) {
        os::Printer::log("createScreenShot", "no memory to turn the picture upright", ELL_ERROR);
        return nullptr;
    }
    for (int i = 0; 2 * i < size.Height - 1; ++i) {
        unsigned char* top = pixels + unsigned(i) * pitch;
        unsigned char* bottom = pixels + unsigned(size.Height - 1 - i) * pitch;
        std::memcpy(row, top, pitch);
        std::memcpy(top, bottom, pitch);
        std::memcpy(bottom, row, pitch);
    }
    core::releaseProcessBuffer(row);
    return image;
}

// ---- Per-draw set-up --------------------------------------------------------------------------

template <class D>
CFixedGLDriver<D>::SDrawSetup::SDrawSetup(D& driver, const CVertexStreams& streams,
                                          const CPrimitiveStream& primitives, std::uint8_t pass)
    : Driver(driver), Streams(streams), Map(nullptr), Pass(pass)
{
    // Pass 0 was committed with the material.
    if (pass != 0)
        driver.commitCurrentMaterialImpl(pass);
    driver.commitCurrentMaterialParameters(pass, true);
    driver.applyMatricesChanges(false);
    const boost::intrusive_ptr<CVertexAttributeMap>* maps = driver.getCurrentVertexAttributeMap();
    Map =
        maps && maps[pass] ? maps[pass]->getBytes() : makeDefaultAttributeMap(&streams, DefaultMap);
    if (const CFixedGLShader* shader = static_cast<const CFixedGLShader*>(driver.m_currentShader))
        Mask = driver.setupArrays(*shader, streams, Map, primitives, TexCoords, Colors,
                                  TextureMatrixMode, Pushed);
}

template <class D> CFixedGLDriver<D>::SDrawSetup::~SDrawSetup()
{
    Driver.unsetupArrays(Mask, Streams, TextureMatrixMode, Pushed);
}

template <class D> void CFixedGLDriver<D>::enterTextureMatrixMode(bool& entered)
{
    if (entered)
        return;
    detail::gl().glMatrixMode(GL_TEXTURE);
    entered = true;
}

template <class D>
const SVertexStream* CFixedGLDriver<D>::usableStream(const CVertexStreams& streams,
                                                     const unsigned char* map,
                                                     unsigned attribute) const
{
    if (attribute >= EVA_COUNT || map[attribute] == CVertexAttributeMap::NO_STREAM ||
        map[attribute] >= streams.getStreamCount())
        return nullptr;
    const SVertexStream& stream = streams.begin()[map[attribute]];
    if (!stream.Buffer || stream.ValueType >= EVAVT_COUNT)
        return nullptr;
    if (stream.Buffer->getUsage() == EBU_CLIENT && !stream.Buffer->getData())
        return nullptr;
    return &stream;
}

template <class D>
const unsigned char* CFixedGLDriver<D>::pointerTo(const SVertexStream& stream, IBuffer*& lastBuffer,
                                                  const unsigned char*& lastBase)
{
    if (stream.Buffer.get() != lastBuffer) {
        lastBuffer = stream.Buffer.get();
        lastBase = this->setBuffer(lastBuffer);
    }
    return detail::gldriver::offsetPointer(lastBase, stream.Offset);
}

template <class D>
std::uint32_t CFixedGLDriver<D>::setupArrays(
    const CFixedGLShader& shader, const CVertexStreams& streams, const unsigned char* map,
    const CPrimitiveStream& primitives, detail::SScopedProcessArray* texCoords,
    detail::SScopedProcessArray& colors, bool& textureMatrixMode, std::uint32_t& pushed)
{
    using namespace detail::fixedgl;
    auto& gl = detail::gl();
    const std::uint32_t shaderMask = shader.getRequiredStreams();
    const std::uint32_t changed = shaderMask ^ m_enabledClientArrays;
    std::uint32_t result = shaderMask;
    textureMatrixMode = false;
    pushed = 0;
    IBuffer* lastBuffer = nullptr;
    const unsigned char* lastBase = nullptr;
    const bool quantisedPositions = streams.hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION);
    const unsigned firstVertex = primitives.VertexStart;

    // The shader's attribute list: the position, then the stream-fed slots, normal and colour.
    const SShaderVertexAttributeDef* attributes = shader.getVertexAttributeDefs();
    const unsigned attributeCount = shader.getVertexAttributeCount();
    unsigned nextAttribute = 1;
    const auto nextStream = [&]() -> const SVertexStream* {
        if (nextAttribute >= attributeCount)
            return nullptr;
        return usableStream(streams, map, attributes[nextAttribute++].Type);
    };

    if (quantisedPositions) {
        const CVertexStreams::STransform& t = streams.getTransform(0);
        const core::CMatrix4<float> m =
            scaleOffsetMatrix(t.Scale.X, t.Scale.Y, t.Scale.Z, t.Offset.X, t.Offset.Y, t.Offset.Z);
        gl.glPushMatrix();
        gl.glMultMatrixf(m.pointer());
    }
    if (const SVertexStream* position = usableStream(streams, map, EVA_POSITION)) {
        const unsigned char* p = pointerTo(*position, lastBuffer, lastBase);
        gl.glVertexPointer(position->ComponentCount, VertexValueTypeMap[position->ValueType],
                           position->Stride, p);
    }

    for (unsigned n = 0; n < CFixedGLShader::SLOT_COUNT; ++n) {
        const std::uint32_t bit = 1u << (n + 1);
        if (!(shaderMask & bit))
            continue;
        const unsigned unit = shader.getSlotUnit(n);
        if (unit >= UNIT_COUNT)
            continue;
        const E_TEX_GEN_TYPE generation = m_shadowState.TexEnv[unit].TexGen;
        const SVertexStream* stream = nullptr;
        bool generated = false;
        if (generation == ETGT_NONE) {
            stream = nextStream();
        } else if (generation == ETGT_SIMPLE_SPHERE_MAP) {
            stream = usableStream(streams, map, EVA_NORMAL);
            // Normals through the model-view rotation, scaled and offset into 0-1.
            core::CMatrix4<float> m;
            this->m_transforms[ETS_VIEW].mult34(this->m_transforms[ETS_WORLD], m);
            core::CMatrix4<float> t = m;
            t[3] = t[7] = t[11] = 0.0f;
            t[15] = 1.0f;
            t[12] = 0.5f;
            t[13] = 0.5f;
            t[14] = 0.0f;
            switch (this->getOrientation3D()) {
            case EOO_180:
                for (int i : {0, 1, 4, 5, 8, 9})
                    t[i] = 0.5f * m[i];
                break;
            case EOO_90:
                for (int i : {0, 4, 8}) {
                    t[i] = 0.5f * m[i + 1];
                    t[i + 1] = 0.5f * m[i];
                }
                break;
            case EOO_270:
                for (int i : {0, 4, 8}) {
                    t[i] = 0.5f * m[i + 1];
                    t[i + 1] = -0.5f * m[i];
                }
                break;
            default:
                for (int i : {0, 4, 8}) {
                    t[i] = 0.5f * m[i];
                    t[i + 1] = -0.5f * m[i + 1];
                }
                break;
            }
            enterTextureMatrixMode(textureMatrixMode);
            this->setActiveTexture(unit);
            gl.glLoadMatrixf(t.pointer());
            setTextureMatrixIdentity(unit, false);
        } else if (generation == ETGT_SPHERE_MAP &&
                   softTexGen(generation, streams, map, primitives, texCoords[n])) {
            setClientActiveTexture(unit);
            if (changed & bit)
                gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            this->bindBufferName(EBT_VERTEX, 0);
            lastBuffer = nullptr;
            lastBase = nullptr;
            const unsigned char* base = static_cast<const unsigned char*>(texCoords[n].get());
            gl.glTexCoordPointer(2, GL_FLOAT, 0,
                                 base - std::ptrdiff_t(firstVertex) * std::ptrdiff_t(8));
            generated = true;
        }
        if (generated)
            continue;
        if (!stream) {
            os::Printer::log("missing tex coord component", ELL_WARNING);
            if (!(changed & bit)) {
                setClientActiveTexture(unit);
                gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            gl.glMultiTexCoord4f(GL_TEXTURE0 + unit, 0.0f, 0.0f, 0.0f, 0.0f);
            result &= ~bit;
            continue;
        }
        setClientActiveTexture(unit);
        if (changed & bit)
            gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        bool scaled = false;
        float su = 1, sv = 1, ou = 0, ov = 0;
        if (stream->Attribute >= EVA_TEXCOORD0 && stream->Attribute < EVA_TEXCOORD0 + 8) {
            const unsigned k = stream->Attribute - EVA_TEXCOORD0;
            if (k < streams.getTexCoordSetCount() &&
                (streams.getFlags() & (CVertexStreams::EVSF_QUANTIZED_TEXCOORD0 << k))) {
                const CVertexStreams::STransform& t = streams.getTransform(1 + k);
                su = t.Scale.X;
                sv = t.Scale.Y;
                ou = t.Offset.X;
                ov = t.Offset.Y;
                scaled = true;
            }
        } else if (stream->Attribute == EVA_NORMAL && stream->ValueType != EVAVT_FLOAT) {
            if (stream->ValueType == EVAVT_BYTE) {
                su = sv = 2.0f / 255.0f;
                ou = ov = 1.0f / 255.0f;
            } else {
                su = sv = 2.0f / 65535.0f;
                ou = ov = 1.0f / 65535.0f;
            }
            scaled = true;
        } else if (stream->Attribute == EVA_POSITION && quantisedPositions) {
            const CVertexStreams::STransform& t = streams.getTransform(0);
            su = t.Scale.X;
            sv = t.Scale.Y;
            ou = t.Offset.X;
            ov = t.Offset.Y;
            scaled = true;
        }
        if (scaled) {
            enterTextureMatrixMode(textureMatrixMode);
            this->setActiveTexture(unit);
            gl.glPushMatrix();
            pushed |= bit;
            const core::CMatrix4<float> m = scaleOffsetMatrix(su, sv, 1.0f, ou, ov, 0.0f);
            gl.glMultMatrixf(m.pointer());
        }
        const unsigned char* p = pointerTo(*stream, lastBuffer, lastBase);
        gl.glTexCoordPointer(stream->ComponentCount, VertexValueTypeMap[stream->ValueType],
                             stream->Stride, p);
    }

    if (shaderMask & NORMAL_ARRAY) {
        if (const SVertexStream* stream = nextStream()) {
            if (changed & NORMAL_ARRAY)
                gl.glEnableClientState(GL_NORMAL_ARRAY);
            const unsigned char* p = pointerTo(*stream, lastBuffer, lastBase);
            gl.glNormalPointer(VertexValueTypeMap[stream->ValueType], stream->Stride, p);
        } else {
            os::Printer::log("missing normal component", ELL_WARNING);
            if (!(changed & NORMAL_ARRAY))
                gl.glDisableClientState(GL_NORMAL_ARRAY);
            gl.glNormal3f(0.0f, 0.0f, 1.0f);
            result &= ~NORMAL_ARRAY;
        }
    }

    if (shaderMask & COLOR_ARRAY) {
        const E_COLOR_GEN kind = m_shadowState.ColorGen;
        bool fallback = false;
        if (kind <= ECG_SKINNED_OBJECT_SPACE_POINT_LIGHT) {
            if (const SVertexStream* stream = nextStream()) {
                if (changed & COLOR_ARRAY)
                    gl.glEnableClientState(GL_COLOR_ARRAY);
                const unsigned char* p = pointerTo(*stream, lastBuffer, lastBase);
                gl.glColor4ub(255, 255, 255, 255);
                gl.glColorPointer(4, VertexValueTypeMap[stream->ValueType], stream->Stride, p);
            } else {
                fallback = true;
            }
        } else if (kind == ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT) {
            core::vector3d<float> direction(0.0f, 0.0f, 1.0f);
            if (const CLight* light = m_shadowState.ColorGenLight) {
                const core::CMatrix4<float>& m = light->getAbsoluteTransformation();
                direction = core::vector3d<float>(m[8], m[9], m[10]);
            }
            // A direction: the inverse world turns it without moving it.
            core::CMatrix4<float> inverse;
            if (this->m_transforms[ETS_WORLD].getInverse(inverse))
                inverse.rotateVect(direction);
            const core::vector4d<float> c = encodeDirection(normalized(direction));
            if (!(changed & COLOR_ARRAY))
                gl.glDisableClientState(GL_COLOR_ARRAY);
            gl.glColor4f(c.X, c.Y, c.Z, c.W);
            result &= ~COLOR_ARRAY;
        } else if (softColorGen(kind, streams, map, primitives, colors)) {
            if (changed & COLOR_ARRAY)
                gl.glEnableClientState(GL_COLOR_ARRAY);
            this->bindBufferName(EBT_VERTEX, 0);
            const unsigned char* base = static_cast<const unsigned char*>(colors.get());
            gl.glColorPointer(4, GL_FLOAT, 0,
                              base - std::ptrdiff_t(firstVertex) * std::ptrdiff_t(16));
        } else {
            fallback = true;
        }
        if (fallback) {
            if (!(changed & COLOR_ARRAY))
                gl.glDisableClientState(GL_COLOR_ARRAY);
            const SColor& c = m_shadowState.ConstantVertexColor;
            gl.glColor4ub(GLubyte(c.getRed()), GLubyte(c.getGreen()), GLubyte(c.getBlue()),
                          GLubyte(c.getAlpha()));
            result &= ~COLOR_ARRAY;
        }
    }
    return result;
}

template <class D>
void CFixedGLDriver<D>::unsetupArrays(std::uint32_t mask, const CVertexStreams& streams,
                                      bool textureMatrixMode, std::uint32_t pushed)
{
    auto& gl = detail::gl();
    const CFixedGLShader* shader = static_cast<const CFixedGLShader*>(this->m_currentShader);
    for (unsigned n = 0; n < CFixedGLShader::SLOT_COUNT; ++n) {
        if (!(pushed & 1u << (n + 1)) || !shader)
            continue;
        this->setActiveTexture(shader->getSlotUnit(n));
        gl.glPopMatrix();
    }
    if (textureMatrixMode)
        gl.glMatrixMode(GL_MODELVIEW);
    if (streams.hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION))
        gl.glPopMatrix();
    m_enabledClientArrays = mask;
}

// ---- Software generators ----------------------------------------------------------------------

template <class D>
const SVertexStream*
CFixedGLDriver<D>::clientFloatStream(const CVertexStreams& streams, const unsigned char* map,
                                     unsigned attribute, const CPrimitiveStream& primitives,
                                     const char* where, const char* missing, const char* notFloat,
                                     const char* noClient) const
{
    const SVertexStream* stream = usableStream(streams, map, attribute);
    if (!stream) {
        os::Printer::log(where, missing, ELL_ERROR);
        return nullptr;
    }
    if (stream->ValueType != EVAVT_FLOAT || stream->ComponentCount < 3) {
        os::Printer::log(where, notFloat, ELL_ERROR);
        return nullptr;
    }
    if (!stream->Buffer->getData()) {
        os::Printer::log(where, noClient, ELL_ERROR);
        return nullptr;
    }
    // A claimed range past the data reads nothing.
    if (!stream->holds(primitives.VertexStart, primitives.VertexEnd, 12)) {
        os::Printer::log(where, "vertex range past the stream's data", ELL_ERROR);
        return nullptr;
    }
    return stream;
}

template <class D>
bool CFixedGLDriver<D>::softTexGen(E_TEX_GEN_TYPE type, const CVertexStreams& streams,
                                   const unsigned char* map, const CPrimitiveStream& primitives,
                                   detail::SScopedProcessArray& out)
{
    const unsigned count = primitives.VertexEnd > primitives.VertexStart
                               ? primitives.VertexEnd - primitives.VertexStart
                               : 0;
    core::CMatrix4<float> modelView;
    this->m_transforms[ETS_VIEW].mult34(this->m_transforms[ETS_WORLD], modelView);
    if (!out.reset(count * 8)) {
        os::Printer::log("softTexGen", "failed to allocate process buffer for tex gen", ELL_ERROR);
        return false;
    }
    if (type != ETGT_SPHERE_MAP)
        return true;
    const char* const noClient = "software texgen from buffers with no client copy not supported";
    const SVertexStream* positions =
        clientFloatStream(streams, map, EVA_POSITION, primitives, "softTexGen",
                          "sphere map tex gen with no position stream!",
                          "software texgen from non float position not supported", noClient);
    if (!positions)
        return false;
    const SVertexStream* normals =
        clientFloatStream(streams, map, EVA_NORMAL, primitives, "softTexGen",
                          "sphere map tex gen with no normal stream!",
                          "software texgen from non float normals not supported", noClient);
    if (!normals)
        return false;
    const auto first = [&primitives](const SVertexStream& s) {
        return reinterpret_cast<const core::vector3d<float>*>(
            static_cast<const unsigned char*>(s.Buffer->getData()) +
            s.getBytePosition(primitives.VertexStart));
    };
    computeSphereMapTexCoords(
        modelView, nullptr, count, first(*positions), positions->Stride ? positions->Stride : 12,
        first(*normals), normals->Stride ? normals->Stride : 12,
        static_cast<core::vector2d<float>*>(out.get()), 8, this->getOrientation3D());
    return true;
}

template <class D>
bool CFixedGLDriver<D>::softColorGen(E_COLOR_GEN kind, const CVertexStreams& streams,
                                     const unsigned char* map, const CPrimitiveStream& primitives,
                                     detail::SScopedProcessArray& out)
{
    using namespace detail::fixedgl;
    const unsigned count = primitives.VertexEnd > primitives.VertexStart
                               ? primitives.VertexEnd - primitives.VertexStart
                               : 0;
    if (!out.reset(count * 16)) {
        os::Printer::log("softColorGen", "failed to allocate process buffer for color gen",
                         ELL_ERROR);
        return false;
    }
    core::CMatrix4<float> inverse;
    if (!this->m_transforms[ETS_WORLD].getInverse(inverse))
        inverse.makeIdentity();
    const CLight* light = m_shadowState.ColorGenLight;
    const core::CMatrix4<float>& lightMatrix =
        light ? light->getAbsoluteTransformation() : core::IdentityMatrix;
    core::vector3d<float> lightPosition = lightMatrix.getTranslation();
    inverse.transformVect(lightPosition);
    core::vector3d<float> lightDirection(lightMatrix[8], lightMatrix[9], lightMatrix[10]);
    inverse.rotateVect(lightDirection);
    lightDirection = normalized(lightDirection);
    core::vector4d<float>* colors = static_cast<core::vector4d<float>*>(out.get());

    if (kind == ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT || kind == ECG_TANGENT_SPACE_DIRECTIONAL_LIGHT ||
        kind == ECG_SKINNED_OBJECT_SPACE_DIRECTIONAL_LIGHT) {
        if (kind != ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT)
            return true;
        for (unsigned v = 0; v < count; ++v)
            colors[v] = encodeDirection(lightDirection);
        return true;
    }
    if (kind != ECG_OBJECT_SPACE_POINT_LIGHT && kind != ECG_TANGENT_SPACE_POINT_LIGHT)
        return true;

    const char* const where = "softColorGen";
    const SVertexStream* positions =
        clientFloatStream(streams, map, EVA_POSITION, primitives, where,
                          "sphere map tex gen with no position stream!",
                          "software texgen from non float position not supported",
                          "software texgen from buffers with no client copy not supported");
    if (!positions)
        return false;
    const SVertexStream* tangents = nullptr;
    const SVertexStream* binormals = nullptr;
    const SVertexStream* normals = nullptr;
    if (kind == ECG_TANGENT_SPACE_POINT_LIGHT) {
        const char* const noClient =
            "software color from buffers with no client copy not supported";
        tangents =
            clientFloatStream(streams, map, EVA_TANGENT, primitives, where,
                              "Tangent space colorgen need the tangent stream!",
                              "software color from non float position not supported", noClient);
        if (!tangents)
            return false;
        binormals =
            clientFloatStream(streams, map, EVA_BINORMAL, primitives, where,
                              "Tangent space colorgen need the binormal stream!",
                              "software color from non float binormals not supported", noClient);
        if (!binormals)
            return false;
        normals =
            clientFloatStream(streams, map, EVA_NORMAL, primitives, where,
                              "sphere map tex gen with no normal stream!",
                              "software texgen from non float normals not supported",
                              "software texgen from buffers with no client copy not supported");
        if (!normals)
            return false;
    }
    // Read at each stream's stride.
    const auto at = [&primitives](const SVertexStream& s, unsigned v) {
        return loadVector(static_cast<const unsigned char*>(s.Buffer->getData()) +
                          s.getBytePosition(primitives.VertexStart + v));
    };
    for (unsigned v = 0; v < count; ++v) {
        const core::vector3d<float> d = normalized(lightPosition - at(*positions, v));
        if (kind == ECG_OBJECT_SPACE_POINT_LIGHT) {
            colors[v] = encodeDirection(d);
            continue;
        }
        const core::vector3d<float> t = at(*tangents, v), b = at(*binormals, v),
                                    n = at(*normals, v);
        const core::vector3d<float> local(d.X * t.X + d.Y * t.Y + d.Z * t.Z,
                                          d.X * b.X + d.Y * b.Y + d.Z * b.Z,
                                          d.X * n.X + d.Y * n.Y + d.Z * n.Z);
        colors[v] = encodeDirection(normalized(local));
    }
    return true;
}

}  // namespace video
}  // namespace talvek

// The template body of CProgrammableGLDriver; included by CProgrammableGLDriver.h only.
#pragma once

#include <algorithm>

#include <android/log.h>

#include <cmath>
#include <cstring>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/os/Timer.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace video {
namespace detail {
namespace programmable {

// E_VERTEX_ATTRIBUTE_VALUE_TYPE -> GL; 32-bit integers have no GL value.
constexpr GLenum VertexAttributeTypeMap[] = {
    GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, 0, 0, GL_FLOAT};
// Integer values are normalised except positions (0) and skin indices (23).
constexpr std::uint32_t NormalizeAttributeMap = 0xFF7FFFFEu;
constexpr unsigned FLOAT_VALUE_TYPE = 6;

struct SAttributeDefault {
    float X, Y, Z, W;
};
inline SAttributeDefault defaultAttributeValue(unsigned attribute)
{
    switch (attribute) {
    case EVA_NORMAL:
        return {0, 0, 1, 1};
    case EVA_COLOR0:
    case EVA_COLOR1:
        return {1, 1, 1, 1};
    case EVA_TANGENT:
        return {1, 0, 0, 1};
    case EVA_BINORMAL:
        return {0, 1, 0, 1};
    default:
        return {0, 0, 0, 1};
    }
}

// The pointer-sized reference stored at element i of a value block.
template <class T> T* referenceAt(const unsigned char* values, unsigned i)
{
    T* value;
    std::memcpy(&value, values + i * sizeof(T*), sizeof(T*));
    return value;
}

}  // namespace programmable
}  // namespace detail

template <class H>
CProgrammableGLDriver<H>::CProgrammableGLDriver(IDevice* device)
    : Base(device, new (memory::EMH_DEFAULT) CGLSLShaderManager())
{
}

template <class H> bool CProgrammableGLDriver<H>::driverInit(const core::dimension2d<int>&)
{
    m_shaderHandler.initShaderHandler(this->getShaderManager());
    GLint attributes = 0;
    detail::gl().glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    m_vertexAttributeCount = unsigned(std::max(attributes, 0));
    this->m_renderMode = 2;
    return true;
}

template <class H> void CProgrammableGLDriver<H>::commitShader(IShader* shader)
{
    detail::gl().glUseProgram(shader ? static_cast<CGLSLShader*>(shader)->getProgram() : 0);
    this->m_currentShader = shader;
}

// ---- Matrices ---------------------------------------------------------------------------------

template <class H>
void CProgrammableGLDriver<H>::setTransform(E_TRANSFORMATION_STATE state,
                                            const core::CMatrix4<float>& matrix)
{
    if (state >= ETS_COUNT)
        return;
    this->m_transforms[state] = matrix;
    if (state == ETS_WORLD) {
        m_shaderMatrices[ETS_WORLD] = matrix;
        m_dirty |= WORLD_DIRTY;
    } else if (state == ETS_PROJECTION) {
        this->flush();
        core::CMatrix4<float> projection = matrix;
        const E_ORTHO_ORIENTATION orientation = this->m_orthoOrientation;
        if (this->m_renderMode == 1 && orientation != EOO_0) {
            projection[12] = -1;
            projection[13] = 1;
            projection[14] = 0;
            // Turned within the target drawn to: a texture target has its own size.
            const core::dimension2d<int> target = this->getDrawnTargetSize();
            const float w = float(target.Width), h = float(target.Height);
            const float pi = 3.14159265358979f;
            core::CMatrix4<float> turn;
            if (orientation == EOO_90) {
                turn.setTranslation(core::vector3d<float>(0, h, 0));
                turn.setRotationRadians(core::vector3d<float>(0, 0, -pi / 2));
            } else if (orientation == EOO_180) {
                turn.setTranslation(core::vector3d<float>(w, h, 0));
                turn.setRotationRadians(core::vector3d<float>(0, 0, pi));
            } else {
                turn.setTranslation(core::vector3d<float>(w, 0, 0));
                turn.setRotationRadians(core::vector3d<float>(0, 0, pi / 2));
            }
            projection = projection * turn;
        }
        if (this->m_flip) {
            for (int i : {1, 5, 9, 13})
                projection[i] = -projection[i];
        }
        m_shaderMatrices[ETS_PROJECTION] = projection;
        m_dirty |= PROJECTION_DIRTY;
    } else {
        this->flush();
        m_shaderMatrices[ETS_VIEW] = matrix;
        m_dirty |= VIEW_DIRTY;
    }
}

template <class H>
const core::CMatrix4<float>&
CProgrammableGLDriver<H>::getTransform(E_TRANSFORMATION_STATE state) const
{
    return this->m_transforms[state < ETS_COUNT ? state : ETS_WORLD];
}

template <class H>
const core::CMatrix4<float>& CProgrammableGLDriver<H>::getTransformForShader(unsigned index)
{
    if (index < 3 || index >= SHADER_MATRIX_COUNT)
        return m_shaderMatrices[index < SHADER_MATRIX_COUNT ? index : unsigned(ETS_WORLD)];
    const unsigned bit = index - 3;
    core::CMatrix4<float>& out = m_shaderMatrices[index];
    if ((m_dirty >> bit & 1u) == 0)
        return out;
    m_dirty &= ~(1u << bit);
    const core::CMatrix4<float>& V = m_shaderMatrices[ETS_VIEW];
    const core::CMatrix4<float>& W = m_shaderMatrices[ETS_WORLD];
    const core::CMatrix4<float>& P = m_shaderMatrices[ETS_PROJECTION];
    core::CMatrix4<float> product;
    // The source of each derived matrix: 0 W, 1 V, 2 V x W, 3 P x V x W, 4 P; then what is
    // done to it.
    static constexpr std::uint8_t Source[DERIVED_MATRIX_COUNT] = {2, 3, 0, 1, 2, 3, 0, 1, 2,
                                                                  3, 0, 1, 2, 3, 4, 4, 4};
    enum { PLAIN, INVERSE, INVERSE_TRANSPOSE, TRANSPOSE };
    static constexpr std::uint8_t Operation[DERIVED_MATRIX_COUNT] = {PLAIN,
                                                                     PLAIN,
                                                                     INVERSE,
                                                                     INVERSE,
                                                                     INVERSE,
                                                                     INVERSE,
                                                                     INVERSE_TRANSPOSE,
                                                                     INVERSE_TRANSPOSE,
                                                                     INVERSE_TRANSPOSE,
                                                                     INVERSE_TRANSPOSE,
                                                                     TRANSPOSE,
                                                                     TRANSPOSE,
                                                                     TRANSPOSE,
                                                                     TRANSPOSE,
                                                                     INVERSE,
                                                                     TRANSPOSE,
                                                                     INVERSE_TRANSPOSE};
    switch (Source[bit]) {
    case 0:
        product = W;
        break;
    case 1:
        product = V;
        break;
    case 2:
        product = V * W;
        break;
    case 3:
        product = P * V * W;
        break;
    default:
        product = P;
        break;
    }
    core::CMatrix4<float> inverse;
    switch (Operation[bit]) {
    case PLAIN:
        out = product;
        break;
    case INVERSE:
        product.getInverse(out);
        break;
    case INVERSE_TRANSPOSE:
        product.getInverse(inverse);
        inverse.getTransposed(out);
        break;
    default:
        product.getTransposed(out);
        break;
    }
    return out;
}

// ---- Vertex arrays ----------------------------------------------------------------------------

template <class H>
void CProgrammableGLDriver<H>::setupArrays(const CGLSLShader* shader, const CVertexStreams* streams,
                                           const unsigned char* attributeMap)
{
    using namespace detail::programmable;
    auto& gl = detail::gl();
    if (streams->hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION)) {
        const CVertexStreams::STransform& record = streams->getTransform(0);
        core::CMatrix4<float>& W = m_shaderMatrices[ETS_WORLD];
        const float t[3] = {record.Offset.X, record.Offset.Y, record.Offset.Z};
        const float s[3] = {record.Scale.X, record.Scale.Y, record.Scale.Z};
        for (int c = 0; c < 3; ++c)
            W[12 + c] += W[c] * t[0] + W[4 + c] * t[1] + W[8 + c] * t[2];
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 4; ++c)
                W[4 * row + c] *= s[row];
        m_dirty |= WORLD_DIRTY;
    }
    std::uint32_t enabled = 0;
    const IBuffer* previous = nullptr;
    const unsigned char* base = nullptr;
    const SShaderVertexAttributeDef* defs = shader->getVertexAttributeDefs();
    const SVertexStream* first = streams->begin();
    for (unsigned i = 0; i < shader->getVertexAttributeCount(); ++i) {
        const unsigned attribute = defs[i].Type;
        const GLuint location = defs[i].Index;
        const unsigned streamIndex = attribute < EVA_COUNT ? attributeMap[attribute] : 255u;
        const SVertexStream* stream =
            streamIndex < streams->getStreamCount() ? first + streamIndex : nullptr;
        IBuffer* buffer = stream ? stream->Buffer.get() : nullptr;
        if (!buffer || (buffer->getUsage() == EBU_CLIENT && !buffer->getData()) ||
            stream->ValueType > FLOAT_VALUE_TYPE) {
            const SAttributeDefault value = defaultAttributeValue(attribute);
            gl.glVertexAttrib4f(location, value.X, value.Y, value.Z, value.W);
            continue;
        }
        if (buffer != previous) {
            base = this->setBuffer(buffer);
            previous = buffer;
        }
        const bool normalised =
            stream->ValueType != FLOAT_VALUE_TYPE && (NormalizeAttributeMap >> attribute & 1u);
        gl.glVertexAttribPointer(
            location, stream->ComponentCount, VertexAttributeTypeMap[stream->ValueType], normalised,
            stream->Stride, detail::gldriver::offsetPointer(base, stream->Offset));
        if (location < 32)
            enabled |= 1u << location;
    }
    const std::uint32_t changed = enabled ^ m_programmable.EnabledAttributes;
    for (GLuint location = 0; location < 32; ++location) {
        if ((changed >> location & 1u) == 0)
            continue;
        if (enabled >> location & 1u)
            gl.glEnableVertexAttribArray(location);
        else
            gl.glDisableVertexAttribArray(location);
    }
    m_programmable.EnabledAttributes = enabled;
}

template <class H> void CProgrammableGLDriver<H>::unsetupArrays(const CVertexStreams* streams)
{
    if (!streams->hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION))
        return;
    // The derived matrices made with the quantised world must not be reused.
    m_shaderMatrices[ETS_WORLD] = this->m_transforms[ETS_WORLD];
    m_dirty |= WORLD_DIRTY;
}

template <class H>
CProgrammableGLDriver<H>::SDrawSetup::SDrawSetup(CProgrammableGLDriver& driver,
                                                 const CVertexStreams& streams,
                                                 const CPrimitiveStream&, std::uint8_t pass)
    : Driver(driver), Streams(streams)
{
    const CMaterialRenderer& renderer = *driver.m_currentMaterial->getMaterialRenderer();
    const SRenderPass& record = renderer.getRenderPass(driver.m_currentTechnique, pass);
    unsigned char defaultMap[EVA_COUNT];
    const unsigned char* map;
    const boost::intrusive_ptr<CVertexAttributeMap>* maps = driver.getCurrentVertexAttributeMap();
    if (maps && maps[pass])
        map = maps[pass]->getBytes();
    else
        map = makeDefaultAttributeMap(&streams, defaultMap);
    if (pass > 0)
        driver.commitCurrentMaterialImpl(pass);
    if (record.Shader)
        driver.setupArrays(static_cast<const CGLSLShader*>(record.Shader), &streams, map);
    driver.commitCurrentMaterialParameters(pass, true);
}

template <class H> CProgrammableGLDriver<H>::SDrawSetup::~SDrawSetup()
{
    Driver.unsetupArrays(&Streams);
}

// ---- Uniforms ---------------------------------------------------------------------------------

template <class H>
void CProgrammableGLDriver<H>::commitCurrentMaterialParameters(std::uint8_t pass, bool upload)
{
    CMaterial* material = this->m_currentMaterial;
    if (!upload || !material || !material->getMaterialRenderer() || !this->m_currentShader)
        return;
    const CMaterialRenderer& renderer = *material->getMaterialRenderer();
    if (this->m_currentTechnique >= renderer.getTechniqueCount() ||
        pass >= renderer.getTechnique(this->m_currentTechnique).PassCount)
        return;
    const SRenderPass& record = renderer.getRenderPass(this->m_currentTechnique, pass);
    const IShader* shader = this->m_currentShader;
    const CGlobalMaterialParameterManager* globals = this->getGlobalMaterialParameterManager();
    unsigned textureUnit = 0;
    unsigned entry = 0;
    for (unsigned stage = 0; stage < 2; ++stage) {
        for (std::uint16_t i = 0; i < shader->getParameterCount(stage); ++i, ++entry) {
            const SShaderParameterDef& d = *shader->getParameterDef(stage, i);
            const std::uint16_t b =
                record.Bindings ? record.Bindings[entry] : CMaterialRenderer::UNBOUND;
            if (b == CMaterialRenderer::UNBOUND) {
                uploadUnbound(d);
            } else if (b & CMaterialRenderer::GLOBAL_BINDING) {
                const SShaderParameterDef* global =
                    globals ? globals->getParameterDef(b & 0x7FFF) : nullptr;
                if (global)
                    uploadBound(d, *global, globals->getParameterBlock() + global->Index,
                                textureUnit);
            } else if (b < renderer.getParameterCount()) {
                const SShaderParameterDef& own =
                    d.Type == ESPT_TEXTURE_BIAS ? d : *renderer.getParameterDef(b);
                uploadBound(d, own,
                            material->getParameterBlock() + renderer.getParameterDef(b)->Index,
                            textureUnit);
            }
        }
    }
}

template <class H> void CProgrammableGLDriver<H>::uploadUnbound(const SShaderParameterDef& d)
{
    auto& gl = detail::gl();
    const GLint location = GLint(d.Index);
    const unsigned type = d.Type;
    if (type == ESPT_POINT_SIZE) {
        gl.glUniform1f(location, this->m_shadow.PointSize);
    } else if (type >= ESPT_MODEL_MATRIX && type <= ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE) {
        // Model, view and projection first in the engine's order (world, view, projection).
        static constexpr unsigned Plain[3] = {ETS_WORLD, ETS_VIEW, ETS_PROJECTION};
        const unsigned offset = type - ESPT_MODEL_MATRIX;
        const unsigned index = offset < 3 ? Plain[offset] : 3 + (offset - 3);
        gl.glUniformMatrix4fv(location, 1, GL_FALSE, getTransformForShader(index).pointer());
    } else if (type == ESPT_VIEWPORT || type == ESPT_VIEWPORT_DIMENSIONS ||
               type == ESPT_VIEWPORT_DIMENSIONS_INVERSE) {
        const core::rect<int>& v = this->m_viewport;
        const int width = v.LowerRightCorner.X - v.UpperLeftCorner.X;
        const int height = v.LowerRightCorner.Y - v.UpperLeftCorner.Y;
        if (type == ESPT_VIEWPORT) {
            const int values[4] = {v.UpperLeftCorner.X, v.UpperLeftCorner.Y, width, height};
            const float floats[4] = {float(values[0]), float(values[1]), float(values[2]),
                                     float(values[3])};
            if (d.ValueType == ESPVT_FLOAT4)
                gl.glUniform4fv(location, 1, floats);
            else if (d.ValueType == ESPVT_INT4)
                gl.glUniform4iv(location, 1, values);
        } else if (type == ESPT_VIEWPORT_DIMENSIONS) {
            const int values[2] = {width, height};
            const float floats[2] = {float(width), float(height)};
            if (d.ValueType == ESPVT_FLOAT2)
                gl.glUniform2fv(location, 1, floats);
            else if (d.ValueType == ESPVT_INT2)
                gl.glUniform2iv(location, 1, values);
        } else if (d.ValueType == ESPVT_FLOAT2) {
            const float floats[2] = {1.0f / float(width), 1.0f / float(height)};
            gl.glUniform2fv(location, 1, floats);
        }
    } else if (type == ESPT_TIME) {
        // The engine's virtual clock, which the device's timer also reads: a driver made
        // without a device still sends the game time.
        const std::uint32_t ms = os::Timer::getTime();
        if (d.ValueType == ESPVT_FLOAT) {
            gl.glUniform1f(location, float(ms) / 1000.0f);
        } else if (d.ValueType == ESPVT_INT) {
            const GLint value = GLint(ms);
            gl.glUniform1iv(location, 1, &value);
        }
    }
}

template <class H>
void CProgrammableGLDriver<H>::uploadBound(const SShaderParameterDef& d,
                                           const SShaderParameterDef& definition,
                                           const unsigned char* values, unsigned& textureUnit)
{
    using detail::programmable::referenceAt;
    auto& gl = detail::gl();
    const GLint location = GLint(d.Index);
    // The values hold the material's elements: a longer shader array gets no more than those.
    const GLsizei count = GLsizei(std::min(d.ArraySize, definition.ArraySize));
    const GLint* ints = reinterpret_cast<const GLint*>(values);
    const GLfloat* floats = reinterpret_cast<const GLfloat*>(values);
    switch (definition.ValueType) {
    case ESPVT_INT:
        gl.glUniform1iv(location, count, ints);
        break;
    case ESPVT_INT2:
        gl.glUniform2iv(location, count, ints);
        break;
    case ESPVT_INT3:
        gl.glUniform3iv(location, count, ints);
        break;
    case ESPVT_INT4:
        gl.glUniform4iv(location, count, ints);
        break;
    case ESPVT_FLOAT:
        gl.glUniform1fv(location, count, floats);
        break;
    case ESPVT_FLOAT2:
        gl.glUniform2fv(location, count, floats);
        break;
    case ESPVT_FLOAT3:
        gl.glUniform3fv(location, count, floats);
        break;
    case ESPVT_FLOAT4:
    case ESPVT_COLORF:
        gl.glUniform4fv(location, count, floats);
        break;
    case ESPVT_FLOAT4X4: {
        static const core::CMatrix4<float> identity;
        if (count == 1) {
            const core::CMatrix4<float>* matrix =
                referenceAt<const core::CMatrix4<float>>(values, 0);
            gl.glUniformMatrix4fv(location, 1, GL_FALSE, (matrix ? matrix : &identity)->pointer());
            break;
        }
        float* block = static_cast<float*>(core::allocProcessBuffer(int(count) * 16 * 4));
        if (!block)
            break;
        for (GLsizei i = 0; i < count; ++i) {
            const core::CMatrix4<float>* matrix =
                referenceAt<const core::CMatrix4<float>>(values, unsigned(i));
            std::memcpy(block + 16 * i, (matrix ? matrix : &identity)->pointer(), 64);
        }
        gl.glUniformMatrix4fv(location, count, GL_FALSE, block);
        core::releaseProcessBuffer(block);
        break;
    }
    case ESPVT_SAMPLER1D:
    case ESPVT_SAMPLER2D:
    case ESPVT_SAMPLER3D:
    case ESPVT_SAMPLER_CUBE: {
        // Element i binds texture i on the next unit; one glUniform1iv names every unit.
        GLint units[Base::MAX_TEXTURE_UNITS];
        GLsizei bound = 0;
        for (GLsizei i = 0; i < count && textureUnit < this->m_textureUnitCount &&
                            bound < GLsizei(Base::MAX_TEXTURE_UNITS);
             ++i) {
            ITexture* texture = referenceAt<ITexture>(values, unsigned(i));
            boost::intrusive_ptr<ITexture> placeholder;
            if (!texture && this->getTextureManager()) {
                placeholder = this->getTextureManager()->getMissingTexturePlaceHolder();
                texture = placeholder.get();
            }
            this->setTexture(textureUnit, texture);
            units[bound++] = GLint(textureUnit++);
        }
        if (bound > 0)
            gl.glUniform1iv(location, bound, units);
        break;
    }
    case ESPVT_COLOR: {
        float* block = static_cast<float*>(core::allocProcessBuffer(int(count) * 16));
        if (!block)
            break;
        for (GLsizei i = 0; i < count; ++i) {
            SColor color;
            std::memcpy(&color, values + 4 * i, 4);
            block[4 * i + 0] = detail::gldriver::channel(color.getRed());
            block[4 * i + 1] = detail::gldriver::channel(color.getGreen());
            block[4 * i + 2] = detail::gldriver::channel(color.getBlue());
            block[4 * i + 3] = detail::gldriver::channel(color.getAlpha());
        }
        gl.glUniform4fv(location, count, block);
        core::releaseProcessBuffer(block);
        break;
    }
    case ESPVT_LIGHT:
        commitLightParameter(static_cast<const CGLSLShader*>(this->m_currentShader),
                             referenceAt<const CLight>(values, 0), d);
        break;
    case ESPVT_TEXTURE_BIAS:
        // No texture carries a level-of-detail bias other than 0 yet.
        gl.glUniform1f(location, 0.0f);
        break;
    default:
        break;
    }
}

template <class H>
void CProgrammableGLDriver<H>::commitLightParameter(const CGLSLShader*, const CLight* light,
                                                    const SShaderParameterDef& d)
{
    if (!light)
        return;
    auto& gl = detail::gl();
    const GLint location = GLint(d.Index);
    const core::CMatrix4<float>& m = light->getAbsoluteTransformation();
    auto sendVector = [&](const float* v) {
        if (d.ValueType == ESPVT_FLOAT3)
            gl.glUniform3fv(location, 1, v);
        else if (d.ValueType == ESPVT_FLOAT4)
            gl.glUniform4fv(location, 1, v);
    };
    auto sendColor = [&](const SColorf& c) {
        const float v[4] = {c.r, c.g, c.b, c.a};
        sendVector(v);
    };
    switch (d.Type) {
    case ESPT_LIGHT_POSITION:
        if (light->Type != ELT_DIRECTIONAL) {
            const float v[4] = {m[12], m[13], m[14], 1.0f};
            sendVector(v);
            break;
        }
        // A directional light's position is its direction.
        // fall through
    case ESPT_LIGHT_DIRECTION: {
        const float v[4] = {m[8], m[9], m[10], 0.0f};
        sendVector(v);
        break;
    }
    case ESPT_LIGHT_ATTENUATION: {
        const float v[3] = {light->Attenuation.X, light->Attenuation.Y, light->Attenuation.Z};
        gl.glUniform3fv(location, 1, v);
        break;
    }
    case ESPT_LIGHT_AMBIENT_COLOR:
        sendColor(light->AmbientColor);
        break;
    case ESPT_LIGHT_DIFFUSE_COLOR:
        sendColor(light->DiffuseColor);
        break;
    case ESPT_LIGHT_SPECULAR_COLOR:
        sendColor(light->SpecularColor);
        break;
    case ESPT_LIGHT_SPOT_EXPONENT:
        gl.glUniform1f(location, light->Falloff);
        break;
    case ESPT_LIGHT_SPOT_CUTOFF:
        gl.glUniform1f(location, light->OuterConeAngle);
        break;
    default:
        break;
    }
}

// ---- Context ----------------------------------------------------------------------------------

template <class H> void CProgrammableGLDriver<H>::restoreShadowState()
{
    auto& gl = detail::gl();
    this->restoreRenderState();
    if (this->m_currentShader) {
        gl.glUseProgram(static_cast<CGLSLShader*>(this->m_currentShader)->getProgram());
        for (GLuint location = 0; location < m_vertexAttributeCount; ++location) {
            if (location < 32 && (m_programmable.EnabledAttributes >> location & 1u))
                gl.glEnableVertexAttribArray(location);
            else
                gl.glDisableVertexAttribArray(location);
        }
    }
    for (unsigned unit = 0; unit < this->m_textureUnitCount; ++unit)
        this->setTexture(unit, nullptr);
    if (this->m_currentMaterial)
        commitCurrentMaterialParameters(0, false);
}

template <class H> void CProgrammableGLDriver<H>::recreatePrograms()
{
    os::Printer::print("begin init shader");
    const IShaderManager::ShaderCollection& shaders = this->getShaderManager()->getShaders();
    if (shaders.size() == 0)
        return;
    for (unsigned id = 0; id <= shaders.getMaxID(); ++id) {
        const boost::intrusive_ptr<IShader> held = shaders.get(std::uint16_t(id));
        if (!held)
            continue;
        CGLSLShader& shader = static_cast<CGLSLShader&>(*held);
        __android_log_print(ANDROID_LOG_DEBUG, "TORVANEL", "before compile vertex shader %d",
                            int(id));
        shader.createProgram();
        __android_log_print(ANDROID_LOG_DEBUG, "TORVANEL", "1111111111");
        // The codes' old GL objects died with the context: they are made anew, never deleted.
        if (const boost::intrusive_ptr<CGLSLShaderCode>& vertex = shader.getVertexCode()) {
            vertex->deserializeAttributes(nullptr);
            __android_log_print(ANDROID_LOG_DEBUG, "TORVANEL", "22222222222");
            vertex->compileShader();
            __android_log_print(ANDROID_LOG_DEBUG, "TORVANEL", "33333333333");
            detail::gl().glAttachShader(shader.getProgram(), vertex->getGLName());
        }
        os::Printer::print("before compile pixel shader");
        if (const boost::intrusive_ptr<CGLSLShaderCode>& fragment = shader.getFragmentCode()) {
            fragment->deserializeAttributes(nullptr);
            fragment->compileShader();
            detail::gl().glAttachShader(shader.getProgram(), fragment->getGLName());
        }
        os::Printer::print("after compile pixel shader");
        shader.compileAndLink();
    }
}

template <class H> bool CProgrammableGLDriver<H>::reinitDriver()
{
    os::Printer::print("reinit opengles driver()");
    this->forgetGLObjects();
    recreatePrograms();
    restoreShadowState();
    os::Printer::print("end reinit opengles driver()");
    return true;
}

template <class H> boost::intrusive_ptr<CImage> CProgrammableGLDriver<H>::createScreenShot()
{
    this->flush();
    const core::dimension2d<int>& size = this->getCurrentRenderTargetSizeBase();
    if (size.Width <= 0 || size.Height <= 0)
        return nullptr;
    // Every ES 2.0 context reads GL_RGBA / GL_UNSIGNED_BYTE; the alpha is packed away after.
    boost::intrusive_ptr<CImage> rgba(new (memory::EMH_DEFAULT) CImage(ECF_R8G8B8A8, size));
    boost::intrusive_ptr<CImage> image(new (memory::EMH_DEFAULT) CImage(ECF_R8G8B8, size));
    const unsigned char* read = static_cast<const unsigned char*>(rgba->getData());
    unsigned char* pixels = static_cast<unsigned char*>(image->getData());
    if (!read || !pixels)
        return nullptr;
    detail::gl().glReadPixels(0, 0, size.Width, size.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                              rgba->getData());
    // GL's row 0 is the bottom one.
    const std::size_t width = std::size_t(size.Width), height = std::size_t(size.Height);
    for (std::size_t y = 0; y < height; ++y) {
        const unsigned char* source = read + (height - 1 - y) * rgba->getPitch();
        unsigned char* target = pixels + y * image->getPitch();
        for (std::size_t x = 0; x < width; ++x)
            std::memcpy(target + 3 * x, source + 4 * x, 3);
    }
    return image;
}

template <class H> void CProgrammableGLDriver<H>::onShaderDestroyed(IShader* shader)
{
    if (shader == this->m_currentShader)
        IVideoDriver::onShaderDestroyed(shader);
}

}  // namespace video
}  // namespace talvek

// The state side of CFixedGLDriver: construction, initialisation, shader and parameter commits,
// the cached setters and the restoring of the shadow state. Included by CFixedGLDriver.h.
#pragma once

#include <cmath>
#include <cstring>

#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/SRenderPass.h"
#include "talvek/video/gl/CGLTexture.h"
#include "talvek/video/gl/detail/EGLExtension.h"

namespace talvek {
namespace video {
namespace detail {
namespace fixedgl {

constexpr GLenum TexEnvModeMap[] = {GL_MODULATE, GL_REPLACE, GL_DECAL,
                                    GL_BLEND,    GL_ADD,     GL_COMBINE};
constexpr GLenum CombineModeMap[] = {GL_MODULATE,    GL_REPLACE,  GL_ADD,     GL_ADD_SIGNED,
                                     GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB};
constexpr GLenum CombineSourceMap[] = {GL_TEXTURE, GL_CONSTANT, GL_PREVIOUS, GL_PRIMARY_COLOR};
constexpr GLenum CombineOperandMap[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_ALPHA};
// None sets no GL mode.
constexpr GLenum FogModeMap[] = {0, GL_LINEAR, GL_EXP, GL_EXP2};
constexpr GLenum RenderHintMap[] = {GL_FASTEST, GL_NICEST, GL_DONT_CARE};
constexpr GLenum MaterialColorMap[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
constexpr float FloatEpsilon = 0.000001f;

// An engine value outside its table (state words come from effect data) maps to the table's
// first entry instead of reading past it; the shader manager refuses such shaders anyway.
template <std::size_t N> GLenum lookup(const GLenum (&map)[N], unsigned value)
{
    return map[value < N ? value : 0];
}

inline void colorToFloats(const SColor& color, float* out)
{
    out[0] = detail::gldriver::channel(color.getRed());
    out[1] = detail::gldriver::channel(color.getGreen());
    out[2] = detail::gldriver::channel(color.getBlue());
    out[3] = detail::gldriver::channel(color.getAlpha());
}

// A float colour component as a byte: clamped to 0-1, then 255 times it truncated.
inline std::uint32_t floatToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return std::uint32_t(value * 255.0f);
}

inline void setEnable(GLenum capability, bool on)
{
    if (on)
        gl().glEnable(capability);
    else
        gl().glDisable(capability);
}

template <class T> T loadValue(const unsigned char* slot)
{
    T value;
    std::memcpy(&value, slot, sizeof(T));
    return value;
}

// The value of a colour parameter: an SColor, or four floats turned into bytes.
inline SColor loadColor(const unsigned char* slot, unsigned valueType)
{
    if (valueType == ESPVT_COLOR)
        return loadValue<SColor>(slot);
    const SColorf c = loadValue<SColorf>(slot);
    return SColor(floatToByte(c.r), floatToByte(c.g), floatToByte(c.b), floatToByte(c.a));
}

}  // namespace fixedgl
}  // namespace detail

template <class D> CFixedGLDriver<D>::SShadowState::SShadowState()
{
    for (STexEnv& unit : TexEnv) {
        SFixedGLShaderTexEnv& env = unit.Env;
        env.EnvMode = ETEM_MODULATE;
        env.updateTextureFlags();
        env.setRGBMode(ETCM_MODULATE);
        env.setAlphaMode(ETCM_MODULATE);
        env.updateTextureFlags();
        const E_TEXTURE_COMBINE_SOURCE sources[3] = {ETCS_TEXTURE, ETCS_PREVIOUS, ETCS_CONSTANT};
        for (unsigned arg = 0; arg < SFixedGLShaderTexEnv::ARGUMENT_COUNT; ++arg) {
            env.setRGBSource(arg, sources[arg]);
            env.setAlphaSource(arg, sources[arg]);
            env.updateTextureFlags();
            env.setRGBOperand(arg, ETCO_SRC_COLOR);
            env.setAlphaOperand(arg, ETCO_SRC_ALPHA);
        }
        env.RGBScale = 1.0f;
        env.AlphaScale = 1.0f;
    }
}

template <class D>
CFixedGLDriver<D>::CFixedGLDriver(IDevice* device)
    : Base(device, new (memory::EMH_DEFAULT) CFixedGLShaderManager)
{
}

// ---- Initialisation ---------------------------------------------------------------------------

template <class D> void CFixedGLDriver<D>::queryCapabilities(GLint stencilBits)
{
    auto& gl = detail::gl();
    GLint units = 1;
    gl.glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    this->m_textureUnitCount =
        unsigned(std::min(std::max(units, GLint(1)), GLint(Base::MAX_TEXTURE_UNITS)));

    std::uint32_t features = 0x1 | 0x10 | 0x1000;
    if (this->m_textureUnitCount > 1)
        features |= 0x2;
    if (this->hasExtension(EGLE_EXT_framebuffer_object) ||
        this->hasExtension(EGLE_ARB_framebuffer_object) ||
        this->hasExtension(EGLE_OES_framebuffer_object))
        features |= 0x4 | 0x800;
    if (stencilBits > 0)
        features |= 0x8;
    if (this->hasExtension(EGLE_ARB_texture_non_power_of_two) ||
        this->hasExtension(EGLE_OES_texture_npot) ||
        this->hasExtension(EGLE_APPLE_texture_2D_limited_npot))
        features |= 0x20;
    if (this->hasExtension(EGLE_EXT_texture3D) || this->hasExtension(EGLE_OES_texture_3D))
        features |= 0x80;
    if (this->hasExtension(EGLE_OES_texture_cube_map))
        features |= 0x100;
    if (this->hasExtension(EGLE_ARB_texture_rectangle) ||
        this->hasExtension(EGLE_NV_texture_rectangle))
        features |= 0x200;
    if (this->hasExtension(EGLE_EXT_texture_filter_anisotropic))
        features |= 0x20000;
    if (this->hasExtension(EGLE_OES_blend_subtract) || this->hasExtension(EGLE_EXT_blend_minmax))
        features |= 0x40000;
    if (this->hasExtension(EGLE_OES_blend_func_separate)) {
        if ((features & 0x40000) && !this->hasExtension(EGLE_OES_blend_equation_separate))
            os::Printer::log("OpenGL|ES driver init",
                             "separate blend func without separate blend equation not supported",
                             ELL_ERROR);
        else
            features |= 0x80000;
    }
    this->m_featureBits = features;
    // GL ES 1.1 knows no GL_MAX_COLOR_ATTACHMENTS: the query would only leave an error behind.
    this->m_maxColorAttachments = 1;
}

template <class D>
GLenum CFixedGLDriver<D>::getGLInternalFormat(E_COLOR_FORMAT format, bool mipmapped) const
{
    switch (format) {
    case ECF_PVRTC2_RGB:
    case ECF_PVRTC2_RGBA:
    case ECF_PVRTC4_RGB:
    case ECF_PVRTC4_RGBA:
    case ECF_RGBA32F:
    case ECF_S8:
        return 0;
    case ECF_D16:
        return (this->m_featureBits & 0x800) ? GL_DEPTH_COMPONENT16 : 0;
    default:
        return Base::getGLInternalFormat(format, mipmapped);
    }
}

template <class D> GLenum CFixedGLDriver<D>::getGLFormat(E_COLOR_FORMAT format) const
{
    switch (format) {
    case ECF_A4R4G4B4:
    case ECF_A8R8G8B8:
        return this->hasExtension(EGLE_EXT_read_format_bgra) ? GL_BGRA_EXT : 0;
    case ECF_D16:
        return (this->m_featureBits & 0x800) ? GL_DEPTH_COMPONENT16 : 0;
    default:
        return Base::getGLFormat(format);
    }
}

template <class D> std::uint16_t CFixedGLDriver<D>::queryMaxLightCount()
{
    GLint lights = 0;
    detail::gl().glGetIntegerv(GL_MAX_LIGHTS, &lights);
    return std::uint16_t(std::max(lights, GLint(0)));
}

template <class D> bool CFixedGLDriver<D>::driverInit(const core::dimension2d<int>&)
{
    auto& gl = detail::gl();
    setLightModelAmbient(SColorf(0.0f, 0.0f, 0.0f, 0.0f));
    gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    m_matrixDirty |= VIEW_DIRTY | WORLD_DIRTY | PROJECTION_DIRTY;
    this->m_renderMode = 2;
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    m_enabledClientArrays = 0;
    gl.glMatrixMode(GL_MODELVIEW);
    GLint planes = 0;
    gl.glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    m_maxUserClipPlanes = unsigned(std::min(std::max(planes, GLint(0)), GLint(CLIP_PLANE_COUNT)));
    const GLfloat attenuation[3] = {0.0f, 0.0f, 10.01f};
    gl.glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
    gl.glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 60.0f);
    m_textureMatrixIdentity = 0;
    return true;
}

template <class D> bool CFixedGLDriver<D>::reinitDriver()
{
    auto& gl = detail::gl();
    os::Printer::print("reinit opengles driver()");
    // The new context owns none of the old GL objects: they are made again when next used.
    this->forgetGLObjects();
    this->commitCurrentMaterial();
    this->m_renderMode = 2;
    m_matrixDirty |= VIEW_DIRTY | WORLD_DIRTY | PROJECTION_DIRTY;
    // Only the vertex array, with the record in step: an array no shader uses would otherwise
    // stay enabled without a pointer.
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glDisableClientState(GL_NORMAL_ARRAY);
    gl.glDisableClientState(GL_COLOR_ARRAY);
    for (unsigned unit = 0; unit < this->m_textureUnitCount; ++unit) {
        gl.glClientActiveTexture(GL_TEXTURE0 + unit);
        gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl.glClientActiveTexture(GL_TEXTURE0 + m_shadowState.ClientActiveTexture);
    m_enabledClientArrays = 0;
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // The fog colour is the one fog value restoreShadowState does not send.
    m_shadowState.FogColorValid = false;
    CGlobalMaterialParameterManager* globals = this->getGlobalMaterialParameterManager();
    const std::uint16_t fogId = this->getFogColorParameterId(0);
    SColor fogColor(0, 0, 0, 0);
    if (globals && fogId != IVideoDriver::NO_PARAMETER &&
        globals->getParameterCvt(fogId, 0, fogColor))
        setFogColorInternal(fogColor);
    resetUnrestoredState();
    restoreShadowState();
    this->clearBuffers(1);
    os::Printer::print("end reinit opengles driver()");
    return true;
}

template <class D> void CFixedGLDriver<D>::resetUnrestoredState()
{
    auto& gl = detail::gl();
    m_shadowState.Material = SMaterial();
    float rgba[4];
    for (unsigned which = EMCP_AMBIENT; which <= EMCP_EMISSION; ++which) {
        detail::fixedgl::colorToFloats(m_shadowState.Material.Colors[which], rgba);
        gl.glMaterialfv(GL_FRONT_AND_BACK, detail::fixedgl::MaterialColorMap[which], rgba);
    }
    gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m_shadowState.Material.Shininess);
    const unsigned lights = std::min(unsigned(this->getHardwareLightCount()), LIGHT_COUNT);
    for (unsigned k = 0; k < lights; ++k) {
        SLight& light = m_shadowState.Lights[k] = SLight();
        gl.glLightf(GL_LIGHT0 + k, GL_CONSTANT_ATTENUATION, light.ConstantAttenuation);
        gl.glLightf(GL_LIGHT0 + k, GL_LINEAR_ATTENUATION, light.LinearAttenuation);
        gl.glLightf(GL_LIGHT0 + k, GL_QUADRATIC_ATTENUATION, light.QuadraticAttenuation);
        gl.glLightf(GL_LIGHT0 + k, GL_SPOT_EXPONENT, light.SpotExponent);
        gl.glLightf(GL_LIGHT0 + k, GL_SPOT_CUTOFF, light.SpotCutoff);
    }
    for (unsigned unit = 0; unit < this->m_textureUnitCount; ++unit) {
        STexEnv& env = m_shadowState.TexEnv[unit];
        env.Color = SColor(0, 0, 0, 0);
        this->setActiveTexture(unit);
        detail::fixedgl::colorToFloats(env.Color, rgba);
        gl.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, rgba);
    }
    // A texture matrix is not known to be identity any more: the next one is loaded.
    m_textureMatrixIdentity = 0;
}

// ---- Blend equation, texture units ------------------------------------------------------------

template <class D> void CFixedGLDriver<D>::setBlendEquation(E_BLEND_EQUATION equation)
{
    if (!(this->m_featureBits & 0x40000u))
        return;
    Base::setBlendEquation(equation);
}

template <class D> void CFixedGLDriver<D>::applyPassBlendEquation(E_BLEND_EQUATION equation)
{
    if (this->m_featureBits & 0x40000u) {
        Base::applyPassBlendEquation(equation);
        return;
    }
    if (equation != EBE_ADD)
        os::Printer::log("Blend equation not supported", "ignoring", ELL_ERROR);
}

template <class D> void CFixedGLDriver<D>::onTextureUploaded()
{
    forceCommitToVRAM();
}

template <class D> bool CFixedGLDriver<D>::mapWrapMode(unsigned mode, GLenum& out) const
{
    if (mode == 4) {
        out = 0x8370;  // GL_MIRRORED_REPEAT
        return true;
    }
    return Base::mapWrapMode(mode, out);
}

template <class D> void CFixedGLDriver<D>::setTextureMatrixIdentity(unsigned unit, bool identity)
{
    if (identity)
        m_textureMatrixIdentity = std::uint8_t(m_textureMatrixIdentity | 1u << unit);
    else
        m_textureMatrixIdentity = std::uint8_t(m_textureMatrixIdentity & ~(1u << unit));
}

template <class D>
void CFixedGLDriver<D>::createGLTextureMatrix(float* out, const core::CMatrix4<float>& m)
{
    const float gl[16] = {m[0], m[1], 0, 0, m[4], m[5], 0, 0, 0, 0, 1, 0, m[8], m[9], 0, 1};
    std::memcpy(out, gl, sizeof(gl));
}

// ---- Shader commit ----------------------------------------------------------------------------

template <class D> void CFixedGLDriver<D>::commitShader(const CFixedGLShader* shader)
{
    const CFixedGLShader* previous = static_cast<const CFixedGLShader*>(this->m_currentShader);
    if (!shader)
        return;
    if (!previous || &previous->getVertexState() != &shader->getVertexState())
        commitVertexState(shader->getVertexState());
    if (!previous || &previous->getFragmentState() != &shader->getFragmentState())
        commitFragmentState(shader->getFragmentState());
    if (previous)
        disableStaleClientArrays(*previous, *shader);
}

template <class D> void CFixedGLDriver<D>::commitVertexState(const SFixedGLShaderVertexState& state)
{
    using namespace detail::fixedgl;
    auto& gl = detail::gl();
    SShadowState& s = m_shadowState;
    // As the shader derived its lights: no more than GL has.
    const unsigned lights = std::min(
        {state.getLightCount(), unsigned(LIGHT_COUNT), unsigned(this->getHardwareLightCount())});
    if (lights > 0) {
        if (!s.LightingEnable) {
            gl.glEnable(GL_LIGHTING);
            s.LightingEnable = true;
        }
        for (unsigned k = lights; k < s.EnabledLightCount; ++k)
            gl.glDisable(GL_LIGHT0 + k);
        for (unsigned k = s.EnabledLightCount; k < lights; ++k)
            gl.glEnable(GL_LIGHT0 + k);
        s.EnabledLightCount = std::uint8_t(lights);
        if (state.getLightModelTwoSideEnable() != s.LightModelTwoSide) {
            s.LightModelTwoSide = state.getLightModelTwoSideEnable();
            gl.glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, s.LightModelTwoSide ? 1.0f : 0.0f);
        }
        setColorMaterialEnable(state.getColorMaterialEnable());
    } else if (s.LightingEnable) {
        gl.glDisable(GL_LIGHTING);
        s.LightingEnable = false;
    }
    if (state.getNormalizeEnable() != s.NormalizeEnable) {
        s.NormalizeEnable = state.getNormalizeEnable();
        setEnable(GL_NORMALIZE, s.NormalizeEnable);
    }
    if (std::uint32_t(state.getShadeModel()) != s.SmoothShading) {
        s.SmoothShading = state.getShadeModel();
        gl.glShadeModel(s.SmoothShading ? GL_SMOOTH : GL_FLAT);
    }
    const E_FOG_MODE fog = state.getFogMode();
    if (fog != s.FogMode) {
        if (fog != EFM_NONE) {
            if (!s.FogEnable) {
                gl.glEnable(GL_FOG);
                s.FogEnable = true;
            }
            gl.glFogf(GL_FOG_MODE, float(lookup(FogModeMap, fog)));
            if (state.getFogHint() != s.FogHint)
                setFogHint(state.getFogHint());
        } else {
            gl.glDisable(GL_FOG);
            s.FogEnable = false;
        }
        s.FogMode = fog;
    } else if (fog != EFM_NONE) {
        setFogHint(state.getFogHint());
    }
    // Generated coordinates are final: a texture matrix on such a unit would distort them.
    bool textureMode = false;
    for (unsigned u = 0; u < UNIT_COUNT; ++u) {
        s.TexEnv[u].TexGen = state.getTexGen(u);
        if (s.TexEnv[u].TexGen == ETGT_NONE || isTextureMatrixIdentity(u))
            continue;
        enterTextureMatrixMode(textureMode);
        this->setActiveTexture(u);
        setTextureMatrixIdentity(u, true);
        gl.glLoadIdentity();
    }
    if (textureMode)
        gl.glMatrixMode(GL_MODELVIEW);
    s.ColorGen = state.getColorGen();
    s.ColorGenLight = nullptr;
}

template <class D>
void CFixedGLDriver<D>::commitFragmentState(const SFixedGLShaderFragmentState& state)
{
    auto& gl = detail::gl();
    SShadowState& s = m_shadowState;
    const unsigned units = std::min(state.getActiveUnitCount(), this->m_textureUnitCount);
    for (unsigned j = 0; j < units; ++j) {
        const SFixedGLShaderTexEnv& e = state.TexEnv[j];
        const SFixedGLShaderTexEnv& c = s.TexEnv[j].Env;
        if (e.EnvMode == c.EnvMode && e.Combiner == c.Combiner && e.RGBScale == c.RGBScale &&
            e.AlphaScale == c.AlphaScale) {
            if (j >= s.EnabledTextureUnits) {
                this->setActiveTexture(j);
                gl.glEnable(GL_TEXTURE_2D);
            }
            continue;
        }
        this->setActiveTexture(j);
        if (j >= s.EnabledTextureUnits)
            gl.glEnable(GL_TEXTURE_2D);
        setTexEnvMode(E_TEXTURE_ENV_MODE(e.EnvMode));
        if (e.EnvMode != ETEM_COMBINE)
            continue;
        setCombineRGB(e.getRGBMode());
        setCombineAlpha(e.getAlphaMode());
        for (unsigned arg = 0; arg < SFixedGLShaderTexEnv::ARGUMENT_COUNT; ++arg) {
            setOperandRGB(arg, e.getRGBOperand(arg));
            setOperandAlpha(arg, e.getAlphaOperand(arg));
            setSourceRGB(arg, e.getRGBSource(arg));
            setSourceAlpha(arg, e.getAlphaSource(arg));
        }
        setRGBScale(e.RGBScale);
        setAlphaScale(e.AlphaScale);
    }
    for (unsigned k = units; k < s.EnabledTextureUnits; ++k) {
        this->setActiveTexture(k);
        gl.glDisable(GL_TEXTURE_2D);
    }
    s.EnabledTextureUnits = units;
    if (state.getAlphaTestEnable() != s.AlphaTestEnable) {
        s.AlphaTestEnable = state.getAlphaTestEnable();
        detail::fixedgl::setEnable(GL_ALPHA_TEST, s.AlphaTestEnable);
    }
    // The enabled planes are packed onto GL planes 0, 1, ... in their order.
    unsigned packed = 0;
    for (unsigned m = 0; m < m_maxUserClipPlanes; ++m) {
        if (!state.getClipPlaneEnable(m))
            continue;
        if (!s.ClipPlaneEnable[packed]) {
            gl.glEnable(GL_CLIP_PLANE0 + packed);
            s.ClipPlaneEnable[packed] = true;
        }
        ++packed;
    }
    for (unsigned k = m_maxUserClipPlanes; k-- > packed;) {
        if (s.ClipPlaneEnable[k]) {
            gl.glDisable(GL_CLIP_PLANE0 + k);
            s.ClipPlaneEnable[k] = false;
        }
    }
}

template <class D>
void CFixedGLDriver<D>::disableStaleClientArrays(const CFixedGLShader& previous,
                                                 const CFixedGLShader& shader)
{
    auto& gl = detail::gl();
    const std::uint32_t stale =
        m_enabledClientArrays & previous.getRequiredStreams() & ~shader.getRequiredStreams();
    if (!stale)
        return;
    for (unsigned n = 0; n < CFixedGLShader::SLOT_COUNT; ++n) {
        if (!(stale & 1u << (n + 1)))
            continue;
        const std::uint8_t unit = previous.getSlotUnit(n);
        if (unit == CFixedGLShader::NO_UNIT)
            continue;
        setClientActiveTexture(unit);
        gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (stale & NORMAL_ARRAY)
        gl.glDisableClientState(GL_NORMAL_ARRAY);
    if (stale & COLOR_ARRAY)
        gl.glDisableClientState(GL_COLOR_ARRAY);
    m_enabledClientArrays &= ~stale;
}

// ---- Parameter commit -------------------------------------------------------------------------

template <class D>
void CFixedGLDriver<D>::commitCurrentMaterialParameters(std::uint8_t pass, bool commitGlobals)
{
    using namespace detail::fixedgl;
    auto& gl = detail::gl();
    CMaterial* material = this->m_currentMaterial;
    if (!material || !material->getMaterialRenderer())
        return;
    const CMaterialRenderer& renderer = *material->getMaterialRenderer();
    if (this->m_currentTechnique >= renderer.getTechniqueCount())
        return;
    const STechnique& technique = renderer.getTechnique(this->m_currentTechnique);
    if (pass >= technique.PassCount)
        return;
    const SRenderPass& record = technique.Passes[pass];
    const CFixedGLShader* shader = static_cast<const CFixedGLShader*>(record.Shader);
    if (!shader || !record.Bindings)
        return;
    const SFixedGLShaderVertexState& vertex = shader->getVertexState();
    const CGlobalMaterialParameterManager* globals = this->getGlobalMaterialParameterManager();

    // Light positions and directions sent now are taken in world space.
    if (vertex.getLightCount() != 0) {
        gl.glLoadMatrixf(this->m_transforms[ETS_VIEW].pointer());
        m_matrixDirty |= WORLD_DIRTY;
    }
    bool textureMode = false;
    const std::uint16_t count = shader->getParameterCount(0);
    for (std::uint16_t j = 0; j < count; ++j) {
        const std::uint16_t binding = record.Bindings[j];
        if (binding == 0xFFFF)
            continue;
        const SShaderParameterDef* def = nullptr;
        const unsigned char* values = nullptr;
        if (binding & 0x8000) {
            if (!commitGlobals || !globals)
                continue;
            // An index naming no global parameter is skipped.
            def = globals->getParameterDef(binding & 0x7FFF);
            values = globals->getParameterBlock();
        } else {
            def = renderer.getParameterDef(binding);
            values = material->getParameterBlock();
            if (def) {
                const bool perDraw = def->Type == ESPT_TEXTURE || def->Type == ESPT_LIGHT;
                if (perDraw != commitGlobals)
                    continue;
            }
        }
        const SShaderParameterDef* own = shader->getParameterDef(0, j);
        if (!def || !values || !own)
            continue;
        const unsigned char* value = values + def->Index;
        const std::uint8_t index = own->SubID;
        switch (def->Type) {
        case ESPT_TEXTURE:
            if (index < this->m_textureUnitCount)
                this->setTexture(index, detail::getTextureParameter(values, *def, this).get());
            break;
        case ESPT_TEXTURE_MATRIX: {
            if (index >= UNIT_COUNT)
                break;
            const core::CMatrix4<float>* matrix = loadValue<const core::CMatrix4<float>*>(value);
            if (!matrix)
                matrix = &core::IdentityMatrix;
            if (matrix->getIdentityFlag()) {
                if (isTextureMatrixIdentity(index))
                    break;
                this->setActiveTexture(index);
                enterTextureMatrixMode(textureMode);
                gl.glLoadIdentity();
                setTextureMatrixIdentity(index, true);
            } else {
                this->setActiveTexture(index);
                enterTextureMatrixMode(textureMode);
                float glMatrix[16];
                createGLTextureMatrix(glMatrix, *matrix);
                gl.glLoadMatrixf(glMatrix);
                setTextureMatrixIdentity(index, false);
            }
            break;
        }
        case ESPT_TEXTURE_ENV_COLOR:
            if (index < this->m_textureUnitCount) {
                this->setActiveTexture(index);
                setTexEnvColor(loadColor(value, def->ValueType));
            }
            break;
        case ESPT_AMBIENT_COLOR:
            setMaterialColor(EMCP_AMBIENT, loadColor(value, def->ValueType));
            break;
        case ESPT_DIFFUSE_COLOR:
            if (vertex.getLightCount() != 0 && !vertex.getColorMaterialEnable())
                setMaterialColor(EMCP_DIFFUSE, loadColor(value, def->ValueType));
            else
                m_shadowState.ConstantVertexColor = loadColor(value, def->ValueType);
            break;
        case ESPT_SPECULAR_COLOR:
            setMaterialColor(EMCP_SPECULAR, loadColor(value, def->ValueType));
            break;
        case ESPT_EMISSION_COLOR:
            setMaterialColor(EMCP_EMISSION, loadColor(value, def->ValueType));
            break;
        case ESPT_SHININESS:
            setMaterialShininess(loadValue<float>(value));
            break;
        case ESPT_ALPHA_REF: {
            const E_COMPARE_FUNC func = shader->getFragmentState().getAlphaFunc();
            const float ref = loadValue<float>(value);
            if (ref != m_shadowState.AlphaRef || func != m_shadowState.AlphaFunc) {
                m_shadowState.AlphaRef = ref;
                m_shadowState.AlphaFunc = func;
                gl.glAlphaFunc(detail::gldriver::CompareFuncMap[func], ref);
            }
            break;
        }
        case ESPT_LIGHT: {
            const CLight* light = loadValue<const CLight*>(value);
            if (vertex.getColorGen() != ECG_NONE) {
                // The generator encodes light 0; a lit shader's parameters of its other lights
                // are bound to other lights.
                if (index == 0)
                    m_shadowState.ColorGenLight = light;
            } else if (index < LIGHT_COUNT)
                commitLightParameter(index, light, own->getType());
            break;
        }
        case ESPT_SCENE_AMBIENT_LIGHT:
            if (def->ValueType == ESPVT_COLOR) {
                const SColor c = loadValue<SColor>(value);
                setLightModelAmbient(SColorf(detail::gldriver::channel(c.getRed()),
                                             detail::gldriver::channel(c.getGreen()),
                                             detail::gldriver::channel(c.getBlue()),
                                             detail::gldriver::channel(c.getAlpha())));
            } else {
                setLightModelAmbient(loadValue<SColorf>(value));
            }
            break;
        case ESPT_FOG_DENSITY:
            setFogDensityInternal(loadValue<float>(value));
            break;
        case ESPT_FOG_START_END:
            setFogStartEndInternal(loadValue<core::vector2d<float>>(value));
            break;
        case ESPT_FOG_COLOR:
            setFogColorInternal(loadColor(value, def->ValueType));
            break;
        case ESPT_CLIP_PLANE:
            // The equation goes to the GL plane this plane was packed onto.
            if (index < m_maxUserClipPlanes &&
                shader->getFragmentState().getClipPlaneEnable(index)) {
                unsigned packed = 0;
                for (unsigned m = 0; m < index; ++m)
                    packed += shader->getFragmentState().getClipPlaneEnable(m) ? 1 : 0;
                float equation[4];
                std::memcpy(equation, value, sizeof(equation));
                gl.glClipPlanef(GL_CLIP_PLANE0 + packed, equation);
            }
            break;
        default:
            break;
        }
    }
    if (textureMode)
        gl.glMatrixMode(GL_MODELVIEW);
}

template <class D>
void CFixedGLDriver<D>::commitLightParameter(std::uint8_t lightIndex, const CLight* light,
                                             E_SHADER_PARAMETER_TYPE part)
{
    if (!light || lightIndex >= LIGHT_COUNT)
        return;
    auto& gl = detail::gl();
    SLight& s = m_shadowState.Lights[lightIndex];
    const GLenum name = GL_LIGHT0 + lightIndex;
    const core::CMatrix4<float>& m = light->getAbsoluteTransformation();
    const auto copyColor = [](float* out, const SColorf& c) {
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
    };
    const bool spot = light->Type == ELT_SPOT;
    switch (part) {
    case ESPT_LIGHT_POSITION:
        if (light->Type == ELT_DIRECTIONAL) {
            s.Position[0] = m[8];
            s.Position[1] = m[9];
            s.Position[2] = m[10];
            s.Position[3] = 0.0f;
        } else {
            s.Position[0] = m[12];
            s.Position[1] = m[13];
            s.Position[2] = m[14];
            s.Position[3] = 1.0f;
        }
        gl.glLightfv(name, GL_POSITION, s.Position);
        break;
    case ESPT_LIGHT_DIRECTION:
        s.SpotDirection[0] = m[8];
        s.SpotDirection[1] = m[9];
        s.SpotDirection[2] = m[10];
        gl.glLightfv(name, GL_SPOT_DIRECTION, s.SpotDirection);
        break;
    case ESPT_LIGHT_ATTENUATION:
        setLightAttenuation(lightIndex, light->Attenuation.X, light->Attenuation.Y,
                            light->Attenuation.Z);
        break;
    case ESPT_LIGHT_AMBIENT_COLOR:
        copyColor(s.Ambient, light->AmbientColor);
        gl.glLightfv(name, GL_AMBIENT, s.Ambient);
        break;
    case ESPT_LIGHT_DIFFUSE_COLOR:
        copyColor(s.Diffuse, light->DiffuseColor);
        gl.glLightfv(name, GL_DIFFUSE, s.Diffuse);
        break;
    case ESPT_LIGHT_SPECULAR_COLOR:
        copyColor(s.Specular, light->SpecularColor);
        gl.glLightfv(name, GL_SPECULAR, s.Specular);
        break;
    case ESPT_LIGHT_SPOT_EXPONENT:
        setLightSpotExponent(lightIndex, spot ? light->Falloff : 0.0f);
        break;
    case ESPT_LIGHT_SPOT_CUTOFF:
        setLightSpotCutoff(lightIndex, spot ? light->OuterConeAngle : 180.0f);
        break;
    default:
        break;
    }
}

// ---- Cached setters ---------------------------------------------------------------------------

template <class D>
void CFixedGLDriver<D>::setMaterialColor(E_MATERIAL_COLOR_PARAM which, const SColor& color)
{
    SColor& cached = m_shadowState.Material.Colors[which];
    if (cached.color == color.color)
        return;
    cached = color;
    float rgba[4];
    detail::fixedgl::colorToFloats(color, rgba);
    detail::gl().glMaterialfv(GL_FRONT_AND_BACK, detail::fixedgl::MaterialColorMap[which], rgba);
}

template <class D> void CFixedGLDriver<D>::setMaterialShininess(float shininess)
{
    if (m_shadowState.Material.Shininess == shininess)
        return;
    m_shadowState.Material.Shininess = shininess;
    detail::gl().glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

template <class D> void CFixedGLDriver<D>::setLightModelAmbient(const SColorf& color)
{
    SColorf& cached = m_shadowState.LightModelAmbient;
    const auto near = [](float a, float b) {
        return a <= b + detail::fixedgl::FloatEpsilon && a >= b - detail::fixedgl::FloatEpsilon;
    };
    if (near(color.r, cached.r) && near(color.g, cached.g) && near(color.b, cached.b) &&
        near(color.a, cached.a))
        return;
    cached = color;
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    detail::gl().glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
}

template <class D> void CFixedGLDriver<D>::setColorMaterialEnable(bool on)
{
    if (m_shadowState.ColorMaterialEnable == on)
        return;
    m_shadowState.ColorMaterialEnable = on;
    auto& gl = detail::gl();
    if (on) {
        gl.glEnable(GL_COLOR_MATERIAL);
        return;
    }
    gl.glDisable(GL_COLOR_MATERIAL);
    // Colour tracking overwrote the ambient and diffuse material colours in GL.
    float rgba[4];
    detail::fixedgl::colorToFloats(m_shadowState.Material.Colors[EMCP_AMBIENT], rgba);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, rgba);
    detail::fixedgl::colorToFloats(m_shadowState.Material.Colors[EMCP_DIFFUSE], rgba);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, rgba);
}

template <class D> void CFixedGLDriver<D>::sendTexEnvi(GLenum name, GLint value) const
{
    detail::gl().glTexEnvi(GL_TEXTURE_ENV, name, value);
}

template <class D> void CFixedGLDriver<D>::setTexEnvMode(E_TEXTURE_ENV_MODE mode)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.EnvMode == std::uint32_t(mode))
        return;
    env.EnvMode = mode;
    sendTexEnvi(GL_TEXTURE_ENV_MODE,
                GLint(detail::fixedgl::lookup(detail::fixedgl::TexEnvModeMap, mode)));
    env.updateTextureFlags();
}

template <class D> void CFixedGLDriver<D>::setTexEnvColor(const SColor& color)
{
    SColor& cached = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Color;
    if (cached.color == color.color)
        return;
    cached = color;
    float rgba[4];
    detail::fixedgl::colorToFloats(color, rgba);
    detail::gl().glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, rgba);
}

template <class D> void CFixedGLDriver<D>::setCombineRGB(E_TEXTURE_COMBINE_MODE mode)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.getRGBMode() == mode)
        return;
    env.setRGBMode(mode);
    sendTexEnvi(GL_COMBINE_RGB,
                GLint(detail::fixedgl::lookup(detail::fixedgl::CombineModeMap, mode)));
    env.updateTextureFlags();
}

template <class D> void CFixedGLDriver<D>::setCombineAlpha(E_TEXTURE_COMBINE_MODE mode)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.getAlphaMode() == mode)
        return;
    env.setAlphaMode(mode);
    sendTexEnvi(GL_COMBINE_ALPHA,
                GLint(detail::fixedgl::lookup(detail::fixedgl::CombineModeMap, mode)));
    env.updateTextureFlags();
}

template <class D>
void CFixedGLDriver<D>::setSourceRGB(unsigned arg, E_TEXTURE_COMBINE_SOURCE source)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.getRGBSource(arg) == source)
        return;
    env.setRGBSource(arg, source);
    sendTexEnvi(GL_SRC0_RGB + arg,
                GLint(detail::fixedgl::lookup(detail::fixedgl::CombineSourceMap, source)));
    env.updateTextureFlags();
}

template <class D>
void CFixedGLDriver<D>::setSourceAlpha(unsigned arg, E_TEXTURE_COMBINE_SOURCE source)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.getAlphaSource(arg) == source)
        return;
    env.setAlphaSource(arg, source);
    sendTexEnvi(GL_SRC0_ALPHA + arg,
                GLint(detail::fixedgl::lookup(detail::fixedgl::CombineSourceMap, source)));
    env.updateTextureFlags();
}

template <class D>
void CFixedGLDriver<D>::setOperandRGB(unsigned arg, E_TEXTURE_COMBINE_OPERAND operand)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.getRGBOperand(arg) == operand)
        return;
    env.setRGBOperand(arg, operand);
    sendTexEnvi(GL_OPERAND0_RGB + arg,
                GLint(detail::fixedgl::lookup(detail::fixedgl::CombineOperandMap, operand)));
}

template <class D>
void CFixedGLDriver<D>::setOperandAlpha(unsigned arg, E_TEXTURE_COMBINE_OPERAND operand)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.getAlphaOperand(arg) == operand)
        return;
    env.setAlphaOperand(arg, operand);
    sendTexEnvi(GL_OPERAND0_ALPHA + arg,
                GLint(detail::fixedgl::lookup(detail::fixedgl::CombineOperandMap, operand)));
}

template <class D> void CFixedGLDriver<D>::setRGBScale(float scale)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.RGBScale == scale)
        return;
    env.RGBScale = scale;
    detail::gl().glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
}

template <class D> void CFixedGLDriver<D>::setAlphaScale(float scale)
{
    SFixedGLShaderTexEnv& env = m_shadowState.TexEnv[this->m_commonShadow.ActiveTextureUnit].Env;
    if (env.AlphaScale == scale)
        return;
    env.AlphaScale = scale;
    detail::gl().glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, scale);
}

template <class D> void CFixedGLDriver<D>::setClientActiveTexture(unsigned unit)
{
    if (m_shadowState.ClientActiveTexture == unit)
        return;
    m_shadowState.ClientActiveTexture = unit;
    detail::gl().glClientActiveTexture(GL_TEXTURE0 + unit);
}

template <class D>
void CFixedGLDriver<D>::setLightAttenuation(unsigned light, float constant, float linear,
                                            float quadratic)
{
    SLight& s = m_shadowState.Lights[light];
    auto& gl = detail::gl();
    if (s.ConstantAttenuation != constant) {
        s.ConstantAttenuation = constant;
        gl.glLightf(GL_LIGHT0 + light, GL_CONSTANT_ATTENUATION, constant);
    }
    if (s.LinearAttenuation != linear) {
        s.LinearAttenuation = linear;
        gl.glLightf(GL_LIGHT0 + light, GL_LINEAR_ATTENUATION, linear);
    }
    if (s.QuadraticAttenuation != quadratic) {
        s.QuadraticAttenuation = quadratic;
        gl.glLightf(GL_LIGHT0 + light, GL_QUADRATIC_ATTENUATION, quadratic);
    }
}

template <class D> void CFixedGLDriver<D>::setLightSpotExponent(unsigned light, float exponent)
{
    SLight& s = m_shadowState.Lights[light];
    if (s.SpotExponent == exponent)
        return;
    s.SpotExponent = exponent;
    detail::gl().glLightf(GL_LIGHT0 + light, GL_SPOT_EXPONENT, exponent);
}

template <class D> void CFixedGLDriver<D>::setLightSpotCutoff(unsigned light, float cutoff)
{
    SLight& s = m_shadowState.Lights[light];
    if (s.SpotCutoff == cutoff)
        return;
    s.SpotCutoff = cutoff;
    detail::gl().glLightf(GL_LIGHT0 + light, GL_SPOT_CUTOFF, cutoff);
}

template <class D> void CFixedGLDriver<D>::setFogHint(E_RENDER_HINT hint)
{
    if (m_shadowState.FogHint == hint)
        return;
    m_shadowState.FogHint = hint;
    detail::gl().glHint(GL_FOG_HINT, detail::fixedgl::lookup(detail::fixedgl::RenderHintMap, hint));
}

template <class D> void CFixedGLDriver<D>::setFogColorInternal(const SColor& color)
{
    if (m_shadowState.FogColorValid && m_shadowState.FogColor.color == color.color)
        return;
    m_shadowState.FogColorValid = true;
    m_shadowState.FogColor = color;
    float rgba[4];
    detail::fixedgl::colorToFloats(color, rgba);
    detail::gl().glFogfv(GL_FOG_COLOR, rgba);
}

template <class D>
void CFixedGLDriver<D>::setFogStartEndInternal(const core::vector2d<float>& startEnd)
{
    if (m_shadowState.FogStart != startEnd.X) {
        m_shadowState.FogStart = startEnd.X;
        detail::gl().glFogf(GL_FOG_START, startEnd.X);
    }
    if (m_shadowState.FogEnd != startEnd.Y) {
        m_shadowState.FogEnd = startEnd.Y;
        detail::gl().glFogf(GL_FOG_END, startEnd.Y);
    }
}

template <class D> void CFixedGLDriver<D>::setFogDensityInternal(float density)
{
    if (m_shadowState.FogDensity == density)
        return;
    m_shadowState.FogDensity = density;
    detail::gl().glFogf(GL_FOG_DENSITY, density);
}

template <class D> void CFixedGLDriver<D>::setTexGen(unsigned unit, E_TEX_GEN_TYPE type)
{
    if (unit >= UNIT_COUNT || (unit > 0 && !(this->m_featureBits & 0x2u)))
        return;
    m_shadowState.TexEnv[unit].TexGen = type;
}

// ---- Restoring --------------------------------------------------------------------------------

template <class D> void CFixedGLDriver<D>::restoreShadowState()
{
    using namespace detail::fixedgl;
    auto& gl = detail::gl();
    const SShadowState& s = m_shadowState;
    setEnable(GL_LIGHTING, s.LightingEnable);
    const unsigned hardwareLights = std::min(unsigned(this->getHardwareLightCount()), LIGHT_COUNT);
    for (unsigned k = 0; k < hardwareLights; ++k)
        setEnable(GL_LIGHT0 + k, k < s.EnabledLightCount);
    const float ambient[4] = {s.LightModelAmbient.r, s.LightModelAmbient.g, s.LightModelAmbient.b,
                              s.LightModelAmbient.a};
    gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    gl.glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, s.LightModelTwoSide ? 1.0f : 0.0f);
    setEnable(GL_NORMALIZE, s.NormalizeEnable);
    setEnable(GL_COLOR_MATERIAL, s.ColorMaterialEnable);
    gl.glShadeModel(s.SmoothShading ? GL_SMOOTH : GL_FLAT);
    setEnable(GL_FOG, s.FogEnable);
    if (s.FogMode != EFM_NONE)
        gl.glFogf(GL_FOG_MODE, float(lookup(FogModeMap, s.FogMode)));
    gl.glHint(GL_FOG_HINT, lookup(RenderHintMap, s.FogHint));
    gl.glFogf(GL_FOG_START, s.FogStart);
    gl.glFogf(GL_FOG_END, s.FogEnd);
    gl.glFogf(GL_FOG_DENSITY, s.FogDensity);
    for (unsigned k = 0; k < this->m_textureUnitCount; ++k)
        this->setTexture(k, nullptr);
    for (unsigned l = 0; l < this->m_textureUnitCount; ++l) {
        const SFixedGLShaderTexEnv& e = s.TexEnv[l].Env;
        this->setActiveTexture(l);
        setEnable(GL_TEXTURE_2D, l < s.EnabledTextureUnits);
        sendTexEnvi(GL_TEXTURE_ENV_MODE, GLint(lookup(TexEnvModeMap, e.EnvMode)));
        sendTexEnvi(GL_COMBINE_RGB, GLint(lookup(CombineModeMap, e.getRGBMode())));
        sendTexEnvi(GL_COMBINE_ALPHA, GLint(lookup(CombineModeMap, e.getAlphaMode())));
        for (unsigned arg = 0; arg < SFixedGLShaderTexEnv::ARGUMENT_COUNT; ++arg) {
            sendTexEnvi(GL_SRC0_RGB + arg, GLint(lookup(CombineSourceMap, e.getRGBSource(arg))));
            sendTexEnvi(GL_SRC0_ALPHA + arg,
                        GLint(lookup(CombineSourceMap, e.getAlphaSource(arg))));
            sendTexEnvi(GL_OPERAND0_RGB + arg,
                        GLint(lookup(CombineOperandMap, e.getRGBOperand(arg))));
            sendTexEnvi(GL_OPERAND0_ALPHA + arg,
                        GLint(lookup(CombineOperandMap, e.getAlphaOperand(arg))));
        }
        gl.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, e.RGBScale);
        gl.glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, e.AlphaScale);
    }
    for (unsigned p = 0; p < m_maxUserClipPlanes; ++p)
        setEnable(GL_CLIP_PLANE0 + p, s.ClipPlaneEnable[p]);
    setEnable(GL_ALPHA_TEST, s.AlphaTestEnable);
    gl.glAlphaFunc(detail::gldriver::CompareFuncMap[s.AlphaFunc], s.AlphaRef);
    this->restoreRenderState();
}

}  // namespace video
}  // namespace talvek

// The fixed-function layer of the OpenGL ES 1.1 driver: turns the fixed-function shaders of the
// render passes (lighting, fog, texture environments, alpha test, clip planes) into GL state
// through a shadow copy of that state, loads the view, world and projection transforms lazily,
// and sets up the client arrays of each pass of a draw (with texture coordinates and colours
// made in software where GL ES 1.1 cannot make them).
//
// Every setter compares with the shadow state and calls GL only on a difference. Between
// operations the matrix mode is GL_MODELVIEW and the vertex array is enabled.
//
// D is the final driver class. Renderer thread only: the GL context is current on it.
#pragma once

#include <cstdint>

#include "talvek/core/vector2d.h"
#include "talvek/core/vector4d.h"
#include "talvek/video/CLight.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/gl/CCommonGLDriver.h"
#include "talvek/video/gl/CFixedGLShader.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"
#include "talvek/video/gl/SFixedGLShaderStates.h"
#include "talvek/video/gl/detail/CFixedGLFunctionPointerSet.h"
#include "talvek/video/image/CImage.h"

namespace talvek {
namespace video {

namespace detail {

// The texture of a parameter value block at the definition's offset (grabbed); when that is
// null the texture manager's missing-texture placeholder, or null.
boost::intrusive_ptr<ITexture> getTextureParameter(const unsigned char* values,
                                                   const SShaderParameterDef& def,
                                                   IVideoDriver* driver);

// A scratch-heap block that lives as long as one pass of a draw; released when replaced.
class SScopedProcessArray {
public:
    SScopedProcessArray() = default;
    ~SScopedProcessArray() { release(); }
    SScopedProcessArray(const SScopedProcessArray&) = delete;
    SScopedProcessArray& operator=(const SScopedProcessArray&) = delete;

    // A new block of `bytes`; null (logged by the heap) when it cannot be had.
    void* reset(unsigned bytes);
    void release();
    void* get() const { return m_data; }

private:
    void* m_data = nullptr;
};

}  // namespace detail

// Makes GL upload the texture bound on the active unit now rather than at its first use, by
// drawing one point with it that leaves the colour buffer unchanged. Every client array, buffer
// binding, pointer, enable and blend factor is left as it was found.
void forceCommitToVRAM();

template <class D>
class CFixedGLDriver : public CCommonGLDriver<D, detail::CFixedGLFunctionPointerSet> {
public:
    using Base = CCommonGLDriver<D, detail::CFixedGLFunctionPointerSet>;
    friend Base;

    static constexpr unsigned LIGHT_COUNT = 8;
    static constexpr unsigned UNIT_COUNT = SFixedGLShaderFragmentState::UNIT_COUNT;
    static constexpr unsigned CLIP_PLANE_COUNT = SFixedGLShaderFragmentState::CLIP_PLANE_COUNT;
    // Enabled client-array bits beside the texture-coordinate slots (bit n + 1 for slot n).
    static constexpr std::uint32_t NORMAL_ARRAY = CFixedGLShader::NORMAL_ARRAY;
    static constexpr std::uint32_t COLOR_ARRAY = CFixedGLShader::COLOR_ARRAY;
    // Matrix dirty bits.
    static constexpr std::uint16_t VIEW_DIRTY = 1, WORLD_DIRTY = 2, PROJECTION_DIRTY = 4;

    enum E_MATERIAL_COLOR_PARAM { EMCP_AMBIENT = 0, EMCP_DIFFUSE, EMCP_SPECULAR, EMCP_EMISSION };

    struct STexEnv {
        SFixedGLShaderTexEnv Env;
        SColor Color{0, 0, 0, 0};
        E_TEX_GEN_TYPE TexGen = ETGT_NONE;
    };
    struct SLight {
        float Position[4] = {0, 0, 0, 0};
        float SpotDirection[3] = {0, 0, 0};
        float Ambient[4] = {0, 0, 0, 0};
        float Diffuse[4] = {0, 0, 0, 0};
        float Specular[4] = {0, 0, 0, 0};
        float ConstantAttenuation = 1.0f;
        float LinearAttenuation = 0.0f;
        float QuadraticAttenuation = 0.0f;
        float SpotExponent = 0.0f;
        float SpotCutoff = 180.0f;
    };
    struct SMaterial {
        SColor Colors[4] = {SColor(51, 51, 51, 255), SColor(204, 204, 204, 255),
                            SColor(0, 0, 0, 255), SColor(0, 0, 0, 255)};
        float Shininess = 0.0f;
    };
    struct SShadowState {
        SShadowState();

        std::uint32_t EnabledTextureUnits = 0;
        std::uint32_t ClientActiveTexture = 0;
        STexEnv TexEnv[UNIT_COUNT];
        SMaterial Material;
        SLight Lights[LIGHT_COUNT];
        SColorf LightModelAmbient{0.2f, 0.2f, 0.2f, 1.0f};
        bool AlphaTestEnable = false;
        E_COMPARE_FUNC AlphaFunc = ECFN_ALWAYS;
        float AlphaRef = 0.0f;
        bool ColorMaterialEnable = false;
        bool FogEnable = false;
        E_FOG_MODE FogMode = EFM_NONE;
        E_RENDER_HINT FogHint = ERH_DONT_CARE;
        // The first fog colour set is always sent.
        bool FogColorValid = false;
        SColor FogColor;
        float FogDensity = 0.0f;
        float FogStart = 0.0f;
        float FogEnd = 1.0f;
        bool LightingEnable = false;
        std::uint8_t EnabledLightCount = 0;
        bool LightModelTwoSide = false;
        bool NormalizeEnable = false;
        std::uint32_t SmoothShading = 1;
        bool ClipPlaneEnable[CLIP_PLANE_COUNT] = {};
        E_COLOR_GEN ColorGen = ECG_NONE;
        const CLight* ColorGenLight = nullptr;
        SColor ConstantVertexColor{255, 255, 255, 255};
    };

    // One pass of one draw: commits the pass, loads the matrices and points the client arrays at
    // the streams; the destructor pops what the set-up pushed.
    struct SDrawSetup {
        SDrawSetup(D& driver, const CVertexStreams& streams, const CPrimitiveStream& primitives,
                   std::uint8_t pass);
        ~SDrawSetup();
        SDrawSetup(const SDrawSetup&) = delete;
        SDrawSetup& operator=(const SDrawSetup&) = delete;

        D& Driver;
        const CVertexStreams& Streams;
        const unsigned char* Map;
        unsigned char DefaultMap[EVA_COUNT];
        std::uint32_t Mask = 0;
        detail::SScopedProcessArray TexCoords[CFixedGLShader::SLOT_COUNT];
        detail::SScopedProcessArray Colors;
        std::uint32_t Pushed = 0;
        bool TextureMatrixMode = false;
        std::uint8_t Pass;
    };

    // ---- The driver interface ----------------------------------------------------------------
    // View and projection flush batched geometry first; the stored projection is what was set
    // (the render-target flip and the 2D orientation go only into the copy loaded into GL).
    void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix) override;
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const override;
    // An R8G8B8 image of the current render target, row 0 the top; null without pixel memory.
    boost::intrusive_ptr<CImage> createScreenShot() override;
    unsigned getMaxUserClipPlanes() const override { return m_maxUserClipPlanes; }
    E_COLOR_FORMAT getColorFormat() const override { return ECF_R8G8B8; }
    // GL ES 1.1 has no blend colour.
    void setBlendColor(SColor) override {}
    // Only with the blend-equation feature.
    void setBlendEquation(E_BLEND_EQUATION equation) override;
    // Sends the whole shadow state and then the common render state again.
    void restoreShadowState() override;
    // After a lost context.
    bool reinitDriver() override;

    // ---- The common template's layer ---------------------------------------------------------
    // Where GL ES 1.1 maps pixel formats differently: no PVRTC and no stencil textures, depth
    // textures only with frame-buffer objects, BGRA sources only with GL_EXT_read_format_bgra.
    GLenum getGLInternalFormat(E_COLOR_FORMAT format, bool mipmapped) const;
    GLenum getGLFormat(E_COLOR_FORMAT format) const;

    // Only contexts below version 2.0.
    bool doVersionCheck() { return this->getGLVersion() <= 199; }
    bool driverInit(const core::dimension2d<int>& windowSize);
    std::uint16_t queryMaxLightCount();
    void useShader(IShader* shader) { commitShader(static_cast<const CFixedGLShader*>(shader)); }
    // Values bound to the pass shader's parameters: constants with commitGlobals false (the pass
    // commit), textures, lights and globals with true (each draw).
    void commitCurrentMaterialParameters(std::uint8_t pass, bool commitGlobals);

    // ---- Fixed-function state ----------------------------------------------------------------
    // The pass shader changed (null: no shader); only what differs from the current one is sent.
    void commitShader(const CFixedGLShader* shader);
    void commitLightParameter(std::uint8_t lightIndex, const CLight* light,
                              E_SHADER_PARAMETER_TYPE part);

    void setMaterialColor(E_MATERIAL_COLOR_PARAM which, const SColor& color);
    void setMaterialShininess(float shininess);
    void setLightModelAmbient(const SColorf& color);
    void setColorMaterialEnable(bool on);
    void setTexEnvMode(E_TEXTURE_ENV_MODE mode);
    void setTexEnvColor(const SColor& color);
    void setCombineRGB(E_TEXTURE_COMBINE_MODE mode);
    void setCombineAlpha(E_TEXTURE_COMBINE_MODE mode);
    void setSourceRGB(unsigned arg, E_TEXTURE_COMBINE_SOURCE source);
    void setSourceAlpha(unsigned arg, E_TEXTURE_COMBINE_SOURCE source);
    void setOperandRGB(unsigned arg, E_TEXTURE_COMBINE_OPERAND operand);
    void setOperandAlpha(unsigned arg, E_TEXTURE_COMBINE_OPERAND operand);
    void setRGBScale(float scale);
    void setAlphaScale(float scale);
    void setClientActiveTexture(unsigned unit);
    void setLightAttenuation(unsigned light, float constant, float linear, float quadratic);
    void setLightSpotExponent(unsigned light, float exponent);
    void setLightSpotCutoff(unsigned light, float cutoff);
    void setFogHint(E_RENDER_HINT hint);
    void setFogColorInternal(const SColor& color);
    void setFogStartEndInternal(const core::vector2d<float>& startEnd);
    void setFogDensityInternal(float density);
    // Stored for the next shader commit; ignored for units above 0 without multitexturing.
    void setTexGen(unsigned unit, E_TEX_GEN_TYPE type);
    // glPointSize without caching.
    void pointSize(float size) { detail::gl().glPointSize(size); }

    bool isTextureMatrixIdentity(unsigned unit) const
    {
        return (m_textureMatrixIdentity >> unit) & 1u;
    }
    void setTextureMatrixIdentity(unsigned unit, bool identity);
    // The GL (column) form of an engine 2D texture matrix, whose translation is in elements 8, 9.
    static void createGLTextureMatrix(float* out16, const core::CMatrix4<float>& m);

    const SShadowState& getShadowState() const { return m_shadowState; }
    std::uint32_t getEnabledClientArrays() const { return m_enabledClientArrays; }
    std::uint16_t getMatrixDirtyBits() const { return m_matrixDirty; }

    // ---- Draw set-up -------------------------------------------------------------------------
    // Loads what changed of the transforms (all with force); leaves GL_MODELVIEW current.
    void applyMatricesChanges(bool force);
    // Points the client arrays at the streams for the shader; the client arrays enabled.
    std::uint32_t setupArrays(const CFixedGLShader& shader, const CVertexStreams& streams,
                              const unsigned char* map, const CPrimitiveStream& primitives,
                              detail::SScopedProcessArray* texCoords,
                              detail::SScopedProcessArray& colors, bool& textureMatrixMode,
                              std::uint32_t& pushed);
    void unsetupArrays(std::uint32_t mask, const CVertexStreams& streams, bool textureMatrixMode,
                       std::uint32_t pushed);
    bool softTexGen(E_TEX_GEN_TYPE type, const CVertexStreams& streams, const unsigned char* map,
                    const CPrimitiveStream& primitives, detail::SScopedProcessArray& out);
    bool softColorGen(E_COLOR_GEN kind, const CVertexStreams& streams, const unsigned char* map,
                      const CPrimitiveStream& primitives, detail::SScopedProcessArray& out);

protected:
    explicit CFixedGLDriver(IDevice* device);

    // ---- Where GL ES 1.1 differs from the common template ------------------------------------
    void queryCapabilities(GLint stencilBits);
    void applyPassBlendEquation(E_BLEND_EQUATION equation);
    void applyPassBlendColor(SColor) {}
    void restoreBlendColor() const {}
    void sendPointSize(float size) const { detail::gl().glPointSize(size); }
    // The upload is made at once rather than at the texture's first draw.
    void onTextureUploaded();
    // Wrap 4 is mirrored repeat.
    bool mapWrapMode(unsigned mode, GLenum& out) const;
    // The image is made again at the size copied.
    void copyScreenToTexture(const core::dimension2d<int>& size) const
    {
        detail::gl().glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, size.Width, size.Height, 0);
    }

private:
    void sendTexEnvi(GLenum name, GLint value) const;
    // The cached values restoreShadowState does not send (material, light factors, environment
    // colours) back at GL's defaults, in the cache and in GL: after a lost context GL holds its
    // defaults whatever the cache says.
    void resetUnrestoredState();
    void commitVertexState(const SFixedGLShaderVertexState& state);
    void commitFragmentState(const SFixedGLShaderFragmentState& state);
    void disableStaleClientArrays(const CFixedGLShader& previous, const CFixedGLShader& shader);
    // The stream feeding an attribute through the map, when it can be drawn from.
    const SVertexStream* usableStream(const CVertexStreams& streams, const unsigned char* map,
                                      unsigned attribute) const;
    // The stream of a float attribute with client data holding the draw's vertices, or null
    // after logging the failure under `where`.
    const SVertexStream* clientFloatStream(const CVertexStreams& streams, const unsigned char* map,
                                           unsigned attribute, const CPrimitiveStream& primitives,
                                           const char* where, const char* missing,
                                           const char* notFloat, const char* noClient) const;
    void enterTextureMatrixMode(bool& entered);
    const unsigned char* pointerTo(const SVertexStream& stream, IBuffer*& lastBuffer,
                                   const unsigned char*& lastBase);

    std::uint32_t m_maxUserClipPlanes = 0;
    std::uint16_t m_matrixDirty = 0;
    std::uint8_t m_textureMatrixIdentity = 0;
    std::uint32_t m_enabledClientArrays = 0;
    SShadowState m_shadowState;
};

}  // namespace video
}  // namespace talvek

#include "talvek/video/gl/CFixedGLDriver.inl"
#include "talvek/video/gl/CFixedGLDriverDrawSetup.inl"

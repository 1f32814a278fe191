// The programmable layer of the OpenGL ES 2.0 driver over the common GL body: the GLSL shader
// manager, the vertex attribute arrays of a draw, the matrices sent to shaders with their
// seventeen derived products (kept lazily by a dirty word), the upload of every uniform of a
// pass, screenshots and the GLSL version check that decides whether the driver can run.
//
// H is the shader handler (CGLSLShaderHandler). Renderer thread only: the GL context is current
// on it.
#pragma once

#include <cstdint>

#include "talvek/core/CMatrix4.h"
#include "talvek/video/gl/CCommonGLDriver.h"
#include "talvek/video/gl/CGLSLShader.h"
#include "talvek/video/gl/CGLSLShaderManager.h"
#include "talvek/video/gl/detail/CProgrammableGLFunctionPointerSet.h"

namespace talvek {
namespace video {

class CLight;

template <class H>
class CProgrammableGLDriver
    : public CCommonGLDriver<CProgrammableGLDriver<H>, detail::CProgrammableGLFunctionPointerSet> {
public:
    using Base =
        CCommonGLDriver<CProgrammableGLDriver<H>, detail::CProgrammableGLFunctionPointerSet>;
    friend Base;

    // Dirty bits of the derived matrices a change of each matrix invalidates.
    static constexpr std::uint32_t VIEW_DIRTY = 0x3BBB;
    static constexpr std::uint32_t WORLD_DIRTY = 0x3777;
    static constexpr std::uint32_t PROJECTION_DIRTY = 0x1E222;
    static constexpr unsigned DERIVED_MATRIX_COUNT = 17;
    // View, world, projection, then the derived matrices.
    static constexpr unsigned SHADER_MATRIX_COUNT = 3 + DERIVED_MATRIX_COUNT;

    struct SProgrammableShadowState {
        // Bit = GL attribute location of an enabled vertex attribute array.
        std::uint32_t EnabledAttributes = 0;
    };

    // One pass of one draw: arrays, the commit of passes after the first and the uniforms; the
    // quantised world matrix is put back at its end.
    struct SDrawSetup {
        SDrawSetup(CProgrammableGLDriver& driver, const CVertexStreams& streams,
                   const CPrimitiveStream& primitives, std::uint8_t pass);
        ~SDrawSetup();
        SDrawSetup(const SDrawSetup&) = delete;
        SDrawSetup& operator=(const SDrawSetup&) = delete;

        CProgrammableGLDriver& Driver;
        const CVertexStreams& Streams;
    };

    bool doVersionCheck() { return m_shaderHandler.doVersionCheck(this->getGLVersion()); }
    bool driverInit(const core::dimension2d<int>& windowSize);
    std::uint16_t queryMaxLightCount() { return 8; }
    void useShader(IShader* shader) { commitShader(shader); }
    void commitShader(IShader* shader);

    void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix) override;
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const override;
    // Shader matrix i: view, world, projection, then the derived ones (computed when dirty).
    const core::CMatrix4<float>& getTransformForShader(unsigned index);
    std::uint32_t getDerivedMatrixDirtyWord() const { return m_dirty; }

    void setupArrays(const CGLSLShader* shader, const CVertexStreams* streams,
                     const unsigned char* attributeMap);
    void unsetupArrays(const CVertexStreams* streams);
    void commitCurrentMaterialParameters(std::uint8_t pass, bool upload);
    void commitLightParameter(const CGLSLShader* shader, const CLight* light,
                              const SShaderParameterDef& definition);

    void restoreShadowState() override;
    // Every program is made again before the cached state (which binds the current one) goes
    // to the new context.
    bool reinitDriver() override;
    // The frame as ECF_R8G8B8, row 0 on top; null without image memory.
    boost::intrusive_ptr<CImage> createScreenShot() override;
    E_COLOR_FORMAT getColorFormat() const override { return ECF_R8G8B8A8; }
    unsigned getMaxUserClipPlanes() const override { return 6; }
    void onShaderDestroyed(IShader* shader) override;

    unsigned getShaderLanguageVersion() const { return m_shaderHandler.getVersion(); }
    unsigned getVertexAttributeCount() const { return m_vertexAttributeCount; }
    const SProgrammableShadowState& getProgrammableShadowState() const { return m_programmable; }

protected:
    explicit CProgrammableGLDriver(IDevice* device);

    void uploadUnbound(const SShaderParameterDef& definition);
    void uploadBound(const SShaderParameterDef& shaderDefinition,
                     const SShaderParameterDef& definition, const unsigned char* values,
                     unsigned& textureUnit);
    void recreatePrograms();

    H m_shaderHandler;
    unsigned m_vertexAttributeCount = 0;
    // View, world, projection as the shaders get them, then the derived matrices.
    core::CMatrix4<float> m_shaderMatrices[SHADER_MATRIX_COUNT];
    std::uint32_t m_dirty = 0xFFFFFFFFu;
    SProgrammableShadowState m_programmable;
};

}  // namespace video
}  // namespace talvek

#include "talvek/video/gl/CProgrammableGLDriver.inl"

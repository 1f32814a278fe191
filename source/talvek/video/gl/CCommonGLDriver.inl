// The template body of CCommonGLDriver; included by CCommonGLDriver.h only.
#pragma once

#include "talvek/video/gl/CCommonGLDriverBuffers.inl"
#include "talvek/video/gl/CCommonGLDriverTargets.inl"
#include "talvek/video/gl/CCommonGLDriverTextures.inl"

namespace talvek {
namespace video {

// ---- State setters ----------------------------------------------------------------------------

template <class D, class F>
void CCommonGLDriver<D, F>::setCapability(bool& cached, GLenum capability, bool on)
{
    if (on)
        detail::gl().glEnable(capability);
    else
        detail::gl().glDisable(capability);
    cached = on;
}

template <class D, class F> void CCommonGLDriver<D, F>::sendFrontFace(E_FACE_WINDING winding) const
{
    // Pictures rendered into textures are upside down: the winding turns with them.
    const unsigned entry = m_flip ? 1u - unsigned(winding) : unsigned(winding);
    detail::gl().glFrontFace(detail::gldriver::FaceWindingMap[entry]);
}

template <class D, class F> void CCommonGLDriver<D, F>::sendStencilFunc() const
{
    detail::gl().glStencilFunc(detail::gldriver::CompareFuncMap[m_shadow.StencilFunc[0]],
                               m_shadow.StencilFunc[1], m_shadow.StencilFunc[2]);
}

template <class D, class F> void CCommonGLDriver<D, F>::sendStencilOp() const
{
    using detail::gldriver::StencilOpMap;
    detail::gl().glStencilOp(StencilOpMap[m_shadow.StencilOp[0]],
                             StencilOpMap[m_shadow.StencilOp[1]],
                             StencilOpMap[m_shadow.StencilOp[2]]);
}

template <class D, class F> void CCommonGLDriver<D, F>::sendScissor() const
{
    int x, y, width, height;
    fixUpScissor(m_shadow.Scissor, x, y, width, height);
    // GL refuses a negative size (inverted rectangles): it stays at the empty box.
    detail::gl().glScissor(x, y, std::max(width, 0), std::max(height, 0));
}

template <class D, class F> void CCommonGLDriver<D, F>::setBlendEnable(bool on)
{
    if (m_shadow.BlendEnable == on)
        return;
    flush();
    setCapability(m_shadow.BlendEnable, GL_BLEND, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setBlendColor(SColor color)
{
    if (m_shadow.BlendColor.color == color.color)
        return;
    flush();
    sendBlendColor(color);
    m_shadow.BlendColor = color;
}

template <class D, class F> void CCommonGLDriver<D, F>::setBlendEquation(E_BLEND_EQUATION equation)
{
    GLenum mode;
    if (m_shadow.BlendEquation == equation ||
        !detail::gldriver::mapValue(detail::gldriver::BlendEquationMap, equation, mode))
        return;
    flush();
    F::glBlendEquation(mode);
    m_shadow.BlendEquation = equation;
}

template <class D, class F>
void CCommonGLDriver<D, F>::setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination)
{
    const std::uint16_t pair = std::uint16_t((source & 0xFF) | (destination & 0xFF) << 8);
    GLenum glSource, glDestination;
    if (m_shadow.BlendFactors == pair ||
        !detail::gldriver::mapValue(detail::gldriver::BlendFactorMap, source, glSource) ||
        !detail::gldriver::mapValue(detail::gldriver::BlendFactorMap, destination, glDestination))
        return;
    flush();
    detail::gl().glBlendFunc(glSource, glDestination);
    m_shadow.BlendFactors = pair;
}

template <class D, class F> void CCommonGLDriver<D, F>::setColorMask(bool r, bool g, bool b, bool a)
{
    const bool mask[4] = {r, g, b, a};
    if (std::memcmp(mask, m_shadow.ColorMask, sizeof mask) == 0)
        return;
    flush();
    detail::gl().glColorMask(r, g, b, a);
    std::memcpy(m_shadow.ColorMask, mask, sizeof mask);
}

template <class D, class F> void CCommonGLDriver<D, F>::setClearColor(SColor color)
{
    if (m_shadow.ClearColor.color == color.color)
        return;
    flush();
    using detail::gldriver::channel;
    detail::gl().glClearColor(channel(color.getRed()), channel(color.getGreen()),
                              channel(color.getBlue()), channel(color.getAlpha()));
    m_shadow.ClearColor = color;
}

template <class D, class F> void CCommonGLDriver<D, F>::setCullFaceEnable(bool on)
{
    if (m_shadow.CullFaceEnable == on)
        return;
    flush();
    setCapability(m_shadow.CullFaceEnable, GL_CULL_FACE, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setCullFace(E_FACE_SIDE side)
{
    GLenum mode;
    if (m_shadow.CullFace == side ||
        !detail::gldriver::mapValue(detail::gldriver::FaceCullingMap, side, mode))
        return;
    flush();
    detail::gl().glCullFace(mode);
    m_shadow.CullFace = side;
}

template <class D, class F> void CCommonGLDriver<D, F>::setFrontFace(E_FACE_WINDING winding)
{
    if (m_shadow.FrontFace == winding || unsigned(winding) >= EFW_COUNT)
        return;
    flush();
    sendFrontFace(winding);
    m_shadow.FrontFace = winding;
}

template <class D, class F> void CCommonGLDriver<D, F>::setDepthTestEnable(bool on)
{
    if (m_shadow.DepthTestEnable == on)
        return;
    flush();
    setCapability(m_shadow.DepthTestEnable, GL_DEPTH_TEST, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setDepthFunc(E_COMPARE_FUNC func)
{
    GLenum glFunc;
    if (m_shadow.DepthFunc == func ||
        !detail::gldriver::mapValue(detail::gldriver::CompareFuncMap, func, glFunc))
        return;
    flush();
    detail::gl().glDepthFunc(glFunc);
    m_shadow.DepthFunc = func;
}

template <class D, class F> void CCommonGLDriver<D, F>::setDepthMask(bool on)
{
    if (m_shadow.DepthMask == on)
        return;
    flush();
    detail::gl().glDepthMask(on);
    m_shadow.DepthMask = on;
}

template <class D, class F> void CCommonGLDriver<D, F>::setClearDepth(float depth)
{
    if (m_shadow.ClearDepth == depth)
        return;
    flush();
    detail::gl().glClearDepthf(depth);
    m_shadow.ClearDepth = depth;
}

template <class D, class F> void CCommonGLDriver<D, F>::setDepthRange(float zNear, float zFar)
{
    if (m_shadow.DepthNear == zNear && m_shadow.DepthFar == zFar)
        return;
    flush();
    detail::gl().glDepthRangef(zNear, zFar);
    m_shadow.DepthNear = zNear;
    m_shadow.DepthFar = zFar;
}

template <class D, class F> void CCommonGLDriver<D, F>::setDitherEnable(bool on)
{
    if (m_shadow.DitherEnable == on)
        return;
    flush();
    setCapability(m_shadow.DitherEnable, GL_DITHER, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setLineWidth(float width)
{
    if (m_shadow.LineWidth == width)
        return;
    flush();
    detail::gl().glLineWidth(width);
    m_shadow.LineWidth = width;
}

template <class D, class F> void CCommonGLDriver<D, F>::setPointSize(float size)
{
    if (m_shadow.PointSize == size)
        return;
    flush();
    m_shadow.PointSize = size;
    self().sendPointSize(size);
}

template <class D, class F> void CCommonGLDriver<D, F>::setPolygonModeFront(E_POLYGON_MODE mode)
{
    if (m_shadow.PolygonModeFront == mode)
        return;
    flush();
    m_shadow.PolygonModeFront = mode;
}

template <class D, class F> void CCommonGLDriver<D, F>::setPolygonModeBack(E_POLYGON_MODE mode)
{
    if (m_shadow.PolygonModeBack == mode)
        return;
    flush();
    m_shadow.PolygonModeBack = mode;
}

template <class D, class F> void CCommonGLDriver<D, F>::setPolygonOffsetFillEnable(bool on)
{
    if (m_shadow.PolygonOffsetFillEnable == on)
        return;
    flush();
    setCapability(m_shadow.PolygonOffsetFillEnable, GL_POLYGON_OFFSET_FILL, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setPolygonOffset(float factor, float units)
{
    if (m_shadow.PolygonOffsetFactor == factor && m_shadow.PolygonOffsetUnits == units)
        return;
    flush();
    detail::gl().glPolygonOffset(factor, units);
    m_shadow.PolygonOffsetFactor = factor;
    m_shadow.PolygonOffsetUnits = units;
}

template <class D, class F> void CCommonGLDriver<D, F>::setSampleAlphaToCoverageEnable(bool on)
{
    if (m_shadow.SampleAlphaToCoverageEnable == on)
        return;
    flush();
    setCapability(m_shadow.SampleAlphaToCoverageEnable, GL_SAMPLE_ALPHA_TO_COVERAGE, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setSampleCoverageEnable(bool on)
{
    if (m_shadow.SampleCoverageEnable == on)
        return;
    flush();
    setCapability(m_shadow.SampleCoverageEnable, GL_SAMPLE_COVERAGE, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setSampleCoverageInvert(bool on)
{
    if (m_shadow.SampleCoverageInvert == on)
        return;
    flush();
    detail::gl().glSampleCoverage(m_shadow.SampleCoverageValue, on);
    m_shadow.SampleCoverageInvert = on;
}

template <class D, class F> void CCommonGLDriver<D, F>::setSampleCoverageValue(float value)
{
    if (m_shadow.SampleCoverageValue == value)
        return;
    flush();
    detail::gl().glSampleCoverage(value, m_shadow.SampleCoverageInvert);
    m_shadow.SampleCoverageValue = value;
}

template <class D, class F> void CCommonGLDriver<D, F>::setScissorEnable(bool on)
{
    if (m_shadow.ScissorEnable == on)
        return;
    flush();
    setCapability(m_shadow.ScissorEnable, GL_SCISSOR_TEST, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setScissor(const core::rect<int>& rect)
{
    if (m_shadow.Scissor == rect)
        return;
    flush();
    m_shadow.Scissor = rect;
    sendScissor();
}

template <class D, class F> void CCommonGLDriver<D, F>::setStencilTestEnable(bool on)
{
    if (m_shadow.StencilTestEnable == on)
        return;
    flush();
    setCapability(m_shadow.StencilTestEnable, GL_STENCIL_TEST, on);
}

template <class D, class F> void CCommonGLDriver<D, F>::setStencilFunc(E_COMPARE_FUNC func)
{
    if (m_shadow.StencilFunc[0] == func || unsigned(func) > ECFN_ALWAYS)
        return;
    flush();
    m_shadow.StencilFunc[0] = std::uint8_t(func);
    sendStencilFunc();
}

template <class D, class F> void CCommonGLDriver<D, F>::setStencilFuncRef(std::uint8_t ref)
{
    if (m_shadow.StencilFunc[1] == ref)
        return;
    flush();
    m_shadow.StencilFunc[1] = ref;
    sendStencilFunc();
}

template <class D, class F> void CCommonGLDriver<D, F>::setStencilFuncMask(std::uint8_t mask)
{
    if (m_shadow.StencilFunc[2] == mask)
        return;
    flush();
    m_shadow.StencilFunc[2] = mask;
    sendStencilFunc();
}

template <class D, class F> void CCommonGLDriver<D, F>::setStencilOpFail(E_STENCIL_OP op)
{
    if (m_shadow.StencilOp[0] == op || unsigned(op) >= ESO_COUNT)
        return;
    flush();
    m_shadow.StencilOp[0] = std::uint8_t(op);
    sendStencilOp();
}

template <class D, class F> void CCommonGLDriver<D, F>::setStencilOpZFail(E_STENCIL_OP op)
{
    if (m_shadow.StencilOp[1] == op || unsigned(op) >= ESO_COUNT)
        return;
    flush();
    m_shadow.StencilOp[1] = std::uint8_t(op);
    sendStencilOp();
}

template <class D, class F> void CCommonGLDriver<D, F>::setStencilOpZPass(E_STENCIL_OP op)
{
    if (m_shadow.StencilOp[2] == op || unsigned(op) >= ESO_COUNT)
        return;
    flush();
    m_shadow.StencilOp[2] = std::uint8_t(op);
    sendStencilOp();
}

template <class D, class F> void CCommonGLDriver<D, F>::setStencilMask(std::uint8_t mask)
{
    if (m_shadow.StencilMask == mask)
        return;
    flush();
    detail::gl().glStencilMask(mask);
    m_shadow.StencilMask = mask;
}

template <class D, class F> void CCommonGLDriver<D, F>::setClearStencil(int value)
{
    // The engine keeps 8 stencil bits.
    const std::uint8_t stencil = std::uint8_t(value);
    if (m_shadow.ClearStencil == stencil)
        return;
    flush();
    detail::gl().glClearStencil(stencil);
    m_shadow.ClearStencil = stencil;
}

// ---- The driver-wide block --------------------------------------------------------------------

template <class D, class F>
void CCommonGLDriver<D, F>::setRenderState(const detail::driver::SRenderState& state)
{
    applyRenderStateScissor(state);
    applyRenderStateNonGrouped(state);
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStateScissor(const detail::driver::SRenderState& state)
{
    const bool on = (state.Flags & detail::driver::SRenderState::ScissorBit) != 0;
    if (on != m_shadow.ScissorEnable)
        setCapability(m_shadow.ScissorEnable, GL_SCISSOR_TEST, on);
    if (!(state.Scissor == m_shadow.Scissor)) {
        m_shadow.Scissor = state.Scissor;
        sendScissor();
    }
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStateNonGrouped(const detail::driver::SRenderState& state)
{
    using Block = detail::driver::SRenderState;
    bool mask[4];
    for (unsigned channel = 0; channel < 4; ++channel)
        mask[channel] = (state.Flags >> (Block::ColorMaskShift + channel) & 1u) != 0;
    if (std::memcmp(mask, m_shadow.ColorMask, sizeof mask) != 0) {
        std::memcpy(m_shadow.ColorMask, mask, sizeof mask);
        detail::gl().glColorMask(mask[0], mask[1], mask[2], mask[3]);
    }
    if (state.ClearColor.color != m_shadow.ClearColor.color) {
        m_shadow.ClearColor = state.ClearColor;
        using detail::gldriver::channel;
        detail::gl().glClearColor(
            channel(state.ClearColor.getRed()), channel(state.ClearColor.getGreen()),
            channel(state.ClearColor.getBlue()), channel(state.ClearColor.getAlpha()));
    }
    if (state.ClearDepth != m_shadow.ClearDepth) {
        m_shadow.ClearDepth = state.ClearDepth;
        detail::gl().glClearDepthf(state.ClearDepth);
    }
    if (state.DepthNear != m_shadow.DepthNear || state.DepthFar != m_shadow.DepthFar) {
        detail::gl().glDepthRangef(state.DepthNear, state.DepthFar);
        m_shadow.DepthNear = state.DepthNear;
        m_shadow.DepthFar = state.DepthFar;
    }
    const bool dither = (state.Flags & Block::DitherBit) != 0;
    if (dither != m_shadow.DitherEnable)
        setCapability(m_shadow.DitherEnable, GL_DITHER, dither);
    const std::uint8_t stencilMask = std::uint8_t(state.Flags);
    if (stencilMask != m_shadow.StencilMask) {
        m_shadow.StencilMask = stencilMask;
        detail::gl().glStencilMask(stencilMask);
    }
    const std::uint8_t clearStencil = std::uint8_t(state.Flags >> Block::ClearStencilShift);
    if (clearStencil != m_shadow.ClearStencil) {
        m_shadow.ClearStencil = clearStencil;
        detail::gl().glClearStencil(clearStencil);
    }
}

// ---- Pass state -------------------------------------------------------------------------------

template <class D, class F>
void CCommonGLDriver<D, F>::apply(const detail::renderpass::SRenderState& state)
{
    if (state.getBlendEnable())
        applyRenderStateBlend(state);
    else if (m_shadow.BlendEnable)
        setCapability(m_shadow.BlendEnable, GL_BLEND, false);

    if (state.getCullFaceEnable())
        applyRenderStateCullFace(state);
    else if (m_shadow.CullFaceEnable)
        setCapability(m_shadow.CullFaceEnable, GL_CULL_FACE, false);

    if (state.getDepthTestEnable())
        applyRenderStateDepthTest(state);
    else if (m_shadow.DepthTestEnable)
        setCapability(m_shadow.DepthTestEnable, GL_DEPTH_TEST, false);

    if (state.getPolygonOffsetFillEnable() || state.getPolygonOffsetLineEnable() ||
        state.getPolygonOffsetPointEnable()) {
        applyRenderStatePolygonOffset(state);
    } else if (m_shadow.PolygonOffsetFillEnable || m_shadow.PolygonOffsetLineEnable ||
               m_shadow.PolygonOffsetPointEnable) {
        detail::gl().glDisable(GL_POLYGON_OFFSET_FILL);
        m_shadow.PolygonOffsetFillEnable = false;
        m_shadow.PolygonOffsetLineEnable = false;
        m_shadow.PolygonOffsetPointEnable = false;
    }

    if (state.getSampleCoverageEnable())
        applyRenderStateSampleCoverage(state);
    else if (m_shadow.SampleCoverageEnable)
        setCapability(m_shadow.SampleCoverageEnable, GL_SAMPLE_COVERAGE, false);

    if (state.getStencilTestEnable())
        applyRenderStateStencil(state);
    else if (m_shadow.StencilTestEnable)
        setCapability(m_shadow.StencilTestEnable, GL_STENCIL_TEST, false);

    applyRenderStateNonGrouped(state);
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStateBlend(const detail::renderpass::SRenderState& state)
{
    using namespace detail::gldriver;
    if (!m_shadow.BlendEnable)
        setCapability(m_shadow.BlendEnable, GL_BLEND, true);
    self().applyPassBlendEquation(state.getBlendEquation());
    const unsigned source = state.getBlendFactorSrc();
    const unsigned destination = state.getBlendFactorDest();
    const std::uint16_t pair = std::uint16_t(source | destination << 8);
    GLenum glSource, glDestination;
    if (pair != m_shadow.BlendFactors && mapValue(BlendFactorMap, source, glSource) &&
        mapValue(BlendFactorMap, destination, glDestination)) {
        detail::gl().glBlendFunc(glSource, glDestination);
        m_shadow.BlendFactors = pair;
    }
    self().applyPassBlendColor(state.BlendColor);
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyPassBlendEquation(E_BLEND_EQUATION equation)
{
    GLenum mode;
    if (equation != m_shadow.BlendEquation &&
        detail::gldriver::mapValue(detail::gldriver::BlendEquationMap, equation, mode)) {
        F::glBlendEquation(mode);
        m_shadow.BlendEquation = equation;
    }
}

template <class D, class F> void CCommonGLDriver<D, F>::applyPassBlendColor(SColor color)
{
    if (color.color == m_shadow.BlendColor.color)
        return;
    sendBlendColor(color);
    m_shadow.BlendColor = color;
}

template <class D, class F> void CCommonGLDriver<D, F>::sendBlendColor(SColor color) const
{
    using detail::gldriver::channel;
    detail::gl().glBlendColor(channel(color.getRed()), channel(color.getGreen()),
                              channel(color.getBlue()), channel(color.getAlpha()));
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStateCullFace(const detail::renderpass::SRenderState& state)
{
    if (!m_shadow.CullFaceEnable)
        setCapability(m_shadow.CullFaceEnable, GL_CULL_FACE, true);
    const E_FACE_SIDE side = state.getCullFace();
    GLenum mode;
    if (side != m_shadow.CullFace &&
        detail::gldriver::mapValue(detail::gldriver::FaceCullingMap, side, mode)) {
        m_shadow.CullFace = side;
        detail::gl().glCullFace(mode);
    }
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStateDepthTest(const detail::renderpass::SRenderState& state)
{
    if (!m_shadow.DepthTestEnable)
        setCapability(m_shadow.DepthTestEnable, GL_DEPTH_TEST, true);
    const E_COMPARE_FUNC func = state.getDepthFunc();
    if (func != m_shadow.DepthFunc) {
        m_shadow.DepthFunc = func;
        detail::gl().glDepthFunc(detail::gldriver::CompareFuncMap[func]);
    }
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStatePolygonOffset(
    const detail::renderpass::SRenderState& state)
{
    // The line and point bits only select this group: ES offsets filled polygons only. A block
    // without the fill bit turns the fill offset off.
    const bool fill = state.getPolygonOffsetFillEnable();
    if (fill != m_shadow.PolygonOffsetFillEnable)
        setCapability(m_shadow.PolygonOffsetFillEnable, GL_POLYGON_OFFSET_FILL, fill);
    if (state.PolygonOffsetFactor != m_shadow.PolygonOffsetFactor ||
        state.PolygonOffsetUnits != m_shadow.PolygonOffsetUnits) {
        detail::gl().glPolygonOffset(state.PolygonOffsetFactor, state.PolygonOffsetUnits);
        m_shadow.PolygonOffsetFactor = state.PolygonOffsetFactor;
        m_shadow.PolygonOffsetUnits = state.PolygonOffsetUnits;
    }
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStateSampleCoverage(
    const detail::renderpass::SRenderState& state)
{
    if (!m_shadow.SampleCoverageEnable)
        setCapability(m_shadow.SampleCoverageEnable, GL_SAMPLE_COVERAGE, true);
    const bool invert = state.getSampleCoverageInvert();
    if (state.SampleCoverageValue != m_shadow.SampleCoverageValue ||
        invert != m_shadow.SampleCoverageInvert) {
        m_shadow.SampleCoverageValue = state.SampleCoverageValue;
        m_shadow.SampleCoverageInvert = invert;
        detail::gl().glSampleCoverage(state.SampleCoverageValue, invert);
    }
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStateStencil(const detail::renderpass::SRenderState& state)
{
    if (!m_shadow.StencilTestEnable)
        setCapability(m_shadow.StencilTestEnable, GL_STENCIL_TEST, true);
    const std::uint8_t func[4] = {std::uint8_t(state.getStencilFunc()), state.getStencilFuncRef(),
                                  state.getStencilFuncMask(), m_shadow.StencilFunc[3]};
    if (std::memcmp(func, m_shadow.StencilFunc, sizeof func) != 0) {
        std::memcpy(m_shadow.StencilFunc, func, sizeof func);
        sendStencilFunc();
    }
    const std::uint8_t op[4] = {std::uint8_t(state.getStencilOpFail()),
                                std::uint8_t(state.getStencilOpZFail()),
                                std::uint8_t(state.getStencilOpZPass()), m_shadow.StencilOp[3]};
    if (std::memcmp(op, m_shadow.StencilOp, sizeof op) != 0) {
        std::memcpy(m_shadow.StencilOp, op, sizeof op);
        sendStencilOp();
    }
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStateNonGrouped(
    const detail::renderpass::SRenderState& state)
{
    const E_FACE_WINDING winding = state.getFrontFace();
    if (winding != m_shadow.FrontFace) {
        sendFrontFace(winding);
        m_shadow.FrontFace = winding;
    }
    const bool depthMask = state.getDepthMask();
    if (depthMask != m_shadow.DepthMask) {
        m_shadow.DepthMask = depthMask;
        detail::gl().glDepthMask(depthMask);
    }
    if (state.LineWidth != m_shadow.LineWidth) {
        m_shadow.LineWidth = state.LineWidth;
        detail::gl().glLineWidth(state.LineWidth);
    }
    if (state.PointSize != m_shadow.PointSize) {
        m_shadow.PointSize = state.PointSize;
        self().sendPointSize(state.PointSize);
    }
    const bool alphaToCoverage = state.getSampleAlphaToCoverageEnable();
    if (alphaToCoverage != m_shadow.SampleAlphaToCoverageEnable)
        setCapability(m_shadow.SampleAlphaToCoverageEnable, GL_SAMPLE_ALPHA_TO_COVERAGE,
                      alphaToCoverage);
}

template <class D, class F>
void CCommonGLDriver<D, F>::applyRenderStates(const CMaterial& material, std::uint8_t technique,
                                              std::uint8_t pass)
{
    const CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    if (renderer && technique < renderer->getTechniqueCount()) {
        const STechnique& record = renderer->getTechnique(technique);
        // Drawing the same clean single pass again: its state is still in effect (or was
        // changed on purpose by a direct setter since, which is kept).
        const bool unchanged =
            m_committedMaterial && m_committedMaterial->getMaterialRenderer().get() == renderer &&
            record.PassCount <= 1 && (record.PassCount == 0 || !record.Passes[0].Changed) &&
            pass == s_lastAppliedPass && technique == s_lastAppliedTechnique;
        if (!unchanged && pass < record.PassCount) {
            apply(record.Passes[pass].RenderState);
            record.Passes[0].Changed = 0;
        }
    }
    s_lastAppliedPass = pass;
    s_lastAppliedTechnique = technique;
}

template <class D, class F> void CCommonGLDriver<D, F>::commitCurrentMaterialImpl(std::uint8_t pass)
{
    if (!m_currentMaterial)
        return;
    applyRenderStates(*m_currentMaterial, m_currentTechnique, pass);
    const CMaterialRenderer* renderer = m_currentMaterial->getMaterialRenderer().get();
    if (!renderer || m_currentTechnique >= renderer->getTechniqueCount())
        return;
    const STechnique& record = renderer->getTechnique(m_currentTechnique);
    if (pass >= record.PassCount)
        return;
    IShader* shader = record.Passes[pass].Shader;
    if (shader != m_currentShader) {
        self().useShader(shader);
        m_currentShader = shader;
    }
    self().commitCurrentMaterialParameters(pass, false);
}

template <class D, class F>
void CCommonGLDriver<D, F>::commitMaterialRenderer(const CMaterialRenderer* renderer)
{
    if (!renderer || m_currentTechnique >= renderer->getTechniqueCount())
        return;
    const STechnique& record = renderer->getTechnique(m_currentTechnique);
    if (record.PassCount == 0)
        return;
    apply(record.Passes[0].RenderState);
    record.Passes[0].Changed = 0;
}

// ---- Restoring, clearing, viewport ------------------------------------------------------------

template <class D, class F> void CCommonGLDriver<D, F>::restoreRenderState()
{
    using namespace detail::gldriver;
    auto& gl = detail::gl();
    const SShadowRenderState& s = m_shadow;
    const auto enable = [&gl](bool on, GLenum capability) {
        if (on)
            gl.glEnable(capability);
        else
            gl.glDisable(capability);
    };
    enable(s.BlendEnable, GL_BLEND);
    if (m_featureBits & 0x40000u)
        F::glBlendEquation(BlendEquationMap[s.BlendEquation]);
    gl.glBlendFunc(BlendFactorMap[s.BlendFactors & 0xFF], BlendFactorMap[s.BlendFactors >> 8]);
    self().restoreBlendColor();
    gl.glColorMask(s.ColorMask[0], s.ColorMask[1], s.ColorMask[2], s.ColorMask[3]);
    gl.glClearColor(channel(s.ClearColor.getRed()), channel(s.ClearColor.getGreen()),
                    channel(s.ClearColor.getBlue()), channel(s.ClearColor.getAlpha()));
    enable(s.CullFaceEnable, GL_CULL_FACE);
    gl.glCullFace(FaceCullingMap[s.CullFace]);
    sendFrontFace(s.FrontFace);
    enable(s.DepthTestEnable, GL_DEPTH_TEST);
    gl.glDepthFunc(CompareFuncMap[s.DepthFunc]);
    gl.glDepthMask(s.DepthMask);
    gl.glClearDepthf(s.ClearDepth);
    gl.glDepthRangef(s.DepthNear, s.DepthFar);
    enable(s.DitherEnable, GL_DITHER);
    gl.glLineWidth(s.LineWidth);
    self().sendPointSize(s.PointSize);
    enable(s.PolygonOffsetFillEnable, GL_POLYGON_OFFSET_FILL);
    gl.glPolygonOffset(s.PolygonOffsetFactor, s.PolygonOffsetUnits);
    enable(s.SampleAlphaToCoverageEnable, GL_SAMPLE_ALPHA_TO_COVERAGE);
    enable(s.SampleCoverageEnable, GL_SAMPLE_COVERAGE);
    gl.glSampleCoverage(s.SampleCoverageValue, s.SampleCoverageInvert);
    enable(s.ScissorEnable, GL_SCISSOR_TEST);
    sendScissor();
    enable(s.StencilTestEnable, GL_STENCIL_TEST);
    sendStencilFunc();
    sendStencilOp();
    gl.glStencilMask(s.StencilMask);
    gl.glClearStencil(s.ClearStencil);
    gl.glActiveTexture(GL_TEXTURE0 + m_commonShadow.ActiveTextureUnit);
    // A new context has nothing bound.
    for (std::uint32_t& name : m_commonShadow.BoundBuffers)
        name = 0;
}

template <class D, class F> void CCommonGLDriver<D, F>::clearBuffers(int mask)
{
    flush();
    auto& gl = detail::gl();
    GLbitfield bits = 0;
    if (mask & 1)
        bits |= GL_COLOR_BUFFER_BIT;
    if (mask & 2) {
        bits |= GL_DEPTH_BUFFER_BIT;
        if (!m_shadow.DepthMask)
            gl.glDepthMask(GL_TRUE);
    }
    if (mask & 4) {
        if (m_shadow.StencilMask != 0xFF)
            gl.glStencilMask(0xFF);
        gl.glClear(bits | GL_STENCIL_BUFFER_BIT);
    } else if (bits) {
        gl.glClear(bits);
    }
    if (!m_shadow.DepthMask)
        gl.glDepthMask(GL_FALSE);
    if (m_shadow.StencilMask != 0xFF)
        gl.glStencilMask(m_shadow.StencilMask);
}

template <class D, class F> void CCommonGLDriver<D, F>::setViewport(const core::rect<int>& area)
{
    const core::dimension2d<int> target = getDrawnTargetSize();
    core::rect<int> clamped;
    clamped.LowerRightCorner.X = std::min(area.LowerRightCorner.X, target.Width);
    clamped.UpperLeftCorner.X =
        std::min(std::max(area.UpperLeftCorner.X, 0), clamped.LowerRightCorner.X);
    clamped.LowerRightCorner.Y = std::min(area.LowerRightCorner.Y, target.Height);
    clamped.UpperLeftCorner.Y =
        std::min(std::max(area.UpperLeftCorner.Y, 0), clamped.LowerRightCorner.Y);
    if (clamped.getWidth() > 0 && clamped.getHeight() > 0)
        detail::gl().glViewport(clamped.UpperLeftCorner.X,
                                target.Height - clamped.LowerRightCorner.Y, clamped.getWidth(),
                                clamped.getHeight());
    m_viewport = clamped;
}

// ---- Scenes -----------------------------------------------------------------------------------

template <class D, class F> bool CCommonGLDriver<D, F>::beginScene()
{
    IVideoDriver::beginScene();
    return true;
}

template <class D, class F> bool CCommonGLDriver<D, F>::endScene()
{
    flush();
    detail::gl().glFlush();
    IVideoDriver::endScene();
    return true;
}

template <class D, class F> bool CCommonGLDriver<D, F>::beginScene2D()
{
    flush();
    m_batchingBefore2D = getOption(EDO_BATCHING);
    if (!m_batchingBefore2D)
        setOption(EDO_BATCHING, true);
    for (unsigned state = 0; state < ETS_COUNT; ++state)
        m_transforms2DBackup[state] = getTransform(E_TRANSFORMATION_STATE(state));
    setTransform(ETS_VIEW, core::CMatrix4<float>());
    setTransform(ETS_WORLD, core::CMatrix4<float>());
    m_renderMode = 1;
    const core::dimension2d<int> target = getDrawnTargetSize();
    // Pixels (origin top left, y down) to clip space, shifted by 0.375 pixel; z' = z/2 + 1/2.
    core::CMatrix4<float> projection(core::EM4CONST_NOTHING);
    float* m = projection.pointer();
    std::fill(m, m + 16, 0.0f);
    const float sx = 2.0f / float(target.Width);
    const float sy = 2.0f / float(target.Height);
    m[0] = sx;
    m[5] = -sy;
    m[10] = 0.5f;
    m[12] = -1.0f + 0.375f * sx;
    m[13] = 1.0f - 0.375f * sy;
    m[14] = 0.5f;
    m[15] = 1.0f;
    setTransform(ETS_PROJECTION, projection);
    return true;
}

template <class D, class F> bool CCommonGLDriver<D, F>::endScene2D()
{
    flush();
    if (!m_batchingBefore2D)
        setOption(EDO_BATCHING, false);
    m_renderMode = 2;
    setTransform(ETS_WORLD, m_transforms2DBackup[ETS_WORLD]);
    setTransform(ETS_VIEW, m_transforms2DBackup[ETS_VIEW]);
    setTransform(ETS_PROJECTION, m_transforms2DBackup[ETS_PROJECTION]);
    return true;
}

template <class D, class F>
void CCommonGLDriver<D, F>::draw2DRectangle(const core::rect<int>& destination,
                                            const core::rect<float>& source, const SColor* colors,
                                            const core::rect<int>* clip)
{
    static const SColor white[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                                    SColor(255, 255, 255, 255), SColor(255, 255, 255, 255)};
    SColor corners[4];
    std::copy(colors ? colors : white, (colors ? colors : white) + 4, corners);
    core::rect<int> area = destination;
    core::rect<float> coordinates;
    ITexture* texture = nullptr;
    // While batching, the material set is the copy kept for the draw; the current material is
    // the batch's, which a baker that batches nothing does not have.
    const CMaterial* material = getOption(EDO_BATCHING) && getBatchedMaterialCopy()
                                    ? getBatchedMaterialCopy()
                                    : m_currentMaterial;
    if (material && material->getMaterialRenderer()) {
        const std::uint16_t id = material->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
        boost::intrusive_ptr<ITexture> value;
        if (id != CMaterialRenderer::NO_PARAMETER && material->getParameter(id, 0, value))
            texture = value.get();
    }
    if (texture) {
        const core::dimension2d<int> size = texture->getOriginalSize();
        const float width = size.Width > 0 ? float(size.Width) : 1.0f;
        const float height = size.Height > 0 ? float(size.Height) : 1.0f;
        coordinates = core::rect<float>(
            source.UpperLeftCorner.X / width, source.UpperLeftCorner.Y / height,
            source.LowerRightCorner.X / width, source.LowerRightCorner.Y / height);
        if (clip && !IVideoDriver::clip(area, coordinates, *clip, corners))
            return;
    } else if (clip) {
        area.LowerRightCorner.X = std::min(area.LowerRightCorner.X, clip->LowerRightCorner.X);
        area.LowerRightCorner.Y = std::min(area.LowerRightCorner.Y, clip->LowerRightCorner.Y);
        area.UpperLeftCorner.X = std::min(std::max(area.UpperLeftCorner.X, clip->UpperLeftCorner.X),
                                          area.LowerRightCorner.X);
        area.UpperLeftCorner.Y = std::min(std::max(area.UpperLeftCorner.Y, clip->UpperLeftCorner.Y),
                                          area.LowerRightCorner.Y);
    }
    drawQuads(area, coordinates, corners);
}

// ---- The draw loop ----------------------------------------------------------------------------

template <class D, class F>
bool CCommonGLDriver<D, F>::drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams,
                                     const CPrimitiveStream& primitives, CDriverBinding**)
{
    if (m_renderMode == 1) {
        ++m_drawCalls2D;
    } else {
        ++m_drawCalls;
        m_renderMode = 2;
    }
    m_primitivesDrawn += primitives.getPrimitiveCount();
    const unsigned char* indexBase = setBuffer(primitives.IndexBuffer.get());
    if (!streams || !m_currentMaterial || !m_currentMaterial->getMaterialRenderer())
        return true;
    const CMaterialRenderer& renderer = *m_currentMaterial->getMaterialRenderer();
    if (m_currentTechnique >= renderer.getTechniqueCount())
        return true;
    const std::uint8_t passCount = renderer.getTechnique(m_currentTechnique).PassCount;
    bool drawn = true;
    for (std::uint8_t pass = 0; pass < passCount; ++pass) {
        typename D::SDrawSetup setup(self(), *streams, primitives, pass);
        drawn &= drawPrimitives(primitives, m_shadow.PolygonModeFront, indexBase);
    }
    return drawn;
}

template <class D, class F>
bool CCommonGLDriver<D, F>::drawPrimitives(const CPrimitiveStream& primitives, E_POLYGON_MODE mode,
                                           const unsigned char* clientBase)
{
    using namespace detail::gldriver;
    if (primitives.PrimitiveType >= EPT_COUNT)
        return os::logFailure("CCommonGLDriver::drawPrimitives", "primitive type %u",
                              primitives.PrimitiveType);
    if (primitives.isIndexed()) {
        if (primitives.IndexType >= EIT_COUNT)
            return os::logFailure("CCommonGLDriver::drawPrimitives", "index type %u",
                                  primitives.IndexType);
        // With an element buffer bound the base is null and the pointer is an offset into it.
        const unsigned char* indices = offsetPointer(clientBase, primitives.Offset);
        if (mode != EPM_FILL)
            return drawIndexedSoftPolygonMode(primitives, mode, indices);
        if (primitives.PrimitiveType == EPT_QUADS)
            return drawIndexedSoftQuads(primitives, indices);
        detail::gl().glDrawElements(PrimitiveTypeMap[primitives.PrimitiveType],
                                    GLsizei(primitives.IndexCount),
                                    IndexTypeMap[primitives.IndexType], indices);
        return true;
    }
    if (mode != EPM_FILL)
        return drawUnindexedSoftPolygonMode(primitives, mode);
    if (primitives.PrimitiveType == EPT_QUADS || primitives.PrimitiveType == EPT_QUAD_STRIP)
        return drawUnindexedSoftQuads(primitives);
    detail::gl().glDrawArrays(PrimitiveTypeMap[primitives.PrimitiveType],
                              GLint(primitives.VertexStart), GLsizei(primitives.IndexCount));
    return true;
}

template <class D, class F>
bool CCommonGLDriver<D, F>::drawIndexedSoftQuads(const CPrimitiveStream& primitives,
                                                 const unsigned char* indices)
{
    const GLenum type = detail::gldriver::IndexTypeMap[primitives.IndexType];
    const unsigned size = detail::gldriver::IndexSizes[primitives.IndexType];
    const unsigned quads = primitives.IndexCount / 4;
    // Each quad's four indices as a strip, in stored order.
    for (unsigned quad = 0; quad < quads; ++quad)
        detail::gl().glDrawElements(GL_TRIANGLE_STRIP, 4, type,
                                    detail::gldriver::offsetPointer(indices, 4u * quad * size));
    return true;
}

namespace detail {
namespace gldriver {

// How the line mode outlines a primitive type: indices per outline and the step between them;
// {0, 0} for types drawn as they are.
struct SOutline {
    unsigned Size;
    unsigned Step;
};

inline SOutline outlineOf(unsigned primitiveType)
{
    switch (primitiveType) {
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
        return {3, 1};
    case EPT_TRIANGLES:
        return {3, 3};
    case EPT_QUAD_STRIP:
        return {4, 2};
    case EPT_QUADS:
        return {4, 4};
    default:
        return {0, 0};
    }
}

// Calls draw(first, count) for every outline window that fits in `total` elements.
template <class Draw> void forEachOutline(SOutline outline, unsigned total, Draw&& draw)
{
    for (unsigned first = 0; first + outline.Size <= total; first += outline.Step)
        draw(first, outline.Size);
}

}  // namespace gldriver
}  // namespace detail

template <class D, class F>
bool CCommonGLDriver<D, F>::drawIndexedSoftPolygonMode(const CPrimitiveStream& primitives,
                                                       E_POLYGON_MODE mode,
                                                       const unsigned char* indices)
{
    using namespace detail::gldriver;
    const GLenum type = IndexTypeMap[primitives.IndexType];
    const unsigned size = IndexSizes[primitives.IndexType];
    const GLsizei count = GLsizei(primitives.IndexCount);
    const SOutline outline = outlineOf(primitives.PrimitiveType);
    if (mode == EPM_POINT || primitives.PrimitiveType == EPT_POINTS) {
        detail::gl().glDrawElements(GL_POINTS, count, type, indices);
    } else if (outline.Size == 0) {
        detail::gl().glDrawElements(PrimitiveTypeMap[primitives.PrimitiveType], count, type,
                                    indices);
    } else {
        forEachOutline(outline, primitives.IndexCount, [&](unsigned first, unsigned n) {
            detail::gl().glDrawElements(GL_LINE_LOOP, GLsizei(n), type,
                                        detail::gldriver::offsetPointer(indices, first * size));
        });
    }
    return true;
}

template <class D, class F>
bool CCommonGLDriver<D, F>::drawUnindexedSoftPolygonMode(const CPrimitiveStream& primitives,
                                                         E_POLYGON_MODE mode)
{
    using namespace detail::gldriver;
    const GLint start = GLint(primitives.VertexStart);
    const GLsizei count = GLsizei(primitives.IndexCount);
    const SOutline outline = outlineOf(primitives.PrimitiveType);
    if (mode == EPM_POINT || primitives.PrimitiveType == EPT_POINTS) {
        detail::gl().glDrawArrays(GL_POINTS, start, count);
    } else if (outline.Size == 0) {
        detail::gl().glDrawArrays(PrimitiveTypeMap[primitives.PrimitiveType], start, count);
    } else {
        forEachOutline(outline, primitives.IndexCount, [&](unsigned first, unsigned n) {
            detail::gl().glDrawArrays(GL_LINE_LOOP, start + GLint(first), GLsizei(n));
        });
    }
    return true;
}

template <class D, class F>
bool CCommonGLDriver<D, F>::drawUnindexedSoftQuads(const CPrimitiveStream& primitives)
{
    const bool strip = primitives.PrimitiveType == EPT_QUAD_STRIP;
    const unsigned count = primitives.IndexCount;
    const unsigned quads = strip ? (count >= 4 ? (count & ~1u) / 2 - 1 : 0) : count / 4;
    if (quads == 0)
        return true;
    // The list holds 16-bit vertex numbers.
    if (std::uint64_t(primitives.VertexStart) + count > 0x10000u)
        return os::logFailure("CCommonGLDriver::drawUnindexedSoftQuads",
                              "vertices %u to %u do not fit 16-bit indices", primitives.VertexStart,
                              primitives.VertexStart + count);
    auto* list = static_cast<std::uint16_t*>(
        core::allocProcessBuffer(int(quads * 6 * sizeof(std::uint16_t))));
    if (!list)
        return os::logFailure("CCommonGLDriver::drawUnindexedSoftQuads",
                              "no process buffer for %u quads", quads);
    // Two triangles round each quad: corners 0, 1, 3 and 3, 1, 2. A strip holds the corners of
    // its quads in the order 0, 1, 3, 2.
    static const std::uint16_t pattern[6] = {0, 1, 3, 3, 1, 2};
    static const std::uint16_t stripCorner[4] = {0, 1, 3, 2};
    for (unsigned quad = 0; quad < quads; ++quad) {
        const unsigned first = primitives.VertexStart + quad * (strip ? 2 : 4);
        for (unsigned i = 0; i < 6; ++i)
            list[quad * 6 + i] =
                std::uint16_t(first + (strip ? stripCorner[pattern[i]] : pattern[i]));
    }
    // The list is client memory: no element buffer may stay bound under it.
    bindBufferName(EBT_INDEX, 0);
    detail::gl().glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_SHORT, list);
    core::releaseProcessBuffer(list);
    return true;
}

// ---- Initialisation ---------------------------------------------------------------------------

namespace detail {
namespace gldriver {

// major * 100 + minor of a GL_VERSION text ("OpenGL ES 2.0 Mesa ..."): from its first digit on;
// only the major without a minor, 0 without any digit.
inline std::uint32_t parseGLVersion(const char* text)
{
    if (!text)
        return 0;
    while (*text && (*text < '0' || *text > '9'))
        ++text;
    unsigned major = 0, minor = 0;
    const int read = std::sscanf(text, "%u.%u", &major, &minor);
    if (read <= 0)
        return 0;
    return read == 1 ? major * 100 : major * 100 + minor;
}

}  // namespace gldriver
}  // namespace detail

template <class D, class F> bool CCommonGLDriver<D, F>::initDriver()
{
    if (!m_device)
        return false;
    return genericDriverInit(m_device->getCreationParameters().windowSize,
                             m_device->getCreationParameters().stencilBuffer);
}

template <class D, class F> void CCommonGLDriver<D, F>::queryCapabilities(GLint stencilBits)
{
    auto& gl = detail::gl();
    GLint units = 1;
    gl.glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    m_textureUnitCount = unsigned(std::min(std::max(units, 1), GLint(MAX_TEXTURE_UNITS)));

    std::uint32_t features =
        0x1 | 0x4 | 0x10 | 0x100 | 0x800 | 0x1000 | 0x40000 | 0x80000 | 0x200000;
    if (m_textureUnitCount >= 2)
        features |= 0x2;
    if (stencilBits >= 1)
        features |= 0x8;
    if (hasExtension(EGLE_ARB_texture_non_power_of_two) || hasExtension(EGLE_OES_texture_npot) ||
        hasExtension(EGLE_APPLE_texture_2D_limited_npot))
        features |= 0x20;
    if (hasExtension(EGLE_EXT_texture3D) || hasExtension(EGLE_OES_texture_3D))
        features |= 0x80;
    if (hasExtension(EGLE_ARB_texture_rectangle) || hasExtension(EGLE_NV_texture_rectangle))
        features |= 0x200;
    if (hasExtension(EGLE_EXT_texture_filter_anisotropic))
        features |= 0x20000;
    m_featureBits = features;

    m_maxColorAttachments = 1;
    if (m_featureBits & 0x800) {
        // ES 2.0 has one colour attachment and no such query: a failed query keeps the
        // version's minor number, as it always did.
        GLint attachments = GLint(m_glVersion % 100);
        gl.glGetIntegerv(0x8CDF /* GL_MAX_COLOR_ATTACHMENTS */, &attachments);
        // The failed query leaves GL_INVALID_ENUM behind: drained here, not at the next buffer.
        while (gl.glGetError() != GL_NO_ERROR) {
        }
        m_maxColorAttachments = std::uint8_t(std::min(std::max(attachments, GLint(1)), GLint(4)));
    }
}

template <class D, class F>
bool CCommonGLDriver<D, F>::genericDriverInit(const core::dimension2d<int>& windowSize, bool)
{
    auto& gl = detail::gl();
    const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    m_glVersion = detail::gldriver::parseGLVersion(version);
    if (m_glVersion >= 101)
        os::Printer::log("    OpenGL|ES driver version is 1.1 or better.", ELL_INFORMATION);
    else
        os::Printer::log("    Warning: OpenGL|ES driver version is not 1.1 or better.",
                         ELL_WARNING);
    if (!self().doVersionCheck())
        return false;

    initExtensions(gl.glGetString(GL_EXTENSIONS));
    if (hasExtension(EGLE_EXT_texture_filter_anisotropic))
        gl.glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */, &m_maxAnisotropy);
    GLint stencilBits = 0;
    gl.glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    self().queryCapabilities(stencilBits);

    os::Printer::log("Driver informations:", ELL_INFORMATION);
    const char* text = version ? version : "";
    if (std::strstr(text, "OpenGL ")) {
        m_name = text;
    } else {
        m_name = "OpenGL ";
        const char* blank = std::strchr(text, ' ');
        m_name.append(text, blank ? std::size_t(blank - text) : std::strlen(text));
    }
    const auto logInformation = [](const char* label, const char* value) {
        core::stringc line(label);
        line += value;
        os::Printer::log(line.c_str(), ELL_INFORMATION);
    };
    logInformation("    Driver ", m_name.c_str());
    const char* renderer = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR));
    if (renderer && vendor) {
        logInformation("    Renderer ", renderer);
        logInformation("    Vendor ", vendor);
        m_vendorName = vendor;
    }

    for (CGLTexture*& texture : m_boundTextures)
        texture = nullptr;
    const std::uint16_t lights = self().queryMaxLightCount();
    init(lights, std::min<std::uint16_t>(lights, 8), std::uint8_t(stencilBits));

    GLint screenFramebuffer = 0;
    if (m_featureBits & 0x800)
        gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFramebuffer);
    m_renderTargetSize = windowSize;
    pushRenderTarget(boost::intrusive_ptr<IRenderTarget>(
        new (memory::EMH_DEFAULT) CDummyTarget(this, GLuint(screenFramebuffer)), false));

    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    setViewport(core::rect<int>(0, 0, windowSize.Width, windowSize.Height));
    if (!self().driverInit(windowSize))
        return false;
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_commonShadow.BoundBuffers[EBT_VERTEX]);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_commonShadow.BoundBuffers[EBT_INDEX]);
    restoreShadowState();
    clearBuffers(1);
    initImplementationDependentData();
    return true;
}

template <class D, class F> bool CCommonGLDriver<D, F>::reinitDriver()
{
    os::Printer::print("reinit opengles driver()");
    // The new context owns none of the old GL objects: they are made again when next used.
    forgetGLObjects();
    restoreShadowState();
    os::Printer::print("end reinit opengles driver()");
    return true;
}

}  // namespace video
}  // namespace talvek

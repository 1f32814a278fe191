// The render state of a driver that keeps none: every setter does nothing and every getter
// gives the GL default the engine assumes. Layered over a driver base so that the null driver and
// drivers for tests share one set of answers. Renderer thread only.
#pragma once

#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {
namespace detail {

// Adds no data members: each answer is a constant, except the scissor rectangle, which comes from
// Base. Base must declare every one of these functions as a virtual with the same signature, or
// the override specifiers stop the template from compiling when it is instantiated.
template <class Base> class CNullRenderState : public Base {
public:
    bool getBlendEnable() const override { return false; }
    // The argument is dropped, so setBlendEnable(true) followed by getBlendEnable() still gives
    // false. The same holds for the setters below: code that saves a state, changes it and puts it
    // back runs unharmed here, but nothing can be learned by reading a value back.
    void setBlendEnable(bool) override {}
    SColor getBlendColor() const override { return SColor(0, 0, 0, 0); }
    void setBlendColor(SColor) override {}
    E_BLEND_EQUATION getBlendEquation() const override { return EBE_ADD; }
    void setBlendEquation(E_BLEND_EQUATION) override {}
    // With EBE_ADD these factors mean source * 1 + destination * 0, so the drawn colour simply
    // replaces the old one: 0.25 drawn over 0.75 gives 0.25. Both outputs are written on every
    // call, so callers need not initialise them.
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override
    {
        source = EBF_ONE;
        destination = EBF_ZERO;
    }
    void setBlendFunc(E_BLEND_FACTOR, E_BLEND_FACTOR) override {}
    // The chained assignment sets all four outputs, reporting every channel as writable.
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override { r = g = b = a = true; }
    void setColorMask(bool, bool, bool, bool) override {}
    SColor getClearColor() const override { return SColor(0, 0, 0, 0); }
    void setClearColor(SColor) override {}
    bool getCullFaceEnable() const override { return false; }
    void setCullFaceEnable(bool) override {}
    E_FACE_SIDE getCullFace() const override { return EFS_BACK; }
    void setCullFace(E_FACE_SIDE) override {}
    E_FACE_WINDING getFrontFace() const override { return EFW_COUNTERCLOCKWISE; }
    void setFrontFace(E_FACE_WINDING) override {}
    bool getDepthTestEnable() const override { return false; }
    void setDepthTestEnable(bool) override {}
    // Answered independently of getDepthTestEnable(), which reports the test as off; the function
    // would matter only with the test on.
    E_COMPARE_FUNC getDepthFunc() const override { return ECFN_LESS; }
    void setDepthFunc(E_COMPARE_FUNC) override {}
    bool getDepthMask() const override { return true; }
    void setDepthMask(bool) override {}
    float getClearDepth() const override { return 0.0f; }
    void setClearDepth(float) override {}
    // The full window depth range: under GL's mapping a normalised depth of -1 lands on 0, 0 on
    // 0.5 and 1 on 1.
    void getDepthRange(float& zNear, float& zFar) const override
    {
        zNear = 0.0f;
        zFar = 1.0f;
    }
    void setDepthRange(float, float) override {}
    bool getDitherEnable() const override { return false; }
    void setDitherEnable(bool) override {}
    float getLineWidth() const override { return 1.0f; }
    void setLineWidth(float) override {}
    float getPointSize() const override { return 1.0f; }
    void setPointSize(float) override {}
    // Front and back are separate states with separate setters, so a caller has to ask for both
    // even though the answers agree here.
    E_POLYGON_MODE getPolygonModeFront() const override { return EPM_FILL; }
    void setPolygonModeFront(E_POLYGON_MODE) override {}
    E_POLYGON_MODE getPolygonModeBack() const override { return EPM_FILL; }
    void setPolygonModeBack(E_POLYGON_MODE) override {}
    bool getPolygonOffsetFillEnable() const override { return false; }
    void setPolygonOffsetFillEnable(bool) override {}
    bool getPolygonOffsetLineEnable() const override { return false; }
    void setPolygonOffsetLineEnable(bool) override {}
    bool getPolygonOffsetPointEnable() const override { return false; }
    void setPolygonOffsetPointEnable(bool) override {}
    void getPolygonOffset(float& factor, float& units) const override
    {
        factor = 0.0f;
        units = 1.0f;
    }
    void setPolygonOffset(float, float) override {}
    bool getSampleAlphaToCoverageEnable() const override { return false; }
    void setSampleAlphaToCoverageEnable(bool) override {}
    bool getSampleCoverageEnable() const override { return false; }
    void setSampleCoverageEnable(bool) override {}
    bool getSampleCoverageInvert() const override { return false; }
    void setSampleCoverageInvert(bool) override {}
    float getSampleCoverageValue() const override { return 0.0f; }
    void setSampleCoverageValue(float) override {}
    bool getScissorEnable() const override { return false; }
    void setScissorEnable(bool) override {}
    // The scissor is reported as the current viewport of the base, so it follows viewport changes
    // and ignores setScissor(). The this-> is required: m_viewport belongs to a dependent base,
    // and an unqualified name would not be looked up there.
    core::rect<int> getScissor() const override { return this->m_viewport; }
    void setScissor(const core::rect<int>&) override {}
    bool getStencilTestEnable() const override { return false; }
    void setStencilTestEnable(bool) override {}
    // A comparison that passes whatever the reference and mask are, consistent with the stencil
    // test being reported as off.
    E_COMPARE_FUNC getStencilFunc() const override { return ECFN_ALWAYS; }
    void setStencilFunc(E_COMPARE_FUNC) override {}
    std::uint8_t getStencilFuncRef() const override { return 0; }
    void setStencilFuncRef(std::uint8_t) override {}
    // All eight bits set, so masking leaves an 8-bit stencil value unchanged: 0x5A & 255 is still
    // 0x5A.
    std::uint8_t getStencilFuncMask() const override { return 255; }
    void setStencilFuncMask(std::uint8_t) override {}
    E_STENCIL_OP getStencilOpFail() const override { return ESO_KEEP; }
    void setStencilOpFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZFail() const override { return ESO_KEEP; }
    void setStencilOpZFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZPass() const override { return ESO_KEEP; }
    void setStencilOpZPass(E_STENCIL_OP) override {}
    std::uint8_t getStencilMask() const override { return 255; }
    void setStencilMask(std::uint8_t) override {}
    int getClearStencil() const override { return 0; }
    void setClearStencil(int) override {}
    // Leaves the caller's record untouched, so it holds whatever it held before the call; a caller
    // that reads it afterwards must have initialised it.
    void getRenderState(detail::driver::SRenderState&) const override {}
    void setRenderState(const detail::driver::SRenderState&) override {}

protected:
    using Base::Base;
};

}  // namespace detail
}  // namespace video
}  // namespace talvek

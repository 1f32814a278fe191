// One light as shaders and the fixed-function pipeline see it: type, colours, attenuation, range
// and cone, and the absolute transformation that places it. A shared object (count first, no
// virtual table) held by intrusive pointers: light scene nodes own theirs and hand it to the
// driver's dynamic-light table each frame, the driver keeps a default light, and light-valued
// shader parameters hold references. The last reference deletes the light. Renderer thread only.
//
// The transformation comes from a source that is either attached (it follows a matrix someone
// else owns, such as a light scene node's absolute transformation; the light cannot set it) or
// detached (the light owns a private matrix).
//
// Making, counting and deleting lights is inline here, so that the attribute system can hold
// lights without the rest of the video module.
#pragma once

#include <limits>
#include <new>

#include <boost/intrusive_ptr.hpp>

#include "talvek/ISharedObject.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/vector3d.h"
#include "talvek/os/Printer.h"
#include "talvek/video/ELightType.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace io

namespace video {

class STransformationSource {
public:
    // Attached, with no matrix: the identity.
    STransformationSource() = default;
    ~STransformationSource() { releasePrivateMatrix(); }
    STransformationSource(const STransformationSource&) = delete;
    STransformationSource& operator=(const STransformationSource&) = delete;

    bool isAttached() const { return m_attached; }
    // The matrix in effect; the identity when there is none.
    const core::CMatrix4<float>& get() const { return m_matrix ? *m_matrix : core::IdentityMatrix; }

    // Follows `matrix` (null for the identity), which its owner keeps alive while attached. A
    // private matrix is freed.
    void attach(core::CMatrix4<float>* matrix)
    {
        releasePrivateMatrix();
        m_matrix = matrix;
        m_attached = true;
    }

    // Takes a private copy of the matrix in effect and stops following it. Does nothing when
    // already detached. False (and still attached) when the copy cannot be allocated.
    bool detach()
    {
        if (!m_attached)
            return true;
        void* storage = TalvekAlloc(sizeof(core::CMatrix4<float>), memory::EMH_DEFAULT);
        if (!storage) {
            os::Printer::log("STransformationSource::detach: out of memory for a light's matrix",
                             ELL_ERROR);
            return false;
        }
        m_matrix = new (storage) core::CMatrix4<float>(get());
        m_attached = false;
        return true;
    }

private:
    friend class CLight;

    void releasePrivateMatrix()
    {
        if (!m_attached)
            TalvekFree(m_matrix);
        m_matrix = nullptr;
    }

    core::CMatrix4<float>* m_matrix = nullptr;
    bool m_attached = true;
};

class CLight : public ISharedObject<CLight> {
public:
    // Default values. When `out` is given it receives the light's transformation source, still
    // attached, for the caller to point at its own matrix; otherwise the light owns an identity
    // matrix.
    explicit CLight(STransformationSource** out = nullptr) { initSource(out); }
    // Copies everything but the transformation, which starts as in the constructor above.
    CLight(const CLight& other, STransformationSource** out = nullptr)
        : ISharedObject<CLight>(other), AmbientColor(other.AmbientColor),
          DiffuseColor(other.DiffuseColor), SpecularColor(other.SpecularColor),
          Attenuation(other.Attenuation), Radius(other.Radius),
          InnerConeAngle(other.InnerConeAngle), OuterConeAngle(other.OuterConeAngle),
          Falloff(other.Falloff), Type(other.Type), CastShadows(other.CastShadows)
    {
        initSource(out);
    }
    CLight& operator=(const CLight&) = delete;

    // A new light in an intrusive pointer; empty when it cannot be allocated.
    static boost::intrusive_ptr<CLight> allocate(STransformationSource** out = nullptr);
    // A new copy of this light (see the copy constructor); empty when it cannot be allocated.
    boost::intrusive_ptr<CLight> clone(STransformationSource** out = nullptr) const;

    // Refused (logged, false) while the source is attached.
    bool setAbsoluteTransformation(const core::CMatrix4<float>& matrix);
    // The identity when the source has no matrix.
    const core::CMatrix4<float>& getAbsoluteTransformation() const { return m_source.get(); }
    const STransformationSource& getTransformationSource() const { return m_source; }

    // "Type" (by name), "AmbientColor", "DiffuseColor", "SpecularColor", "Attenuation", "Radius",
    // "InnerConeAngle", "OuterConeAngle", "Falloff", "CastShadows", in this order. The
    // transformation is not serialized. Options may be null.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    // Reads the same keys; what is missing gets the attribute set's defaults, except a missing or
    // unknown type name, which keeps the current type.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    SColorf AmbientColor{0.0f, 0.0f, 0.0f, 1.0f};
    SColorf DiffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    SColorf SpecularColor{1.0f, 1.0f, 1.0f, 1.0f};
    // Constant, linear and quadratic factors.
    core::vector3d<float> Attenuation{1.0f, 0.0f, 0.0f};
    float Radius = std::numeric_limits<float>::max();
    float InnerConeAngle = 0.0f;
    float OuterConeAngle = 45.0f;
    float Falloff = 2.0f;

private:
    void initSource(STransformationSource** out)
    {
        if (out)
            *out = &m_source;
        else
            m_source.detach();
    }

    STransformationSource m_source;

public:
    E_LIGHT_TYPE Type = ELT_POINT;
    bool CastShadows = true;
};

}  // namespace video
}  // namespace talvek

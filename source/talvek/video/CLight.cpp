/*
 * Creates and copies lights, places them, and moves their properties in and out of attributes.
 * allocate and clone both go through newLight, so running out of memory ends the same way for
 * both: a log entry and an empty pointer. A light's place is not among the attributes, so code
 * that reads a light back has to position it separately.
 */
#include "talvek/video/CLight.h"

#include <new>

#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/video/detail/ELightTypeStrings.h"

namespace talvek {
namespace video {

namespace {

// Lights are freed by their last drop with a plain delete, which matches this allocation.
template <typename... Args> boost::intrusive_ptr<CLight> newLight(Args&&... args)
{
    void* storage = TalvekAlloc(sizeof(CLight), memory::EMH_DEFAULT);
    if (!storage) {
        os::Printer::log("CLight: out of memory for a light", ELL_ERROR);
        return nullptr;
    }
    // The constructor runs only on storage that was obtained, and the intrusive pointer takes the
    // first reference.
    return boost::intrusive_ptr<CLight>(new (storage) CLight(static_cast<Args&&>(args)...));
}

}  // namespace

boost::intrusive_ptr<CLight> CLight::allocate(STransformationSource** out)
{
    return newLight(out);
}

boost::intrusive_ptr<CLight> CLight::clone(STransformationSource** out) const
{
    // Passing *this selects the copy constructor. Without out, the clone stands at the identity
    // even if this light was moved.
    return newLight(*this, out);
}

bool CLight::setAbsoluteTransformation(const core::CMatrix4<float>& matrix)
{
    // An attached matrix belongs to someone else and may be null, so this test also guards the
    // dereference below; a detached source has its own matrix.
    if (m_source.isAttached()) {
        os::Printer::log(
            "Can not set absolute transform on light attached to a transformation source",
            ELL_ERROR);
        return false;
    }
    *m_source.m_matrix = matrix;
    return true;
}

void CLight::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    out->addEnum("Type", static_cast<int>(Type),
                 getStringsInternal(static_cast<E_LIGHT_TYPE*>(nullptr)));
    out->addColorf("AmbientColor", AmbientColor);
    out->addColorf("DiffuseColor", DiffuseColor);
    out->addColorf("SpecularColor", SpecularColor);
    out->addVector3d("Attenuation", Attenuation);
    out->addFloat("Radius", Radius);
    out->addFloat("InnerConeAngle", InnerConeAngle);
    out->addFloat("OuterConeAngle", OuterConeAngle);
    out->addFloat("Falloff", Falloff);
    out->addBool("CastShadows", CastShadows);
}

void CLight::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    // An absent or unknown name gives -1, which is no light type.
    const int type = in->getEnum("Type", getStringsInternal(static_cast<E_LIGHT_TYPE*>(nullptr)));
    if (type >= 0)
        Type = static_cast<E_LIGHT_TYPE>(type);
    AmbientColor = in->getColorf("AmbientColor");
    DiffuseColor = in->getColorf("DiffuseColor");
    SpecularColor = in->getColorf("SpecularColor");
    Attenuation = in->getVector3d("Attenuation");
    Radius = in->getFloat("Radius");
    InnerConeAngle = in->getFloat("InnerConeAngle");
    OuterConeAngle = in->getFloat("OuterConeAngle");
    Falloff = in->getFloat("Falloff");
    CastShadows = in->getBool("CastShadows");
}

}  // namespace video
}  // namespace talvek

// What the shadow volume tests share: a data root holding the kit's "ShadowVolume.bdae" (or a
// broken one), lights, and meshes of the geometry creator as shadow casters.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "databuild/DefaultEffects.h"
#include "talvek/AppPath.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CShadowVolumeSceneNode.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/CLight.h"
#include "testsupport/TempDir.h"

namespace shadowtest {

using namespace talvek;
using V3 = core::vector3d<float>;

// The kit's shadow effects in a temporary data root for the scope; `without` leaves out one
// technique, and `write` false leaves the root empty.
class SShadowRoot {
public:
    explicit SShadowRoot(bool write = true, const char* without = nullptr)
    {
        std::string error;
        if (write) {
            EXPECT_TRUE(databuild::writeShadowVolumeEffects(folder.path(), error, without))
                << error;
        }
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder.path().c_str());
    }
    ~SShadowRoot() { m_gAppPath[0] = '\0'; }
    SShadowRoot(const SShadowRoot&) = delete;
    SShadowRoot& operator=(const SShadowRoot&) = delete;

    testsupport::TempDir folder;
};

inline boost::intrusive_ptr<video::CLight> pointLight(const V3& position, float radius = 1000,
                                                      bool casts = true)
{
    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    core::CMatrix4<float> m;
    m.setTranslation(position);
    light->setAbsoluteTransformation(m);
    light->Radius = radius;
    light->CastShadows = casts;
    light->Type = video::ELT_POINT;
    return light;
}

// A directional light whose matrix's third column (the direction towards the light) is `toLight`.
inline boost::intrusive_ptr<video::CLight> directionalLight(const V3& toLight)
{
    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    core::CMatrix4<float> m;
    m[8] = toLight.X;
    m[9] = toLight.Y;
    m[10] = toLight.Z;
    light->setAbsoluteTransformation(m);
    light->Type = video::ELT_DIRECTIONAL;
    return light;
}

inline scene::E_SHADOW_VOLUME_TYPE typeOf(bool silhouette, bool zfail, bool isStatic = false)
{
    if (isStatic)
        return silhouette ? (zfail ? scene::ESVT_STATIC_SILHOUETTE_ZFAIL
                                   : scene::ESVT_STATIC_SILHOUETTE_ZPASS)
                          : (zfail ? scene::ESVT_STATIC_ZFAIL : scene::ESVT_STATIC_ZPASS);
    // The dynamic types extrude every lit triangle; the static silhouette types stand for the
    // silhouette here, rebuilt every update as long as they are marked.
    if (silhouette)
        return zfail ? scene::ESVT_STATIC_SILHOUETTE_ZFAIL : scene::ESVT_STATIC_SILHOUETTE_ZPASS;
    return zfail ? scene::ESVT_DYNAMIC_ZFAIL : scene::ESVT_DYNAMIC_ZPASS;
}

}  // namespace shadowtest

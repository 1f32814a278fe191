// Base of the stencil shadow volume nodes: what every shadow node shares, the shadow material read
// from "ShadowVolume.bdae", and the technique ids the volumes and the scene manager's shadow pass
// draw with. The material lives while at least one node holds a use of it (setupMaterials,
// unSetupMaterials); without the file, its effect or one of its techniques it stays null and
// nothing is drawn. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/CMatrix4.h"
#include "talvek/scene/IMesh.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/CMaterial.h"

namespace talvek {
namespace io {
class IReadFile;
}
namespace video {
class IVideoDriver;
}
namespace scene {

// Static: any of 1, 2, 4, 8; z-fail: any of 2, 8, 32; silhouette edges: any of 4, 8.
enum E_SHADOW_VOLUME_TYPE : std::int32_t {
    ESVT_STATIC_ZPASS = 1,
    ESVT_STATIC_ZFAIL = 2,
    ESVT_STATIC_SILHOUETTE_ZPASS = 4,
    ESVT_STATIC_SILHOUETTE_ZFAIL = 8,
    ESVT_DYNAMIC_ZPASS = 16,
    ESVT_DYNAMIC_ZFAIL = 32,
};

class IShadowVolumeSceneNode : public ISceneNode {
public:
    // The file the shadow material comes from, and the names looked up in it.
    static constexpr const char* MaterialFile = "ShadowVolume.bdae";
    static constexpr const char* EffectName = "ShadowVolume";

    // Identity transformation.
    explicit IShadowVolumeSceneNode(int id);

    virtual void setShadowMesh(const boost::intrusive_ptr<const IMesh>& mesh) = 0;
    // Rebuilds the volumes for the current lights and mesh.
    virtual void updateShadowVolumes() = 0;
    virtual long load(io::IReadFile* file) = 0;
    virtual long save(const char* fileName, bool doSave, const core::CMatrix4<float>& matrix) = 0;

    // Only the first stencil pass is registered when set.
    bool isSinglePass() const { return m_singlePass; }
    void setSinglePass(bool singlePass) { m_singlePass = singlePass; }

    // Takes one use of the shared material, building it for the driver when there is none yet.
    // A stencil buffer of 1 to 7 bits lowers every pass's stencil reference to the largest value
    // below its top bit. False, with one line, when the material cannot be had.
    static bool setupMaterials(video::IVideoDriver* driver);
    // Drops one use; the last releases the material.
    static void unSetupMaterials();

    static boost::intrusive_ptr<video::CMaterial> Material;
    static std::uint32_t MaterialCount;
    // First and second stencil pass of each counting method, and the shadow zone.
    static std::uint8_t TechniqueZPass[2];
    static std::uint8_t TechniqueZFail[2];
    static std::uint8_t TechniqueDraw;

private:
    bool m_singlePass = false;
};

}  // namespace scene
}  // namespace talvek

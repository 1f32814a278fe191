// GPU skinning with the palette as unit dual quaternions: two "Bone Quaternions" arrays of
// float4, the real parts under sub id 0 and the dual parts under sub id 1. Renderer thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "talvek/collada/detail/CColladaHardwareSkinTechnique.h"

namespace talvek {
namespace collada {
namespace detail {

class CColladaHardwareQuatSkinTechnique : public CColladaHardwareSkinTechnique {
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;

    // The shared dual-quaternion palette, the unit dual quaternion of P(j) per joint.
    void prepareCache() override;
    void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    unsigned isDirty() const override;

    // The rotation of the affine matrix as the real part, half its translation times the
    // rotation as the dual part.
    static SDualQuaternion dualQuaternionOf(const core::CMatrix4<float>& matrix);

protected:
    bool checkAvailabilityStatic(const video::STechnique& technique) const override;

private:
    // The sub ids of the two parts.
    static constexpr std::uint8_t REAL = 0;
    static constexpr std::uint8_t DUAL = 1;

    struct SIds {
        std::uint16_t Parts[2];
        std::uint16_t WeightMask;
    };
    // By material hash code.
    std::map<std::uint32_t, SIds, std::less<std::uint32_t>,
             core::SAllocator<std::pair<const std::uint32_t, SIds>>>
        m_ids;
};

}  // namespace detail
}  // namespace collada
}  // namespace talvek

// GPU skinning with the palette as an array of bone matrices ("Bone Matrices"). The material
// keeps only as many matrices as its array holds: joints past it are not passed to the shader.
// Renderer thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "talvek/collada/detail/CColladaHardwareSkinTechnique.h"

namespace talvek {
namespace collada {
namespace detail {

class CColladaHardwareMatrixSkinTechnique : public CColladaHardwareSkinTechnique {
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;

    // The shared bone-matrix palette, one P(j) per joint.
    void prepareCache() override;
    void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    unsigned isDirty() const override;

protected:
    bool checkAvailabilityStatic(const video::STechnique& technique) const override;

private:
    struct SIds {
        std::uint16_t BoneMatrices;
        std::uint16_t WeightMask;
    };
    // By material renderer id.
    std::map<std::uint16_t, SIds, std::less<std::uint16_t>,
             core::SAllocator<std::pair<const std::uint16_t, SIds>>>
        m_ids;
};

}  // namespace detail
}  // namespace collada
}  // namespace talvek

// GPU skinning with the palette in a float texture "TextureSkin", 4 x joints by 1 texels: texels
// 4j to 4j+3 hold the rows of P(j). The shader reads it through "Bone Texture" and gets
// 1 / width as "Bone Texture Params". Needs a driver that uploads four-float texels; the texture
// goes to the driver's texture manager and is replaced when the joint count changes. Renderer
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "talvek/collada/detail/CColladaHardwareSkinTechnique.h"

namespace talvek {
namespace collada {
namespace detail {

class CColladaHardwareTextureSkinTechnique : public CColladaHardwareSkinTechnique {
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;

    // Keeps the driver, whose texture manager holds the bone texture.
    bool init(SSkinBuffer& buffer, scene::CMeshBuffer* source, video::IVideoDriver* driver,
              bool flag) override;
    // Writes the palette into the bone texture, made first when there is none of the width.
    void prepareCache() override;
    void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    unsigned isDirty() const override;

    float getInverseTextureWidth() const { return m_inverseWidth; }

protected:
    bool checkAvailabilityStatic(const video::STechnique& technique) const override;

private:
    struct SIds {
        std::uint16_t BoneTexture;
        std::uint16_t BoneTextureParams;
        std::uint16_t WeightMask;
    };

    video::IVideoDriver* m_driver = nullptr;
    float m_inverseWidth = 0;
    // By material hash code.
    std::map<std::uint32_t, SIds, std::less<std::uint32_t>,
             core::SAllocator<std::pair<const std::uint32_t, SIds>>>
        m_ids;
};

}  // namespace detail
}  // namespace collada
}  // namespace talvek

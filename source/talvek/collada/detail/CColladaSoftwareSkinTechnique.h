// CPU skinning: each vertex of a buffer is moved by the bone-matrix palette (shared with the
// matrix technique) into a process buffer bound to the proxy's position and normal streams. On
// the fixed-function drivers a pass whose vertex colours follow a skinned object-space light also
// gets, in Color0, the light vector brought back into bind space. Renderer thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "talvek/collada/detail/IColladaSkinTechnique.h"
#include "talvek/core/SAllocator.h"

namespace talvek {
namespace collada {
namespace detail {

class CColladaSoftwareSkinTechnique : public IColladaSkinTechnique {
public:
    enum E_LIGHT_MODE : std::uint8_t { ELM_NONE = 0, ELM_DIRECTIONAL = 1, ELM_POINT = 2 };

    using IColladaSkinTechnique::IColladaSkinTechnique;

    bool needOutputBuffer() const override { return true; }
    void prepareCache() override;
    // The output lives in a persistent process buffer (the answer) unless `flag` is set.
    bool init(SSkinBuffer& buffer, scene::CMeshBuffer* source, video::IVideoDriver* driver,
              bool flag) override;
    void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    // Any material technique.
    bool checkAvailability(const video::STechnique& technique) override;
    unsigned isDirty() const override;
    unsigned onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                         SSkinBuffer& buffer, scene::CMeshBuffer* source) override;

    E_LIGHT_MODE getLightMode() const { return m_lightMode; }

private:
    // Position, Normal and, with a light mode, Color0, of those the pass-0 shader reads.
    unsigned outputMask(const SSkinBuffer& buffer) const;
    // The light parameter id stored for the buffer's material; 0xFFFF for none.
    std::uint16_t lightIdOf(const SSkinBuffer& buffer) const;

    using LightIds = std::map<std::uint32_t, std::uint16_t, std::less<std::uint32_t>,
                              core::SAllocator<std::pair<const std::uint32_t, std::uint16_t>>>;

    E_LIGHT_MODE m_lightMode = ELM_NONE;
    // Per material hash code, the pass's light parameter (0x8000 | id: a global parameter).
    LightIds m_lightIds;
    video::IVideoDriver* m_driver = nullptr;
};

}  // namespace detail
}  // namespace collada
}  // namespace talvek

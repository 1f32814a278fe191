// One stage of a shader as the driver's API compiles it (a GLSL shader object), with the hash
// under which equal texts share one compiled object. The hash and the size it covers are brought
// up to date on demand. Reference counted: the creator holds the first reference, shaders and the
// shader manager's code cache hold more. Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace io {
class IAttributes;
}

namespace video {

// The stage of a shader code.
enum E_SHADER_TYPE : std::uint8_t {
    EST_VERTEX_SHADER = 4,
    EST_FRAGMENT_SHADER = 14,
    // An empty code, made for reading a shader description into.
    EST_UNKNOWN = 16
};

class IShaderCode : public IReferenceCounted {
public:
    virtual void serializeAttributes(io::IAttributes* out) const = 0;
    virtual void deserializeAttributes(io::IAttributes* in) = 0;
    // Recomputes the hash and the size from the texts.
    virtual void updateHashValue() const = 0;

    std::uint32_t getHashValue() const
    {
        if (m_hashOutdated)
            updateHashValue();
        return m_hashValue;
    }
    // The number of characters the hash covers.
    std::uint32_t getSize() const
    {
        if (m_hashOutdated)
            updateHashValue();
        return m_size;
    }
    bool isHashOutdated() const { return m_hashOutdated; }

protected:
    mutable std::uint32_t m_hashValue = 0;
    mutable bool m_hashOutdated = true;
    mutable std::uint32_t m_size = 0;
};

}  // namespace video
}  // namespace talvek

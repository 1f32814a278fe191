// A named image that lives in the driver: its registry name, its kept pixels (when it keeps
// them), the sampling settings with a word of which changed since the driver applied them, and
// its id in the texture manager. Textures are always handed out in intrusive pointers, so a new
// one starts with no reference and the first pointer takes it. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/dimension2d.h"
#include "talvek/core/rect.h"
#include "talvek/core/stringc.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/E_COLOR_FORMAT.h"
#include "talvek/video/image/CImage.h"

namespace talvek {
namespace video {

class ITexture : public IReferenceCounted {
public:
    // Bits of the state word: settings changed since the driver applied them, and the mip-map
    // bit.
    enum E_STATE : std::uint16_t {
        ETS_MIN_FILTER_CHANGED = 0x01,
        ETS_MAG_FILTER_CHANGED = 0x02,
        ETS_WRAP_U_CHANGED = 0x04,
        ETS_WRAP_V_CHANGED = 0x08,
        ETS_ANISOTROPY_CHANGED = 0x10,
        ETS_MAX_MIP_LEVEL_CHANGED = 0x80,
        ETS_ALL_CHANGED = 0xFF,
        ETS_HAS_MIPMAPS = 0x100
    };
    // Filter values: 0 nearest, 1 linear, 2-5 the mip-mapped forms (nearest/linear within a level,
    // nearest/linear between levels).
    static constexpr std::uint8_t FILTER_LINEAR = 1;
    static constexpr std::uint8_t FILTER_LINEAR_MIPMAP_LINEAR = 5;
    static constexpr std::uint16_t NO_ID = 0xFFFF;

    // The pixels for writing or reading; unlock() hands written pixels to the driver.
    virtual void* lock(bool readOnly) = 0;
    virtual void unlock() = 0;
    virtual core::dimension2d<int> getOriginalSize() const = 0;
    virtual core::dimension2d<int> getSize() const = 0;
    virtual E_DRIVER_TYPE getDriverType() const = 0;
    virtual E_COLOR_FORMAT getColorFormat() const = 0;
    // Bytes per row of the kept pixels.
    virtual unsigned getPitch() const = 0;
    virtual void regenerateMipMapLevels() = 0;
    // Deletes the driver object; the texture can be loaded again.
    virtual void unload() = 0;
    virtual void copyPixelsFromColorBuffer(const core::rect<int>&) {}
    // The driver's resources are gone for good; the texture never calls back into it.
    virtual void releaseDriverSpecificResources() = 0;

    const core::stringc& getName() const { return m_name; }
    void setName(const char* name) { m_name = name ? name : ""; }
    const boost::intrusive_ptr<CImage>& getImage() const { return m_image; }
    void setImage(const boost::intrusive_ptr<CImage>& image) { m_image = image; }

    std::uint8_t getMinFilter() const { return m_minFilter; }
    std::uint8_t getMagFilter() const { return m_magFilter; }
    std::uint8_t getWrapU() const { return m_wrapU; }
    std::uint8_t getWrapV() const { return m_wrapV; }
    float getMaxAnisotropy() const { return m_maxAnisotropy; }
    float getMaxMipLevel() const { return m_maxMipLevel; }
    // Each setter marks its setting changed when the value differs.
    void setMinFilter(std::uint8_t filter)
    {
        setChanging(m_minFilter, filter, ETS_MIN_FILTER_CHANGED);
    }
    void setMagFilter(std::uint8_t filter)
    {
        setChanging(m_magFilter, filter, ETS_MAG_FILTER_CHANGED);
    }
    void setWrapU(std::uint8_t wrap) { setChanging(m_wrapU, wrap, ETS_WRAP_U_CHANGED); }
    void setWrapV(std::uint8_t wrap) { setChanging(m_wrapV, wrap, ETS_WRAP_V_CHANGED); }
    void setMaxAnisotropy(float value)
    {
        setChanging(m_maxAnisotropy, value, ETS_ANISOTROPY_CHANGED);
    }
    void setMaxMipLevel(float level)
    {
        setChanging(m_maxMipLevel, level, ETS_MAX_MIP_LEVEL_CHANGED);
    }

    std::uint16_t getState() const { return m_state; }
    bool hasState(std::uint16_t bits) const { return (m_state & bits) != 0; }
    void setState(std::uint16_t bits, bool on)
    {
        m_state = static_cast<std::uint16_t>(on ? m_state | bits : m_state & ~bits);
    }
    // After the driver applied the settings: the changed bits go, the mip-map bit stays.
    void clearChangedState() { m_state = static_cast<std::uint16_t>(m_state & 0xFF00); }

    std::uint16_t getID() const { return m_id; }
    void setID(std::uint16_t id) { m_id = id; }

protected:
    // No reference yet; every setting changed so that the first update applies them all.
    ITexture(const char* name, const boost::intrusive_ptr<CImage>& image)
        : IReferenceCounted(0), m_name(name ? name : ""), m_image(image)
    {
    }

    template <class T> void setChanging(T& field, T value, std::uint16_t bit)
    {
        if (field != value)
            setState(bit, true);
        field = value;
    }

    core::stringc m_name;
    boost::intrusive_ptr<CImage> m_image;
    std::uint8_t m_minFilter = FILTER_LINEAR;
    std::uint8_t m_magFilter = FILTER_LINEAR;
    std::uint8_t m_wrapU = 0;
    std::uint8_t m_wrapV = 0;
    float m_maxAnisotropy = 1.0f;
    std::uint32_t m_unused[2] = {0, 0};
    float m_maxMipLevel = 0.0f;
    std::uint16_t m_id = NO_ID;
    std::uint16_t m_state = ETS_ALL_CHANGED;
};

}  // namespace video
}  // namespace talvek

// The attribute kinds that refer to objects: a texture (held by a counted reference, together with
// the video driver that turns textures into text and back), a light (a counted reference) and an
// untyped user pointer, which the attribute neither owns nor follows.
// Made by an attribute set, one reference each. Only a texture text that does not narrow whole
// is logged; nothing else fails.
#pragma once

#include <cstddef>

#include "talvek/io/IAttribute.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace io {

class CTextureAttribute : public IAttribute {
public:
    // The driver may be null; it must outlive the attribute.
    CTextureAttribute(const char* name, const boost::intrusive_ptr<video::ITexture>& texture,
                      video::IVideoDriver* driver, bool extraFlag = false);

    boost::intrusive_ptr<video::ITexture> getTexture() const override;
    bool getBool() const override;
    // The texture's text form (textureText.h).
    core::stringc getString() const override;
    core::stringw getStringW() const override;
    // Copies the text, cut to fit out with its terminator (empty text without a texture).
    void getString(char* out, std::size_t outSize) const;

    // A non-empty text names the texture to look up; null or empty text clears it.
    void setString(const char* text) override;
    // The same for a 16-bit text narrowed (core::narrowName); one that does not narrow whole
    // would name another texture than it says, so it is refused (logged) and the texture kept.
    void setString(const char16_t* text) override;
    void setTexture(const boost::intrusive_ptr<video::ITexture>& texture) override;

    E_ATTRIBUTE_KIND getType() const override { return EAK_TEXTURE; }
    const char16_t* getTypeString() const override { return u"texture"; }

private:
    boost::intrusive_ptr<video::ITexture> m_texture;
    video::IVideoDriver* m_driver;
};

// A light's text is "light" while it holds one; no text makes a light, so unlike a texture it
// needs no driver.
class CLightAttribute : public IAttribute {
public:
    CLightAttribute(const char* name, const boost::intrusive_ptr<video::CLight>& light,
                    bool extraFlag = false);

    boost::intrusive_ptr<video::CLight> getLight() const override;
    bool getBool() const override;
    // Always "light".
    core::stringc getString() const override;
    // "light" while a light is held, else empty.
    core::stringw getStringW() const override;
    // "light" while a light is held, else empty text; cut to fit out with its terminator.
    void getString(char* out, std::size_t outSize) const;

    void setString(const char* text) override;
    using IAttribute::setString;
    void setLight(const boost::intrusive_ptr<video::CLight>& light) override;

    E_ATTRIBUTE_KIND getType() const override { return EAK_LIGHT; }
    const char16_t* getTypeString() const override { return u"light"; }

private:
    boost::intrusive_ptr<video::CLight> m_light;
};

// Its text forms are empty: a pointer is run-time state and never stored.
class CUserPointerAttribute : public IAttribute {
public:
    CUserPointerAttribute(const char* name, void* pointer, bool extraFlag = false);

    void* getUserPointer() const override;
    // The pointer's value where an int can hold it (every pointer of a 32-bit target), else 0:
    // a pointer is never cut down to an int.
    int getInt() const override;
    bool getBool() const override;
    // The pointer as "0x" and its hex digits, cut to fit out with its terminator.
    void getString(char* out, std::size_t outSize) const;
    using IAttribute::getString;

    void setUserPointer(void* pointer) override;
    // Reads "0x" and hex digits back; the pointer stays when the text does not match.
    void setString(const char* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_KIND getType() const override { return EAK_USERPOINTER; }
    const char16_t* getTypeString() const override { return u"userPointer"; }

private:
    void* m_pointer;
};

}  // namespace io
}  // namespace talvek

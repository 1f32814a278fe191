/*
 * Keeps a texture, a light or a raw pointer behind the common attribute interface and gives each
 * its own text form. Texture text is looked up through the driver, with 16-bit text narrowed first
 * and handed to the 8-bit setter, while a pointer is parsed from hex digits and a light ignores
 * text. The getters that fill a caller's buffer cut the text to fit.
 */
#include "talvek/io/CReferenceAttributes.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "talvek/core/stringUtils.h"
#include "talvek/io/attributeConversions.h"
#include "talvek/io/textureText.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace io {

namespace {

// The text is an argument, not the format, so a '%' in it is copied unchanged. "light" into 4
// bytes gives "lig" and the terminator; a size of 0 writes nothing.
void copyText(const char* text, char* out, std::size_t outSize)
{
    if (outSize == 0) {
        return;
    }
    std::snprintf(out, outSize, "%s", text);
}

}  // namespace

CTextureAttribute::CTextureAttribute(const char* name,
                                     const boost::intrusive_ptr<video::ITexture>& texture,
                                     video::IVideoDriver* driver, bool extraFlag)
    : IAttribute(name, extraFlag), m_texture(texture), m_driver(driver)
{
}

boost::intrusive_ptr<video::ITexture> CTextureAttribute::getTexture() const
{
    return m_texture;
}

bool CTextureAttribute::getBool() const
{
    return m_texture != nullptr;
}

core::stringc CTextureAttribute::getString() const
{
    return toString(m_texture, m_driver);
}

core::stringw CTextureAttribute::getStringW() const
{
    if (!m_texture) {
        return core::stringw();
    }
    return core::stringc2stringw(getString().c_str());
}

void CTextureAttribute::getString(char* out, std::size_t outSize) const
{
    // The temporary string lives until the end of this full expression, so its c_str() stays valid
    // during the copy.
    copyText(m_texture ? getString().c_str() : "", out, outSize);
}

void CTextureAttribute::setString(const char* text)
{
    if (text && *text != '\0') {
        // The lookup's result replaces the old texture even when it is null.
        m_texture = fromString(core::stringc(text), m_driver);
    } else {
        m_texture = nullptr;
    }
}

void CTextureAttribute::setString(const char16_t* text)
{
    if (!text || *text == u'\0') {
        setString("");
        return;
    }
    core::stringc narrowed;
    if (!core::narrowName(text, narrowed)) {
        // Returning before the 8-bit setter runs is what keeps the old texture.
        os::logFailure("CTextureAttribute::setString",
                       "%s: texture text refused: it narrows to a NUL byte", getName());
        return;
    }
    setString(narrowed.c_str());
}

void CTextureAttribute::setTexture(const boost::intrusive_ptr<video::ITexture>& texture)
{
    m_texture = texture;
}

CLightAttribute::CLightAttribute(const char* name, const boost::intrusive_ptr<video::CLight>& light,
                                 bool extraFlag)
    : IAttribute(name, extraFlag), m_light(light)
{
}

boost::intrusive_ptr<video::CLight> CLightAttribute::getLight() const
{
    return m_light;
}

bool CLightAttribute::getBool() const
{
    return m_light != nullptr;
}

core::stringc CLightAttribute::getString() const
{
    return "light";
}

core::stringw CLightAttribute::getStringW() const
{
    return m_light ? u"light" : u"";
}

void CLightAttribute::getString(char* out, std::size_t outSize) const
{
    copyText(m_light ? "light" : "", out, outSize);
}

void CLightAttribute::setString(const char*) {}

void CLightAttribute::setLight(const boost::intrusive_ptr<video::CLight>& light)
{
    m_light = light;
}

CUserPointerAttribute::CUserPointerAttribute(const char* name, void* pointer, bool extraFlag)
    : IAttribute(name, extraFlag), m_pointer(pointer)
{
}

void* CUserPointerAttribute::getUserPointer() const
{
    return m_pointer;
}

int CUserPointerAttribute::getInt() const
{
    // On a 64-bit target 0x7FFFFFFF gives 2147483647 and 0x80000000 gives 0. A result of 0
    // therefore does not prove that the pointer is null; getBool tells that.
    const std::intptr_t value = reinterpret_cast<std::intptr_t>(m_pointer);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(value);
}

bool CUserPointerAttribute::getBool() const
{
    return m_pointer != nullptr;
}

void CUserPointerAttribute::getString(char* out, std::size_t outSize) const
{
    if (outSize == 0) {
        return;
    }
    // A null pointer gives "0x0", which setString reads back as null.
    std::snprintf(out, outSize, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(m_pointer));
}

void CUserPointerAttribute::setUserPointer(void* pointer)
{
    m_pointer = pointer;
}

void CUserPointerAttribute::setString(const char* text)
{
    std::uintptr_t value = 0;
    // The text must begin with "0x", with no space before it, and whatever follows the digits is
    // ignored. The result is 1 only when a number was converted, so "0x" alone changes nothing.
    if (text && std::sscanf(text, "0x%" SCNxPTR, &value) == 1) {
        m_pointer = reinterpret_cast<void*>(value);
    }
}

}  // namespace io
}  // namespace talvek

/*
 * Keeps an attribute's value as text and parses or formats it on each access, so numbers, booleans
 * and bytes are views of one string. A flag fixed by the constructor says whether the 8-bit or the
 * 16-bit string is the live one; the number and text setters write to that one, and the number
 * getters read it through a narrowed copy. Binary data travels through the 8-bit string as hex
 * digits. The list kind shares none of this and just copies whole arrays in and out.
 */
#include "talvek/io/CStringAttribute.h"

#include <cassert>
#include <cstring>

#include "talvek/core/fast_atof.h"
#include "talvek/core/numberText.h"
#include "talvek/io/attributeConversions.h"

namespace talvek {
namespace io {

namespace {

int hexNibble(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Letters continue after the ten digits: 'b' gives 1 + 10 = 11.
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}

}  // namespace

CStringAttribute::CStringAttribute(const char* name, const char* text, bool extraFlag)
    : IAttribute(name, extraFlag), m_text(text ? text : ""), m_isWide(false)
{
}

CStringAttribute::CStringAttribute(const char* name, const char16_t* text, bool extraFlag)
    : IAttribute(name, extraFlag), m_textW(text ? text : u""), m_isWide(true)
{
}

CStringAttribute::CStringAttribute(const char* name, const void* data, int length, bool extraFlag)
    : IAttribute(name, extraFlag), m_isWide(false)
{
    // Runs after m_isWide is false, so the hex digits land in the live text. Called from a
    // constructor, it resolves to this class's setBinary, also while a CBinaryAttribute is being
    // built.
    setBinary(data, length);
}

core::stringc CStringAttribute::activeText() const
{
    return m_isWide ? core::stringw2stringc(m_textW.c_str()) : m_text;
}

int CStringAttribute::getInt() const
{
    // The copy from activeText lives until the end of this full expression, so its c_str() must
    // not be kept in a variable for later use.
    return detail::textToInt(activeText().c_str());
}

float CStringAttribute::getFloat() const
{
    float value = 0.0f;
    core::fast_atof_move(activeText().c_str(), value);
    return value;
}

bool CStringAttribute::getBool() const
{
    return detail::equalsIgnoringCase(activeText().c_str(), "true");
}

core::stringc CStringAttribute::getString() const
{
    return activeText();
}

core::stringw CStringAttribute::getStringW() const
{
    return m_isWide ? m_textW : core::stringc2stringw(m_text.c_str());
}

void CStringAttribute::getBinary(void* out, int maxLength) const
{
    if (maxLength <= 0) {
        return;
    }
    unsigned char* bytes = static_cast<unsigned char*>(out);
    // Bytes the text does not reach stay 0: "4fa" read into 4 bytes gives 4f a0 00 00.
    std::memset(bytes, 0, static_cast<size_t>(maxLength));
    const char* text = m_text.c_str();
    for (int i = 0; i < maxLength && *text != '\0'; ++i) {
        int value = hexNibble(*text++) << 4;
        // With an odd number of digits the last one fills the high nibble alone; without this test
        // the pointer would step past the terminator.
        if (*text != '\0') {
            value |= hexNibble(*text++);
        }
        bytes[i] = static_cast<unsigned char>(value);
    }
}

void CStringAttribute::setInt(int value)
{
    if (m_isWide) {
        m_textW = core::int2stringw(value);
    } else {
        m_text = core::int2stringc(value);
    }
}

void CStringAttribute::setFloat(float value)
{
    if (m_isWide) {
        m_textW = core::float2stringw(value);
    } else {
        m_text = core::float2stringc(value);
    }
}

void CStringAttribute::setString(const char* text)
{
    if (m_isWide) {
        m_textW = core::stringc2stringw(text);
    } else {
        m_text = text ? text : "";
    }
}

void CStringAttribute::setString(const char16_t* text)
{
    if (m_isWide) {
        m_textW = text ? text : u"";
    } else {
        m_text = core::stringw2stringc(text);
    }
}

void CStringAttribute::setBinary(const void* data, int length)
{
    static const char kDigits[] = "0123456789abcdef";
    // Null data is accepted when there are no bytes to read; the text then ends up empty.
    assert(data != nullptr || length <= 0);
    m_text.clear();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i) {
        // The bytes are unsigned, so the shift yields an index from 0 to 15: 0x4f appends '4',
        // then 'f'.
        m_text.push_back(kDigits[bytes[i] >> 4]);
        m_text.push_back(kDigits[bytes[i] & 0x0F]);
    }
}

CStringWArrayAttribute::CStringWArrayAttribute(const char* name, const StringWArray& texts,
                                               bool extraFlag)
    : IAttribute(name, extraFlag), m_texts(texts)
{
}

StringWArray CStringWArrayAttribute::getArray() const
{
    return m_texts;
}

void CStringWArrayAttribute::setArray(const StringWArray& texts)
{
    m_texts = texts;
}

}  // namespace io
}  // namespace talvek

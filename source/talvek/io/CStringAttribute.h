// The text attribute kinds. CStringAttribute holds 8-bit or 16-bit text (chosen at construction;
// only that text is used) and converts it to numbers on demand; CBinaryAttribute is the same
// text holding binary data as lowercase hex, two digits per byte, high nibble first;
// CStringWArrayAttribute holds a list of 16-bit texts and has empty text forms.
// Made by an attribute set, one reference each.
#pragma once

#include "talvek/io/IAttribute.h"

namespace talvek {
namespace io {

class CStringAttribute : public IAttribute {
public:
    // A null text counts as empty text.
    CStringAttribute(const char* name, const char* text, bool extraFlag = false);
    CStringAttribute(const char* name, const char16_t* text, bool extraFlag = false);
    // 8-bit text holding the hex coding of the bytes.
    CStringAttribute(const char* name, const void* data, int length, bool extraFlag = false);

    int getInt() const override;
    float getFloat() const override;
    // True when the text is "true", ignoring case.
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;
    // Decodes the 8-bit text's hex pairs into at most maxLength bytes, zeroing those first;
    // characters other than '0'-'9' and 'a'-'f' count as 0.
    void getBinary(void* out, int maxLength) const override;

    void setInt(int value) override;
    void setFloat(float value) override;
    void setString(const char* text) override;
    void setString(const char16_t* text) override;
    void setBinary(const void* data, int length) override;

    E_ATTRIBUTE_KIND getType() const override { return EAK_STRING; }
    const char16_t* getTypeString() const override { return u"string"; }

private:
    // The active text narrowed (a copy) or the 8-bit text itself.
    core::stringc activeText() const;

    core::stringc m_text;
    core::stringw m_textW;
    bool m_isWide;
};

class CBinaryAttribute : public CStringAttribute {
public:
    using CStringAttribute::CStringAttribute;

    E_ATTRIBUTE_KIND getType() const override { return EAK_BINARY; }
    const char16_t* getTypeString() const override { return u"binary"; }
};

class CStringWArrayAttribute : public IAttribute {
public:
    CStringWArrayAttribute(const char* name, const StringWArray& texts, bool extraFlag = false);

    StringWArray getArray() const override;
    void setArray(const StringWArray& texts) override;

    E_ATTRIBUTE_KIND getType() const override { return EAK_STRINGWARRAY; }
    const char16_t* getTypeString() const override { return u"stringwarray"; }

private:
    StringWArray m_texts;
};

}  // namespace io
}  // namespace talvek

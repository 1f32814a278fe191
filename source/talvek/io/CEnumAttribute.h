// An enumeration attribute: a value text and the list of literals it may take. The value is
// never checked against the literals; its index is looked up ignoring case. Made by an attribute
// set, one reference.
#pragma once

#include "talvek/io/IAttribute.h"

namespace talvek {
namespace io {

class CEnumAttribute : public IAttribute {
public:
    // The literal list is null-terminated; null means none.
    CEnumAttribute(const char* name, const char* value, const char* const* literals,
                   bool extraFlag = false);

    // The index of the first literal equal to the value ignoring case, -1 when none is.
    int getInt() const override;
    float getFloat() const override;
    // getInt() != 0: the first literal reads false, an unmatched value true.
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;
    const char* getEnum() const override;

    // The value becomes literal `value`, or empty text when there is no such literal.
    void setInt(int value) override;
    void setFloat(float value) override;
    void setString(const char* text) override;
    using IAttribute::setString;
    // Appends the literals to those already held, then takes the value.
    void setEnum(const char* value, const char* const* literals) override;

    const StringCArray& getLiterals() const { return m_literals; }

    E_ATTRIBUTE_KIND getType() const override { return EAK_ENUM; }
    const char16_t* getTypeString() const override { return u"enum"; }

private:
    core::stringc m_value;
    StringCArray m_literals;
};

}  // namespace io
}  // namespace talvek

// The scalar attribute kinds: int, float and bool. Each holds one value; their text forms are
// "%d", the "%g" form and "true"/"false". Made by an attribute set, one reference each.
#pragma once

#include "talvek/io/IAttribute.h"

namespace talvek {
namespace io {

class CIntAttribute : public IAttribute {
public:
    CIntAttribute(const char* name, int value, bool extraFlag = false);

    int getInt() const override;
    float getFloat() const override;
    bool getBool() const override;
    core::stringw getStringW() const override;

    void setInt(int value) override;
    void setFloat(float value) override;
    // atoi of the text.
    void setString(const char* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_KIND getType() const override { return EAK_INT; }
    const char16_t* getTypeString() const override { return u"int"; }

private:
    int m_value;
};

class CFloatAttribute : public IAttribute {
public:
    CFloatAttribute(const char* name, float value, bool extraFlag = false);

    int getInt() const override;
    float getFloat() const override;
    bool getBool() const override;
    core::stringw getStringW() const override;

    void setInt(int value) override;
    void setFloat(float value) override;
    // The engine's float grammar (fast_atof_move).
    void setString(const char* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_KIND getType() const override { return EAK_FLOAT; }
    const char16_t* getTypeString() const override { return u"float"; }

private:
    float m_value;
};

class CBoolAttribute : public IAttribute {
public:
    CBoolAttribute(const char* name, bool value, bool extraFlag = false);

    int getInt() const override;
    float getFloat() const override;
    bool getBool() const override;
    core::stringw getStringW() const override;

    void setInt(int value) override;
    void setFloat(float value) override;
    void setBool(bool value) override;
    // True only for exactly "true" (case-sensitive).
    void setString(const char* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_KIND getType() const override { return EAK_BOOL; }
    const char16_t* getTypeString() const override { return u"bool"; }

private:
    bool m_value;
};

}  // namespace io
}  // namespace talvek

/*
 * Stores one int, float or bool per attribute and converts at the boundary: setters turn their
 * argument into the stored type at once, getters derive the requested type from it. What a setter
 * drops is gone for later getters, so a fraction put into the int kind cannot be read back. The
 * objects share no state and need no order of calls.
 */
#include "talvek/io/CScalarAttributes.h"

#include <cstring>

#include "talvek/core/fast_atof.h"
#include "talvek/core/numberText.h"
#include "talvek/io/attributeConversions.h"

namespace talvek {
namespace io {

CIntAttribute::CIntAttribute(const char* name, int value, bool extraFlag)
    : IAttribute(name, extraFlag), m_value(value)
{
}

int CIntAttribute::getInt() const
{
    return m_value;
}

float CIntAttribute::getFloat() const
{
    // Exact up to 2^24 in magnitude; beyond that precision is lost, so 16777217 reads as
    // 16777216.0.
    return static_cast<float>(m_value);
}

bool CIntAttribute::getBool() const
{
    return m_value != 0;
}

core::stringw CIntAttribute::getStringW() const
{
    return core::int2stringw(m_value);
}

void CIntAttribute::setInt(int value)
{
    m_value = value;
}

void CIntAttribute::setFloat(float value)
{
    m_value = detail::truncateToInt(value);
}

void CIntAttribute::setString(const char* text)
{
    m_value = detail::textToInt(text);
}

CFloatAttribute::CFloatAttribute(const char* name, float value, bool extraFlag)
    : IAttribute(name, extraFlag), m_value(value)
{
}

int CFloatAttribute::getInt() const
{
    return detail::truncateToInt(m_value);
}

float CFloatAttribute::getFloat() const
{
    return m_value;
}

bool CFloatAttribute::getBool() const
{
    // No tolerance is applied: 0.25 and NaN are true, -0.0 is false because it compares equal to
    // 0.
    return m_value != 0.0f;
}

core::stringw CFloatAttribute::getStringW() const
{
    return core::float2stringw(m_value);
}

void CFloatAttribute::setInt(int value)
{
    m_value = static_cast<float>(value);
}

void CFloatAttribute::setFloat(float value)
{
    m_value = value;
}

void CFloatAttribute::setString(const char* text)
{
    // Zeroed first so that the previous value cannot survive text from which the parser stores
    // nothing.
    m_value = 0.0f;
    core::fast_atof_move(text ? text : "", m_value);
}

CBoolAttribute::CBoolAttribute(const char* name, bool value, bool extraFlag)
    : IAttribute(name, extraFlag), m_value(value)
{
}

int CBoolAttribute::getInt() const
{
    return m_value ? 1 : 0;
}

float CBoolAttribute::getFloat() const
{
    return m_value ? 1.0f : 0.0f;
}

bool CBoolAttribute::getBool() const
{
    return m_value;
}

core::stringw CBoolAttribute::getStringW() const
{
    return m_value ? u"true" : u"false";
}

void CBoolAttribute::setInt(int value)
{
    m_value = value != 0;
}

void CBoolAttribute::setFloat(float value)
{
    m_value = value != 0.0f;
}

void CBoolAttribute::setBool(bool value)
{
    m_value = value;
}

void CBoolAttribute::setString(const char* text)
{
    // The null test comes first because strcmp needs a real string; null text stores false.
    m_value = text && std::strcmp(text, "true") == 0;
}

}  // namespace io
}  // namespace talvek

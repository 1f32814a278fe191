/*
 * Holds a value text beside a list of literals and converts between the two. The text is the only
 * stored value: numeric reads go through getInt, which searches the literals for it, while setInt
 * and setFloat turn an index back into text. A value that matches no literal is therefore kept as
 * text and reads as index -1.
 */
#include "talvek/io/CEnumAttribute.h"

#include "talvek/io/attributeConversions.h"

namespace talvek {
namespace io {

CEnumAttribute::CEnumAttribute(const char* name, const char* value, const char* const* literals,
                               bool extraFlag)
    : IAttribute(name, extraFlag)
{
    setEnum(value, literals);
}

int CEnumAttribute::getInt() const
{
    for (size_t i = 0; i < m_literals.size(); ++i) {
        if (detail::equalsIgnoringCase(m_literals[i].c_str(), m_value.c_str())) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

float CEnumAttribute::getFloat() const
{
    return static_cast<float>(getInt());
}

bool CEnumAttribute::getBool() const
{
    return getInt() != 0;
}

core::stringc CEnumAttribute::getString() const
{
    return m_value;
}

core::stringw CEnumAttribute::getStringW() const
{
    return core::stringc2stringw(m_value.c_str());
}

const char* CEnumAttribute::getEnum() const
{
    return m_value.c_str();
}

void CEnumAttribute::setInt(int value)
{
    // With literals "low" and "high", 1 stores "high", while 5 or -1 clears the value, and getInt
    // then gives -1 unless a literal is itself empty.
    if (value >= 0 && static_cast<size_t>(value) < m_literals.size()) {
        m_value = m_literals[static_cast<size_t>(value)];
    } else {
        m_value.clear();
    }
}

void CEnumAttribute::setFloat(float value)
{
    setInt(detail::truncateToInt(value));
}

void CEnumAttribute::setString(const char* text)
{
    m_value = text ? text : "";
}

void CEnumAttribute::setEnum(const char* value, const char* const* literals)
{
    for (; literals && *literals; ++literals) {
        m_literals.emplace_back(*literals);
    }
    setString(value);
}

}  // namespace io
}  // namespace talvek

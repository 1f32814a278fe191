/*
 * Decodes both text forms behind one cursor that counts in bytes: the constructor picks the step
 * and the start, operator* reads the unit there and the postfix ++ moves on. Length and StrChr run
 * it until a unit reads as 0.
 */
#include "generic/texts/StringIterator.h"

namespace {

bool hasMarker(const char* text)
{
    return text && static_cast<unsigned char>(text[0]) == 0xFF &&
           static_cast<unsigned char>(text[1]) == 0xFE;
}

}  // namespace

StringIterator::StringIterator(const char* text, bool forceUnicode)
    : m_text(reinterpret_cast<const unsigned char*>(text))
{
    if (hasMarker(text)) {
        m_step = 2;
        m_position = 2;
    }
    if (forceUnicode)
        m_step = 2;
}

int StringIterator::operator*() const
{
    if (!m_text)
        return 0;
    const unsigned char* unit = m_text + m_position;
    if (m_step == 1)
        return unit[0];
    if (m_step != 2)
        return 0;
    if (unit[1] == 2)
        return unit[0];
    return unit[0] | unit[1] << 8;
}

StringIterator StringIterator::operator++(int)
{
    StringIterator before = *this;
    m_position += m_step;
    return before;
}

bool StringIterator::IsUnicode(const char* text)
{
    return StringIterator(text, false).m_step == 2;
}

int StringIterator::Length(const char* text)
{
    if (!text)
        return 0;
    int length = 0;
    for (StringIterator it(text, false); *it != 0; it++)
        ++length;
    return length;
}

const char* StringIterator::Start(const char* text)
{
    return hasMarker(text) ? text + 2 : text;
}

// The result points into the text as passed, marker included: for FF FE 41 00 42 00 and the value
// 0x42 it is text + 4. Searching for 0 gives null, as the loop ends there first.
char* StringIterator::StrChr(char* text, int value)
{
    if (!text)
        return nullptr;
    for (StringIterator it(text, false); *it != 0; it++) {
        if (*it == value)
            return text + it.m_position;
    }
    return nullptr;
}

/*
 * Builds each new text in a fresh block and takes it over once complete; Set runs Append on an
 * empty Text and moves the result in.
 */
#include "core/Text.h"

#include <cstring>

namespace sonvel {

bool Text::Set(const char* text, size_t length)
{
    Text copy;
    if (!copy.Append(text, length))
        return false;
    *this = std::move(copy);
    return true;
}

bool Text::Append(const char* text, size_t length)
{
    if (!text)
        text = "";
    if (length == npos)
        length = std::strlen(text);
    char* joined = static_cast<char*>(AllocArray(m_length + length + 1, 1));
    if (!joined)
        return false;
    if (m_length)
        std::memcpy(joined, m_text, m_length);
    std::memcpy(joined + m_length, text, length);
    joined[m_length + length] = 0;
    // Freed after both copies, so text may point into this object's own block.
    SonvelFree(m_text);
    m_text = joined;
    m_length += length;
    return true;
}

}  // namespace sonvel

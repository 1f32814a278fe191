/*
 * Converts text between 8-bit and 16-bit units, draws random strings and compares 16-bit texts.
 * narrowName checks the whole text before calling stringw2stringc, so a refusal leaves its output
 * as it was. Widening and then narrowing restores the original bytes, because sign extension keeps
 * the low byte: 0xE9 becomes 0xFFE9, then 0xE9 again.
 */
#include "talvek/core/stringUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace talvek {
namespace core {

stringw stringc2stringw(const char* text)
{
    stringw result;
    if (text == nullptr) {
        return result;
    }
    result.reserve(std::strlen(text));
    for (const char* p = text; *p != 0; ++p) {
        const signed char byte = static_cast<signed char>(*p);
        result.push_back(static_cast<char16_t>(static_cast<short>(byte)));
    }
    return result;
}

stringc stringw2stringc(const char16_t* text)
{
    stringc result;
    if (text == nullptr) {
        return result;
    }
    result.reserve(std::char_traits<char16_t>::length(text));
    for (const char16_t* p = text; *p != 0; ++p) {
        result.push_back(static_cast<char>(*p & 0xFF));
    }
    return result;
}

bool narrowName(const char16_t* text, stringc& name)
{
    if (text == nullptr || *text == 0) {
        return false;
    }
    for (const char16_t* p = text; *p != 0; ++p) {
        if ((*p & 0xFF) == 0) {
            return false;
        }
    }
    name = stringw2stringc(text);
    return true;
}

stringc randomString(int count)
{
    static const char kAlphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    stringc result;
    // A negative count cast to size_t would request an enormous reservation.
    if (count > 0) {
        result.reserve(static_cast<size_t>(count));
    }
    for (int i = 0; i < count; ++i) {
        // lrand48 is never negative, so the index stays within 0 to 61 and misses the array's
        // closing NUL.
        result.push_back(kAlphabet[lrand48() % 62]);
    }
    return result;
}

}  // namespace core

int WCSCMP(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b) {
        const unsigned int ua = *a;
        const unsigned int ub = *b;
        // Checked before the end test, so when one text ends first its 0 sorts below the other's
        // unit.
        if (ua != ub) {
            return ua < ub ? -1 : 1;
        }
        if (ua == 0) {
            return 0;
        }
    }
}

}  // namespace talvek

/*
 * Parses decimal integers and compares ASCII text by fixed character ranges, so the process locale
 * cannot change a result.
 */
#include "talvek/io/attributeConversions.h"

namespace talvek {
namespace io {
namespace detail {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int textToInt(const char* text)
{
    if (!text) {
        return 0;
    }
    while (isSpace(*text)) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // Accumulated as a negative number, whose range holds INT_MIN.
    long long value = 0;
    // Digits are subtracted, so "42" runs 0, -4, -42. The range check after each digit ends the
    // loop long before long long could overflow.
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 - (*text - '0');
        if (value < std::numeric_limits<int>::min()) {
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        }
    }
    if (negative) {
        return static_cast<int>(value);
    }
    // "2147483648" arrives here as -2147483648, which passes the loop's check but has no positive
    // int, so it saturates to 2147483647.
    return value < -std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                    : static_cast<int>(-value);
}

bool equalsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (toLower(*a) != toLower(*b)) {
            return false;
        }
    }
    // At least one text has ended here, so "abc" against "abcd" gives false. Neither pointer may
    // be null.
    return *a == *b;
}

}  // namespace detail
}  // namespace io
}  // namespace talvek

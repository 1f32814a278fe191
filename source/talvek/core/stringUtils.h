// Text helpers: widening and narrowing between the engine's 8-bit and 16-bit strings, random
// names, and the comparison of 16-bit texts.
#pragma once

#include "talvek/core/stringc.h"

namespace talvek {
namespace core {

// Each byte, taken as signed, becomes one 16-bit unit (bytes 0x80-0xFF become 0xFF80-0xFFFF);
// null gives the empty string.
stringw stringc2stringw(const char* text);

// Each 16-bit unit keeps only its low byte; null gives the empty string.
stringc stringw2stringc(const char16_t* text);

// Narrows a 16-bit text that is to name something (a shader, a parameter, an attribute) by the
// rule of stringw2stringc. False, with `name` untouched, when the text is null or empty, or when
// a unit's low byte is 0 (U+0100, U+6C00, ...): that NUL would cut the name short, or leave none,
// wherever it is used as a C string, so the name must be refused rather than registered cut.
bool narrowName(const char16_t* text, stringc& name);

// `count` characters drawn from the 62 digits and letters with the C library's lrand48 (seeded
// by the application); no characters for a count of 0 or less.
stringc randomString(int count);

}  // namespace core

// Compares two zero-terminated 16-bit texts unit by unit as unsigned values: -1, 0 or 1; a text
// that is a prefix of the other orders first.
int WCSCMP(const char16_t* a, const char16_t* b);

}  // namespace talvek

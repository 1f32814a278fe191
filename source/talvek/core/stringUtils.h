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

// `count` characters drawn from the 62 digits and letters with the C library's lrand48 (seeded
// by the application); no characters for a count of 0 or less.
stringc randomString(int count);

}  // namespace core

// Compares two zero-terminated 16-bit texts unit by unit as unsigned values: -1, 0 or 1; a text
// that is a prefix of the other orders first.
int WCSCMP(const char16_t* a, const char16_t* b);

}  // namespace talvek

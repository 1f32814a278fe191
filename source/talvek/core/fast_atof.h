#pragma once

namespace talvek {
namespace core {

// Reads a float from the start of text with the engine's own number grammar, which never
// depends on the process locale:
//   number   := ['-'] digits [ '.' digits [ 'e' ['-' | '+'] digits ] ]
// Digits accumulate into a 32-bit unsigned integer that wraps past 2^32. No leading '+', no
// leading white space and no uppercase 'E' are accepted; an 'e' counts as an exponent only after a
// '.', so "1e5" reads 1 and stops at the 'e'. A text without a number reads 0.
// Returns the position after the last character taken (text itself when nothing was taken).
const char* fast_atof_move(const char* text, float& out);

}  // namespace core
}  // namespace talvek

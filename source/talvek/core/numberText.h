// Numbers as engine text. Integers are written as "%d"; floats as a default output string stream
// writes a double (general notation, 6 significant digits, like "%g"). Both always use the C
// locale's forms, whatever locale the process runs in.
#pragma once

#include "talvek/core/stringc.h"

namespace talvek {
namespace core {

stringc int2stringc(int value);
stringw int2stringw(int value);

stringc float2stringc(float value);
stringw float2stringw(float value);

}  // namespace core
}  // namespace talvek

// TEMPORARY stand-in for the math branch's widening helper, until that branch lands.
#include "talvek/core/stringc.h"

namespace talvek {
namespace core {

stringw stringc2stringw(const char* text)
{
    stringw out;
    for (; text && *text; ++text)
        out += static_cast<char16_t>(static_cast<signed char>(*text));
    return out;
}

}  // namespace core
}  // namespace talvek

// TEMPORARY stand-in for the math branch's narrowing helper, until that branch lands.
#include "talvek/core/stringc.h"

namespace talvek {
namespace core {

stringc stringw2stringc(const char16_t* text)
{
    stringc out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text & 0xFF);
    return out;
}

}  // namespace core
}  // namespace talvek

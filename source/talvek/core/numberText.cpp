#include "talvek/core/numberText.h"

#include <locale.h>

#include <cstdio>

#include "talvek/core/stringUtils.h"

namespace talvek {
namespace core {

namespace {

// Room for "%d" of any int and "%g" of any float, terminator included.
constexpr int kScratchSize = 16;

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Formats into scratch under the C locale, so that a comma-decimal process locale never shows.
void formatFloat(float value, char (&scratch)[kScratchSize])
{
    const locale_t previous = uselocale(cLocale());
    std::snprintf(scratch, sizeof scratch, "%g", static_cast<double>(value));
    uselocale(previous);
}

}  // namespace

stringc int2stringc(int value)
{
    char scratch[kScratchSize];
    std::snprintf(scratch, sizeof scratch, "%d", value);
    return stringc(scratch);
}

stringw int2stringw(int value)
{
    char scratch[kScratchSize];
    std::snprintf(scratch, sizeof scratch, "%d", value);
    return stringc2stringw(scratch);
}

stringc float2stringc(float value)
{
    char scratch[kScratchSize];
    formatFloat(value, scratch);
    return stringc(scratch);
}

stringw float2stringw(float value)
{
    char scratch[kScratchSize];
    formatFloat(value, scratch);
    return stringc2stringw(scratch);
}

}  // namespace core
}  // namespace talvek

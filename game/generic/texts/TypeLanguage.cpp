/*
 * Maps a language number to its two-letter code, with null for a number outside the table.
 */
#include "generic/texts/TypeLanguage.h"

const char* const Language_Names[kLanguageCount] = {"en", "fr", "de", "it", "sp", "jp",
                                                    "kr", "cn", "br", "sc", "tc", "ru"};

const char* GetLanguageNames(int language)
{
    return language >= 0 && language < kLanguageCount ? Language_Names[language] : nullptr;
}

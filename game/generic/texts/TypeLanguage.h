// The game's languages and their codes, which name the string-table resources.
#pragma once

enum TypeLanguage {
    LANGUAGE_EN = 0,
    LANGUAGE_FR,
    LANGUAGE_DE,
    LANGUAGE_IT,
    LANGUAGE_SP,
    LANGUAGE_JP,
    LANGUAGE_KR,
    LANGUAGE_CN,
    LANGUAGE_BR,
    LANGUAGE_SC,
    LANGUAGE_TC,
    LANGUAGE_RU,
    LANGUAGE_NONE,  // before the first language is set
};

constexpr int kLanguageCount = LANGUAGE_NONE;

extern const char* const Language_Names[kLanguageCount];

// The code of a language; null outside 0 to 11.
const char* GetLanguageNames(int language);

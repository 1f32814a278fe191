// The seven fonts of the current language: created again by LoadFonts when the language
// changes, published in slots 0 to 6, with slots 1 and 2 and slots 3 and 4 highlight partners
// of each other. One instance (Get), made by the application; renderer thread only.
#pragma once

#include <memory>

#include "generic/texts/CFont.h"

class CFontMgr {
public:
    static constexpr int FONT_COUNT = 7;

    CFontMgr();
    ~CFontMgr();
    CFontMgr(const CFontMgr&) = delete;
    CFontMgr& operator=(const CFontMgr&) = delete;
    static CFontMgr* Get() { return s_instance; }

    // Null out of range or before the first LoadFonts.
    CFont* GetFont(int slot) const;
    // The language index of the string tables.
    void LoadFonts(int language);
    // Unloads every font's sprite data and destroys the fonts.
    void ReleaseFonts();

private:
    static CFontMgr* s_instance;
    CFont* m_slots[FONT_COUNT] = {};
    std::unique_ptr<CFont> m_owned[FONT_COUNT];
};

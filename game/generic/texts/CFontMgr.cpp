/*
 * Turns a language index into seven loaded fonts by way of constant tables of resource numbers and
 * spacings. LoadFonts drops the previous set, builds a font from each spec, publishes raw pointers
 * to them and only then links the highlight partners, since a link needs both fonts to exist.
 * m_owned holds the fonts and m_slots merely points at them, so ReleaseFonts clears both together.
 */
#include "generic/texts/CFontMgr.h"

#include "generic/res/FileManager.h"
#include "generic/texts/TypeLanguage.h"

CFontMgr* CFontMgr::s_instance = nullptr;

namespace {

struct FontSpec {
    int sprite;
    int table;  // the character table
    int lineSpacing;
    int charSpacing;
    bool asianMap;
    bool autoLineBreak;
};

// Slots 0 to 4 of a language; slots 1 and 2 are two fonts made alike.
struct LanguageFonts {
    FontSpec slot0;
    FontSpec slots12;
    // Slots 3 and 4 name the same character table in each language: while highlighting,
    // CFont::PaintChar swaps in the partner's sprite data, texture and colour but keeps the glyph
    // number and the advance worked out with the font being drawn.
    FontSpec slot3;
    FontSpec slot4;
    bool colouredPartners;  // slots 3 and 4 in their own colours, not white
};

constexpr LanguageFonts kWestern = {{119, 124, 6, -1, false, false},
                                    {40, 124, -1, -2, false, false},
                                    {103, 124, -2, -1, false, false},
                                    {72, 124, -2, -1, false, false},
                                    false};
constexpr LanguageFonts kFrench = {{118, 124, 6, -1, false, false},
                                   {9, 124, -1, -2, false, false},
                                   {68, 124, -2, -1, false, false},
                                   {71, 124, -2, -1, false, false},
                                   false};
constexpr LanguageFonts kJapanese = {{14, 13, 2, -2, true, false},
                                     {14, 13, 0, -2, true, false},
                                     {77, 76, 2, 1, true, false},
                                     {77, 76, 2, 1, true, false},
                                     true};
constexpr LanguageFonts kKorean = {{21, 20, 2, -2, false, false},
                                   {21, 20, 0, -2, false, false},
                                   {84, 83, -1, 1, false, false},
                                   {84, 83, -1, 1, false, false},
                                   true};

// The languages whose slots 1 and 2 are slot 0's font and slots 3 and 4 alike, breaking lines
// anywhere.
constexpr LanguageFonts autoBreakFonts(int sprite, int table, int partnerSprite, int partnerTable)
{
    return {{sprite, table, 0, -2, false, true},
            {sprite, table, 0, -2, false, true},
            {partnerSprite, partnerTable, -1, 1, false, true},
            {partnerSprite, partnerTable, -1, 1, false, true},
            true};
}
constexpr LanguageFonts kChinese = autoBreakFonts(5, 4, 64, 63);
constexpr LanguageFonts kSimplifiedChinese = autoBreakFonts(37, 36, 100, 99);
constexpr LanguageFonts kTraditionalChinese = autoBreakFonts(46, 45, 109, 108);
constexpr LanguageFonts kRussian = autoBreakFonts(29, 28, 92, 91);

constexpr FontSpec kSlot5 = {128, 123, 0, -3, false, false};
constexpr FontSpec kSlot6 = {52, 122, 0, -1, false, false};

// Alpha comes first, then red, green and blue: 0xFF00E0FF is opaque with no red, green 0xE0 and
// full blue.
constexpr unsigned kSlot3Colour = 0xFF00E0FFu;
constexpr unsigned kSlot4Colour = 0xFF00FF2Cu;

// An index without a case of its own, LANGUAGE_DE for one, gets the Western set. The result refers
// to a constant that lasts as long as the program, so LoadFonts may keep pointers into it.
const LanguageFonts& languageFonts(int language)
{
    switch (language) {
    case LANGUAGE_FR:
        return kFrench;
    case LANGUAGE_JP:
        return kJapanese;
    case LANGUAGE_KR:
        return kKorean;
    case LANGUAGE_CN:
        return kChinese;
    case LANGUAGE_SC:
        return kSimplifiedChinese;
    case LANGUAGE_TC:
        return kTraditionalChinese;
    case LANGUAGE_RU:
        return kRussian;
    default:
        return kWestern;
    }
}

// Hands back a font object whether or not its sprite loaded, so LoadFonts can link partners
// without null tests; HasData tells later if there is sprite data.
std::unique_ptr<CFont> makeFont(const FontSpec& spec)
{
    auto font = std::make_unique<CFont>();
    font->Load(spec.sprite);
    font->LoadFontTable(spec.table);
    font->SetLineSpacing(spec.lineSpacing);
    font->SetCharSpacing(spec.charSpacing);
    font->SetUseAssianMap(spec.asianMap);
    font->SetAutoLineBreak(spec.autoLineBreak);
    return font;
}

}  // namespace

CFontMgr::CFontMgr()
{
    s_instance = this;
}

CFontMgr::~CFontMgr()
{
    ReleaseFonts();
    if (s_instance == this)
        s_instance = nullptr;
}

// The pointer is borrowed: the next LoadFonts or ReleaseFonts destroys the font, so fetch it again
// afterwards.
CFont* CFontMgr::GetFont(int slot) const
{
    return slot >= 0 && slot < FONT_COUNT ? m_slots[slot] : nullptr;
}

void CFontMgr::LoadFonts(int language)
{
    ReleaseFonts();
    const LanguageFonts& fonts = languageFonts(language);
    const FontSpec* const specs[FONT_COUNT] = {
        &fonts.slot0, &fonts.slots12, &fonts.slots12, &fonts.slot3, &fonts.slot4, &kSlot5, &kSlot6};
    for (int slot = 0; slot < FONT_COUNT; ++slot)
        m_owned[slot] = makeFont(*specs[slot]);
    for (int slot = 0; slot < FONT_COUNT; ++slot)
        m_slots[slot] = m_owned[slot].get();
    m_slots[1]->SetHilightFont(m_slots[2]);
    m_slots[2]->SetHilightFont(m_slots[1]);
    m_slots[3]->SetHilightFont(m_slots[4]);
    m_slots[4]->SetHilightFont(m_slots[3]);
    if (fonts.colouredPartners) {
        m_slots[3]->SetVertexColor(talvek::video::SColor::fromA8R8G8B8(kSlot3Colour));
        m_slots[4]->SetVertexColor(talvek::video::SColor::fromA8R8G8B8(kSlot4Colour));
    }
}

// A second call finds null owners and does nothing, which lets both LoadFonts and the destructor
// call it whatever came before.
void CFontMgr::ReleaseFonts()
{
    for (int slot = 0; slot < FONT_COUNT; ++slot) {
        m_slots[slot] = nullptr;
        std::unique_ptr<CFont>& font = m_owned[slot];
        // A sprite that did not load holds no block to let go.
        if (font && font->HasData() && FileManager::s_mgr)
            FileManager::s_mgr->_Unload(font->GetResourceId());
        // Destroyed only after _Unload, which needs the resource id the font still holds.
        font.reset();
    }
}

// A sprite font: a sprite whose frame 0 holds one frame module per glyph, and a character table
// that maps character codes to glyphs (code k is glyph k). Measures, wraps and draws UTF-8 text
// with alignment, highlighting (a partner font between two "^"), inline icons, a typewriter
// limit and the sprite's scale. Public drawing calls take the logical 480 x 320 screen, the
// _NoTrans calls screen pixels; the pixel ratios are taken from the viewport at creation.
// Owned by the font manager (CFontMgr); renderer thread only.
//
// Character table resource, little-endian: uint16 values; the first is skipped, the others are
// the glyphs' character codes in glyph order, ascending. A table of fewer than two values has no
// codes.
//
// Wrap table: element 0 the number of lines N (at most MAX_WRAP_LINES); for line k, element
// 1 + 2k the byte offset where it ends (the next starts there), element 2 + 2k its width in
// pixels.
#pragma once

#include <vector>

#include "generic/anim/ASprite.h"

class CFont : public ASprite {
public:
    static constexpr int WRAP_TABLE_SIZE = 200;
    static constexpr int MAX_WRAP_LINES = 99;
    // Text alignment flags.
    static constexpr int ALIGN_BOTTOM = 1;
    static constexpr int ALIGN_VCENTER = 2;
    static constexpr int ALIGN_RIGHT = 4;
    static constexpr int ALIGN_HCENTER = 8;
    // The sprite of the inline icons.
    static constexpr int ICON_SPRITE_RESOURCE = 145;

    CFont();
    ~CFont() override;
    // The sprite's Load; measures made from the previous data go with it.
    void Load(int resourceId) override;
    // The stored colour's RGB; alpha = sprite alpha x colour alpha / 255.
    talvek::video::SColor GetVertexColor() const override;
    void SetVertexColor(talvek::video::SColor colour) override { m_vertexColor = colour; }

    // Through the resource manager; an absent resource leaves no codes.
    void LoadFontTable(int resourceId);
    // The table from bytes (what LoadFontTable reads). The codes are kept as stored: an unsorted
    // table is searched as if it were sorted, so a code is found only where the halving of the
    // search leads to it.
    void SetFontTable(const void* bytes, int size);

    void SetUseAssianMap(bool on) { m_useAsianMap = on; }
    bool IsUseAssianMap() const { return m_useAsianMap; }
    void SetAutoLineBreak(bool on) { m_autoLineBreak = on; }
    bool IsAutoLineBreak() const { return m_autoLineBreak; }
    // Logical units; the pixel value follows.
    void SetCharSpacing(int spacing);
    int GetCharSapcing() const { return m_charSpacing; }
    void SetLineSpacing(int spacing);
    int GetLineSpacing() const { return m_lineSpacing; }
    void SetHilightFont(CFont* font) { m_hilightFont = font; }
    CFont* GetHilightFont() const { return m_hilightFont; }
    void SetUseHilight(bool on) { m_hilightOn = on; }
    bool IsUseHilight() const { return m_hilightOn; }
    void SwitchHilight() { m_hilightOn = !m_hilightOn; }
    void SetWrapDrawLimit(int limit);
    void ResetWrapDrawLimit() { m_wrapDrawLimit = -1; }
    bool IsWrapLimited() const;

    // Pixels, times the scale when it is active (truncated).
    int GetScaleModuleWidth(int glyph) const;
    int GetScaleModuleHeight(int glyph) const;
    int GetScaleFModuleOx(int glyph) const;
    int GetScaleModuleSpacing() const;
    int GetScaleLineSpacing() const;
    // The height of glyph 0.
    int GetHeight() const;
    const ASpriteData::Module* GetCharModule(int glyph) const;
    // Binary search; 0 when the code is absent.
    int GetModuleByChar(unsigned short code) const;
    int GetGlyphCount() const { return static_cast<int>(m_codes.size()); }
    // The pen's advance over a glyph (width(g) + ox(0) + spacing - ox(g)) and over a space
    // (width(0) + ox(0) + spacing), in pixels with the scale; 0 for a font without glyph 0.
    int GetCharAdvance(int glyph) const;
    int GetSpaceAdvance() const;
    // The glyph of a decoded character; codes beyond the 16-bit table have none (glyph 0).
    int GetGlyphOfChar(int code) const;
    // Frame 0 holds glyph 0: without it every text measures 0 and draws nothing.
    bool HasGlyphs() const;

    // Pixels. A last offset below 0 means the end of the text.
    void GetStringSize(const char* text, int* width, int* height, int first = 0,
                       int last = -1) const;
    void GetStringSize_Scaled(const char* text, int* width, int* height, int first = 0,
                              int last = -1) const;
    // Wraps to a logical width: width = widest line, height = lines x (height + line spacing).
    void GetWrappedSize(const char* text, int* width, int* height, int maxWidth);
    void GetWrappedSize_Scaled(const char* text, int* width, int* height, int maxWidth);
    // 0 for a null text.
    int GetStringWrappedLine(const char* text, int maxWidth);
    // Fills a wrap table of WRAP_TABLE_SIZE ints for a width in pixels. Line widths are 16-bit
    // values (they wrap as such); a text of more lines keeps its first MAX_WRAP_LINES (logged).
    void WrapText_NoTrans(const char* text, int* table, int maxWidth) const;
    const int* GetWrapTable() const { return m_wrapTable; }

    void DrawString(const char* text, int x, int y, int align = 0, unsigned glyphFlags = 0);
    void DrawString_NoTrans(const char* text, int x, int y, int align, int first, int last,
                            unsigned glyphFlags = 0);
    // The end offset is exclusive.
    void DrawSubString_NoTrans(const char* text, int x, int y, int align, int start, int end,
                               unsigned glyphFlags = 0);
    // A count of -1 draws every remaining line; only lines the table holds are drawn.
    void DrawWrap_NoTrans(const char* text, const int* table, int x, int y, int firstLine,
                          int lineCount, int align, unsigned glyphFlags = 0);
    // True when the first line exists; else highlighting goes off and nothing is drawn.
    bool DrawWrappedPage(const char* text, int x, int y, int width, int firstLine, int lineCount,
                         int align);
    // Grouped the way of the string tables' language; plain digits while there are none.
    void DrawNumber(int value, int x, int y, int align);
    void DrawNumberStr(const char* text, int x, int y, int align);
    void PaintChar(int glyph, int x, int y, int glyphFlags);

    static bool IsNumOrLetter(int c);
    static bool IsSymbol(int c);
    static bool CanBreakLine(int previous, int current);

private:
    // Drawing (CFontDraw.cpp). The walk over [start, end) shared by DrawString_NoTrans (each
    // line aligned on its own, "\\" and control codes drawn as glyph 0) and DrawSubString_NoTrans
    // (the range aligned once, inline icons, control codes ignored).
    void drawText(const char* text, int x, int y, int align, int start, int end,
                  unsigned glyphFlags, bool subString);
    // Toggles highlighting for each "^" in [start, end).
    void replayHilight(const char* text, int start, int end);
    // A text that leaves highlighting on is unpaired: one warning, highlighting off.
    void endHilight();

    bool m_hilightOn = false;
    CFont* m_hilightFont;
    bool m_useAsianMap = false;
    bool m_autoLineBreak = false;
    int m_charSpacing = 1;
    int m_lineSpacing = 0;
    int m_charSpacingPixels = 0;
    int m_lineSpacingPixels = 0;
    // Viewport width / 480 and height / 320 at creation.
    float m_ratioX = 1;
    float m_ratioY = 1;
    std::vector<unsigned short> m_codes;
    int m_wrapTable[WRAP_TABLE_SIZE] = {};
    int m_wrapDrawLimit = -1;
    int m_wrapDrawCount = 0;
    talvek::video::SColor m_vertexColor;

    // The advances of frame 0's glyphs and of the 7-bit codes, made on first use for the
    // character table, sprite data, scale and character spacing they were made with (a highlighted
    // glyph drawn with the partner's data swapped in is measured from that data).
    struct Advances {
        const void* data = nullptr;
        int dataSize = -1;
        bool hasScale = false;
        float scaleX = 1;
        int charSpacing = 0;
        bool hasGlyphs = false;
        int space = 0;
        std::vector<int> byGlyph;
        int ascii[128] = {};  // by 7-bit code
        // The advance of any other code (a font with glyphs only).
        int advanceOf(const CFont& font, int code) const;
        static constexpr int kRecentSlots = 64;
        struct Recent {
            int code;
            int advance;
        };
        mutable Recent recent[kRecentSlots] = {};
    };
    const Advances& advances() const;
    mutable Advances m_advances;
    // The glyphs of the 7-bit codes, looked up once when the table is set.
    unsigned short m_asciiGlyphs[128] = {};
};

// Decode one UTF-8 sequence forward (1 to 6 bytes; continuation bytes are not validated; a lead
// byte announcing more than 5 continuation bytes, or a stray continuation byte, is one byte) and
// move past it, never past the terminating zero: at the zero it answers 0 and stays; a sequence
// cut by the zero ends there, its value made of the bytes before it.
int NextChar(const char*& text);
// Step back over at most 5 continuation bytes to the previous character's lead byte and decode
// it there. The caller keeps a character before the pointer: it reads at most 6 bytes back.
int PrevChar(const char*& text);

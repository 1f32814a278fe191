// The drawing calls of CFont: the pen walk over UTF-8 text, alignment, highlighting with the
// partner font, the typewriter limit, inline icons, wrapped lines and numbers.
#include "generic/texts/CFont.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "generic/core/SysLog.h"
#include "generic/res/FileManager.h"
#include "generic/texts/StringMgr.h"
#include "talvek/video/ITexture.h"

namespace {

const char kUnpairedHilight[] = "Warning: Font switch hilight symbol ^ NOT IN PAIR int text";

// "\x01" to "\x09" written out in the text select a frame of the icon sprite and its scale.
struct Icon {
    int frame;
    float scale;
};
constexpr Icon kIcons[] = {{143, 0.8f}, {146, 0.8f}, {145, 0.8f}, {144, 0.8f}, {149, 0.8f},
                           {151, 0.8f}, {151, 0.8f}, {153, 0.7f}, {154, 0.7f}};
constexpr int kIconEscapeLength = 4;
constexpr int kIconDrop = 13;    // pixels below the pen
constexpr int kIconAdvance = 8;  // pixels after the icon, beyond the space before it

// The icon of an escape starting at pos and ending before end; null when there is none.
const Icon* iconAt(const char* text, int pos, int end)
{
    if (end - pos < kIconEscapeLength)
        return nullptr;
    const char* p = text + pos;
    // Each test stops at the terminating zero, so nothing past the text is read.
    if (p[0] != '\\' || p[1] != 'x' || p[2] != '0' || p[3] < '1' || p[3] > '9')
        return nullptr;
    return &kIcons[p[3] - '1'];
}

// The icon sprite, loaded on the first icon of a call and released with it.
class IconSprite {
public:
    IconSprite() = default;
    IconSprite(const IconSprite&) = delete;
    IconSprite& operator=(const IconSprite&) = delete;
    ~IconSprite()
    {
        if (m_sprite && m_sprite->HasData() && FileManager::s_mgr)
            FileManager::s_mgr->_Unload(m_sprite->GetResourceId());
    }
    ASprite& get()
    {
        if (!m_sprite) {
            m_sprite.emplace();
            m_sprite->Load(CFont::ICON_SPRITE_RESOURCE);
        }
        return *m_sprite;
    }

private:
    std::optional<ASprite> m_sprite;
};

bool isIgnoredCode(int c)
{
    return (c >= 0 && c <= 5) || c == 255;
}

int alignX(int x, int width, int align)
{
    if (align & CFont::ALIGN_RIGHT)
        return x - width;
    if (align & CFont::ALIGN_HCENTER)
        return x - width / 2;
    return x;
}

int alignY(int y, int height, int align)
{
    if (align & CFont::ALIGN_BOTTOM)
        return y - height;
    if (align & CFont::ALIGN_VCENTER)
        return y - height / 2;
    return y;
}

// The glyph a character is drawn with: one beyond frame 0's modules is glyph 0.
int glyphOf(const CFont& font, int code)
{
    const int glyph = font.GetGlyphOfChar(code);
    return glyph < font.GetNumberOfFModules(0) ? glyph : 0;
}

// The glyph's frame-module x offset without the scale.
int unscaledOx(const CFont& font, int glyph)
{
    const ASpriteData::Frame* frame = font.GetFrame(0);
    const ASpriteData::FModule* fmodule =
        frame ? font.GetFModule(frame->startFModule + glyph) : nullptr;
    return fmodule ? fmodule->ox : 0;
}

int lineHeight(const CFont& font)
{
    return font.GetHeight() + font.GetScaleLineSpacing();
}

// The width of the line starting at start: up to its newline or end.
int lineWidth(const CFont& font, const char* text, int start, int end)
{
    int stop = start;
    while (stop < end && text[stop] && text[stop] != '\n')
        ++stop;
    if (stop == start)
        return 0;
    int width = 0;
    int height = 0;
    font.GetStringSize(text, &width, &height, start, stop - 1);
    return width;
}

// The byte offset of a table value inside the text.
int clampOffset(int offset, int length)
{
    return offset < 0 ? 0 : offset > length ? length : offset;
}

}  // namespace

void CFont::PaintChar(int glyph, int x, int y, int glyphFlags)
{
    if (IsWrapLimited())
        return;
    if (m_wrapDrawLimit >= 0)
        ++m_wrapDrawCount;
    CFont* partner = m_hilightFont;
    if (!m_hilightOn || !partner || partner == this) {
        PaintFModule_NoTrans(0, glyph, x, y, 0, glyphFlags);
        return;
    }
    // The partner's picture of the same glyph, in its colour, for this one call.
    void* const data = m_data;
    const int dataSize = m_dataSize;
    boost::intrusive_ptr<talvek::video::ITexture> texture = m_texture;
    const talvek::video::SColor colour = m_vertexColor;
    m_data = partner->m_data;
    m_dataSize = partner->m_dataSize;
    m_texture = partner->m_texture;
    m_vertexColor = partner->m_vertexColor;
    PaintFModule_NoTrans(0, glyph, x, y, 0, glyphFlags);
    m_data = data;
    m_dataSize = dataSize;
    m_texture = std::move(texture);
    m_vertexColor = colour;
}

void CFont::drawText(const char* text, int x, int y, int align, int start, int end,
                     unsigned glyphFlags, bool subString)
{
    if (!HasGlyphs())
        return;
    int width = 0;
    int height = GetHeight();
    if (subString)
        GetStringSize(text, &width, &height, start, end - 1);
    else
        width = lineWidth(*this, text, start, end);
    const int left = alignX(x, width, align);
    y = alignY(y, height, align);
    int pen = left;
    IconSprite icons;
    for (int pos = start; pos < end && text[pos];) {
        const char* cursor = text + pos;
        const int c = NextChar(cursor);
        int next = static_cast<int>(cursor - text);
        if (isIgnoredCode(c) || c == '\r' || ((c == '|' || c == '~') && m_useAsianMap)) {
            // Marks of other tools and of the Asian map take no room.
        } else if (c == '^') {
            SwitchHilight();
        } else if (c == ' ') {
            pen += GetSpaceAdvance();
        } else if (c == '\n') {
            y += lineHeight(*this);
            pen = subString ? left : alignX(x, lineWidth(*this, text, next, end), align);
        } else if (subString && c == '\\') {
            if (const Icon* icon = iconAt(text, pos, end)) {
                pen += GetSpaceAdvance();
                ASprite& sprite = icons.get();
                sprite.SetScale(icon->scale, icon->scale);
                sprite.PaintFModule_NoTrans(icon->frame, 0, pen, y + kIconDrop, 0, 0);
                sprite.ResetScale();
                pen += kIconAdvance;
                next = pos + kIconEscapeLength;
            }
        } else if (subString && c < 32) {
            // A substring skips the other control codes; a string draws them as glyph 0.
        } else {
            const int glyph = c < 32 || c == '\\' ? 0 : glyphOf(*this, c);
            PaintChar(glyph, pen, y, glyphFlags);
            pen += GetCharAdvance(glyph);
        }
        pos = next;
    }
}

void CFont::replayHilight(const char* text, int start, int end)
{
    for (int pos = start; pos < end && text[pos]; ++pos) {
        if (text[pos] == '^')
            SwitchHilight();
    }
}

void CFont::endHilight()
{
    if (!m_hilightOn)
        return;
    sys::println("%s", kUnpairedHilight);
    m_hilightOn = false;
}

void CFont::DrawString(const char* text, int x, int y, int align, unsigned glyphFlags)
{
    if (!text || !*text)
        return;
    DrawString_NoTrans(text, static_cast<int>(x * m_ratioX), static_cast<int>(y * m_ratioY), align,
                       0, -1, glyphFlags);
}

void CFont::DrawString_NoTrans(const char* text, int x, int y, int align, int first, int last,
                               unsigned glyphFlags)
{
    if (!text)
        return;
    const int length = static_cast<int>(std::strlen(text));
    if (length > 0) {
        // The inclusive range of the measuring calls, clamped as they clamp it.
        if (last < 0 || last > length)
            last = length;
        first = first < 0 ? 0 : first > last ? last : first;
        drawText(text, x, y, align, first, last + 1, glyphFlags, false);
    }
    endHilight();
}

void CFont::DrawSubString_NoTrans(const char* text, int x, int y, int align, int start, int end,
                                  unsigned glyphFlags)
{
    if (!text)
        return;
    const int length = static_cast<int>(std::strlen(text));
    end = end < 0 ? length : clampOffset(end, length);
    start = clampOffset(start, length);
    if (start >= end)
        return;
    drawText(text, x, y, align, start, end, glyphFlags, true);
}

void CFont::DrawWrap_NoTrans(const char* text, const int* table, int x, int y, int firstLine,
                             int lineCount, int align, unsigned glyphFlags)
{
    if (!text || !table)
        return;
    // Only the lines the table can hold are read.
    int lines = table[0];
    if (lines > MAX_WRAP_LINES)
        lines = MAX_WRAP_LINES;
    if (firstLine < 0 || firstLine >= lines)
        return;
    const int length = static_cast<int>(std::strlen(text));
    const int height = lineHeight(*this);
    const int remaining = lines - firstLine;
    if (lineCount < 0 || lineCount > remaining)
        lineCount = remaining;
    if (align & ALIGN_BOTTOM)
        y -= lineCount * height;
    else if (align & ALIGN_VCENTER)
        y -= (lineCount * height - GetScaleLineSpacing()) / 2;

    auto lineEnd = [&](int line) {
        return line < 0 ? 0 : clampOffset(table[1 + 2 * line], length);
    };
    replayHilight(text, 0, lineEnd(firstLine - 1));
    const int stop = firstLine + lineCount;
    for (int line = firstLine; line < stop; ++line) {
        int start = lineEnd(line - 1);
        const int end = lineEnd(line);
        const char lead = start < end ? text[start] : 0;
        if (lead == '\n' || (m_useAsianMap && (lead == '|' || lead == '~')))
            ++start;
        const int width = table[2 + 2 * line];
        DrawSubString_NoTrans(text, alignX(x, width, align), y, 0, start, end, glyphFlags);
        y += height;
    }
    if (stop < lines)
        replayHilight(text, lineEnd(stop - 1), lineEnd(lines - 1));
    else
        endHilight();
}

bool CFont::DrawWrappedPage(const char* text, int x, int y, int width, int firstLine, int lineCount,
                            int align)
{
    if (text)
        WrapText_NoTrans(text, m_wrapTable, static_cast<int>(width * m_ratioX));
    if (!text || firstLine < 0 || firstLine >= m_wrapTable[0]) {
        m_hilightOn = false;
        return false;
    }
    DrawWrap_NoTrans(text, m_wrapTable, static_cast<int>(x * m_ratioX),
                     static_cast<int>(y * m_ratioY), firstLine, lineCount, align);
    return true;
}

void CFont::DrawNumber(int value, int x, int y, int align)
{
    // Grouped the language's way; plain digits before there are string tables.
    char digits[32];
    if (StringMgr* strings = StringMgr::Get())
        strings->ValueToNumber(digits, value, 0);
    else
        std::snprintf(digits, sizeof digits, "%d", value);
    DrawNumberStr(digits, x, y, align);
}

void CFont::DrawNumberStr(const char* text, int x, int y, int align)
{
    if (!text || !HasGlyphs())
        return;
    const bool scaled = HasScale();
    const float scaleX = GetScaleX();
    const float scaleY = GetScaleY();
    int width = 0;
    int height = 0;
    ResetScale();
    GetStringSize(text, &width, &height);
    if (scaled)
        SetScale(scaleX, scaleY);
    int pen = alignX(static_cast<int>(x * m_ratioX), width, align);
    const int top = alignY(static_cast<int>(y * m_ratioY), height, align);
    const int ox0 = unscaledOx(*this, 0);
    for (const char* p = text; *p; ++p) {
        const int glyph = glyphOf(*this, static_cast<unsigned char>(*p));
        const ASpriteData::Module* module = GetCharModule(glyph);
        const int glyphWidth = module ? module->width : 0;
        const int glyphHeight = module ? module->height : 0;
        // A scaled glyph grows about its centre.
        const int shiftX = scaled ? static_cast<int>(glyphWidth * (scaleX - 1) * 0.5f) : 0;
        const int shiftY = scaled ? static_cast<int>(glyphHeight * (scaleY - 1) * 0.5f) : 0;
        PaintChar(glyph, pen - shiftX, top - shiftY, 0);
        pen += m_charSpacingPixels + ox0 + glyphWidth - unscaledOx(*this, glyph);
    }
}

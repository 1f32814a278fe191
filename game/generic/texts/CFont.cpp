#include "generic/texts/CFont.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/res/FileManager.h"

namespace {

// Control codes the text carries for other uses (colour and icon markers of the tools) and the
// 0xFF filler: they take no room when drawn.
bool isMarkerCode(int c)
{
    return (c >= 0 && c <= 5) || c == 255;
}

// The glyph's frame module in frame 0; a glyph index outside the frame is glyph 0.
const ASpriteData::FModule* glyphFModule(const ASprite& font, int glyph)
{
    const ASpriteData::Frame* frame = font.GetFrame(0);
    if (!frame || frame->numFModules <= 0)
        return nullptr;
    if (glyph < 0 || glyph >= frame->numFModules)
        glyph = 0;
    return font.GetFModule(frame->startFModule + glyph);
}

int scaled(const ASprite& font, int value, float scale)
{
    return font.HasScale() ? int(value * scale) : value;
}

}  // namespace

CFont::CFont()
    : m_hilightFont(this), m_vertexColor(talvek::video::SColor::fromA8R8G8B8(0xFFFFFFFFu))
{
    // The pixel ratios are the viewport's when the font is made; the language's fonts are made
    // again when the screen changes.
    const Application* application = Application::s_instance;
    if (application && application->GetViewPortWidth() > 0 &&
        application->GetViewPortHeight() > 0) {
        m_ratioX = application->GetViewPortWidth() / float(Application::kDefaultScreenWidth);
        m_ratioY = application->GetViewPortHeight() / float(Application::kDefaultScreenHeight);
    }
    SetCharSpacing(m_charSpacing);
    SetLineSpacing(m_lineSpacing);
}

CFont::~CFont() = default;

talvek::video::SColor CFont::GetVertexColor() const
{
    talvek::video::SColor colour = m_vertexColor;
    colour.setAlpha(unsigned(GetAlpha() & 0xFF) * colour.getAlpha() / 255u);
    return colour;
}

void CFont::SetCharSpacing(int spacing)
{
    m_charSpacing = spacing;
    m_charSpacingPixels = int(spacing * m_ratioX);
}

void CFont::SetLineSpacing(int spacing)
{
    m_lineSpacing = spacing;
    m_lineSpacingPixels = int(spacing * m_ratioY);
}

void CFont::SetWrapDrawLimit(int limit)
{
    m_wrapDrawLimit = limit;
    m_wrapDrawCount = 0;
}

bool CFont::IsWrapLimited() const
{
    return m_wrapDrawLimit >= 0 && m_wrapDrawCount >= m_wrapDrawLimit;
}

void CFont::LoadFontTable(int resourceId)
{
    int size = 0;
    void* block = FileManager::s_mgr ? FileManager::s_mgr->_Load(resourceId, &size) : nullptr;
    if (!block) {
        sys::println("CFont::LoadFontTable: no character table %d", resourceId);
        m_codes.clear();
        return;
    }
    SetFontTable(block, size);
    FileManager::s_mgr->_Unload(resourceId);
}

void CFont::SetFontTable(const void* bytes, int size)
{
    m_codes.clear();
    const int values = bytes && size > 0 ? size / 2 : 0;
    if (values >= 2) {
        BufferStream buffer(0, size, const_cast<void*>(bytes));
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        stream.ReadUnsignedShort();
        m_codes.resize(size_t(values - 1));
        for (unsigned short& code : m_codes)
            code = static_cast<unsigned short>(stream.ReadUnsignedShort());
    }
    for (int code = 0; code < 128; ++code)
        m_asciiGlyphs[code] = static_cast<unsigned short>(GetModuleByChar(code));
    m_advances.dataSize = -1;
}

int CFont::GetModuleByChar(unsigned short code) const
{
    int low = 0;
    int high = int(m_codes.size()) - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const unsigned short found = m_codes[size_t(middle)];
        if (found == code)
            return middle;
        if (found < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

int CFont::GetGlyphOfChar(int code) const
{
    if (code >= 0 && code < 128)
        return m_asciiGlyphs[code];
    return code >= 0 && code <= 0xFFFF ? GetModuleByChar(static_cast<unsigned short>(code)) : 0;
}

const ASpriteData::Module* CFont::GetCharModule(int glyph) const
{
    const ASpriteData::FModule* fmodule = glyphFModule(*this, glyph);
    return fmodule ? GetModule(fmodule->moduleIndex) : nullptr;
}

bool CFont::HasGlyphs() const
{
    return GetCharModule(0) != nullptr;
}

int CFont::GetScaleModuleWidth(int glyph) const
{
    const ASpriteData::Module* module = GetCharModule(glyph);
    return module ? scaled(*this, module->width, GetScaleX()) : 0;
}

int CFont::GetScaleModuleHeight(int glyph) const
{
    const ASpriteData::Module* module = GetCharModule(glyph);
    return module ? scaled(*this, module->height, GetScaleY()) : 0;
}

int CFont::GetScaleFModuleOx(int glyph) const
{
    const ASpriteData::FModule* fmodule = glyphFModule(*this, glyph);
    return fmodule && GetModule(fmodule->moduleIndex) ? scaled(*this, fmodule->ox, GetScaleX()) : 0;
}

int CFont::GetScaleModuleSpacing() const
{
    return scaled(*this, m_charSpacingPixels, GetScaleX());
}

int CFont::GetScaleLineSpacing() const
{
    return scaled(*this, m_lineSpacingPixels, GetScaleY());
}

int CFont::GetHeight() const
{
    return GetScaleModuleHeight(0);
}

const CFont::Advances& CFont::advances() const
{
    Advances& a = m_advances;
    if (a.data == m_data && a.dataSize == m_dataSize && a.hasScale == HasScale() &&
        a.scaleX == GetScaleX() && a.charSpacing == m_charSpacingPixels)
        return a;
    a.data = m_data;
    a.dataSize = m_dataSize;
    a.hasScale = HasScale();
    a.scaleX = GetScaleX();
    a.charSpacing = m_charSpacingPixels;
    a.hasGlyphs = HasGlyphs();
    a.byGlyph.clear();
    a.space = 0;
    for (Advances::Recent& slot : a.recent)
        slot.code = -1;
    if (!a.hasGlyphs)
        return a;
    const int glyphs = GetFrame(0)->numFModules;
    const int common = GetScaleFModuleOx(0) + GetScaleModuleSpacing();
    a.byGlyph.resize(size_t(glyphs));
    for (int g = 0; g < glyphs; ++g)
        a.byGlyph[size_t(g)] = GetScaleModuleWidth(g) + common - GetScaleFModuleOx(g);
    a.space = GetScaleModuleWidth(0) + common;
    for (int code = 0; code < 128; ++code)
        a.ascii[code] = a.byGlyph[m_asciiGlyphs[code] < glyphs ? m_asciiGlyphs[code] : 0];
    return a;
}

void CFont::Load(int resourceId)
{
    ASprite::Load(resourceId);
    m_advances.dataSize = -1;
}

int CFont::Advances::advanceOf(const CFont& font, int code) const
{
    // The last code seen in each of the slots: texts repeat their few non-ASCII characters.
    Recent& slot = recent[unsigned(code) % kRecentSlots];
    if (slot.code != code) {
        const int glyph = font.GetGlyphOfChar(code);
        slot.code = code;
        slot.advance = byGlyph[glyph < int(byGlyph.size()) ? size_t(glyph) : 0];
    }
    return slot.advance;
}

int CFont::GetCharAdvance(int glyph) const
{
    const Advances& a = advances();
    if (!a.hasGlyphs)
        return 0;
    return a.byGlyph[glyph >= 0 && glyph < int(a.byGlyph.size()) ? size_t(glyph) : 0];
}

int CFont::GetSpaceAdvance() const
{
    return advances().space;
}

void CFont::GetStringSize(const char* text, int* width, int* height, int first, int last) const
{
    int widest = 0;
    int total = 0;
    if (text && HasGlyphs()) {
        const int length = int(std::strlen(text));
        if (last < 0 || last > length)
            last = length;
        first = std::min(std::max(first, 0), last);
        const int space = GetSpaceAdvance();
        const int glyph0 = GetCharAdvance(0);
        total = GetHeight();
        int line = 0;
        const char* p = text + first;
        while (*p && p - text <= last) {
            const int c = NextChar(p);
            if (isMarkerCode(c) || c == '^' || c == '\r')
                continue;
            if (c == ' ') {
                line += space;
            } else if (c == '\n') {
                widest = std::max(widest, line);
                line = 0;
                total += GetHeight() + GetScaleLineSpacing();
            } else if (c < 33 || c == '\\') {
                line += glyph0;
            } else {
                line += GetCharAdvance(GetGlyphOfChar(c));
            }
        }
        widest = std::max(widest, line);
        if (widest > 0)
            widest -= GetScaleFModuleOx(0);
    }
    if (width)
        *width = widest;
    if (height)
        *height = total;
}

void CFont::GetStringSize_Scaled(const char* text, int* width, int* height, int first,
                                 int last) const
{
    int w = 0;
    int h = 0;
    GetStringSize(text, &w, &h, first, last);
    if (width)
        *width = int(w / m_ratioX);
    if (height)
        *height = int(h / m_ratioY);
}

namespace {

// NextChar with the plain bytes taken inline, the pointer kept out of memory: the walks call it
// for every character.
inline int nextCode(const char*& p)
{
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte != 0 && byte < 0xC0) {
        ++p;
        return byte;
    }
    const char* walked = p;
    const int code = NextChar(walked);
    p = walked;
    return code;
}

// One line into the table; false once it is full (the text's further lines are dropped, logged
// once).
bool recordLine(int* table, int& lines, bool& capped, int end, int width)
{
    if (lines == CFont::MAX_WRAP_LINES) {
        if (!capped)
            sys::println("CFont::WrapText_NoTrans: more than %d lines, the rest is dropped",
                         CFont::MAX_WRAP_LINES);
        capped = true;
        return false;
    }
    table[1 + 2 * lines] = end;
    table[2 + 2 * lines] = std::int16_t(width);
    ++lines;
    return true;
}

}  // namespace

void CFont::WrapText_NoTrans(const char* text, int* table, int maxWidth) const
{
    if (!table)
        return;
    int lines = 0;
    bool capped = false;
    const Advances& measures = advances();
    if (text && measures.hasGlyphs) {
        const int* ascii = measures.ascii;
        const std::int16_t space = std::int16_t(measures.space);
        const std::int16_t spacing = std::int16_t(GetScaleModuleSpacing());
        const bool asian = m_useAsianMap;
        auto isBreakSpace = [asian](char c) { return c == ' ' || (asian && c == '|'); };
        // Widths are 16-bit values and wrap as such. The width added by glyphs since the last
        // space (or the line's start) is the line width less its width there and less the
        // markers' spacing since: one sum a character.
        std::int16_t lineWidth = 0;
        std::int16_t widthAtCandidate = 0;
        int markersSinceCandidate = 0;
        auto sinceCandidate = [&] {
            return std::int16_t(lineWidth - widthAtCandidate - markersSinceCandidate);
        };
        bool candidate = false;
        int lastSpace = 0;
        // Where the walk over the current line started: trailing spaces are looked for after it.
        int lineScanStart = 0;
        auto newLine = [&](int scanStart) {
            lineWidth = 0;
            widthAtCandidate = 0;
            markersSinceCandidate = 0;
            candidate = false;
            lineScanStart = scanStart;
        };
        const char* p = text;
        while (*p) {
            const int pos = int(p - text);
            const int c = nextCode(p);
            std::int16_t advance;
            if (c > ' ' && c < 128 && c != '^' && !(asian && (c == '|' || c == '~'))) {
                // The plain glyphs first: most of any text.
                advance = std::int16_t(ascii[c]);
            } else if (isMarkerCode(c)) {
                lineWidth = std::int16_t(lineWidth + spacing);
                markersSinceCandidate += spacing;
                continue;
            } else if (c == '\n') {
                if (!recordLine(table, lines, capped, pos, lineWidth))
                    break;
                newLine(pos + 1);
                continue;
            } else if (c == '^' || c < 32 || (asian && c == '~')) {
                continue;
            } else if (c == ' ' || (asian && c == '|')) {
                lastSpace = pos;
                const std::int16_t before = lineWidth;
                lineWidth = std::int16_t(lineWidth + space);
                if (lineWidth > maxWidth) {
                    // The line ends at the space, without the spaces it ends with; the spaces
                    // after it start no line (kept in the next one with the Asian map).
                    std::int16_t width = before;
                    for (int k = pos - 1; k >= lineScanStart && isBreakSpace(text[k]); --k)
                        width = std::int16_t(width - space);
                    int end = pos;
                    if (!asian) {
                        while (text[end] == ' ')
                            ++end;
                        p = text + end;
                    }
                    if (!recordLine(table, lines, capped, end, width))
                        break;
                    newLine(int(p - text));
                } else {
                    candidate = true;
                    widthAtCandidate = lineWidth;
                    markersSinceCandidate = 0;
                }
                continue;
            } else {
                advance = std::int16_t(measures.advanceOf(*this, c));
            }
            lineWidth = std::int16_t(lineWidth + advance);
            if (lineWidth <= maxWidth)
                continue;
            const std::int16_t since = sinceCandidate();
            if (candidate && since < lineWidth) {
                // Back to the last space: the word after it starts the next line.
                const int end = lastSpace + 1;
                if (!recordLine(table, lines, capped, end, lineWidth - since - space))
                    break;
                if (m_autoLineBreak) {
                    // Its characters may break it again: walk them anew.
                    p = text + end;
                    newLine(end);
                } else {
                    // Nothing in the word can end a line: the walk would sum it as it did (what
                    // it adds since the line's start matters only after a space, which resets
                    // it).
                    const std::int16_t word = std::int16_t(lineWidth - widthAtCandidate);
                    newLine(end);
                    lineWidth = word;
                }
            } else if (m_autoLineBreak && pos > lineScanStart && CanBreakLine(c, c)) {
                // The character starts the next line and takes its width there: counted in
                // the line it ends, a last character would fall out of every line. The first
                // character of a line never breaks it, which would leave the line empty.
                if (!recordLine(table, lines, capped, pos, std::int16_t(lineWidth - advance)))
                    break;
                newLine(pos);
                lineWidth = advance;
            }
        }
        if (!capped && lineWidth > 0)
            recordLine(table, lines, capped, int(std::strlen(text)), lineWidth);
    }
    if (lines == 0) {
        table[0] = 1;
        table[1] = 0;
        table[2] = 0;
        return;
    }
    table[0] = lines;
}

void CFont::GetWrappedSize(const char* text, int* width, int* height, int maxWidth)
{
    int widest = 0;
    int total = 0;
    if (text) {
        WrapText_NoTrans(text, m_wrapTable, int(maxWidth * m_ratioX));
        for (int k = 0; k < m_wrapTable[0]; ++k)
            widest = std::max(widest, m_wrapTable[2 + 2 * k]);
        total = m_wrapTable[0] * (GetHeight() + GetScaleLineSpacing());
    }
    if (width)
        *width = widest;
    if (height)
        *height = total;
}

void CFont::GetWrappedSize_Scaled(const char* text, int* width, int* height, int maxWidth)
{
    int w = 0;
    int h = 0;
    GetWrappedSize(text, &w, &h, maxWidth);
    if (width)
        *width = int(w / m_ratioX);
    if (height)
        *height = int(h / m_ratioY);
}

int CFont::GetStringWrappedLine(const char* text, int maxWidth)
{
    if (!text)
        return 0;
    WrapText_NoTrans(text, m_wrapTable, int(maxWidth * m_ratioX));
    return m_wrapTable[0];
}

bool CFont::IsNumOrLetter(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool CFont::IsSymbol(int c)
{
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 63) || (c >= 91 && c <= 96) ||
        (c >= 123 && c <= 126))
        return true;
    switch (c) {
    case 8220:   // left double quotation mark
    case 8221:   // right double quotation mark
    case 8230:   // ellipsis
    case 12290:  // ideographic full stop
    case 65281:  // fullwidth exclamation mark
    case 65288:  // fullwidth parentheses
    case 65289:
    case 65292:  // fullwidth comma
    case 65306:  // fullwidth colon
    case 65311:  // fullwidth question mark
        return true;
    default:
        return false;
    }
}

bool CFont::CanBreakLine(int previous, int current)
{
    if (IsSymbol(current))
        return false;
    if (!IsNumOrLetter(current))
        return true;
    return !IsNumOrLetter(previous);
}

int NextChar(const char*& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const int lead = *p;
    if (lead == 0)
        return 0;
    const int extra = lead < 0xC0   ? 0
                      : lead < 0xE0 ? 1
                      : lead < 0xF0 ? 2
                      : lead < 0xF8 ? 3
                      : lead < 0xFC ? 4
                      : lead < 0xFE ? 5
                                    : 0;
    int value = extra ? lead & (0x3F >> extra) : lead;
    ++p;
    for (int k = 0; k < extra && *p; ++k, ++p)
        value = value << 6 | (*p & 0x3F);
    text = reinterpret_cast<const char*>(p);
    return value;
}

int PrevChar(const char*& text)
{
    const char* p = text - 1;
    for (int skipped = 0; skipped < 5 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++skipped)
        --p;
    text = p;
    return NextChar(p);
}

// Text bytes measured, wrapped and drawn by the kit's block font (loaded once from a data root
// in a temporary folder, on the null driver), with settings taken from the first bytes: sizes
// stay sane, wrap tables stay inside their 200 ints with ordered line ends inside the text, the
// UTF-8 walks forward and back never leave the text, and every drawing call (aligned, ranged,
// wrapped from any line, typewriter-limited, highlighted) reads only the text and its table. The
// font has no texture: its glyphs reach the sprite's painting, which draws nothing without one
// (the sprite target fuzzes painting).
//
// Input: byte 0 flags (1 Asian map, 2 automatic line break, 4 scale, 8 a typewriter limit of
// byte 1 / 16, 16 highlighting on), byte 1 the character spacing (signed), byte 2 the wrap width
// / 4 in pixels (and its low bits the alignment), bytes 3 and 4 the first and last offsets of
// the measured and drawn range (signed), then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "databuild/DefaultEffects.h"
#include "databuild/ResArray.h"
#include "databuild/Sprite.h"
#include "generic/core/Application.h"
#include "generic/res/FileManager.h"
#include "generic/texts/CFont.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/video/IVideoDriver.h"

using fuzzsupport::check;

namespace {

constexpr int kSpriteId = 1;
constexpr int kTableId = 2;
constexpr int kGuard = 0x5EED;

std::string bytesOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class FuzzApplication : public Application {};

// The null device, the application on it, the data root and the font, made on the first input
// and kept for the process as the game keeps its fonts; the folder goes at exit.
struct FontRoot {
    FontRoot()
    {
        char folder[] = "/tmp/font_text_XXXXXX";
        std::string error;
        if (!mkdtemp(folder) || !databuild::writeDefaultEffects(folder, error))
            std::abort();
        root = folder;
        const databuild::BlockFont blocks = databuild::sampleBlockFont();
        const databuild::ResArray index = databuild::writeDataRoot(
            root,
            {{{"data/fonts/block.sprite", kSpriteId, {}},
              bytesOf(databuild::buildSprite(databuild::blockFontSprite(blocks))),
              false},
             {{"data/fonts/block.chartable", kTableId, {}},
              bytesOf(databuild::buildCharTable(blocks.codes)),
              false}},
            false);
        check(index.ok);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.c_str());
        device = talvek::createDevice(talvek::video::EDT_NULL, {800, 480}, 16, false, false, false,
                                      nullptr);
        check(device != nullptr);
        application.InitWin32(device, 0, nullptr);
        FileManager::Init();
        font = std::make_unique<CFont>();
        font->Load(kSpriteId);
        font->LoadFontTable(kTableId);
        check(font->HasGlyphs() && font->GetGlyphCount() == int(blocks.codes.size()));
        // The name first: its string then outlives the handler.
        folderToRemove() = root;
        std::atexit([] { std::filesystem::remove_all(folderToRemove()); });
    }
    static std::string& folderToRemove()
    {
        static std::string folder;
        return folder;
    }
    std::string root;
    talvek::IDevice* device = nullptr;
    FuzzApplication application;
    std::unique_ptr<CFont> font;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > 1 << 17)
        return 0;
    static FontRoot& fonts = *new FontRoot;
    CFont& font = *fonts.font;
    font.SetUseAssianMap(data[0] & 1);
    font.SetAutoLineBreak(data[0] & 2);
    if (data[0] & 4)
        font.SetScale(1.5f, 0.5f);
    else
        font.ResetScale();
    font.SetCharSpacing(int8_t(data[1]));
    const int maxWidth = data[2] * 4;
    const int first = int8_t(data[3]);
    const int last = int8_t(data[4]);

    // A copy of its own behind a guard byte that is no continuation byte, so that a read before
    // or past the text is seen.
    const size_t length = size - 5;
    char* buffer = static_cast<char*>(std::malloc(length + 2));
    buffer[0] = 'g';
    std::memcpy(buffer + 1, data + 5, length);
    buffer[length + 1] = '\0';
    const char* text = buffer + 1;
    const int textLength = int(std::strlen(text));

    int width = -1;
    int height = -1;
    font.GetStringSize(text, &width, &height, first, last);
    check(width >= 0 && height >= font.GetHeight());
    font.GetStringSize_Scaled(text, &width, &height);
    check(width >= 0 && height >= 0);

    std::vector<int> table(CFont::WRAP_TABLE_SIZE + 4, kGuard);
    font.WrapText_NoTrans(text, table.data(), maxWidth);
    const int lines = table[0];
    check(lines >= 1 && lines <= CFont::MAX_WRAP_LINES);
    int previousEnd = 0;
    for (int k = 0; k < lines; ++k) {
        const int end = table[size_t(1 + 2 * k)];
        check(end >= previousEnd && end <= textLength);
        previousEnd = end;
    }
    for (size_t k = CFont::WRAP_TABLE_SIZE; k < table.size(); ++k)
        check(table[k] == kGuard);
    // The same width in logical units wraps into the font's own table.
    font.GetWrappedSize(text, &width, &height, maxWidth);
    const int logicalLines = font.GetStringWrappedLine(text, maxWidth);
    check(logicalLines >= 1 && logicalLines <= CFont::MAX_WRAP_LINES &&
          height == logicalLines * (font.GetHeight() + font.GetScaleLineSpacing()));

    font.SetUseHilight(data[0] & 16);
    if (data[0] & 8)
        font.SetWrapDrawLimit(data[1] >> 4);
    else
        font.ResetWrapDrawLimit();
    const int align = data[2] & 15;
    talvek::video::IVideoDriver* driver = fonts.device->getVideoDriver();
    driver->beginScene();
    driver->beginScene2D();
    font.DrawString(text, 240, 160, align);
    font.DrawString_NoTrans(text, 10, 300, align, first, last);
    font.DrawSubString_NoTrans(text, 0, 0, align, first, last);
    font.DrawWrap_NoTrans(text, table.data(), 5, 5, 0, -1, align);
    font.DrawWrap_NoTrans(text, table.data(), 5, 400, lines - 1, 2, align);
    font.DrawWrap_NoTrans(text, table.data(), 5, 5, 200, 3, align);
    font.DrawWrappedPage(text, 0, 0, maxWidth / 2, first & 7, last & 7, align);
    font.DrawNumberStr(text, 100, 100, align);
    font.DrawNumber(first * 1000003, 400, 20, align);
    driver->endScene2D();
    driver->endScene();
    for (size_t k = CFont::WRAP_TABLE_SIZE; k < table.size(); ++k)
        check(table[k] == kGuard);

    const char* p = text;
    while (*p) {
        const char* before = p;
        NextChar(p);
        check(p > before && p <= text + textLength);
    }
    while (p > text) {
        const char* before = p;
        PrevChar(p);
        check(p < before && p >= text - 1 && before - p <= 6);
    }

    std::free(buffer);
    return 0;
}

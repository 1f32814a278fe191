// A language resource from any bytes through a memory stream, then every lookup of what it
// holds: a refused resource leaves no tables, an accepted one answers inside its blocks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzCheck.h"
#include "generic/io/BufferStream.h"
#include "generic/texts/StringMgr.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // A copy of its own, so that a read past the input is seen.
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    std::memcpy(bytes, data, size);
    BufferStream stream(1, static_cast<int>(size), bytes);
    StringMgr texts(0);
    texts.SetLanguage(LANGUAGE_EN, stream);
    const int tables = texts.GetTableCount();
    check(tables >= 0);
    for (int t = 0; t < tables && t < 16; ++t) {
        const int strings = texts.GetNumberOfStrings(t);
        for (int k = 0; k < strings && k < 64; ++k) {
            const char* text = texts.GetString(t, k);
            check(text != nullptr && std::strlen(text) < static_cast<size_t>(size) + 1);
            if (const char* name = texts.GetStringIdx(t, k)) {
                check(texts.GetString(t, name) != nullptr);
                texts.GetStringId(texts.GetStringIdx(t, k), name);
            }
        }
    }
    texts.GetString(-1);
    texts.GetString(static_cast<int>(static_cast<unsigned>(tables) << 16));
    stream.Close();
    std::free(bytes);
    return 0;
}

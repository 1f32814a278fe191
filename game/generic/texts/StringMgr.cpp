/*
 * Loads the text tables of one language, looks texts up by index, name or packed id, and formats
 * times, numbers and money. Both SetLanguage calls end in load, which reads the resource into
 * m_block and has readTables check it and build StringTables holding offsets into that block. A
 * resource that fails a check leaves no tables at all. Lookups by index go through table(), which
 * answers an index out of range with null.
 */
#include "generic/texts/StringMgr.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "generic/core/SysLog.h"
#include "generic/io/Stream.h"
#include "generic/res/FileManager.h"
#include "generic/res/ResStream.h"

StringMgr* StringMgr::s_instance = nullptr;

namespace {

// Table and string indices share one packed 32-bit id, 16 bits each.
constexpr int kMaxPackedCount = 0x10000;

// Walks a language resource in memory. Callers ask `has` before each read, so that no size is
// trusted beyond the bytes there are.
class TableReader {
public:
    TableReader(char* bytes, int size) : m_bytes(bytes), m_size(size) {}
    // False when fewer than `count` bytes are left.
    bool has(long long count) const { return count >= 0 && count <= m_size - m_offset; }
    // Built from unsigned bytes, lowest first, so the result does not depend on the platform's
    // byte order or alignment; a top byte of 0x80 or more gives a negative number, which the
    // callers refuse.
    int readInt()
    {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(take(4));
        return static_cast<int32_t>(
            static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
            static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24);
    }
    // Sign-extended.
    int readShort()
    {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(take(2));
        return static_cast<int16_t>(static_cast<uint16_t>(in[0] | in[1] << 8));
    }
    // The next `count` bytes, where they lie, skipped over.
    char* take(int count)
    {
        char* taken = m_bytes + m_offset;
        m_offset += count;
        return taken;
    }
    // From the start of the bytes.
    int offset() const { return m_offset; }

private:
    char* m_bytes;
    int m_size;
    int m_offset = 0;
};

// A negative table stands for the resource as a whole. Returning false lets readTables log and
// stop in one statement.
bool refuse(int table, const char* field)
{
    if (table < 0)
        sys::println("StringMgr::SetLanguage: the %s disagrees with the data", field);
    else
        sys::println("StringMgr::SetLanguage: table %d: the %s disagrees with the data", table,
                     field);
    return false;
}

// digitsBeforeGrouping is the smallest digit count that gets separators: with 5, 1234 stays as it
// is and 12345 becomes 12 345.
struct NumberStyle {
    const char* separator;
    size_t digitsBeforeGrouping;
};

NumberStyle numberStyle(int language)
{
    switch (language) {
    case LANGUAGE_FR:
    case LANGUAGE_SP:
        return {" ", 5};
    case LANGUAGE_DE:
    case LANGUAGE_BR:
        return {".", 4};
    case LANGUAGE_IT:
        return {" ", 4};
    default:
        return {",", 4};
    }
}

// Both strings are handed to sprintf as formats: below takes the whole value, above takes value /
// 1000 and value % 1000, so a new row must keep one and two integer fields. limit is the first
// value written with above.
struct MoneyStyle {
    const char* below;
    const char* above;  // thousands, then the rest as three digits
    int limit;
};

MoneyStyle moneyStyle(const char* code)
{
    struct Row {
        const char* code;
        MoneyStyle style;
    };
    static const Row rows[] = {
        {"en", {"$%d", "$%d,%03d", 1000}},   {"fr", {"%d$", "%d %03d$", 10000}},
        {"de", {"%d $", "%d.%03d $", 1000}}, {"sp", {"$%d", "$%d %03d", 10000}},
        {"it", {"%d $", "%d.%03d $", 1000}},
    };
    // A null code or one without a row falls through to the default, which equals the en row.
    for (const Row& row : rows) {
        if (code && strcasecmp(code, row.code) == 0)
            return row.style;
    }
    return {"$%d", "$%d,%03d", 1000};
}

}  // namespace

StringMgr::StringMgr(int)
{
    s_instance = this;
}

StringMgr::~StringMgr()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void StringMgr::SetLanguage(TypeLanguage language)
{
    if (!GetLanguageNames(language)) {
        sys::println("StringMgr::SetLanguage: no language %d", static_cast<int>(language));
        return;
    }
    // The language counts as current even when its resource was missing or refused, because load
    // sets m_language first; the overload taking a Stream reloads in any case.
    if (language == m_language)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "text_%s_lang", GetLanguageNames(language));
    ResStream file(FileManager::s_mgr ? FileManager::s_mgr->_GetId(name) : -1);
    load(language, file);
}

void StringMgr::SetLanguage(TypeLanguage language, Stream& resource)
{
    if (!GetLanguageNames(language)) {
        sys::println("StringMgr::SetLanguage: no language %d", static_cast<int>(language));
        return;
    }
    load(language, resource);
}

void StringMgr::load(TypeLanguage language, Stream& resource)
{
    // The old texts lie in m_block, so pointers to them must not be used from here on.
    clearTables();
    m_language = language;
    // Read whole first: the tables come in thousands of small pieces, and their texts and names
    // are then used where they lie.
    const int size = resource.Size() - resource.Tell();
    if (size > 0) {
        m_block.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
        if (!m_block)
            sys::println("StringMgr::SetLanguage: cannot hold a resource of %d bytes", size);
    }
    // The count Read returns, not the size asked for, bounds the parse.
    const int got = m_block ? resource.Read(m_block.get(), size) : 0;
    if (!readTables(got))
        clearTables();
    m_tableCount = static_cast<int>(m_tables.size());
}

void StringMgr::clearTables()
{
    // Tables go first, as they hold a pointer to the block freed next.
    m_tables.clear();
    m_block.reset();
    m_tableCount = 0;
}

// Expects the table count; then a head per table (string count, name length, name); then a body
// per table in the same order (name block size, text block size, name offsets, names, and each
// text as a 2-byte length, its bytes and one byte for the terminator). A mismatch returns false,
// whereupon load clears what was built so far.
bool StringMgr::readTables(int size)
{
    if (size < 1)
        return true;  // a missing resource: no tables
    TableReader in(m_block.get(), size);
    if (!in.has(4))
        return refuse(-1, "table count");
    const int tableCount = in.readInt();
    // Each head takes at least 6 bytes.
    if (tableCount < 0 || tableCount > kMaxPackedCount || !in.has(6LL * tableCount))
        return refuse(-1, "table count");
    m_tables.reserve(static_cast<size_t>(tableCount));
    for (int index = 0; index < tableCount; ++index) {
        // Asked again for each table, since names already read have used up bytes that the first
        // test counted.
        if (!in.has(6))
            return refuse(index, "table head");
        const int count = in.readInt();
        const int nameLength = in.readShort();
        // Each string takes at least 2 name-offset bytes and 3 text bytes.
        if (count < 0 || count > kMaxPackedCount || !in.has(5LL * count))
            return refuse(index, "string count");
        if (nameLength < 0 || !in.has(nameLength))
            return refuse(index, "table name length");
        m_tables.push_back(std::make_unique<StringTable>(index, count));
        StringTable& table = *m_tables.back();
        table.m_block = m_block.get();
        const int kept =
            nameLength < StringTable::kNameSize ? nameLength : StringTable::kNameSize - 1;
        // take skips the full nameLength even when the name is cut, so the next head is read from
        // the right place.
        std::memcpy(table.m_name, in.take(nameLength), static_cast<size_t>(kept));
        table.m_name[kept] = '\0';
        if (kept < nameLength)
            sys::println("StringMgr::SetLanguage: table %d: a name of %d bytes is cut to %d", index,
                         nameLength, kept);
    }
    for (const std::unique_ptr<StringTable>& owned : m_tables) {
        StringTable& table = *owned;
        const int index = table.m_index;
        if (!in.has(8))
            return refuse(index, "table body");
        const int nameSize = in.readInt();
        const int textSize = in.readInt();
        if (nameSize < 0 || !in.has(nameSize))
            return refuse(index, "name block size");
        if (textSize < 0 || !in.has(textSize))
            return refuse(index, "text block size");
        // Covers offsets and names in one test, so the loop below and the take after it need none.
        if (!in.has(2LL * table.m_count + nameSize))
            return refuse(index, "name offsets");
        // Stored offsets become relative to the start of m_block: with the cursor at 100 and 3
        // strings, the names start at 106 and a stored 4 becomes 110.
        const int names = in.offset() + 2 * table.m_count;  // the names follow their offsets
        for (int k = 0; k < table.m_count; ++k) {
            const int offset = in.readShort();
            // Outside the block: no name, reachable by index only.
            table.m_nameOffsets[k] = offset < 0 || offset >= nameSize ? -1 : names + offset;
        }
        char* const namesEnd = in.take(nameSize) + nameSize;
        // Counts each text with its terminator but without its 2-byte length, for comparison with
        // textSize: lengths 2 and 3 bring it to 3, then 7.
        int end = 0;
        for (int k = 0; k < table.m_count; ++k) {
            if (!in.has(2))
                return refuse(index, "text length");
            const int length = in.readShort();
            // The names' terminator goes on the first byte after them, the first length's own,
            // now read. Without strings no name is reachable.
            if (k == 0)
                *namesEnd = '\0';
            if (length < 0)
                return refuse(index, "text length");
            if (static_cast<long long>(end) + length + 1 > textSize || !in.has(length + 1))
                return refuse(index, "text block");
            table.m_textOffsets[k] = in.offset();
            in.take(length + 1)[length] = '\0';  // ours, whatever the resource holds there
            end += length + 1;
        }
    }
    return true;
}

const StringTable* StringMgr::table(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_tables.size()))
        return nullptr;
    return m_tables[static_cast<size_t>(index)].get();
}

const char* StringMgr::GetString(int id)
{
    // Unsigned so that the shift brings in zeros: 0x00020005 is string 5 of table 2, and -1, which
    // GetStringId returns for an unknown table, becomes table 0xFFFF, string 0xFFFF.
    const unsigned packed = static_cast<unsigned>(id);
    const char* text = GetString(static_cast<int>(packed >> 16), static_cast<int>(packed & 0xFFFF));
    if (!text)
        sys::println("StringMgr::GetString: no string 0x%08X", packed);
    return text;
}

const char* StringMgr::GetString(int tableIndex, int index)
{
    const StringTable* found = table(tableIndex);
    return found ? found->GetString(index) : nullptr;
}

const char* StringMgr::GetString(int tableIndex, const char* name)
{
    const StringTable* found = table(tableIndex);
    return found ? found->GetString(name) : nullptr;
}

const char* StringMgr::GetString(const char* tableName, const char* name)
{
    return GetString(GetTableIndex(tableName), name);
}

int StringMgr::GetStringId(const char* tableName, const char* name)
{
    const StringTable* found = table(GetTableIndex(tableName));
    return found ? found->GetStringId(name) : -1;
}

const char* StringMgr::GetStringIdx(int tableIndex, int index)
{
    const StringTable* found = table(tableIndex);
    return found ? found->GetStringIdx(index) : nullptr;
}

int StringMgr::GetNumberOfStrings(int tableIndex)
{
    const StringTable* found = table(tableIndex);
    return found ? found->GetCount() : 0;
}

// Case is ignored and a leading str_ in the asked name is dropped, so STR_Menu finds a table named
// menu. Stored names are compared whole, in the cut form if readTables cut them; among equal names
// the lowest index wins.
int StringMgr::GetTableIndex(const char* name)
{
    if (!name)
        return -1;
    if (strncasecmp(name, "str_", 4) == 0)
        name += 4;
    for (const std::unique_ptr<StringTable>& owned : m_tables) {
        if (strcasecmp(owned->GetName(), name) == 0)
            return owned->GetIndex();
    }
    return -1;
}

// 3725 seconds give 01:02:05. Hours are not wrapped at 24, so from 100 hours on the text outgrows
// eight characters.
void StringMgr::ValueToTimeHHMMSS(char* destination, int seconds)
{
    if (destination)
        std::sprintf(destination, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                     seconds % 60);
}

// Minutes run on past 59: 3725 seconds give 62:05.
void StringMgr::ValueToTimeMMSS(char* destination, int seconds)
{
    if (destination)
        std::sprintf(destination, "%02d:%02d", seconds / 60, seconds % 60);
}

// The destination needs up to 15 bytes for a 32-bit value: sign, ten digits, three one-character
// separators and the terminator.
void StringMgr::ValueToNumber(char* destination, int value, int)
{
    if (!destination)
        return;
    const NumberStyle style = numberStyle(m_language);
    // The digits of the magnitude (INT_MIN included), the sign written first.
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    char digits[24];
    const size_t count =
        static_cast<size_t>(std::snprintf(digits, sizeof digits, "%lld", magnitude));
    char* out = destination;
    if (value < 0)
        *out++ = '-';
    const size_t separatorLength = std::strlen(style.separator);
    for (size_t i = 0; i < count; ++i) {
        // A separator goes before a digit when the digits left, this one included, are a multiple
        // of three: 1234567 gets one at i = 1 (6 left) and at i = 4 (3 left). Without i > 0,
        // 123456 would start with one.
        if (count >= style.digitsBeforeGrouping && i > 0 && (count - i) % 3 == 0) {
            std::memcpy(out, style.separator, separatorLength);
            out += separatorLength;
        }
        *out++ = digits[i];
    }
    *out = '\0';
}

void StringMgr::ValueToMoney(char* destination, int value)
{
    if (!destination)
        return;
    const MoneyStyle style = moneyStyle(GetLanguageNames(m_language));
    // In the German style 999 gives 999 $ and 1005 gives 1.005 $, the %03d keeping the zeros of
    // the rest.
    if (value < style.limit)
        std::sprintf(destination, style.below, value);
    else
        std::sprintf(destination, style.above, value / 1000, value % 1000);
}

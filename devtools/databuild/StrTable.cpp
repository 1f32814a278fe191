/*
 * Checks and serialises string tables. The output holds the table count, all table heads, then one
 * body per table in the same order: block sizes, name offsets, name block, and the texts with
 * their lengths. The builder does not run the format check itself, so a caller that needs every
 * value to fit calls it first. Hooks change stored numbers, terminators or the final length, while
 * offsets and sizes are still computed from the true data.
 */
#include "databuild/StrTable.h"

#include <cstdint>

#include "databuild/Bytes.h"

namespace databuild {
namespace {

template <typename T> T hooked(const std::optional<T>& stored, T value)
{
    return stored ? *stored : value;
}

int32_t hooked(const std::map<int, int32_t>& stored, int index, int32_t value)
{
    const auto found = stored.find(index);
    return found == stored.end() ? value : found->second;
}

// Exclusive limit: a 31-byte name passes, a 32-byte one is refused.
constexpr size_t kTableNameLimit = 32;
constexpr size_t kInt16Limit = INT16_MAX;

}  // namespace

std::string stringTableFormatProblem(const std::vector<Table>& tables)
{
    for (const Table& table : tables) {
        if (table.name.size() >= kTableNameLimit)
            return "table " + table.name + ": its name is " + std::to_string(table.name.size()) +
                   " bytes, the format holds below " + std::to_string(kTableNameLimit);
        size_t offset = 0;
        for (const TableString& s : table.strings) {
            // Only a name's start must be reachable, so the last name may run past the limit.
            // After a first name of 32766 bytes the next starts at 32767 and passes; one byte more
            // and it is refused.
            if (offset > kInt16Limit)
                return "table " + table.name + ": string " + s.name + " would start at byte " +
                       std::to_string(offset) + " of the name block, past the 16-bit offsets";
            if (s.text.size() > kInt16Limit)
                return "table " + table.name + ": string " + s.name + " has " +
                       std::to_string(s.text.size()) + " bytes of text, past the 16-bit length";
            // The 1 is the terminator, matching how buildStringTables lays out the name block.
            offset += s.name.size() + 1;
        }
    }
    return {};
}

std::vector<uint8_t> buildStringTables(const std::vector<Table>& tables,
                                       const StringTableHooks& hooks)
{
    const uint8_t terminator = hooks.noTerminators ? '#' : 0;
    // Declared outside the lambda because the lambda returns a reference to it for tables without
    // hooks.
    const TableHooks none;
    auto hooksOf = [&](size_t table) -> const TableHooks& {
        const auto found = hooks.tables.find(static_cast<int>(table));
        return found == hooks.tables.end() ? none : found->second;
    };
    Bytes out;
    out.i32(hooked(hooks.tableCount, static_cast<int32_t>(tables.size())));
    for (size_t t = 0; t < tables.size(); ++t) {
        const TableHooks& h = hooksOf(t);
        out.i32(hooked(h.stringCount, static_cast<int32_t>(tables[t].strings.size())));
        out.i16(hooked(h.nameLength, static_cast<int32_t>(tables[t].name.size())));
        out.raw(tables[t].name);
    }
    for (size_t t = 0; t < tables.size(); ++t) {
        const TableHooks& h = hooksOf(t);
        const std::vector<TableString>& strings = tables[t].strings;
        std::string names;
        std::vector<int32_t> offsets;
        size_t textSize = 0;
        for (const TableString& s : strings) {
            // Taken before the name is appended, so it is the name's start: "ab" and "c" get 0 and
            // 3, and the block is 5 bytes.
            offsets.push_back(static_cast<int32_t>(names.size()));
            names += s.name;
            names += static_cast<char>(terminator);
            // Counts each text and its terminator but not its 16-bit length field: texts of 3 and
            // 0 bytes give 5.
            textSize += s.text.size() + 1;
        }
        out.i32(hooked(h.nameBlockSize, static_cast<int32_t>(names.size())));
        out.i32(hooked(h.textBlockSize, static_cast<int32_t>(textSize)));
        for (size_t k = 0; k < strings.size(); ++k)
            out.i16(hooked(h.nameOffsets, static_cast<int>(k), offsets[k]));
        out.raw(names);
        for (size_t k = 0; k < strings.size(); ++k) {
            out.i16(hooked(h.textLengths, static_cast<int>(k),
                           static_cast<int32_t>(strings[k].text.size())));
            out.raw(strings[k].text);
            out.u8(terminator);
        }
    }
    std::vector<uint8_t> bytes = std::move(out.data());
    if (hooks.cutAt && *hooks.cutAt < bytes.size())
        bytes.resize(*hooks.cutAt);
    return bytes;
}

std::string stringTableFileName(const std::string& code)
{
    return "text_" + code + ".lang";
}

}  // namespace databuild

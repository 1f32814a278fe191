// Builds the string-table resource of one language ("text_<code>_lang") from tables of named
// texts, with hooks that store wrong fields for tests of the reader.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

struct TableString {
    std::string name;
    std::string text;  // bytes, stored as they are
};

struct Table {
    std::string name;
    std::vector<TableString> strings;
};

// Stored fields that replace the true ones (the layout stays that of the true data).
struct TableHooks {
    std::optional<int32_t> stringCount;    // N
    std::optional<int32_t> nameLength;     // L
    std::optional<int32_t> nameBlockSize;  // S
    std::optional<int32_t> textBlockSize;  // X
    std::map<int, int32_t> textLengths;    // K by string
    std::map<int, int32_t> nameOffsets;    // by string
};

struct StringTableHooks {
    std::optional<int32_t> tableCount;  // T
    std::map<int, TableHooks> tables;   // by table
    bool noTerminators = false;         // the zero after each name and text stored as '#'
    std::optional<size_t> cutAt;        // the file ends after this many bytes
};

// Why the tables do not fit the format's fields, or empty when they do: a table name must stay
// below 32 bytes, every name must start within the reach of a signed 16-bit offset and every
// text's length must fit its 16-bit field.
std::string stringTableFormatProblem(const std::vector<Table>& tables);

// The resource's bytes, with each field's low bytes where a true value does not fit (the reader's
// bad-input tests build such tables on purpose; the program refuses them).
std::vector<uint8_t> buildStringTables(const std::vector<Table>& tables,
                                       const StringTableHooks& hooks = {});

// The file name of a language's resource, whose short name is "text_<code>_lang".
std::string stringTableFileName(const std::string& code);

}  // namespace databuild

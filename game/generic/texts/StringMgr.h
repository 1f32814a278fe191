// The texts of the current language: every string table of one resource ("text_<code>_lang"),
// looked up by packed id (table << 16 | index), by table and index, or by names; and numbers,
// times and money written the way the language writes them. One instance (Get); renderer
// thread only. Returned texts live until the next language change.
//
// Language resource, little-endian:
//   int32 T tables
//   T heads:  int32 N strings, int16 L, L bytes table name (31 kept)
//   T bodies: int32 S name block size, int32 X text block size, N x int16 name offsets,
//             S bytes of names, N texts of int16 K, K bytes and one more (their terminator)
// A resource whose sizes disagree with its data is refused whole: the language then has no
// tables, as a missing one. The resource is read whole into one block and decoded there: texts
// and names stay where they lie, terminated in place.
#pragma once

#include <memory>
#include <vector>

#include "generic/texts/StringTable.h"
#include "generic/texts/TypeLanguage.h"

class Stream;

class StringMgr {
public:
    explicit StringMgr(int unused);
    ~StringMgr();
    StringMgr(const StringMgr&) = delete;
    StringMgr& operator=(const StringMgr&) = delete;
    static StringMgr* Get() { return s_instance; }

    // Loads the tables of a language from its resource; the current language does nothing, one
    // outside 0 to 11 is refused (logged).
    void SetLanguage(TypeLanguage language);
    // The same from a stream holding a language resource.
    void SetLanguage(TypeLanguage language, Stream& resource);
    int getCurrentLanguage() const { return m_language; }
    // -1 before the first language.
    int GetTableCount() const { return m_tableCount; }

    const char* GetString(int id);
    const char* GetString(int table, int index);
    const char* GetString(int table, const char* name);
    const char* GetString(const char* table, const char* name);
    int GetStringId(const char* table, const char* name);
    const char* GetStringIdx(int table, int index);
    int GetNumberOfStrings(int table);
    // A leading "str_" (any case) is skipped; names compare ignoring case; the first wins.
    int GetTableIndex(const char* name);

    static void ValueToTimeHHMMSS(char* destination, int seconds);
    static void ValueToTimeMMSS(char* destination, int seconds);
    // The value grouped by threes with the language's separator once it has enough digits.
    void ValueToNumber(char* destination, int value, int unused);
    void ValueToMoney(char* destination, int value);

private:
    const StringTable* table(int index) const;
    void clearTables();
    // Reads the rest of the stream into the block and decodes its tables there.
    void load(TypeLanguage language, Stream& resource);
    bool readTables(int size);

    static StringMgr* s_instance;
    int m_language = LANGUAGE_NONE;
    int m_tableCount = -1;
    std::vector<std::unique_ptr<StringTable>> m_tables;
    std::unique_ptr<char[]> m_block;  // the current language's resource, which the tables use
};

// Builds one relocatable resource container (BRES): records in the main data or the removable
// tail, references between them listed in the offset table, with hooks that store wrong fields
// for tests of the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "databuild/layout.h"

namespace databuild {

// A place in the file, kept symbolic until the file is finished: the offset table's size moves
// the main data.
struct BresPlace {
    enum Block { Header, Main, Tail };
    Block block = Main;
    uint32_t offset = 0;

    BresPlace operator+(uint32_t add) const { return {block, offset + add}; }
};

// A place in the file registered in a slot (0 or 1): its file position there, below 2^31.
struct BresExternal {
    uint32_t slot = 0;
    uint32_t position = 0;
};

// Stored values that replace the true ones (the layout stays that of the true file).
struct BresHooks {
    std::map<size_t, uint32_t> headerWords;  // by byte offset in the header
    std::map<size_t, uint32_t> entries;      // offset-table entries, by index
    std::map<size_t, uint32_t> values;       // the value at a listed place, by entry index
    std::optional<uint32_t> dependencyLength;
    bool unterminatedDependency = false;  // the zero after the name and its padding stored as '#'
    std::optional<size_t> cutAt;          // the file ends after this many bytes
};

class Bres {
public:
    // Appends a record, aligned to 4; returns where it lies.
    BresPlace main(const std::vector<uint8_t>& record) { return append(BresPlace::Main, record); }
    BresPlace tail(const std::vector<uint8_t>& record) { return append(BresPlace::Tail, record); }
    // A string record in the main data: length, characters, terminator, padding.
    BresPlace string(const std::string& text);

    // Makes the 4 bytes at `at` a listed reference to `target`; without a target they hold 0
    // and are not listed.
    void ref(BresPlace at, std::optional<BresPlace> target);
    void ref(BresPlace at, BresExternal target);
    void root(std::optional<BresPlace> target) { ref(rootPlace(), target); }

    // Bit 31 selects the registration slot; a dependency file has it set.
    void setOrigin(uint32_t origin) { m_origin = origin; }
    // Writes the dependency record in the main data.
    BresPlace dependency(const std::string& name);

    // The file position of a place, once the file holds what it will hold.
    uint32_t position(BresPlace place) const;
    // The stored offset of a place of this file.
    uint32_t stored(BresPlace place) const { return position(place) + m_origin; }

    std::vector<uint8_t> bytes(const BresHooks& hooks = {}) const;

    static BresPlace rootPlace() { return {BresPlace::Header, layout::bres::kRoot}; }

private:
    struct Ref {
        BresPlace at;
        std::optional<BresPlace> target;
        uint32_t external = 0;  // the stored value when there is no in-file target
    };

    // A null reference is written as 0 and left out of the table.
    static bool listed(const Ref& r) { return r.target || r.external != 0; }
    void add(const Ref& r);
    BresPlace append(BresPlace::Block block, const std::vector<uint8_t>& record);
    // Asserts that a reference's 4 bytes lie, aligned, in what its block holds.
    void checkPlace(BresPlace at) const;

    std::vector<uint8_t> m_main;
    std::vector<uint8_t> m_tail;
    std::vector<Ref> m_refs;  // in the order of the offset table, after the dummy entry
    // Those of m_refs that the table lists: positions are asked for once per reference written.
    size_t m_listedRefs = 0;
    uint32_t m_origin = 0;
    std::optional<BresPlace> m_dependency;
    std::string m_dependencyName;
};

}  // namespace databuild

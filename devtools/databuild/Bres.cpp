/*
 * Collects records into two growing byte blocks and references between them as symbolic places,
 * then lays out header, offset table, main data and tail in one pass. Every listed reference
 * lengthens the table and so moves both blocks, which is why references are resolved only in
 * bytes(). Records must be appended before a reference inside them is added, and positions asked
 * for earlier go stale once another reference is listed. Hooks overwrite finished values without
 * moving anything.
 */
#include "databuild/Bres.h"

#include <algorithm>
#include <cassert>

#include "databuild/Bytes.h"
#include "databuild/layout.h"

namespace databuild {
namespace {

namespace bres = layout::bres;

// Stores little-endian: 0x01020304 becomes 04 03 02 01.
void put32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    assert(at + 4 <= data.size());
    for (size_t i = 0; i < 4; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void pad4(std::vector<uint8_t>& data, uint8_t fill)
{
    while (data.size() % bres::kAlignment != 0)
        data.push_back(fill);
}

}  // namespace

BresPlace Bres::append(BresPlace::Block block, const std::vector<uint8_t>& record)
{
    std::vector<uint8_t>& data = block == BresPlace::Main ? m_main : m_tail;
    // Padding goes before the record, so a block may end unaligned until the next append.
    pad4(data, 0);
    const BresPlace at{block, static_cast<uint32_t>(data.size())};
    data.insert(data.end(), record.begin(), record.end());
    return at;
}

BresPlace Bres::string(const std::string& text)
{
    Bytes record;
    record.string32(text);
    record.u8(0);
    record.align(bres::kAlignment);
    return main(record.data());
}

BresPlace Bres::dependency(const std::string& name)
{
    Bytes record;
    // The stored length counts the terminator but not the padding: "abc" stores 4.
    record.i32(static_cast<int32_t>(name.size() + 1));
    record.raw(name);
    record.u8(0);
    record.align(bres::kAlignment);
    m_dependencyName = name;
    m_dependency = main(record.data());
    return *m_dependency;
}

void Bres::ref(BresPlace at, std::optional<BresPlace> target)
{
    checkPlace(at);
    add({at, target, 0});
}

void Bres::ref(BresPlace at, BresExternal target)
{
    checkPlace(at);
    assert(target.slot < 2 && target.position < 0x80000000u);
    // Slot 1 with position 0x10 gives 0x80000010. Slot 0 with position 0 gives 0, which listed()
    // takes for a null reference.
    add({at, std::nullopt, (target.slot << 31) | target.position});
}

void Bres::add(const Ref& r)
{
    // References are not merged by place: a second one at the same place adds its own entry if
    // listed, and its value is the one that stays.
    m_refs.push_back(r);
    m_listedRefs += listed(r) ? 1 : 0;
}

void Bres::checkPlace(BresPlace at) const
{
    const size_t size = at.block == BresPlace::Header ? bres::kHeaderSize
                        : at.block == BresPlace::Main ? m_main.size()
                                                      : m_tail.size();
    assert(at.offset % bres::kAlignment == 0 && at.offset + 4 <= size);
    (void)size;
}

uint32_t Bres::position(BresPlace place) const
{
    // The 1 is the dummy entry. With two listed references the main data starts 12 bytes after the
    // header; 10 bytes of main data then put the tail 12 bytes further on.
    const uint32_t tableEnd = static_cast<uint32_t>(bres::kHeaderSize + 4 * (1 + m_listedRefs));
    switch (place.block) {
    case BresPlace::Header:
        return place.offset;
    case BresPlace::Main:
        return tableEnd + place.offset;
    case BresPlace::Tail:
        break;
    }
    // The main data is written padded to 4 bytes; the tail starts after the padding.
    return tableEnd + static_cast<uint32_t>((m_main.size() + 3) & ~size_t{3}) + place.offset;
}

std::vector<uint8_t> Bres::bytes(const BresHooks& hooks) const
{
    std::vector<uint32_t> table{stored({BresPlace::Header, bres::kUnread28})};
    std::vector<uint8_t> header(bres::kHeaderSize, 0);
    std::vector<uint8_t> mainData = m_main;
    std::vector<uint8_t> tail = m_tail;
    pad4(mainData, 0);
    auto bytesAt = [&](BresPlace at) -> std::vector<uint8_t>& {
        return at.block == BresPlace::Header ? header
               : at.block == BresPlace::Main ? mainData
                                             : tail;
    };
    // Runs parallel to the table, so that a hook's entry index finds the bytes which that entry
    // points at.
    std::vector<BresPlace> places{{BresPlace::Header, bres::kUnread28}};
    for (const Ref& r : m_refs) {
        const uint32_t value = r.target ? stored(*r.target) : r.external;
        put32(bytesAt(r.at), r.at.offset, value);
        if (!listed(r))
            continue;
        table.push_back(stored(r.at));
        places.push_back(r.at);
    }
    const uint32_t tableEnd = static_cast<uint32_t>(bres::kHeaderSize + 4 * table.size());
    const uint32_t fileSize = tableEnd + static_cast<uint32_t>(mainData.size() + tail.size());
    static const char kMagicBytes[] = "BRES";
    std::copy(kMagicBytes, kMagicBytes + 4, header.begin() + bres::kMagic);
    put32(header, bres::kHeaderSizeField, bres::kHeaderSize);
    put32(header, bres::kFileSize, fileSize);
    put32(header, bres::kOffsetCount, static_cast<uint32_t>(table.size()));
    put32(header, bres::kOrigin, m_origin);
    put32(header, bres::kTableOffset, bres::kHeaderSize);
    // A plain file position, without the origin that stored() adds.
    put32(header, bres::kDependency,
          m_dependency ? position(*m_dependency) : static_cast<uint32_t>(bres::kUnread40));
    put32(header, bres::kTailSize, static_cast<uint32_t>(tail.size()));

    if (m_dependency) {
        const size_t at = m_dependency->offset;
        if (hooks.dependencyLength)
            put32(mainData, at, *hooks.dependencyLength);
        if (hooks.unterminatedDependency) {
            // The end of the padded name: for "abcd" the 5 bytes round up to 8, so the terminator
            // and three padding bytes become '#'.
            const size_t end = at + 4 + ((m_dependencyName.size() + 1 + 3) & ~size_t{3});
            for (size_t i = at + 4 + m_dependencyName.size(); i < end; ++i)
                mainData[i] = '#';
        }
    }
    // An index past the table throws std::out_of_range, here and for the values below.
    for (const auto& [entry, value] : hooks.entries)
        table.at(entry) = value;
    for (const auto& [entry, value] : hooks.values)
        put32(bytesAt(places.at(entry)), places.at(entry).offset, value);
    // Applied last, so these win over the computed fields and over a root reference.
    for (const auto& [offset, value] : hooks.headerWords)
        put32(header, offset, value);

    std::vector<uint8_t> out = header;
    for (uint32_t entry : table)
        for (size_t i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(entry >> (8 * i)));
    out.insert(out.end(), mainData.begin(), mainData.end());
    out.insert(out.end(), tail.begin(), tail.end());
    // Only shortens; the size field in the header still gives the full length.
    if (hooks.cutAt && *hooks.cutAt < out.size())
        out.resize(*hooks.cutAt);
    return out;
}

}  // namespace databuild

#include "porting/ElfFile.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "porting/PellamLog.h"
#include "talvek/core/littleEndian.h"

namespace pellam {
namespace {

constexpr size_t kHeaderBytes = 52;
constexpr size_t kSectionBytes = 40;
constexpr size_t kSegmentBytes = 32;
constexpr size_t kSymbolBytes = 16;
constexpr uint32_t kSectionSymtab = 2, kSectionStrtab = 3, kSectionDynsym = 11;
constexpr uint32_t kSegmentLoad = 1, kSegmentDynamic = 2;
constexpr uint32_t kTagPltRelSz = 2, kTagHash = 4, kTagStrtab = 5, kTagSymtab = 6, kTagStrsz = 10,
                   kTagPltRel = 20, kTagJmpRel = 23, kTagGnuHash = 0x6ffffef5;
constexpr uint32_t kTagRel = 17;

uint32_t sysvHash(const char* name)
{
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h = (h << 4) + *p;
        const uint32_t g = h & 0xf0000000;
        if (g)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

uint32_t gnuHash(const char* name)
{
    uint32_t h = 5381;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = h * 33 + *p;
    return h;
}

}  // namespace

const uint8_t* ElfFile::at(size_t offset, size_t bytes) const
{
    if (offset > m_bytes.size() || bytes > m_bytes.size() - offset)
        return nullptr;
    return m_bytes.data() + offset;
}

uint32_t ElfFile::word(size_t offset) const
{
    return talvek::core::readLittleEndian32(m_bytes.data() + offset);
}

bool ElfFile::load(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        logDebug("%s open\n", "load_symtab");
        logDebug("Error ELF parsing %s\n", path);
        return false;
    }
    struct stat status;
    bool failed = fstat(fileno(file), &status) != 0 || status.st_size < 0;
    if (!failed) {
        // A file larger than memory can hold is memory that cannot be had.
        const uint64_t size = uint64_t(status.st_size);
        if (size > m_bytes.max_size())
            allocateOrExit(SIZE_MAX);
        m_bytes.resize(size_t(size));
        failed = std::fread(m_bytes.data(), 1, m_bytes.size(), file) != m_bytes.size();
    }
    std::fclose(file);
    if (failed) {
        logDebug("read\n");
        logDebug("Error ELF parsing %s\n", path);
        return false;
    }
    return parse(path);
}

bool ElfFile::loadBytes(const uint8_t* bytes, size_t size, const char* name)
{
    m_bytes.assign(bytes, bytes + size);
    return parse(name);
}

bool ElfFile::parse(const char* name)
{
    m_tables[0] = m_tables[1] = STable();
    m_machine = 0;
    const char* problem = nullptr;
    if (m_bytes.size() < kHeaderBytes)
        problem = "elf error 1\n";
    else if (std::memcmp(m_bytes.data(),
                         "\x7f"
                         "ELF",
                         4) != 0)
        problem = "not an elf\n";
    else if (m_bytes[4] != 1 || m_bytes[5] != 1)
        problem = "not a 32-bit little-endian elf\n";
    if (problem) {
        logDebug("%s", problem);
        logDebug("Error ELF parsing %s\n", name);
        return false;
    }
    m_machine = talvek::core::readLittleEndian16(&m_bytes[18]);
    if (!parseSections(name)) {
        logDebug("Error ELF parsing %s\n", name);
        return false;
    }
    return true;
}

bool ElfFile::parseSections(const char* name)
{
    (void)name;
    const uint32_t shoff = word(32);
    const uint16_t shentsize = talvek::core::readLittleEndian16(&m_bytes[46]);
    const uint16_t shnum = talvek::core::readLittleEndian16(&m_bytes[48]);
    const uint16_t shstrndx = talvek::core::readLittleEndian16(&m_bytes[50]);
    if (shentsize != kSectionBytes) {
        logDebug("elf error 2\n");
        return false;
    }
    const size_t tableBytes = size_t(shnum) * kSectionBytes;
    if (!at(shoff, tableBytes)) {
        const size_t available = shoff < m_bytes.size() ? m_bytes.size() - shoff : 0;
        logDebug("elf error 3 %d %d\n", int(available), int(tableBytes));
        return false;
    }
    auto field = [&](size_t section, size_t offset) {
        return word(shoff + section * kSectionBytes + offset);
    };
    const uint32_t namesOffset = shstrndx < shnum ? field(shstrndx, 16) : 0;
    const uint32_t namesSize = shstrndx < shnum ? field(shstrndx, 20) : 0;
    if (shstrndx >= shnum || !at(namesOffset, namesSize)) {
        const size_t available =
            shstrndx < shnum && namesOffset < m_bytes.size() ? m_bytes.size() - namesOffset : 0;
        logDebug("elf error 4 %d %d\n", int(available), int(namesSize));
        return false;
    }
    auto sectionNameIs = [&](size_t section, const char* wanted) {
        const uint32_t offset = field(section, 0);
        const size_t length = std::strlen(wanted) + 1;
        return offset < namesSize && length <= namesSize - offset &&
               std::memcmp(&m_bytes[namesOffset + offset], wanted, length) == 0;
    };

    int symbolTables[2] = {-1, -1};  // Dynamic, Static
    int stringTables[2] = {-1, -1};  // .dynstr, .strtab
    for (size_t i = 0; i < shnum; ++i) {
        const uint32_t type = field(i, 4);
        int* slot = nullptr;
        bool symbols = false;
        if (type == kSectionDynsym || type == kSectionSymtab) {
            slot = &symbolTables[type == kSectionDynsym ? 0 : 1];
            symbols = true;
        } else if (type == kSectionStrtab && sectionNameIs(i, ".dynstr")) {
            slot = &stringTables[0];
        } else if (type == kSectionStrtab && sectionNameIs(i, ".strtab")) {
            slot = &stringTables[1];
        }
        if (!slot)
            continue;
        if (*slot >= 0) {
            logDebug(symbols ? "too many symbol tables\n" : "too many string tables\n");
            return false;
        }
        *slot = int(i);
    }
    if ((symbolTables[0] < 0) != (stringTables[0] < 0)) {
        logDebug("bad dynamic symbol table\n");
        return false;
    }
    if ((symbolTables[1] < 0) != (stringTables[1] < 0)) {
        logDebug("bad symbol table\n");
        return false;
    }
    if (symbolTables[0] < 0 && symbolTables[1] < 0) {
        logDebug("no symbol table\n");
        return false;
    }
    for (int t = 0; t < 2; ++t) {
        if (symbolTables[t] < 0)
            continue;
        const uint32_t offset = field(size_t(symbolTables[t]), 16);
        const uint32_t size = field(size_t(symbolTables[t]), 20);
        const uint32_t stringsOffset = field(size_t(stringTables[t]), 16);
        const uint32_t stringsSize = field(size_t(stringTables[t]), 20);
        if (size % kSymbolBytes != 0) {
            logDebug("bad symbol table size %u\n", size);
            return false;
        }
        if (!at(offset, size) || !at(stringsOffset, stringsSize)) {
            logDebug("symbol or string table outside the file\n");
            return false;
        }
        m_tables[t].offset = offset;
        m_tables[t].count = size / kSymbolBytes;
        m_tables[t].strings = stringsOffset;
        m_tables[t].stringsSize = stringsSize;
    }
    return true;
}

size_t ElfFile::symbolCount(ESymbolTable table) const
{
    return m_tables[int(table)].count;
}

SElfSymbol ElfFile::symbol(ESymbolTable table, size_t index) const
{
    const STable& t = m_tables[int(table)];
    const size_t at = t.offset + index * kSymbolBytes;
    SElfSymbol symbol;
    const uint32_t nameOffset = word(at);
    symbol.name = "";
    if (nameOffset < t.stringsSize) {
        const char* name = reinterpret_cast<const char*>(&m_bytes[t.strings + nameOffset]);
        if (std::memchr(name, 0, t.stringsSize - nameOffset))
            symbol.name = name;
    }
    symbol.value = word(at + 4);
    symbol.size = word(at + 8);
    symbol.type = m_bytes[at + 12] & 15;
    symbol.section = talvek::core::readLittleEndian16(&m_bytes[at + 14]);
    return symbol;
}

bool ElfFile::findSymbol(const char* name, uint8_t type, SElfSymbol* found) const
{
    for (ESymbolTable table : {ESymbolTable::Dynamic, ESymbolTable::Static}) {
        for (size_t i = 0; i < symbolCount(table); ++i) {
            const SElfSymbol candidate = symbol(table, i);
            if (candidate.type == type && std::strcmp(candidate.name, name) == 0) {
                *found = candidate;
                return true;
            }
        }
    }
    return false;
}

const uint8_t* ElfFile::atAddress(uint32_t address, size_t bytes) const
{
    const uint32_t phoff = word(28);
    const uint16_t phentsize = talvek::core::readLittleEndian16(&m_bytes[42]);
    const uint16_t phnum = talvek::core::readLittleEndian16(&m_bytes[44]);
    if (phentsize != kSegmentBytes || !at(phoff, size_t(phnum) * kSegmentBytes))
        return nullptr;
    for (size_t i = 0; i < phnum; ++i) {
        const size_t segment = phoff + i * kSegmentBytes;
        if (word(segment) != kSegmentLoad)
            continue;
        const uint32_t fileOffset = word(segment + 4), vaddr = word(segment + 8);
        const uint32_t filesz = word(segment + 16);
        if (address < vaddr || address - vaddr >= filesz || bytes > filesz - (address - vaddr))
            continue;
        return at(size_t(fileOffset) + (address - vaddr), bytes);
    }
    return nullptr;
}

bool ElfFile::readDynamic(SDynamic* dynamic) const
{
    const uint32_t phoff = word(28);
    const uint16_t phentsize = talvek::core::readLittleEndian16(&m_bytes[42]);
    const uint16_t phnum = talvek::core::readLittleEndian16(&m_bytes[44]);
    if (phentsize != kSegmentBytes || !at(phoff, size_t(phnum) * kSegmentBytes))
        return false;
    for (size_t i = 0; i < phnum; ++i) {
        const size_t segment = phoff + i * kSegmentBytes;
        if (word(segment) != kSegmentDynamic)
            continue;
        const uint32_t offset = word(segment + 4), size = word(segment + 16);
        if (!at(offset, size))
            return false;
        for (size_t entry = offset; entry + 8 <= size_t(offset) + size; entry += 8) {
            const uint32_t tag = word(entry), value = word(entry + 4);
            if (tag == 0)
                break;
            switch (tag) {
            case kTagHash:
                dynamic->hash = value;
                break;
            case kTagGnuHash:
                dynamic->gnuHash = value;
                break;
            case kTagSymtab:
                dynamic->symtab = value;
                break;
            case kTagStrtab:
                dynamic->strtab = value;
                break;
            case kTagStrsz:
                dynamic->strsz = value;
                break;
            case kTagJmpRel:
                dynamic->jmprel = value;
                break;
            case kTagPltRelSz:
                dynamic->pltrelsz = value;
                break;
            case kTagPltRel:
                dynamic->pltrel = value;
                break;
            default:
                break;
            }
        }
        dynamic->present = true;
        return true;
    }
    return false;
}

bool ElfFile::nameAt(const SDynamic& dynamic, uint32_t symbolIndex, const char* name) const
{
    if (symbolIndex > UINT32_MAX / kSymbolBytes)
        return false;
    const uint8_t* symbol =
        atAddress(dynamic.symtab + symbolIndex * uint32_t(kSymbolBytes), kSymbolBytes);
    if (!symbol)
        return false;
    const uint32_t nameOffset = talvek::core::readLittleEndian32(symbol);
    const size_t length = std::strlen(name) + 1;
    if (nameOffset >= dynamic.strsz || length > dynamic.strsz - nameOffset)
        return false;
    const uint8_t* text = atAddress(dynamic.strtab + nameOffset, length);
    return text && std::memcmp(text, name, length) == 0;
}

bool ElfFile::lookupHash(const SDynamic& dynamic, const char* name, uint32_t* index) const
{
    const uint8_t* header = atAddress(dynamic.hash, 8);
    if (!header)
        return false;
    const uint32_t buckets = talvek::core::readLittleEndian32(header);
    const uint32_t chains = talvek::core::readLittleEndian32(header + 4);
    if (buckets == 0 || buckets > UINT32_MAX / 4 - 2 || chains > UINT32_MAX / 4 - 2 - buckets)
        return false;
    const uint8_t* table = atAddress(dynamic.hash, 4 * (size_t(2) + buckets + chains));
    if (!table)
        return false;
    const uint8_t* chain = table + 4 * (size_t(2) + buckets);
    uint32_t i = talvek::core::readLittleEndian32(table + 8 + 4 * (sysvHash(name) % buckets));
    // A corrupt chain may loop: it can visit each symbol once at most.
    for (uint32_t steps = 0; i != 0 && i < chains && steps < chains; ++steps) {
        if (nameAt(dynamic, i, name)) {
            *index = i;
            return true;
        }
        i = talvek::core::readLittleEndian32(chain + 4 * size_t(i));
    }
    return false;
}

bool ElfFile::lookupGnuHash(const SDynamic& dynamic, const char* name, uint32_t* index) const
{
    const uint8_t* header = atAddress(dynamic.gnuHash, 16);
    if (!header)
        return false;
    const uint32_t buckets = talvek::core::readLittleEndian32(header);
    const uint32_t firstHashed = talvek::core::readLittleEndian32(header + 4);
    const uint32_t bloomWords = talvek::core::readLittleEndian32(header + 8);
    if (buckets == 0 || bloomWords > (UINT32_MAX - 16) / 4 / 2 ||
        buckets > (UINT32_MAX - 16 - 4 * bloomWords) / 4)
        return false;
    if (dynamic.gnuHash > UINT32_MAX - 16 - 4 * bloomWords)
        return false;
    const uint32_t bucketsAt = dynamic.gnuHash + 16 + 4 * bloomWords;
    const uint32_t chainAt = bucketsAt + 4 * buckets;
    if (chainAt < bucketsAt || !atAddress(bucketsAt, 4 * size_t(buckets)))
        return false;
    // Undefined symbols (imports) precede the hashed ones and are not in the table.
    for (uint32_t i = 1; i < firstHashed; ++i) {
        if (!atAddress(dynamic.symtab + i * uint32_t(kSymbolBytes), kSymbolBytes))
            break;
        if (nameAt(dynamic, i, name)) {
            *index = i;
            return true;
        }
    }
    const uint32_t h = gnuHash(name);
    uint32_t i = talvek::core::readLittleEndian32(atAddress(bucketsAt + 4 * (h % buckets), 4));
    if (i < firstHashed)
        return false;
    for (;; ++i) {
        const uint8_t* entry = atAddress(chainAt + 4 * (i - firstHashed), 4);
        if (!entry || i - firstHashed > UINT32_MAX / 4)
            return false;
        const uint32_t chained = talvek::core::readLittleEndian32(entry);
        if ((chained | 1) == (h | 1) && nameAt(dynamic, i, name)) {
            *index = i;
            return true;
        }
        if (chained & 1)
            return false;
    }
}

bool ElfFile::findPltRelocation(const char* name, uint32_t* offset, uint32_t* type) const
{
    SDynamic dynamic;
    if (m_bytes.size() < kHeaderBytes || !readDynamic(&dynamic) || !dynamic.symtab)
        return false;
    uint32_t index = 0;
    const bool found = dynamic.hash ? lookupHash(dynamic, name, &index)
                                    : dynamic.gnuHash && lookupGnuHash(dynamic, name, &index);
    if (!found || dynamic.pltrel != kTagRel)
        return false;
    const uint8_t* relocations = atAddress(dynamic.jmprel, dynamic.pltrelsz);
    if (!relocations)
        return false;
    for (uint32_t at = 0; at + 8 <= dynamic.pltrelsz; at += 8) {
        const uint32_t info = talvek::core::readLittleEndian32(relocations + at + 4);
        if (info >> 8 == index) {
            *offset = talvek::core::readLittleEndian32(relocations + at);
            *type = info & 0xff;
            return true;
        }
    }
    return false;
}

}  // namespace pellam

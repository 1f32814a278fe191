// The ELF reader against the cross tools' readelf on every ARM library the tests build, the PLT
// slots of the GL imports in every hash style, and corrupted copies, which give the reader's
// exact lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "porting/ElfFile.h"
#include "porting/support/ArmLibraries.h"
#include "testsupport/Emulation.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using pellam::ElfFile;
using pellam::ESymbolTable;
using pellam::SElfSymbol;
using portingtest::ArmLibraries;
using testsupport::LogCapture;

// One symbol row as readelf prints it, with the type already turned into its ELF number and the
// version cut off the name.
struct SListed {
    uint32_t value, size;
    uint8_t type;
    std::string name;
};

// An ELF symbol type has 4 bits, so the 255 given for a word missing from the map equals no real
// type, and the comparison fails instead of passing by chance.
uint8_t typeNumber(const std::string& type)
{
    static const std::map<std::string, uint8_t> kTypes = {
        {"NOTYPE", 0}, {"OBJECT", 1}, {"FUNC", 2},  {"SECTION", 3},
        {"FILE", 4},   {"TLS", 6},    {"IFUNC", 10}};
    const auto found = kTypes.find(type);
    return found == kTypes.end() ? 255 : found->second;
}

std::string unversioned(const std::string& name)
{
    // Cuts at the first '@', so "name@VER" and "name@@VER" both give "name". Without an '@', find
    // returns npos and substr keeps the whole name.
    return name.substr(0, name.find('@'));
}

// A readelf line split at white space.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// The symbols readelf lists, per table: "Symbol table '<name>' ..." heads each table, and each
// row reads "<n>: <value> <size> <type> <bind> <vis> <ndx> [<name>]".
std::map<std::string, std::vector<SListed>> readelfSymbols(const std::string& path)
{
    // -W keeps readelf from shortening rows to the terminal width, which would cut long names.
    const std::string text = testsupport::commandOutput(
        std::string(portingtest::kReadelf) + " --dyn-syms -s -W " + testsupport::shellQuote(path));
    std::map<std::string, std::vector<SListed>> tables;
    std::istringstream lines(text);
    std::string line, table;
    const std::string header = "Symbol table '";
    while (std::getline(lines, line)) {
        if (line.compare(0, header.size(), header) == 0) {
            // The name runs from behind the opening quote to the next quote: "Symbol table
            // '.dynsym' contains" gives ".dynsym". Rows that follow belong to this table until the
            // next heading.
            table = line.substr(header.size(), line.find('\'', header.size()) - header.size());
            continue;
        }
        const std::vector<std::string> f = fieldsOf(line);
        // A row starts with digits and one closing colon, such as "12:". The column heading "Num:"
        // drops out because its first character that is not a digit is at 0, not at the end. Seven
        // fields are enough, since a symbol without a name has no eighth.
        if (f.size() < 7 || f[0].size() < 2 || f[0].back() != ':' ||
            f[0].find_first_not_of("0123456789") != f[0].size() - 1)
            continue;
        // Rows are appended in printed order, so the index in the vector is the symbol's index in
        // its table. Values are hexadecimal without a prefix; base 0 for the size accepts both
        // decimal and 0x forms.
        tables[table].push_back({uint32_t(std::stoul(f[1], nullptr, 16)),
                                 uint32_t(std::stoul(f[2], nullptr, 0)), typeNumber(f[3]),
                                 f.size() > 7 ? unversioned(f[7]) : std::string()});
    }
    return tables;
}

// The PLT slots readelf lists: symbol name to offset ("<offset> <info> R_ARM_JUMP_SLOT <value>
// <name>").
std::map<std::string, uint32_t> readelfJumpSlots(const std::string& path)
{
    const std::string text = testsupport::commandOutput(std::string(portingtest::kReadelf) +
                                                        " -r -W " + testsupport::shellQuote(path));
    std::map<std::string, uint32_t> slots;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = fieldsOf(line);
        // Other relocation types share this listing and are passed over, so a symbol with only a
        // data relocation gets no entry here.
        if (f.size() >= 5 && f[2] == "R_ARM_JUMP_SLOT")
            slots[unversioned(f[4])] = uint32_t(std::stoul(f[0], nullptr, 16));
    }
    return slots;
}

// The libraries are built once for the suite and shared by its tests, which only read them or work
// on copies.
class ElfFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_libraries = std::make_unique<ArmLibraries>(); }
    static void TearDownTestSuite() { s_libraries.reset(); }
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
    // libraries without asking again whether the build worked.
    void SetUp() override { ASSERT_TRUE(s_libraries->built()) << s_libraries->error(); }

    static std::unique_ptr<ArmLibraries> s_libraries;
};

std::unique_ptr<ArmLibraries> ElfFileTest::s_libraries;

// Compares both symbol tables entry by entry, in order, with value, size, type and name.
TEST_F(ElfFileTest, SymbolsAreThoseReadelfPrints)
{
    for (const portingtest::SArmLibrary& library : s_libraries->libraries()) {
        ElfFile elf;
        LogCapture log;
        ASSERT_TRUE(elf.load(library.path.c_str())) << library.variant;
        // A load that succeeds must be silent.
        EXPECT_EQ(log.count(), 0u);
        EXPECT_TRUE(elf.isArm());
        const auto listed = readelfSymbols(library.path);
        const std::pair<const char*, ESymbolTable> tables[] = {{".dynsym", ESymbolTable::Dynamic},
                                                               {".symtab", ESymbolTable::Static}};
        for (const auto& table : tables) {
            const auto found = listed.find(table.first);
            // A table readelf does not list counts as empty, so for a library without .symtab the
            // reader has to report 0 static symbols.
            const std::vector<SListed> expected =
                found == listed.end() ? std::vector<SListed>() : found->second;
            // Fatal, because the loop below indexes the reader's table with positions taken from
            // readelf's list.
            ASSERT_EQ(elf.symbolCount(table.second), expected.size())
                << library.variant << " " << table.first;
            for (size_t i = 0; i < expected.size(); ++i) {
                const SElfSymbol symbol = elf.symbol(table.second, i);
                const std::string where = library.variant + " " + table.first + " " +
                                          std::to_string(i) + " " + expected[i].name;
                EXPECT_EQ(symbol.value, expected[i].value) << where;
                EXPECT_EQ(symbol.size, expected[i].size) << where;
                EXPECT_EQ(symbol.type, expected[i].type) << where;
                // readelf names section symbols after their sections.
                if (symbol.type != 3) {
                    EXPECT_EQ(unversioned(symbol.name), expected[i].name) << where;
                }
            }
        }
    }
}

// A lookup must match the whole name and the type asked for; the same name with another type is
// not found.
TEST_F(ElfFileTest, FunctionsAreFoundByExactName)
{
    const std::string path = s_libraries->path("thumb");
    ElfFile elf;
    ASSERT_TRUE(elf.load(path.c_str()));
    SElfSymbol found{};
    ASSERT_TRUE(elf.findSymbol("appOnTouch", pellam::kSymbolFunction, &found));
    // In ARM ELF files bit 0 of a function's value marks Thumb code; it is not part of the
    // address.
    EXPECT_EQ(found.value & 1, 1u) << "Thumb code";
    EXPECT_GT(found.size, 20u) << "longer than a Thumb patch";
    // The name is one letter short, so a lookup that compared only a prefix would wrongly succeed.
    EXPECT_FALSE(elf.findSymbol("appOnTouc", pellam::kSymbolFunction, &found));
    EXPECT_FALSE(elf.findSymbol("game_calls", pellam::kSymbolFunction, &found)) << "an object";
    EXPECT_TRUE(elf.findSymbol("game_calls", pellam::kSymbolObject, &found));

    ElfFile arm;
    ASSERT_TRUE(arm.load(s_libraries->path("arm").c_str()));
    ASSERT_TRUE(arm.findSymbol("appOnTouch", pellam::kSymbolFunction, &found));
    // ARM instructions are 4 bytes long and aligned to 4, so both low bits are clear.
    EXPECT_EQ(found.value & 3, 0u) << "ARM code";
}

TEST_F(ElfFileTest, PltSlotsAreThoseReadelfPrintsInEveryHashStyle)
{
    const char* imports[] = {"glCompressedTexImage2D", "glTexImage2D", "glViewport", "glScissor",
                             "game_frame_count"};
    // The variants differ in how they were linked, and the reader has to reach the same slots as
    // readelf in each of them.
    for (const char* variant : {"thumb", "arm", "sysv", "both", "now"}) {
        const std::string path = s_libraries->path(variant);
        const auto slots = readelfJumpSlots(path);
        ElfFile elf;
        ASSERT_TRUE(elf.load(path.c_str()));
        for (const char* name : imports) {
            // Fatal, so that slots.at() below cannot throw for a name readelf did not list.
            ASSERT_EQ(slots.count(name), 1u) << variant << " " << name;
            uint32_t offset = 0, type = 0;
            ASSERT_TRUE(elf.findPltRelocation(name, &offset, &type)) << variant << " " << name;
            EXPECT_EQ(offset, slots.at(name)) << variant << " " << name;
            EXPECT_EQ(type, pellam::kRelocationArmJumpSlot);
        }
        uint32_t offset = 0, type = 0;
        // The two names fail for different reasons: game_calls is an object the library has, but
        // without a jump slot, while glClear is not among its symbols at all.
        EXPECT_FALSE(elf.findPltRelocation("game_calls", &offset, &type)) << "no PLT slot";
        EXPECT_FALSE(elf.findPltRelocation("glClear", &offset, &type)) << "not imported";
    }
}

// Little-endian fields of a copy of a library, to corrupt it.
class Bytes {
public:
    explicit Bytes(const std::string& path) : m_data(testsupport::readFile(path)) {}
    // The accessors go through memcpy because a field may lie at any alignment. They check no
    // bounds, so the caller must pass an offset whose 2 or 4 bytes are within the data.
    uint32_t u32(size_t at) const
    {
        uint32_t v = 0;
        std::memcpy(&v, &m_data[at], 4);
        return v;
    }
    uint16_t u16(size_t at) const
    {
        uint16_t v = 0;
        std::memcpy(&v, &m_data[at], 2);
        return v;
    }
    void set32(size_t at, uint32_t v) { std::memcpy(&m_data[at], &v, 4); }
    void set16(size_t at, uint16_t v) { std::memcpy(&m_data[at], &v, 2); }
    // Gives the string itself, so a case can also shorten the file, not just overwrite fields.
    std::string& data() { return m_data; }

    // The section header of the first section of that type (and name, when given).
    size_t section(uint32_t type, const char* name = nullptr) const
    {
        // Section headers are 40 bytes each, and the file header holds the index of the one for
        // the section names. With headers at 1000 and index 3, the names' file offset is read at
        // 1000 + 3 * 40 + 16 = 1136.
        const size_t shoff = u32(32), names = u32(shoff + u16(50) * 40 + 16);
        for (size_t i = 0; i < u16(48); ++i) {
            const size_t header = shoff + i * 40;
            // The first word of a header is an offset into the section names, the second the type.
            // The result is the offset of the header, not of the section's contents: callers add 4
            // for the type, 16 for the file offset and 20 for the size.
            if (u32(header + 4) == type &&
                (!name || std::strcmp(&m_data[names + u32(header)], name) == 0))
                return header;
        }
        return std::string::npos;
    }

private:
    std::string m_data;
};

TEST_F(ElfFileTest, CorruptCopiesGiveTheReadersLines)
{
    const Bytes original(s_libraries->path("thumb"));
    // Taken from the intact library, because the expected lines need the true numbers and some
    // corruptions overwrite these very fields.
    const uint32_t shoff = original.u32(32);
    const uint16_t shnum = original.u16(48);
    struct SCase {
        const char* what;
        std::function<void(Bytes&)> corrupt;
        std::string line;
    };
    // Each case changes a fresh copy and names the line it must give. Cutting the file at shoff +
    // 100 leaves 100 bytes of headers, hence "3 100"; an offset far past the end leaves 0. A table
    // size of 17 is refused because an ELF32 symbol takes 16 bytes. To get a second .dynstr,
    // .strtab's header is given the name offset of .dynstr's.
    const SCase cases[] = {
        {"short header", [](Bytes& b) { b.data().resize(51); }, "elf error 1\n"},
        {"empty", [](Bytes& b) { b.data().clear(); }, "elf error 1\n"},
        {"magic", [](Bytes& b) { b.data()[1] = 'F'; }, "not an elf\n"},
        {"64-bit", [](Bytes& b) { b.data()[4] = 2; }, "not a 32-bit little-endian elf\n"},
        {"big-endian", [](Bytes& b) { b.data()[5] = 2; }, "not a 32-bit little-endian elf\n"},
        {"entry size", [](Bytes& b) { b.set16(46, 64); }, "elf error 2\n"},
        {"short section headers", [&](Bytes& b) { b.data().resize(shoff + 100); },
         "elf error 3 100 " + std::to_string(shnum * 40) + "\n"},
        {"section headers far out", [](Bytes& b) { b.set32(32, 0xFFFFFF00); },
         "elf error 3 0 " + std::to_string(shnum * 40) + "\n"},
        {"name table index", [&](Bytes& b) { b.set16(50, shnum); }, "elf error 4 0 0\n"},
        {"name table outside", [&](Bytes& b) { b.set32(shoff + b.u16(50) * 40 + 20, 0x7FFFFFFF); },
         "elf error 4 "},
        {"two symbol tables", [](Bytes& b) { b.set32(b.section(2) + 4, 11); },
         "too many symbol tables\n"},
        {"two string tables",
         [](Bytes& b) { b.set32(b.section(3, ".strtab"), b.u32(b.section(3, ".dynstr"))); },
         "too many string tables\n"},
        {"no .dynstr", [](Bytes& b) { b.set32(b.section(3, ".dynstr") + 4, 1); },
         "bad dynamic symbol table\n"},
        {"no .strtab", [](Bytes& b) { b.set32(b.section(3, ".strtab") + 4, 1); },
         "bad symbol table\n"},
        {"no tables",
         [](Bytes& b) {
             // All four have to go together: with just one string table gone, the reader gives one
             // of the "bad" table lines above instead.
             const size_t tables[] = {b.section(2), b.section(11), b.section(3, ".strtab"),
                                      b.section(3, ".dynstr")};
             for (size_t header : tables)
                 b.set32(header + 4, 1);
         },
         "no symbol table\n"},
        {"table size", [](Bytes& b) { b.set32(b.section(11) + 20, 17); },
         "bad symbol table size 17\n"},
        {"table outside", [](Bytes& b) { b.set32(b.section(2) + 16, 0xFFFFFFF0); },
         "symbol or string table outside the file\n"},
        {"strings outside", [](Bytes& b) { b.set32(b.section(3, ".dynstr") + 20, 0x10000000); },
         "symbol or string table outside the file\n"},
    };
    testsupport::TempDir dir;
    for (const SCase& c : cases) {
        // Copied anew so that one case's damage does not carry into the next.
        Bytes copy = original;
        c.corrupt(copy);
        const std::string path = dir.write("corrupt.so", copy.data());
        ElfFile elf;
        LogCapture log;
        EXPECT_FALSE(elf.load(path.c_str())) << c.what;
        const std::vector<std::string> lines = log.texts();
        // A refused load gives exactly two lines, first the reason and then the path.
        ASSERT_EQ(lines.size(), 2u) << c.what;
        // Compares only as much as the case spells out. "elf error 4 " for the name table outside
        // the file stops before the numbers, which depend on the library.
        EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line) << c.what;
        EXPECT_EQ(lines[1], "Error ELF parsing " + path + "\n") << c.what;
    }
    LogCapture log;
    ElfFile elf;
    // A file that cannot be opened follows the same pattern of a reason and then the path.
    EXPECT_FALSE(elf.load((dir.path() + "/missing.so").c_str()));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"load_symtab open\n",
                                        "Error ELF parsing " + dir.path() + "/missing.so\n"}));
}

// Corrupt hash table fields never make a lookup read outside the file or loop (ASan checks).
TEST_F(ElfFileTest, CorruptHashTablesAreReadWithinTheFile)
{
    for (const char* variant : {"thumb", "sysv"}) {
        const Bytes original(s_libraries->path(variant));
        // Section type 5 is the SysV hash table and 0x6ffffff6 the GNU one, so each variant is
        // corrupted in the table its lookups use.
        const size_t hash = original.section(variant == std::string("sysv") ? 5 : 0x6ffffff6);
        ASSERT_NE(hash, std::string::npos) << variant;
        // The file offset of the table's contents, from the section header.
        const size_t table = original.u32(hash + 16);
        for (uint32_t value : {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u}) {
            // Overwrites one of the first four words at a time, giving 5 * 4 = 20 copies per
            // variant. The first word is the bucket count in both styles, so the value 0 there
            // would make a plain modulo divide by zero.
            for (size_t field = 0; field < 4; ++field) {
                Bytes copy = original;
                copy.set32(table + 4 * field, value);
                ElfFile elf;
                // The load itself must still succeed, otherwise the lookups would not be
                // exercised.
                ASSERT_TRUE(elf.loadBytes(reinterpret_cast<const uint8_t*>(copy.data().data()),
                                          copy.data().size(), variant));
                uint32_t offset = 0, type = 0;
                // The results are ignored on purpose: a damaged table may or may not yield the
                // symbol, and what counts is that both calls return.
                elf.findPltRelocation("glViewport", &offset, &type);
                elf.findPltRelocation("game_frame_count", &offset, &type);
            }
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Natively the address space is bounded to what the process uses and 64 MiB more; a 32-bit
// program under the emulator (which keeps such limits to itself) cannot get 3 GiB in one block.
void loadWithLittleMemory(const std::string& path)
{
    if (!testsupport::kUnderEmulator) {
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        // The first number in statm is the total program size in pages.
        statm >> pages;
        // With 5000 pages of 4096 bytes the limit is 20480000 + 67108864 = 87588864 bytes. The
        // 64-bit factor keeps the product from overflowing where long has 32 bits.
        const rlim_t limit = pages * uint64_t(sysconf(_SC_PAGESIZE)) + (64u << 20);
        const rlimit bound = {limit, limit};
        // Lowers the hard limit too, which an ordinary process cannot raise again, so this
        // function must run only in the child process of a death test.
        setrlimit(RLIMIT_AS, &bound);
    }
    ElfFile elf;
    // The result is dropped because the process should end inside load(); if it returned,
    // EXPECT_EXIT would fail.
    elf.load(path.c_str());
}

TEST_F(ElfFileTest, RunningOutOfMemoryEndsTheProcess)
{
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    testsupport::TempDir dir;
    // A sparse file: reading it needs that much memory.
    const std::string path = dir.write("huge.so", std::string("\x7f"
                                                              "ELF"));
    // Natively 1 GiB is far more than the 64 MiB the limit leaves.
    const off_t size = testsupport::kUnderEmulator ? off_t(3) << 30 : off_t(1) << 30;
    // truncate extends the four magic bytes with zeros that take up no disk space.
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    GTEST_FLAG_SET(death_test_style, testsupport::kDeathTestStyle);
    // The statement runs in a child process, which must exit with code 1 after writing the message
    // to stderr. The test process keeps its own limits.
    EXPECT_EXIT(loadWithLittleMemory(path), ::testing::ExitedWithCode(1),
                "D/PellamTARVO: Out of memory");
}

}  // namespace

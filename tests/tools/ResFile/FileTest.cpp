// Relocation of kit-made BRES files read as separate blocks and in memory: every listed reference
// reaches what the kit's Python reader names, also across files; the dummy entry, the relocated
// flag, opening an image again, registration; the bounded accessors; and files that must fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ResFile/File.h"
#include "ResFileSupport.h"
#include "databuild/Bres.h"
#include "devtools/databuild/KitSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using databuild::Bres;
using databuild::BresExternal;
using databuild::BresHooks;
using databuild::BresPlace;
using resfiletest::CBytesReader;
using resfiletest::CDependencies;
using talvek::res::File;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t word(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                      bytes[at + 3] << 24);
}

std::uint32_t word(const void* at)
{
    return word(
        Bytes(static_cast<const std::uint8_t*>(at), static_cast<const std::uint8_t*>(at) + 4), 0);
}

// A string record; references to it name its first character.
BresPlace stringRef(Bres& file, const std::string& text)
{
    return file.string(text) + 4;
}

// A record of four references (a string, a record, the tail, nothing) in front of them; the
// root at the record.
Bres plainFile(bool withTail)
{
    Bres file;
    const BresPlace record = file.main(Bytes(16, 0));
    const BresPlace other = file.main({9, 8, 7, 6});
    file.ref(record, stringRef(file, "plain"));
    file.ref(record + 4, other);
    if (withTail)
        file.ref(record + 8, file.tail({1, 2, 3, 4, 5, 6, 7, 8}));
    file.ref(record + 12, std::nullopt);
    file.root(record);
    return file;
}

// The dependency: registered in slot 1, a string after a record.
Bres dependencyFile()
{
    Bres file;
    file.setOrigin(0x80000000u);
    const BresPlace record = file.main(Bytes(4, 0));
    file.ref(record, stringRef(file, "dep"));
    file.root(record);
    return file;
}

// A main file naming "dep.bres" whose record points at the dependency's record and string.
Bres mainFile(const Bres& dependency)
{
    Bres file;
    file.dependency("dep.bres");
    const BresPlace record = file.main(Bytes(12, 0));
    const BresPlace depRecord{BresPlace::Main, 0};
    file.ref(record, BresExternal{1, dependency.position(depRecord)});
    file.ref(record + 4, BresExternal{1, dependency.position(depRecord + 4)});
    file.ref(record + 8, stringRef(file, "main"));
    file.root(record);
    return file;
}

// One loaded file, as separate blocks or in a copy of its bytes in memory.
struct Loaded {
    Loaded(const Bytes& fileBytes, bool inMemory, CDependencies* dependencies = nullptr)
        : bytes(fileBytes), image(fileBytes)
    {
        if (inMemory) {
            ok = file.Init(image.data(), static_cast<std::uint32_t>(image.size()), dependencies) ==
                 0;
        } else {
            CBytesReader reader(bytes);
            ok = !file.Init(&reader, dependencies);
        }
    }
    // The relocated word at a file position.
    std::uint32_t at(std::uint32_t position) const
    {
        return word(position < 48 ? file.header() + position : file.resolve(position, 4, 4));
    }

    Bytes bytes;
    Bytes image;
    File file;
    bool ok = false;
};

// The file positions of a file's listed places.
std::set<std::uint32_t> listedPlaces(const Bytes& file, std::uint32_t origin)
{
    std::set<std::uint32_t> places;
    for (std::uint32_t j = 0; j < word(file, 16); ++j)
        places.insert(word(file, 48 + 4 * j) - origin);
    return places;
}

// Python's model of every listed reference after entry 0: place block, offset, value block,
// offset, one line each.
std::vector<std::string> pythonReferences(const testsupport::TempDir& dir, const Bytes& bytes)
{
    const std::string path = dir.write("file.bres", bytes);
    const std::string script =
        "import os, sys\n"
        "sys.path.insert(0, os.path.dirname(sys.argv[2]))\n"
        "import read_data\n"
        "r = read_data.read_bres(open(sys.argv[1], 'rb').read())\n"
        "for e in r['table'][1:]: print(e['place'][0], e['place'][1], e['value'][0], "
        "e['value'][1])\n";
    std::istringstream lines(kitsupport::python(
        script, testsupport::shellQuote(path) + " " + testsupport::shellQuote(DATABUILD_READER)));
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);)
        out.push_back(line);
    return out;
}

TEST(ResFileRelocationTest, EveryReferenceReachesWhatPythonNames)
{
    testsupport::TempDir dir;
    const Bres dependency = dependencyFile();
    const struct {
        const char* name;
        Bres file;
    } cases[] = {{"no tail", plainFile(false)},
                 {"tail", plainFile(true)},
                 {"dependency", mainFile(dependency)}};
    for (const auto& c : cases) {
        for (bool inMemory : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inMemory ? ", in memory" : ", separate blocks"));
            CDependencies dependencies;
            const Bytes dependencyBytes = dependency.bytes();
            dependencies.images["dep.bres"] = dependencyBytes;
            const Bytes bytes = c.file.bytes();
            const Loaded loaded(bytes, inMemory, &dependencies);
            // Listed places of both files: relocated, they no longer hold their file bytes.
            const std::set<std::uint32_t> places = listedPlaces(bytes, 0);
            const std::set<std::uint32_t> dependencyPlaces =
                listedPlaces(dependencyBytes, 0x80000000u);
            ASSERT_TRUE(loaded.ok);
            const std::vector<std::string> references = pythonReferences(dir, bytes);
            ASSERT_FALSE(references.empty());
            for (const std::string& line : references) {
                SCOPED_TRACE(line);
                std::istringstream fields(line);
                std::string placeBlock, valueBlock;
                std::uint32_t placeOffset = 0, valueOffset = 0;
                fields >> placeBlock >> placeOffset >> valueBlock >> valueOffset;
                const std::uint32_t place = resfiletest::positionOf(bytes, placeBlock, placeOffset);
                const std::uint32_t resolved = loaded.at(place);
                const void* target = loaded.file.resolve(resolved, 1, 1);
                // The target holds the bytes the file has there (its first word, unless that is a
                // place relocation rewrote).
                const bool inDependency = valueBlock == "slot1";
                const Bytes& source = inDependency ? dependencyBytes : bytes;
                const std::uint32_t position =
                    inDependency ? valueOffset
                                 : resfiletest::positionOf(bytes, valueBlock, valueOffset);
                ASSERT_NE(target, nullptr);
                if (!(inDependency ? dependencyPlaces : places).count(position)) {
                    EXPECT_EQ(Bytes(static_cast<const std::uint8_t*>(target),
                                    static_cast<const std::uint8_t*>(target) + 4),
                              Bytes(source.begin() + position, source.begin() + position + 4));
                }
                if (inDependency) {
                    ASSERT_NE(loaded.file.getLink(1), nullptr);
                    EXPECT_EQ(target, loaded.file.getLink(1)->resolve(valueOffset, 1, 1));
                }
            }
        }
    }
}

// The records a file's references lead to, through the accessors.
struct SPlainRecord {
    talvek::res::String Text;
    talvek::res::Ref<std::uint8_t> Other;
    talvek::res::Ref<std::uint8_t> Tail;
    talvek::res::Ref<std::uint8_t> Nothing;
};
struct SMainRecord {
    talvek::res::Ref<talvek::res::String> DependencyRecord;
    talvek::res::Ref<std::uint8_t> DependencyString;
    talvek::res::String Text;
};

TEST(ResFileRelocationTest, AccessorsReadTheRecordsInPlace)
{
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "separate blocks");
        Loaded loaded(plainFile(true).bytes(), inMemory);
        ASSERT_TRUE(loaded.ok);
        const SPlainRecord* record = loaded.file.getRoot<SPlainRecord>();
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->Text.c_str(), "plain");
        EXPECT_EQ(record->Text.length(), 5u);
        ASSERT_NE(record->Other.get(4), nullptr);
        EXPECT_EQ(Bytes(record->Other.get(4), record->Other.get(4) + 4), Bytes({9, 8, 7, 6}));
        EXPECT_EQ(record->Tail.get(8)[7], 8);
        // Eight bytes are the whole tail: a ninth would pass its block.
        EXPECT_EQ(record->Tail.get(9), nullptr);
        EXPECT_EQ(record->Nothing.get(), nullptr);
        loaded.file.releaseTail();
        EXPECT_EQ(record->Tail.get(), nullptr);
        EXPECT_STREQ(record->Text.c_str(), "plain");
    }

    CDependencies dependencies;
    const Bres dependency = dependencyFile();
    dependencies.images["dep.bres"] = dependency.bytes();
    const Loaded loaded(mainFile(dependency).bytes(), false, &dependencies);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(dependencies.requests, std::vector<std::string>{"dep.bres"});
    const SMainRecord* record = loaded.file.getRoot<SMainRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->Text.c_str(), "main");
    // The dependency's record resolves its own reference in its own file.
    ASSERT_NE(record->DependencyRecord.get(), nullptr);
    EXPECT_STREQ(record->DependencyRecord.get()->c_str(), "dep");
    EXPECT_EQ(loaded.file.getLink(1), dependencies.loaded.at(0).get());
    EXPECT_EQ(loaded.file.getLink(0), nullptr);
}

TEST(ResFileRelocationTest, TheDummyEntryTheFlagAndASecondOpening)
{
    const Bytes bytes = plainFile(true).bytes();
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "separate blocks");
        Loaded loaded(bytes, inMemory);
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(word(loaded.file.header() + 28), word(bytes, 28));
        EXPECT_EQ(loaded.file.getFlags(), File::FLAG_RELOCATED);
        EXPECT_EQ(File::getRegistered(0), &loaded.file);
    }
    // An image relocated once is taken as it is.
    Bytes image = bytes;
    File first;
    ASSERT_EQ(first.Init(image.data(), static_cast<std::uint32_t>(image.size()), nullptr), 0);
    const Bytes relocated = image;
    EXPECT_NE(relocated, bytes);
    File again;
    ASSERT_EQ(again.Init(image.data(), static_cast<std::uint32_t>(image.size()), nullptr), 0);
    EXPECT_EQ(image, relocated);
    EXPECT_STREQ(again.getRoot<SPlainRecord>()->Text.c_str(), "plain");
}

TEST(ResFileRelocationTest, AWrongMagicByteFailsButRegisters)
{
    testsupport::ScopedEngineLogger logger;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Bytes bytes = dependencyFile().bytes();
        bytes[i] ^= 0x20;
        for (bool inMemory : {false, true}) {
            testsupport::LogCapture log;
            Loaded loaded(bytes, inMemory);
            EXPECT_FALSE(loaded.ok);
            EXPECT_FALSE(loaded.file.isValid());
            EXPECT_EQ(File::getRegistered(1), &loaded.file);
            EXPECT_TRUE(log.contains("res::File::Init: not a BRES file"));
            EXPECT_EQ(loaded.file.getRoot<SPlainRecord>(), nullptr);
        }
        EXPECT_EQ(File::getRegistered(1), nullptr);
    }
}

BresHooks headerWord(std::size_t offset, std::uint32_t value)
{
    BresHooks hooks;
    hooks.headerWords[offset] = value;
    return hooks;
}

BresHooks entry(std::size_t index, std::uint32_t value)
{
    BresHooks hooks;
    hooks.entries[index] = value;
    return hooks;
}

BresHooks valueAt(std::size_t index, std::uint32_t value)
{
    BresHooks hooks;
    hooks.values[index] = value;
    return hooks;
}

BresHooks dependencyLength(std::uint32_t length)
{
    BresHooks hooks;
    hooks.dependencyLength = length;
    return hooks;
}

// A tail that starts 3 bytes before a multiple of 4 (the header claims the main data's last 3
// bytes for it): its records lie at the alignment of their file positions in either load, so
// separate blocks and an image in memory reach the same ones.
TEST(ResFileRelocationTest, ATailStartingOffFourBytesReachesTheSameRecordsEitherWay)
{
    Bres file;
    const BresPlace record = file.main(Bytes(4, 0));
    file.main({0xAA, 0xAA, 0xAA, 0xAA});
    file.ref(record, file.tail({7, 0, 0, 0, 9, 0, 0, 0}) + 4);
    file.root(record);
    const Bytes bytes = file.bytes(headerWord(44, 8 + 3));
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "separate blocks");
        const Loaded loaded(bytes, inMemory);
        ASSERT_TRUE(loaded.ok);
        const auto* ref = loaded.file.getRoot<talvek::res::Ref<std::uint32_t>>();
        ASSERT_NE(ref, nullptr);
        ASSERT_NE(ref->get(), nullptr);
        EXPECT_EQ(*ref->get(), 9u);
        // The tail's last byte is the file's: two u32 would pass it.
        EXPECT_EQ(ref->get(2), nullptr);
    }
}

// Places that increase are relocated in one pass: a failure after some of them were written puts
// them back, and a place that does not increase (listed a second time) gets the resolved form of
// the value it held, once. The file is registered in slot 1, so that resolved and stored forms
// differ.
TEST(ResFileRelocationTest, APassStoppedMidwayPutsBackWhatItWrote)
{
    testsupport::ScopedEngineLogger logger;
    Bres file;
    file.setOrigin(0x80000000u);
    const BresPlace record = file.main(Bytes(12, 0));
    const BresPlace other = file.main({9, 8, 7, 6});
    file.root(record);
    const BresPlace text = stringRef(file, "text");
    file.ref(record, text);
    file.ref(record + 4, other);
    file.ref(record + 8, other);
    const Bytes good = file.bytes();
    const std::uint32_t size = static_cast<std::uint32_t>(good.size());
    // Entries: the dummy, the root, then the record's three places in order.
    ASSERT_EQ(word(good, 16), 5u);
    const std::uint32_t resolvedOther = file.position(other);
    // A file in slot 0, where a value resolved a second time would land.
    const Loaded slot0(plainFile(false).bytes(), false);
    ASSERT_TRUE(slot0.ok);
    ASSERT_NE(slot0.file.resolve(resolvedOther, 4, 4), nullptr);
    const struct {
        const char* name;
        BresHooks hooks;
        const char* line;  // null: it loads, with these words at the record's places
        std::vector<std::uint32_t> words;
    } cases[] = {
        {"every place in order", {}, nullptr, {file.position(text), resolvedOther, resolvedOther}},
        {"the last value reaches no block", valueAt(4, 0x80000004u), "reaches no block", {}},
        {"the last place lies outside", entry(4, 0x80000000u + size - 2), "outside the file", {}},
        {"the last place listed again",
         entry(4, file.stored(record + 4)),
         nullptr,
         {file.position(text), resolvedOther, file.stored(other)}},
    };
    for (const auto& c : cases) {
        for (bool inMemory : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inMemory ? ", in memory" : ""));
            testsupport::LogCapture log;
            const Bytes bytes = file.bytes(c.hooks);
            const Loaded loaded(bytes, inMemory);
            if (c.line) {
                EXPECT_FALSE(loaded.ok);
                EXPECT_TRUE(log.containsFragment(c.line)) << (log.count() ? log.texts()[0] : "");
                if (inMemory) {
                    EXPECT_EQ(loaded.image, bytes);
                }
                continue;
            }
            ASSERT_TRUE(loaded.ok);
            for (std::uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(loaded.at(file.position(record + 4 * k)), c.words[k]) << k;
        }
    }
}

// Bad files, each failing with its line and registering nothing that could be read.
TEST(ResFileBadInputTest, EachBrokenFieldFailsWithItsLine)
{
    testsupport::ScopedEngineLogger logger;
    const Bres plain = plainFile(true);
    const Bytes good = plain.bytes();
    const std::uint32_t size = static_cast<std::uint32_t>(good.size());
    const std::uint32_t tableEnd = 48 + 4 * word(good, 16);
    const struct {
        const char* name;
        BresHooks hooks;
        const char* line;
        bool separateOnly = false;
    } cases[] = {
        {"header size 52", headerWord(8, 52), "res::File::Init: header size 52, expected 48"},
        {"file size one more", headerWord(12, size + 1), "header says"},
        {"offset count 2^32-1", headerWord(16, 0xFFFFFFFFu), "offsets and a"},
        {"tail past the end", headerWord(44, size), "offsets and a"},
        // An image in memory with the flag is one relocated before.
        {"marked relocated on disk", headerWord(4, 0x80000000u),
         "a file on disk marked as relocated", true},
        {"place unaligned", entry(1, tableEnd + 2), "outside the file"},
        {"place past the end", entry(1, size - 2), "outside the file"},
        {"place in the table", entry(1, 48), "outside the file"},
        {"place over the header's fields", entry(1, 12), "outside the file"},
        {"place over the tail size", entry(1, 44), "outside the file"},
        {"value unaligned", valueAt(1, tableEnd + 1), "reaches no block"},
        {"value in the table", valueAt(1, 52), "reaches no block"},
        {"value in the header", valueAt(1, 4), "reaches no block"},
        {"value past the file, in its own slot", valueAt(1, size + 8), "reaches no block"},
        {"value in an empty slot 1", valueAt(1, 0x80000040u), "reaches no block"},
    };
    for (const auto& c : cases) {
        for (bool inMemory : {false, true}) {
            if (inMemory && c.separateOnly)
                continue;
            SCOPED_TRACE(std::string(c.name) + (inMemory ? ", in memory" : ""));
            testsupport::LogCapture log;
            const Bytes bytes = plain.bytes(c.hooks);
            const Loaded loaded(bytes, inMemory);
            EXPECT_FALSE(loaded.ok);
            EXPECT_TRUE(log.containsFragment(c.line)) << (log.count() ? log.texts()[0] : "");
            EXPECT_EQ(File::owning(loaded.image.data()), nullptr);
            // A failed image in memory is left as it was.
            if (inMemory) {
                EXPECT_EQ(loaded.image, bytes);
            }
        }
    }
}

TEST(ResFileBadInputTest, DependencyRecords)
{
    testsupport::ScopedEngineLogger logger;
    const Bres dependency = dependencyFile();
    const auto withName = [](const std::string& name) {
        Bres file;
        file.dependency(name);
        file.root(file.main(Bytes(4, 0)));
        return file;
    };
    BresHooks unterminated;
    unterminated.unterminatedDependency = true;
    const struct {
        const char* name;
        Bytes bytes;
        bool loads;
        std::vector<std::string> requests;
        const char* line;
    } cases[] = {
        {"length 0", withName("dep.bres").bytes(dependencyLength(0)), true, {}, ""},
        {"length 1", withName("dep.bres").bytes(dependencyLength(1)), true, {}, ""},
        {"the longest name",
         withName(std::string(255, 'd')).bytes(),
         false,
         {std::string(255, 'd')},
         "not loaded"},
        {"a name of 257 bytes",
         withName(std::string(256, 'd')).bytes(),
         false,
         {},
         "dependency name of 257 bytes"},
        {"unterminated",
         withName("dep.bres").bytes(unterminated),
         false,
         {},
         "dependency name without terminator"},
        {"missing",
         withName("other.bres").bytes(),
         false,
         {"other.bres"},
         "res::File::Init: dependency \"other.bres\" not loaded"},
        {"present", withName("dep.bres").bytes(), true, {"dep.bres"}, ""},
    };
    for (const auto& c : cases) {
        for (bool inMemory : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inMemory ? ", in memory" : ""));
            testsupport::LogCapture log;
            CDependencies dependencies;
            dependencies.images["dep.bres"] = dependency.bytes();
            const Loaded loaded(c.bytes, inMemory, &dependencies);
            EXPECT_EQ(loaded.ok, c.loads);
            EXPECT_EQ(dependencies.requests, c.requests);
            if (!c.loads) {
                EXPECT_TRUE(log.containsFragment(c.line));
            }
        }
    }
}

TEST(ResFileBadInputTest, BrokenStringsAndArraysGiveNothing)
{
    Bres file;
    // The third field is an array of 2^32-1 words, over the string records.
    const BresPlace record =
        file.main({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    // Length 3 over "abcd" (no terminator at 3), and length 1000 over 4 bytes.
    const BresPlace unterminated = file.main({3, 0, 0, 0, 'a', 'b', 'c', 'd'});
    const BresPlace tooLong = file.main({0xE8, 0x03, 0, 0, 'a', 0, 0, 0});
    file.ref(record, unterminated + 4);
    file.ref(record + 4, tooLong + 4);
    file.ref(record + 12, unterminated);
    file.root(record);
    struct SRecord {
        talvek::res::String Unterminated;
        talvek::res::String TooLong;
        talvek::res::vector<std::uint32_t> Array;
    };
    const Loaded loaded(file.bytes(), false);
    ASSERT_TRUE(loaded.ok);
    const SRecord* root = loaded.file.getRoot<SRecord>();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Unterminated.c_str(), nullptr);
    EXPECT_EQ(root->Unterminated.length(), 0u);
    EXPECT_EQ(root->TooLong.c_str(), nullptr);
    EXPECT_EQ(root->Array.Count, 0xFFFFFFFFu);
    EXPECT_EQ(root->Array.size(), 0u);
    EXPECT_EQ(root->Array[0], nullptr);
    EXPECT_EQ(root->Array.begin(), root->Array.end());
}

TEST(ResFileBadInputTest, AFileWithoutOffsetsLoadsWithoutReadingOutside)
{
    // Nothing is relocated: the stored words are read as they are, inside the file's blocks.
    for (bool inMemory : {false, true}) {
        const Loaded loaded(plainFile(true).bytes(headerWord(16, 0)), inMemory);
        ASSERT_TRUE(loaded.ok);
        if (const SPlainRecord* record = loaded.file.getRoot<SPlainRecord>()) {
            record->Text.c_str();
            record->Tail.get(8);
        }
    }
}

TEST(ResFileBadInputTest, EveryPrefixFails)
{
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDependencies dependencies;
    const Bres dependency = dependencyFile();
    dependencies.images["dep.bres"] = dependency.bytes();
    for (const Bytes& bytes : {plainFile(true).bytes(), mainFile(dependency).bytes()}) {
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
            for (bool inMemory : {false, true}) {
                SCOPED_TRACE(std::to_string(length) + (inMemory ? " in memory" : ""));
                log.clear();
                const Loaded loaded(prefix, inMemory, &dependencies);
                EXPECT_FALSE(loaded.ok);
                EXPECT_EQ(log.count(), 1u);
            }
        }
    }
}

}  // namespace

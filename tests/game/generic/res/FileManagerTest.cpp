/*
 * Feeds resource indexes built by the databuild kit to FileManager and checks its lookups, its
 * refusal of damaged indexes and its loading and freeing of files. The lookup tests hand an index
 * image straight to the constructor and need no data files on disk. The loading tests use a
 * fixture that writes a data root, points the process-wide path at it and makes the shared manager
 * with Init, so the path has to be set before Init. Answers on large indexes are compared with a
 * second source: a Python script or a map built beside the manager.
 */
#include "generic/res/FileManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "databuild/ResArray.h"
#include "devtools/databuild/KitSupport.h"
#include "generic/io/PackedFile.h"
#include "generic/res/ResStream.h"
#include "talvek/AppPath.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own answer to whether a block is live on its heap.
extern "C" int __sanitizer_get_ownership(const volatile void* block);
// Without the address sanitizer the checks on whether a block is still live drop out; the
// reference counts are still checked.
#define HEAP_OWNERSHIP_KNOWN 1
#endif

namespace {

using databuild::ResEntry;
using databuild::RootFile;
using kitsupport::hex;

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Callers often pass a temporary image, which is gone once the manager's declaration ends. The
// lookups that follow therefore need a manager that holds no pointers into these bytes.
FileManager indexOf(const std::vector<uint8_t>& image)
{
    return FileManager(image.data(), static_cast<int>(image.size()));
}

std::vector<uint8_t> indexImage(const std::vector<ResEntry>& entries)
{
    // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that return
    // void. A failed build is reported and the test goes on with whatever bytes there are.
    const auto index = databuild::buildResArray(entries);
    EXPECT_TRUE(index.ok) << index.error;
    return index.bytes;
}

// A data root in a fresh folder, written by the kit; the manager made on it by Init.
class FileManagerRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.makeDir("root");
        // The path ends in a slash, and the manager's own paths add another, which is why the
        // messages checked below hold "//data/".
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.c_str());
    }
    void TearDown() override
    {
        // The manager and the path are shared by the whole process, so both are undone here, or
        // the next test's Init would meet the old manager.
        FileManager::Destroy();
        m_gAppPath[0] = '\0';
    }
    FileManager& init(const std::vector<RootFile>& files, bool packIndex = false)
    {
        // The files and the index must be on disk before Init, which reads the index as it makes
        // the manager.
        const auto index = databuild::writeDataRoot(root, files, packIndex);
        EXPECT_TRUE(index.ok) << index.error;
        FileManager::Init();
        return *FileManager::s_mgr;
    }
    static std::string load(FileManager& manager, int id)
    {
        int size = -1;
        const char* block = static_cast<const char*>(manager._Load(id, &size));
        EXPECT_TRUE(block) << id;
        // The content is copied by its size, since it may hold zero bytes, and before the unload,
        // which can free the block.
        std::string content(block ? block : "", block ? static_cast<size_t>(size) : 0u);
        manager._Unload(id);
        return content;
    }

    // Declared first and so destroyed last: the folder is still there when TearDown destroys the
    // manager.
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    std::string root;
};

TEST(FileManagerTreeTest, FoldersFromPaths)
{
    FileManager manager = indexOf(indexImage({{"data/a/x.bin", {}, {}}, {"data/b/y.bin", {}, {}}}));
    const FileManager::Folder* data = manager._GetFolder("data");
    ASSERT_TRUE(data);
    ASSERT_EQ(data->subfolders.size(), 2u);
    EXPECT_TRUE(data->files.empty());
    // The empty path names the root of the tree, whose one subfolder is "data".
    EXPECT_EQ(manager._GetFolder("")->subfolders.size(), 1u);
    ASSERT_TRUE(manager._GetFolder("data/a"));
    EXPECT_EQ(manager._GetFolder("data/a")->files.size(), 1u);
    EXPECT_STREQ(manager._GetFolder("data/b")->files[0].name, "y.bin");
    // One slash at the end is ignored, so both spellings give the same node.
    EXPECT_EQ(manager._GetFolder("data/b/"), manager._GetFolder("data/b"));
    EXPECT_EQ(manager._GetFolder("data/c"), nullptr);
    EXPECT_EQ(manager._GetFolder(nullptr), nullptr);
    // Only files directly in the folder count, so "data" has 0 although two files lie below it.
    // With a null array the call just returns the count.
    EXPECT_EQ(manager._GetResIdsFromDvdFolder("data", nullptr, 0), 0);
    EXPECT_EQ(manager._GetResIdsFromDvdFolder("data/a", nullptr, 0), 1);
}

TEST(FileManagerTreeTest, ShortestPrefixAndTiesByLowestId)
{
    // Ids follow the order of the entries: hud_tga is 0, the two named hud are 1 and 3, hud_bin is
    // 2.
    FileManager manager = indexOf(indexImage({{"data/hud_tga", {}, {}},
                                              {"data/x/hud", {}, {}},
                                              {"data/hud_bin", {}, {}},
                                              {"data/y/hud", {}, {}}}));
    // All four names start with "hud". The shortest are the two of three letters, ids 1 and 3, and
    // the lower id wins. The empty prefix matches all four and ends the same way.
    EXPECT_EQ(manager._GetShortestIdFromPrefix("hud"), 1);
    EXPECT_EQ(manager._GetShortestIdFromPrefix("hu"), 1);
    EXPECT_EQ(manager._GetShortestIdFromPrefix("x"), -1);
    EXPECT_EQ(manager._GetShortestIdFromPrefix(""), 1);
    EXPECT_EQ(manager._GetId("hud"), 1);
    EXPECT_EQ(manager._GetId("hud_bin"), 2);
    // An exact lookup takes no prefix: "hu" finds nothing here, though it found id 1 above.
    EXPECT_EQ(manager._GetId("hu"), -1);
    EXPECT_EQ(manager._GetId(nullptr), -1);
    EXPECT_EQ(manager._GetIdFromDvdName("data/y/hud"), 3);
    EXPECT_EQ(manager._GetIdFromDvdName("hud"), -1);
    EXPECT_EQ(manager._GetIdFromDvdName(nullptr), -1);
    int ids[4] = {-1, -1, -1, -1};
    // The two files named hud lie in subfolders and are left out. The rest come in the order of
    // their short names, not of their ids: hud_bin (2) before hud_tga (0).
    EXPECT_EQ(manager._GetResIdsFromDvdFolderAndPrefix("data", "hud_", ids, 4), 2);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 0);
}

TEST(FileManagerTreeTest, ShortNamesInPlaceMatchPythonOnEveryByte)
{
    std::string ours;
    for (int b = 1; b < 256; ++b) {
        // Each byte stands between a capital and a dot, with another capital behind, so a byte
        // that upset the walk would show in its neighbours too. For b = 65 the name "HA.Z" becomes
        // "ha_z", printed as 68615f7a. Byte 0 is left out because it would end the string.
        char name[] = {'H', static_cast<char>(b), '.', 'Z', '\0'};
        FileManager::StringToShortName(name);
        ours += hex(bytesOf(name)) + "\n";
    }
    char example[] = "Hero.Tex.PNG";
    FileManager::StringToShortName(example);
    EXPECT_STREQ(example, "hero_tex_png");
    FileManager::StringToShortName(nullptr);
    // The model turns a dot (46) into an underscore (95), adds 32 to A to Z and keeps every other
    // byte, those above 127 included, so the result must not depend on a locale.
    EXPECT_EQ(ours, kitsupport::python("for b in range(1,256):\n"
                                       "  n=bytes([72,b,46,90])\n"
                                       "  print(bytes(95 if c==46 else c+32 if 65<=c<=90 else c"
                                       " for c in n).hex())\n"));
}

// Every query on a large index against a Python model of the lookups (byte order as strcmp).
TEST(FileManagerTreeTest, QueriesEqualAPythonModel)
{
    // Some folders differ only in case, one has a dot in its name, and some are parents of others,
    // so a lookup that folds case or treats a folder name like a short name gives other answers
    // than the model.
    const char* folders[] = {"data/Audio", "data/audio",   "data/lvl.1/Sub", "data/lvl.1",
                             "data",       "data/x/y/z/w", "Data",           "data/audio/sfx"};
    const char* stems[] = {"Hud",   "hud", "hud_Bar", "mus.A", "snd",    "Snd",
                           "sfx_x", "a",   "b.B.b",   "zz",    "text_en"};
    const char* extensions[] = {".PNG", ".tga", ".Bin", "", ".ogg"};
    std::vector<ResEntry> entries;
    // Eleven stems, nine digits (i % 37 % 9 runs from 0 to 8) and five extensions make at most 495
    // file names for 3000 records. Many ids therefore share a short name, and the rule for ties is
    // put to work.
    for (int i = 0; i < 3000; ++i) {
        entries.push_back({std::string(folders[i % 8]) + "/" + stems[i % 11] +
                               std::to_string(i % 37 % 9) + extensions[i % 5],
                           {},
                           {}});
    }
    // A path with no slash puts a file directly in the root folder.
    entries.push_back({"loose.txt", {}, {}});
    const auto index = databuild::buildResArray(entries);
    ASSERT_TRUE(index.ok);
    FileManager manager = indexOf(index.bytes);
    ASSERT_EQ(manager._GetNumMappings(), 3001);

    std::vector<std::string> names;
    for (const auto& name : index.shortNames)
        names.push_back(name);
    for (const char* extra : {"", "zzz", "hud", "hu", "h", "snd0_", "text_en", "~"})
        names.push_back(extra);
    std::vector<std::string> paths(std::begin(folders), std::end(folders));
    // Near misses of real folders: one and two slashes at the end, a gap in the middle, another
    // case, half a component, and a file's name used as a folder.
    for (const char* extra : {"", "data/", "data/audio/", "data//", "data/missing", "data/lvl.1/",
                              "data/x/y/missing/w", "DATA", "data/aud", "loose.txt"})
        paths.push_back(extra);
    const char* prefixes[] = {"", "hud", "hud_", "snd", "s", "mus_a", "zz7", "q"};

    std::string queries;
    std::string ours;
    // Room for more than the 3001 records, so no list below is cut short.
    int ids[4096];
    // The first 200 names are asked one by one, after that one in 13. Each is asked whole as an
    // exact name, and its first half as a prefix.
    for (size_t i = 0; i < names.size(); i += (i < 200 ? 1 : 13)) {
        const std::string& n = names[i];
        // Names travel as hex, so no byte in them can be taken for the tab or the line end that
        // separates the fields.
        queries += "id\t" + hex(bytesOf(n)) + "\n";
        ours += std::to_string(manager._GetId(n.c_str())) + "\n";
        queries += "prefix\t" + hex(bytesOf(n.substr(0, n.size() / 2))) + "\n";
        ours +=
            std::to_string(manager._GetShortestIdFromPrefix(n.substr(0, n.size() / 2).c_str())) +
            "\n";
    }
    for (int id = -1; id <= 3001; id += 97) {
        // Id -1 has no path, so a path that no record has is asked in its place and both sides
        // must answer -1.
        const char* dvd = manager._GetDvdName(id);
        const std::string asked = dvd ? dvd : "data/none";
        queries += "dvd\t" + hex(bytesOf(asked)) + "\n";
        ours += std::to_string(manager._GetIdFromDvdName(asked.c_str())) + "\n";
        // The model cuts a folder at 63 bytes, which is this buffer less its closing zero.
        char folder[64];
        queries += "folderof\t" + std::to_string(id) + "\n";
        ours += hex(bytesOf(manager._GetDvdFolder(id, folder, sizeof folder))) + "\n";
    }
    for (const std::string& path : paths) {
        queries += "folder\t" + hex(bytesOf(path)) + "\n";
        const int count = manager._GetResIdsFromDvdFolder(path.c_str(), ids, 4096);
        // The count comes first and then the ids in the order the manager gave them, so a wrong
        // order fails as surely as a wrong id.
        ours += std::to_string(count);
        for (int i = 0; i < count; ++i)
            ours += " " + std::to_string(ids[i]);
        ours += "\n";
        for (const char* prefix : prefixes) {
            queries += "folderprefix\t" + hex(bytesOf(path)) + "\t" + hex(bytesOf(prefix)) + "\n";
            const int found =
                manager._GetResIdsFromDvdFolderAndPrefix(path.c_str(), prefix, ids, 4096);
            ours += std::to_string(found);
            for (int i = 0; i < found; ++i)
                ours += " " + std::to_string(ids[i]);
            ours += "\n";
        }
    }
    testsupport::TempDir dir;
    const std::string indexPath = dir.write("Res.array", index.bytes);
    const std::string queryPath = dir.write("queries.txt", queries);
    // The model reads a count, then two length-prefixed strings a record: path and short name.
    // Folders are keyed by their tuple of components, with one empty last component dropped, so
    // "data/" means "data" but "data//" means an unnamed folder inside it. Entries are sorted by
    // name, then id. The shortest prefix match is the least of length, name and id, in that order.
    const std::string model = kitsupport::python(
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read(); at=4; recs=[]\n"
        "for i in range(struct.unpack_from('<i',d,0)[0]):\n"
        "  f=[]\n"
        "  for _ in range(2):\n"
        "    n=struct.unpack_from('<i',d,at)[0]; f.append(d[at+4:at+4+n]); at+=4+n\n"
        "  recs.append(f)\n"
        "folders={}\n"
        "for i,(dvd,short) in enumerate(recs):\n"
        "  parts=dvd.split(b'/')\n"
        "  for k in range(len(parts)): folders.setdefault(tuple(parts[:k]),[])\n"
        "  folders[tuple(parts[:-1])].append((short,i))\n"
        "for f in folders.values(): f.sort()\n"
        "smap=sorted((s,i) for i,(dvd,s) in enumerate(recs))\n"
        "def comps(p):\n"
        "  c=p.split(b'/')\n"
        "  if c[-1]==b'': c=c[:-1]\n"
        "  return tuple(c)\n"
        "def pre(entries,p): return [i for s,i in entries if s.startswith(p)]\n"
        "for line in open(sys.argv[2]):\n"
        "  q=line.rstrip('\\n').split('\\t'); k=q[0]; a=[] if k=='folderof' else [bytes.fromhex(x) "
        "for x in q[1:]]\n"
        "  if k=='id': print(min([i for s,i in smap if s==a[0]],default=-1))\n"
        "  elif k=='prefix':\n"
        "    m=[(len(s),s,i) for s,i in smap if s.startswith(a[0])]\n"
        "    print(min(m)[2] if m else -1)\n"
        "  elif k=='dvd': print(min([i for i,r in enumerate(recs) if r[0]==a[0]],default=-1))\n"
        "  elif k=='folderof':\n"
        "    i=int(q[1]); dvd=recs[i][0] if 0<=i<len(recs) else b''\n"
        "    print(dvd[:max(dvd.rfind(b'/'),0)][:63].hex())\n"
        "  else:\n"
        "    f=folders.get(comps(a[0]),[])\n"
        "    r=[i for s,i in f] if k=='folder' else pre(f,a[1])\n"
        "    print(' '.join([str(len(r))]+[str(i) for i in r]))\n",
        testsupport::shellQuote(indexPath) + " " + testsupport::shellQuote(queryPath));
    // Both sides give one line for each query in the same order, so one comparison covers them
    // all.
    EXPECT_EQ(ours, model);
}

// Every short name of a large index, with duplicates, and near misses of each: the lowest id of a
// name that exists, else -1.
TEST(FileManagerTreeTest, EveryShortNameAndItsNearMisses)
{
    std::vector<ResEntry> entries;
    // Since 7 and 3000 share no factor, i * 7 % 3000 takes each value once in 3000 steps and then
    // starts over. The 8000 records thus use every name from r0 to r2999 two or three times.
    for (int i = 0; i < 8000; ++i) {
        entries.push_back(
            {"data/f" + std::to_string(i % 50) + "/r" + std::to_string(i * 7 % 3000) + ".bin",
             {},
             {}});
    }
    // Names given outright in the third field: one with capitals, an empty one, one that is r1_bin
    // plus an underscore, and one with bytes above 127, which sort differently if char is compared
    // as signed.
    for (const char* name : {"Upper_Bin", "", "r1_bin_", "\xc3\xa9t\xc3\xa9"})
        entries.push_back({"data/named", {}, std::string(name)});
    const auto index = databuild::buildResArray(entries);
    ASSERT_TRUE(index.ok) << index.error;
    FileManager manager = indexOf(index.bytes);
    std::map<std::string, int> lowest;
    // emplace leaves an existing key alone and the ids rise, so the first and therefore lowest id
    // of each name stays.
    for (size_t id = 0; id < index.shortNames.size(); ++id)
        lowest.emplace(index.shortNames[id], static_cast<int>(id));
    ASSERT_LT(lowest.size(), index.shortNames.size());  // duplicates there are

    std::vector<std::string> asked;
    for (const std::string& name : index.shortNames) {
        asked.push_back(name);
        // Three near misses follow each name: one character more, the first half, and capitals.
        // Some of them do exist, such as r1_bin with an underscore, so the map decides what to
        // expect.
        asked.push_back(name + "_");
        asked.push_back(name.substr(0, name.size() / 2));
        std::string upper = name;
        for (char& c : upper)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        asked.push_back(upper);
    }
    size_t missing = 0;
    for (const std::string& name : asked) {
        const auto found = lowest.find(name);
        SCOPED_TRACE(name);
        // ASSERT stops at the first wrong answer; there are over 32000 questions, and a broken
        // search would fail at many of them.
        ASSERT_EQ(manager._GetId(name.c_str()), found == lowest.end() ? -1 : found->second);
        missing += found == lowest.end();
    }
    EXPECT_GT(missing, 0u);

    const FileManager empty = indexOf(indexImage({}));
    EXPECT_EQ(empty._GetNumMappings(), 0);
    for (const char* name : {"", "r1_bin"})
        EXPECT_EQ(empty._GetId(name), -1);
}

TEST(FileManagerTreeTest, CapacitiesAndFolderBuffers)
{
    testsupport::LogCapture log;
    FileManager manager = indexOf(indexImage(
        {{"data/s/a", {}, {}}, {"data/s/b", {}, {}}, {"data/s/c", {}, {}}, {"top", {}, {}}}));
    int ids[3] = {-1, -1, -1};
    // Three files meet room for two: two ids are written, 2 is returned, the third slot keeps its
    // -1 and the shortage is logged.
    EXPECT_EQ(manager._GetResIdsFromDvdFolder("data/s", ids, 2), 2);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], -1);
    EXPECT_TRUE(log.contains("FileManager::_GetResIdsFromDvdFolder: 3 ids do not fit 2"));
    // A negative capacity counts as 0. With a real array that gives 0 and a log line, while the
    // null array further down asks for the full count and gets 3.
    EXPECT_EQ(manager._GetResIdsFromDvdFolder("data/s", ids, -5), 0);
    EXPECT_TRUE(log.contains("FileManager::_GetResIdsFromDvdFolder: 3 ids do not fit 0"));
    EXPECT_EQ(manager._GetResIdsFromDvdFolder("data/s", nullptr, 0), 3);
    EXPECT_EQ(manager._GetResIdsFromDvdFolderAndPrefix("data/s", "", ids, 1), 1);
    EXPECT_TRUE(log.contains("FileManager::_GetResIdsFromDvdFolderAndPrefix: 3 ids do not fit 1"));

    char folder[8] = "xxxxxxx";
    EXPECT_STREQ(manager._GetDvdFolder(0, folder, sizeof folder), "data/s");
    EXPECT_STREQ(manager._GetDvdFolder(3, folder, sizeof folder), "");
    // Five bytes hold "data" and the closing zero, so "data/s" is cut but still ends properly.
    EXPECT_STREQ(manager._GetDvdFolder(0, folder, 5), "data");
    EXPECT_TRUE(log.contains("FileManager::_GetDvdFolder: the folder of resource 0 does not fit 5 "
                             "bytes"));
    std::strcpy(folder, "keep");
    // With no room even for the closing zero the buffer is left as it was. In contrast, the
    // unknown id 99 below writes an empty string.
    EXPECT_STREQ(manager._GetDvdFolder(0, folder, 0), "keep");
    EXPECT_EQ(manager._GetDvdFolder(0, nullptr, 8), nullptr);
    EXPECT_STREQ(manager._GetDvdFolder(99, folder, sizeof folder), "");
}

TEST(FileManagerBadIndexTest, EveryPrefixOfAKitFile)
{
    const auto image =
        indexImage({{"data/a/x.bin", {}, {}}, {"", {}, {}}, {"data/b/Y.PNG", {}, {}}});
    for (size_t length = 0; length < image.size(); ++length) {
        SCOPED_TRACE(length);
        testsupport::LogCapture log;
        // The copy holds just the bytes up to the cut, so a read past them leaves the block and
        // the address sanitizer can report it.
        std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<long>(length));
        FileManager manager = indexOf(cut);
        // A damaged index is refused whole: records that were complete before the cut are dropped
        // as well.
        EXPECT_EQ(manager._GetNumMappings(), 0);
        // One message and its line end, which the log captures as two texts.
        EXPECT_EQ(log.count(), 2u);
        EXPECT_EQ(manager._GetId("x_bin"), -1);
        // A refused index has no root folder at all, unlike a valid index with zero records, which
        // has an empty one.
        EXPECT_EQ(manager._GetFolder(""), nullptr);
    }
    FileManager whole = indexOf(image);
    EXPECT_EQ(whole._GetNumMappings(), 3);
    // An empty path is a valid record; it keeps its id and gives empty strings, not null.
    EXPECT_STREQ(whole._GetDvdName(1), "");
    EXPECT_STREQ(whole._GetName(1), "");
}

TEST(FileManagerBadIndexTest, CountsAndLengths)
{
    auto withInt = [](std::vector<uint8_t> image, size_t offset, int32_t value) {
        // Writes the value over four bytes, lowest byte first, in a copy of the image, so the
        // cases do not affect each other.
        for (int i = 0; i < 4; ++i)
            image[offset + static_cast<size_t>(i)] =
                static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return image;
    };
    // The image is 29 bytes: the count at 0, the path length of record 0 at 4, "data/a" at 8, its
    // short name's length at 14 and "a" at 18. Record 1 fills bytes 19 to 28.
    const auto image = indexImage({{"data/a", {}, {}}, {"b", {}, {}}});
    struct Case {
        size_t offset;
        int32_t value;
        int mappings;
        // Null where nothing may be logged.
        const char* line;
    };
    // A count of 3 gets past the first check, since three empty records need only 4 + 3 * 8 = 28
    // bytes, and fails when record 2 starts at the end. A path length of 0 makes the letters
    // "data" the next length, over 1.6 billion. INT_MAX at 14 would overflow an int if added to
    // the position, so a length has to be compared with the bytes left.
    const Case cases[] = {
        {0, -1, 0, "FileManager: data/Res.array holds 29 bytes, too few for -1 records"},
        {0, 0, 0, nullptr},
        {0, INT_MAX, 0,
         "FileManager: data/Res.array holds 29 bytes, too few for 2147483647 records"},
        {0, 3, 0, "FileManager: data/Res.array record 2 runs past the end of the file"},
        {4, -1, 0, "FileManager: data/Res.array record 0 runs past the end of the file"},
        {4, 1000, 0, "FileManager: data/Res.array record 0 runs past the end of the file"},
        {4, 0, 0, "FileManager: data/Res.array record 0 runs past the end of the file"},
        {14, INT_MAX, 0, "FileManager: data/Res.array record 0 runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        SCOPED_TRACE(c.value);
        testsupport::LogCapture log;
        FileManager manager = indexOf(withInt(image, c.offset, c.value));
        EXPECT_EQ(manager._GetNumMappings(), c.mappings);
        if (c.line)
            EXPECT_EQ(log.texts(), (std::vector<std::string>{c.line, "\n"}));
        else
            EXPECT_EQ(log.count(), 0u);
    }
    // A zero count with bytes after it is an empty index.
    FileManager empty = indexOf(withInt(image, 0, 0));
    EXPECT_EQ(empty._GetFolder("")->files.size(), 0u);
}

TEST(FileManagerBadIndexTest, IdsOutOfRangeAndNullNames)
{
    FileManager manager = indexOf(indexImage({{"data/a", {}, {}}}));
    // The only valid id is 0, so -1 and 1 are its direct neighbours; the other two are the ends of
    // int.
    for (int id : {-1, 1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(id);
        testsupport::LogCapture log;
        EXPECT_EQ(manager._GetMapping(id), nullptr);
        EXPECT_EQ(manager._GetDvdName(id), nullptr);
        EXPECT_EQ(manager._GetName(id), nullptr);
        EXPECT_EQ(manager._GetFileSize(id), 0);
        int size = 7;
        EXPECT_EQ(manager._Load(id, &size), nullptr);
        EXPECT_EQ(size, 0);
        // The first text being that of _Load also shows that the four lookups before it logged
        // nothing.
        EXPECT_EQ(log.texts()[0], "FileManager::_Load: no resource " + std::to_string(id));
        manager._Unload(id);
        char folder[4] = "abc";
        EXPECT_STREQ(manager._GetDvdFolder(id, folder, 4), "");
    }
    EXPECT_EQ(manager._GetShortestIdFromPrefix(nullptr), -1);
    EXPECT_EQ(manager._GetResIdsFromDvdFolder(nullptr, nullptr, 0), 0);
    EXPECT_EQ(manager._GetResIdsFromDvdFolderAndPrefix("data", nullptr, nullptr, 0), 0);
}

TEST(FileManagerBadIndexTest, DeepAndEmptyComponentsNeedNoRecursion)
{
    std::string deep;
    // Each slash opens one more unnamed folder, so the tree gets 100000 levels deep. Code that
    // called itself once a level could run out of stack while building, searching or, at the end
    // of the test, destroying it.
    for (int i = 0; i < 100000; ++i)
        deep += "/";
    FileManager manager =
        indexOf(indexImage({{deep + "f.bin", {}, {}}, {"a//b", {}, {}}, {"/lead", {}, {}}}));
    EXPECT_EQ(manager._GetNumMappings(), 3);
    EXPECT_EQ(manager._GetResIdsFromDvdFolder(deep.c_str(), nullptr, 0), 1);
    // "a//b" puts b in an unnamed folder inside a. "a/" loses its last slash and means a itself,
    // with no files; "a//" keeps one empty component and reaches b.
    EXPECT_EQ(manager._GetResIdsFromDvdFolder("a/", nullptr, 0), 0);
    EXPECT_EQ(manager._GetResIdsFromDvdFolder("a//", nullptr, 0), 1);
    EXPECT_EQ(manager._GetResIdsFromDvdFolder("/", nullptr, 0), 1);
    EXPECT_EQ(manager._GetId("f_bin"), 0);
}

TEST_F(FileManagerRootTest, LoadsPlainAndPackedFilesWhole)
{
    std::string big;
    // The pattern repeats every 251 bytes, an odd length that never lines up with blocks of a
    // power of two, so swapped or repeated blocks show. It also holds zero bytes, which must not
    // end the content.
    for (int i = 0; i < 100000; ++i)
        big += static_cast<char>(i * 7 % 251);
    FileManager& manager = init({{{"data/plain.bin", {}, {}}, big, false},
                                 {{"data/sub/Packed.BIN", {}, {}}, big.substr(0, 5000), true},
                                 {{"data/empty.bin", {}, {}}, "", false}},
                                true);
    ASSERT_EQ(manager._GetNumMappings(), 3);
    EXPECT_EQ(load(manager, manager._GetId("plain_bin")), big);
    EXPECT_EQ(load(manager, manager._GetId("packed_bin")), big.substr(0, 5000));
    // An empty file still gives a block: load fails on null, so a null result stays a sign of
    // failure.
    EXPECT_EQ(load(manager, 2), "");
    EXPECT_EQ(manager._GetFileSize(0), 100000);

    ResStream packed(1);
    // The size is that of the unpacked content, though this file is stored packed.
    EXPECT_EQ(packed.Size(), 5000);
    ResStream none(-1);
    ResStream past(3);
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(past.IsValid());
    EXPECT_TRUE(log.contains("ResStream: no resource -1"));
    EXPECT_TRUE(log.contains("ResStream: no resource 3"));
}

TEST_F(FileManagerRootTest, SharedBlocksAndReferenceCounts)
{
    FileManager& manager =
        init({{{"data/a.bin", {}, {}}, "abc", false}, {{"data/b.bin", {}, {}}, "b", false}});
    int size = 0;
    // The second load returns the same block and only raises the count, so each load needs its own
    // unload.
    void* first = manager._Load(0, &size);
    void* second = manager._Load(0, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(manager._GetRefCount(0), 2);
    int foreign = 0;
    // Pointers the manager did not hand out, null included, leave the counts alone.
    manager._Unload(nullptr);
    manager._Unload(&foreign);
    EXPECT_EQ(manager._GetRefCount(0), 2);
    manager._Unload(first);
#ifdef HEAP_OWNERSHIP_KNOWN
    EXPECT_TRUE(__sanitizer_get_ownership(first));
#endif
    // A plain 0 picks the overload that takes an id, not the one that takes a pointer. This second
    // unload matches the second load, so here the block is freed.
    manager._Unload(0);
#ifdef HEAP_OWNERSHIP_KNOWN
    EXPECT_FALSE(__sanitizer_get_ownership(first));
#endif
    EXPECT_EQ(manager._GetRefCount(0), 0);
    manager._Unload(first);  // no longer held: ignored
    manager._Unload(0);      // more unloads than loads
    EXPECT_EQ(manager._GetRefCount(0), -1);
    // The count stood at -1 after one unload too many. A new load must start at 1 and not add to
    // that, or the single unload below would not bring it back to 0.
    void* again = manager._Load(0, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(manager._GetRefCount(0), 1);
    EXPECT_EQ(std::memcmp(again, "abc", 3), 0);
    manager._Unload(again);
    EXPECT_EQ(manager._GetRefCount(0), 0);

    // The loaded flags outlive the blocks, until cleared.
    manager._Unload(manager._Load(1, nullptr));
    int ids[2] = {-1, -1};
    EXPECT_EQ(manager._Debug_GetLoadedRessourcesCount(), 2);
    // The call takes no capacity, so the array must have room for as many ids as the count
    // returned just before.
    EXPECT_EQ(manager._Debug_GetLoadedRessources(ids), 2);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1);
    manager._Debug_ClearLoadedRessources();
    EXPECT_EQ(manager._Debug_GetLoadedRessourcesCount(), 0);
}

TEST_F(FileManagerRootTest, AFailedLoadLeavesTheIdUnloadedAndIsRetried)
{
    // Three records that cannot be loaded: a file that is not there yet, an empty path, and a path
    // that climbs above the root. Only the index itself is written.
    const auto index = databuild::buildResArray({{"data/late.bin", {}, {}},
                                                 {"", {}, std::string("nameless")},
                                                 {"data/../../escape", {}, {}}});
    dir.write("root/data/Res.array", index.bytes);
    FileManager::Init();
    FileManager& manager = *FileManager::s_mgr;
    int size = 9;
    EXPECT_EQ(manager._Load(0, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(manager._GetRefCount(0), 0);
    EXPECT_EQ(manager._GetFileSize(0), 0);
    EXPECT_EQ(manager._Debug_GetLoadedRessourcesCount(), 0);
    // The failure was not remembered, so once the file exists the same manager loads it without
    // another Init.
    dir.write("root/data/late.bin", "late");
    EXPECT_EQ(load(manager, 0), "late");

    // The list below is compared whole, so the messages of the earlier failures have to go first.
    log.clear();
    EXPECT_EQ(manager._Load(1, nullptr), nullptr);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"ResourcePath: no resource name", "\n",
                                                     "FileManager::_Load: resource 1 has no usable "
                                                     "file name",
                                                     "\n"}));
    log.clear();
    EXPECT_EQ(manager._Load(2, nullptr), nullptr);
    EXPECT_TRUE(log.contains("ResourcePath: data/../../escape leaves the data root"));
}

TEST_F(FileManagerRootTest, MissingIndexAndASecondInit)
{
    // The packed-file cache lives as long as the process: once a packed index was read, a missing
    // one is served from it (ctest runs every test in a process of its own).
    const char* indexName = "data/Res.array";
    if (packed::findCached(packed::fletcher32(reinterpret_cast<const unsigned char*>(indexName),
                                              static_cast<int>(std::strlen(indexName))))
            .data)
        GTEST_SKIP() << "a packed index is cached in this process";
    FileManager::Init();
    FileManager* first = FileManager::s_mgr;
    ASSERT_TRUE(first);
    EXPECT_TRUE(
        log.containsFragment("ERROR: unable to open the file " + root + "//data/Res.array"));
    // Init makes a manager even without an index, and every query on it answers as for an unknown
    // name and does not crash.
    EXPECT_EQ(first->_GetNumMappings(), 0);
    EXPECT_EQ(first->_GetId("a"), -1);
    EXPECT_EQ(first->_GetIdFromDvdName("data/a"), -1);
    EXPECT_EQ(first->_GetShortestIdFromPrefix(""), -1);
    EXPECT_EQ(first->_GetFolder(""), nullptr);
    EXPECT_EQ(first->_GetResIdsFromDvdFolder("", nullptr, 0), 0);
    EXPECT_EQ(first->_Load(0, nullptr), nullptr);
    FileManager::Init();
    // A second Init keeps the existing manager, so pointers to it stay valid.
    EXPECT_EQ(FileManager::s_mgr, first);
}

}  // namespace

// The resource-file cache on kit documents below a real data root: plain files with and without
// a tail, a dependency, images used in place in memory, ZIPs made by `zip`, one cache key for
// relative names, unload results and counts, auto-unload, the refused dependency names, and every
// prefix of a file and of a ZIP failing with nothing cached.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ColladaTestSupport.h"
#include "testsupport/talvek/CTestTexture.h"

namespace colladatest {
namespace {

// The name is quoted as the caller wrote it, not as the cache key: "nowhere/missing.bdae" is
// expected back without a leading slash. The dependency test below takes elements 0 and 2 for the
// two fixed lines around a longer name.
const Lines NOT_FOUND(const std::string& name)
{
    return {"- Error - File not found   -", name, "----------------------------"};
}

// The nine floats are three vertices of three components, so the last vertex is 2 and the box is
// flat in z. The final index, 2, is the value the plain-file test reads back through the loaded
// mesh, so change the two together.
bdae::Geometry triangle()
{
    bdae::Geometry g;
    g.id = "triangle";
    g.streams = {{L::Float, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}};
    bdae::MeshBuffer b;
    b.sources[0] = 0;
    b.lastVertex = 2;
    b.indices = {0, 1, 2};
    g.buffers = {b};
    g.box = {0, 0, 0, 1, 1, 0};
    return g;
}

// Records the auto-unload flag the manager had at each texture request; answers with a texture
// of no driver named after the image's file.
class CFlagFactory : public collada::CResFactory {
public:
    boost::intrusive_ptr<video::ITexture> getTexture(collada::CResFile*, const core::stringc&,
                                                     io::IReadFile*, video::CTextureManager*,
                                                     const collada::SImage* image) override
    {
        // The flag is read through the global manager at the moment of the request, so it shows
        // the state inside a running load, which a test cannot see before or after the call.
        Seen.push_back(collada::CResFileManager::Inst->getAutoUnload());
        return new testsupport::CTestTexture(image->FileName.c_str());
    }
    // One entry for each request in order, so the size also tells how often textures were asked
    // for.
    std::vector<bool> Seen;
};

// The order of the members matters: the device is given the log when it is built, and files refers
// into the device.
class ResFileManager : public ::testing::Test {
protected:
    // A test's factory is a local of its body and is gone before this destructor runs, while the
    // manager lives on in the device. Clearing the pointer keeps the manager from reaching a dead
    // factory during teardown.
    ~ResFileManager() override { files.setResFactory(nullptr); }

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDataFolder data;
    CDataRootDevice device{video::EDT_NULL, log};
    collada::CResFileManager& files = device.files();
};

TEST_F(ResFileManager, LoadsPlainFilesWithATailAndWithout)
{
    struct Case {
        const char* Name;
        bool WithGeometry;
    };
    // Both files go through one manager, so the second load happens beside a cached first file,
    // and the size of 2 after the loop shows that neither replaced the other.
    for (const Case& c : {Case{"sub/mesh.bdae", true}, Case{"empty.bdae", false}}) {
        SCOPED_TRACE(c.Name);
        bdae::Document document = markedDocument(c.Name);
        // The geometry is what gives the file its tail; hasTail() below is compared with this same
        // flag.
        if (c.WithGeometry)
            document.geometries = {triangle()};
        data.write(c.Name, document);
        // The result is a plain pointer that adds no reference, hence the count of 1 below. It is
        // good only while the cache or another holder keeps the file.
        collada::CResFile* file = files.get(c.Name, true);
        ASSERT_NE(file, nullptr) << testing::PrintToString(log.texts());
        EXPECT_EQ(mark(file), c.Name);
        // Names are made absolute from the data root: "sub/mesh.bdae" is held as "/sub/mesh.bdae".
        EXPECT_STREQ(file->getName().c_str(), ("/" + std::string(c.Name)).c_str());
        EXPECT_TRUE(files.isCached(file));
        EXPECT_EQ(file->getReferenceCount(), 1);  // the cache's
        EXPECT_EQ(file->getRoot()->Processed, 1u);
        EXPECT_FALSE(file->getFile().isInMemory());
        EXPECT_EQ(file->getFile().hasTail(), c.WithGeometry);
        if (c.WithGeometry) {
            collada::SMesh* mesh = file->getMesh(file->getRoot()->Geometries[0]);
            ASSERT_NE(mesh, nullptr);
            ASSERT_EQ(mesh->Buffers.size(), 1u);
            ASSERT_NE(mesh->Buffers[0].IndexData, nullptr);
            // The indices are read as 16-bit values; element 2 is the last of the triangle's {0,
            // 1, 2}.
            EXPECT_EQ(static_cast<const std::uint16_t*>(mesh->Buffers[0].IndexData)[2], 2);
        }
        // With false, get() only looks in the cache, so this finds the entry and cannot hide a
        // second load.
        EXPECT_EQ(files.get(c.Name, false), file);
        EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
    }
    EXPECT_EQ(files.getLoadedFiles().size(), 2u);
}

TEST_F(ResFileManager, ADependencyLoadsFirstAndIsHeldByTheFileThatReachesIntoIt)
{
    bdae::Document shared = markedDocument("shared");
    shared.origin = 0x80000000u;
    // Laid out by hand rather than with bdae::write(), because the position of "effects[0]" is
    // needed below to aim the main file's reference at it.
    const bdae::Laid dependency = bdae::lay(shared);
    data.write("common/shared.bdae", dependency.file.bytes());

    // The main file's effect library is the dependency's.
    bdae::Document main = markedDocument("unused");
    // Emptied so that the main file has no effect of its own. The count of zero and the reference
    // behind it are replaced below.
    main.effects.clear();
    main.dependency = "common/shared.bdae";
    bdae::Laid laid = bdae::lay(main);
    const databuild::BresPlace root = laid.records.at("root");
    // The effect list is a count with its reference four bytes further on. The reference is set
    // while the file is still being laid out, so that bytes() already contains it.
    laid.file.ref(
        root + L::document::kEffects + 4,
        databuild::BresExternal{1, dependency.file.position(dependency.records.at("effects[0]"))});
    Bytes bytes = laid.file.bytes();
    const std::uint32_t at = laid.file.position(root) + L::document::kEffects;
    // Raises the effect count from 0 to 1. One byte is enough, since the emptied list left the
    // count at zero. Without it the file would carry the reference but claim no effects.
    bytes[at] = 1;
    data.write("main.bdae", bytes);

    collada::CResFile* file = files.get("main.bdae", true);
    ASSERT_NE(file, nullptr) << testing::PrintToString(log.texts());
    // Only the main file was asked for. This lookup does not load, so finding the dependency shows
    // that loading the main file brought it into the cache.
    collada::CResFile* common = files.get("common/shared.bdae", false);
    ASSERT_NE(common, nullptr);
    // The main document was marked "unused"; reading "shared" from it means that the mark was
    // reached through the reference into the other file.
    EXPECT_EQ(mark(file), "shared");
    EXPECT_EQ(file->getRoot()->Effects[0], common->getRoot()->Effects[0]);
    ASSERT_EQ(file->getHeldFiles().size(), 1u);
    EXPECT_EQ(file->getHeldFiles()[0].get(), common);
    EXPECT_EQ(common->getReferenceCount(), 2);  // the cache and the main file

    // Held by the main file, the dependency stays when the cache is emptied in key order; the
    // main file goes and lets it go.
    EXPECT_EQ(files.unloadAll(), 1);
    // "/common/shared.bdae" sorts before "/main.bdae", so at its turn it still had two references
    // and was kept; the call counted 1, not 2. From here on the pointer file is dead, while common
    // is still held by the cache.
    ASSERT_EQ(files.getLoadedFiles().size(), 1u);
    EXPECT_EQ(files.getLoadedFiles().begin()->second.get(), common);
    EXPECT_EQ(common->getReferenceCount(), 1);
    EXPECT_EQ(files.unloadAll(), 1);
    EXPECT_TRUE(files.getLoadedFiles().empty());
}

TEST_F(ResFileManager, AnImageInMemoryIsUsedInPlaceAndKeepsItsProcessedFlagWhenOpenedAgain)
{
    bdae::Document document = markedDocument("in memory");
    document.images = {{"wall", "wall.png", {}, {}}};
    bdae::Material material;
    material.id = "brick";
    // The URL is "#" and the mark. The InstanceEffect check below shows that it resolves to the
    // document's own first effect.
    material.effectUrl = "#in memory";
    material.images = {0, -1};
    document.materials = {material};
    // These bytes become the loaded document itself, so they must outlive the cached file and must
    // not be resized while it is in use.
    Bytes bytes = bdae::write(document);
    CFlagFactory factory;
    files.setResFactory(&factory);

    // The last argument asks for the memory to be used in place. The wrapper made by memoryFile()
    // is a temporary of this statement; the bytes behind it are what stays.
    collada::CResFile* file = files.get(memoryFile(bytes, "image.bdae").get(), true, true);
    ASSERT_NE(file, nullptr) << testing::PrintToString(log.texts());
    EXPECT_TRUE(file->getFile().isInMemory());
    const auto* root = reinterpret_cast<const std::uint8_t*>(file->getRoot());
    // A root between the first and the last byte of the vector proves that no copy was made.
    EXPECT_GE(root, bytes.data());
    EXPECT_LT(root, bytes.data() + bytes.size());
    EXPECT_EQ(bytes[7] & 0x80, 0x80);  // relocated in place
    const collada::SImage* image = file->getRoot()->Images[0];
    ASSERT_TRUE(file->getTexture(image));
    EXPECT_STREQ(file->getTexture(image)->getName().c_str(), "wall.png");
    const collada::SMaterial* brick = file->getRoot()->Materials[0];
    EXPECT_EQ(brick->InstanceEffect.Effect.get(), file->getRoot()->Effects[0]);
    EXPECT_EQ(brick->Images[0].get(), image);

    ASSERT_EQ(files.unload("image.bdae", false), collada::CResFileManager::EUR_UNLOADED);
    // Taken after the unload, so the comparison below covers everything the second opening might
    // write into the image.
    const Bytes relocated = bytes;

    // Opened again: the processed image is taken as it is (converting the references again
    // would lose them), only the textures are looked up again.
    file = files.get(memoryFile(bytes, "image.bdae").get(), true, true);
    ASSERT_NE(file, nullptr) << testing::PrintToString(log.texts());
    // Equal byte for byte: the second opening, texture lookup included, left nothing behind in the
    // image.
    EXPECT_EQ(bytes, relocated);
    EXPECT_EQ(file->getRoot()->Processed, 1u);
    brick = file->getRoot()->Materials[0];
    EXPECT_EQ(brick->InstanceEffect.Effect.get(), file->getRoot()->Effects[0]);
    EXPECT_EQ(brick->Images[0].get(), file->getRoot()->Images[0]);
    EXPECT_TRUE(file->getTexture(file->getRoot()->Images[0]));
    // One image and two openings give two requests; the getTexture() calls on the file itself add
    // none.
    EXPECT_EQ(factory.Seen.size(), 2u);
}

TEST_F(ResFileManager, AZipGivesTheNotQuantizedMemberWithoutAFixedFunctionDriver)
{
    ASSERT_TRUE(testsupport::haveTool("zip"));
    writeZipCases(data);
    // The member chosen depends on the driver, so its type is pinned down before the false below
    // states which choice to expect.
    ASSERT_EQ(device.getVideoDriver()->getDriverType(), video::EDT_NULL);
    expectZipChoices(files, log, false);
}

TEST_F(ResFileManager, AWrongMagicFailsAndCachesNothing)
{
    Bytes bytes = bdae::write(markedDocument("magic"));
    for (int at = 0; at < 4; ++at) {
        SCOPED_TRACE(at);
        Bytes changed = bytes;
        // Flipping one bit makes sure the byte differs from the right one. On a letter it only
        // swaps the case, as 'B' (0x42) to 'b' (0x62), so a comparison that ignored case would let
        // it through.
        changed[at] ^= 0x20;
        // The same name is used on each turn. That works only because a failed load leaves no
        // entry; a cached file would be handed back without reading the new bytes.
        data.write("magic.bdae", changed);
        log.clear();
        EXPECT_EQ(files.get("magic.bdae", true), nullptr);
        EXPECT_EQ(log.texts(), Lines{"res::File::Init: not a BRES file"});
        EXPECT_TRUE(files.getLoadedFiles().empty());
    }
}

TEST_F(ResFileManager, RelativeNamesOfOneFileMeetInOneCacheKey)
{
    data.write("levels/one/a.bdae", markedDocument("a"));
    data.write("levels/one/b.bdae", markedDocument("b"));
    collada::CResFile* file = files.get("levels/one/a.bdae", true);
    ASSERT_NE(file, nullptr);
    // The spellings all fold to "/levels/one/a.bdae": "." and a doubled slash vanish, and ".."
    // takes back the folder before it. This test creates no levels/two, so the folding has to work
    // on the name alone.
    for (const char* name : {"levels/./one/a.bdae", "levels/two/../one/a.bdae",
                             "/levels/one/a.bdae", "levels//one/a.bdae"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files.get(name, false), file);
        // With loading allowed, a spelling that missed the key would bring in a second copy, which
        // the size check after the loop would show.
        EXPECT_EQ(files.get(name, true), file);
    }
    EXPECT_EQ(files.getLoadedFiles().size(), 1u);
    EXPECT_EQ(files.getLoadedFiles().begin()->first, "/levels/one/a.bdae");

    // Relative to a file: its folder, the working directory set back afterwards.
    io::IFileSystem& fileSystem = *device.getFileSystem();
    // There is no b.bdae in /levels itself, so the load below can succeed only if the name is
    // taken from the folder of the file passed in, not from the working directory.
    fileSystem.changeWorkingDirectoryTo("/levels");
    collada::CResFile* beside = files.get(file, "b.bdae", true);
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(mark(beside), "b");
    EXPECT_STREQ(beside->getName().c_str(), "/levels/one/b.bdae");
    EXPECT_STREQ(fileSystem.getWorkingDirectory(), "/levels");
    EXPECT_EQ(files.get(file, "../one/./a.bdae", false), file);
    // Without a file to start from, the working directory counts: "one/b.bdae" below /levels is
    // the file loaded just before.
    EXPECT_EQ(files.get(nullptr, "one/b.bdae", false), beside);
    EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
}

TEST_F(ResFileManager, AMissingFilePrintsThreeLines)
{
    EXPECT_EQ(files.get("nowhere/missing.bdae", false), nullptr);
    // A lookup that may not load stays silent when it finds nothing; the three lines belong to an
    // attempt to load.
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(files.get("nowhere/missing.bdae", true), nullptr);
    EXPECT_EQ(log.texts(), NOT_FOUND("nowhere/missing.bdae"));
    log.clear();
    EXPECT_EQ(files.load("nowhere/missing.bdae", false, nullptr), nullptr);
    EXPECT_EQ(log.texts(), NOT_FOUND("nowhere/missing.bdae"));
    EXPECT_TRUE(files.getLoadedFiles().empty());
}

TEST_F(ResFileManager, UnloadResultsFollowTheHoldersAndForce)
{
    struct Case {
        const char* Name;
        bool Held;
        bool Force;
        int Result;
        bool Cached;
    };
    // Of the four combinations, only a held file without force stays in the cache. Force removes
    // the entry but not the object, which lives on for its holder.
    const Case cases[] = {
        {"free", false, false, collada::CResFileManager::EUR_UNLOADED, false},
        {"free, forced", false, true, collada::CResFileManager::EUR_UNLOADED, false},
        {"held", true, false, collada::CResFileManager::EUR_IN_USE, true},
        {"held, forced", true, true, collada::CResFileManager::EUR_FORCED, false},
    };
    // Switched off so that the explicit calls below decide what leaves the cache, not a holder
    // going away.
    files.setAutoUnload(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        data.write("u.bdae", markedDocument(c.Name));
        collada::CResFile* file = files.get("u.bdae", true);
        ASSERT_NE(file, nullptr);
        // Taken while the file is cached, so a held file has two references: the cache's and this
        // one. After a forced unload only this one is left, which gives the 2 and 1 checked below.
        const boost::intrusive_ptr<collada::CResFile> holder(c.Held ? file : nullptr);
        // Spelled differently from the name it was loaded under, so unload() has to reach the same
        // key.
        EXPECT_EQ(files.unload("./u.bdae", c.Force), c.Result);
        EXPECT_EQ(files.get("u.bdae", false) != nullptr, c.Cached);
        if (c.Held) {
            EXPECT_EQ(holder->getReferenceCount(), c.Cached ? 2 : 1);
        }
        // In the "held" row the holder is still alive here, so the file stays cached and the next
        // row's get() returns that same file. Its holder brings the count back to two before the
        // forced unload.
        files.unloadAll();
    }
    EXPECT_EQ(files.unload("u.bdae", true), collada::CResFileManager::EUR_NOT_FOUND);
    // The cast picks the overload: a bare nullptr would fit both the name and the root version.
    EXPECT_EQ(files.unload(static_cast<const char*>(nullptr), true),
              collada::CResFileManager::EUR_NOT_FOUND);

    // By root: the file whose document it is.
    data.write("r1.bdae", markedDocument("r1"));
    data.write("r2.bdae", markedDocument("r2"));
    collada::CResFile* second = files.get("r2.bdae", true);
    ASSERT_TRUE(files.get("r1.bdae", true) && second);
    // Read before the unload. Afterwards the document is gone and the pointer serves only as a key
    // that must no longer be found.
    const collada::SCollada* root = second->getRoot();
    EXPECT_EQ(files.unload(root, false), collada::CResFileManager::EUR_UNLOADED);
    EXPECT_EQ(files.get("r2.bdae", false), nullptr);
    EXPECT_NE(files.get("r1.bdae", false), nullptr);
    EXPECT_EQ(files.unload(root, false), collada::CResFileManager::EUR_NOT_FOUND);
    EXPECT_EQ(files.unload(static_cast<const collada::SCollada*>(nullptr), false),
              collada::CResFileManager::EUR_NOT_FOUND);
}

TEST_F(ResFileManager, UnloadAllCountsTheFilesNobodyElseHeld)
{
    files.setAutoUnload(false);
    for (const char* name : {"a.bdae", "b.bdae", "c.bdae", "d.bdae"})
        data.write(name, markedDocument(name));
    // Building a database from a name loads the file and holds it, so b and d have a holder
    // besides the cache while a and c have not.
    const collada::CColladaDatabase b("b.bdae", nullptr);
    const collada::CColladaDatabase d("d.bdae", nullptr);
    ASSERT_TRUE(files.get("a.bdae", true) && files.get("c.bdae", true));
    ASSERT_TRUE(b.hasData() && d.hasData());
    // Only a and c are counted. The walk goes past the held b to reach c, and the held files are
    // neither removed nor counted.
    EXPECT_EQ(files.unloadAll(), 2);
    ASSERT_EQ(files.getLoadedFiles().size(), 2u);
    EXPECT_EQ(files.getLoadedFiles().begin()->first, "/b.bdae");
    // Repeating the call does not wear down a hold: b and d still have their databases.
    EXPECT_EQ(files.unloadAll(), 0);
    EXPECT_EQ(files.getLoadedFiles().size(), 2u);
}

TEST_F(ResFileManager, TheLastDatabaseHandleUnloadsItsFileUnderAutoUnload)
{
    data.write("auto.bdae", markedDocument("auto"));
    for (const bool autoUnload : {true, false}) {
        SCOPED_TRACE(autoUnload);
        files.setAutoUnload(autoUnload);
        {
            // Both handles live in this inner block, so the last one is gone before the cache is
            // looked at.
            const collada::CColladaDatabase first("auto.bdae", nullptr);
            ASSERT_TRUE(first.hasData());
            const collada::CColladaDatabase second(first);
            // The cache and the two handles make three; copying a database shares the file instead
            // of loading it again.
            EXPECT_EQ(first.getResFile()->getReferenceCount(), 3);
        }
        EXPECT_EQ(files.get("auto.bdae", false) != nullptr, !autoUnload);
        // With auto-unload off the file is still cached at this point, so it is cleared away by
        // hand.
        files.unloadAll();
    }
}

TEST_F(ResFileManager, AutoUnloadIsOffWhileAFileLoadsAndBackAfterwards)
{
    bdae::Document document = markedDocument("flag");
    document.images = {{"wall", "wall.png", {}, {}}};
    data.write("flag.bdae", document);
    Bytes bytes = bdae::write(document);
    CFlagFactory factory;
    files.setResFactory(&factory);
    // The default the test builds on: only a flag that starts on can show that loading switches it
    // off.
    ASSERT_TRUE(files.getAutoUnload());

    ASSERT_NE(files.get("flag.bdae", true), nullptr);
    EXPECT_TRUE(files.getAutoUnload());
    // The last argument is false, so the memory is read as blocks instead of being used in place.
    // This path must also switch the flag off and back.
    ASSERT_NE(files.get(memoryFile(bytes, "open.bdae").get(), true, false), nullptr);
    EXPECT_TRUE(files.getAutoUnload());
    // A cache hit of a processed file asks for its textures again, the flag still off.
    collada::CResFile* file = files.get("flag.bdae", true);
    files.postLoadProcess(file, nullptr);
    // Three requests in all: one for each of the two loads, with the flag off, then one from the
    // get() and postLoadProcess() pair on the cached file, with the flag on.
    EXPECT_EQ(factory.Seen, (std::vector<bool>{false, false, true}));

    // Starting from off shows that loading restores the value it found and does not simply switch
    // the flag on.
    files.setAutoUnload(false);
    ASSERT_NE(files.get(memoryFile(bytes, "again.bdae").get(), true, false), nullptr);
    EXPECT_FALSE(files.getAutoUnload());
}

TEST_F(ResFileManager, AsynchronousLoadsGiveNothingEvenWhenCached)
{
    data.write("async.bdae", markedDocument("async"));
    // The second argument asks for an asynchronous load. It returns null and leaves no entry, so a
    // caller cannot count on the file turning up later.
    EXPECT_EQ(files.load("async.bdae", true, nullptr), nullptr);
    EXPECT_TRUE(files.getLoadedFiles().empty());
    collada::CResFile* file = files.load("async.bdae", false, nullptr);
    ASSERT_NE(file, nullptr);
    // The null does not mean that the file is absent: the synchronous call after it returns the
    // cached one.
    EXPECT_EQ(files.load("async.bdae", true, nullptr), nullptr);
    EXPECT_EQ(files.load("async.bdae", false, nullptr), file);

    Bytes bytes = bdae::write(markedDocument("open"));
    const auto open = memoryFile(bytes, "open.bdae");
    EXPECT_EQ(files.load(open.get(), true, nullptr, false), nullptr);
    EXPECT_EQ(files.get("open.bdae", false), nullptr);
    // The same open file is passed again after the refused asynchronous call, which therefore must
    // not have used it up.
    collada::CResFile* opened = files.load(open.get(), false, nullptr, false);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(files.load(open.get(), true, nullptr, false), nullptr);
    EXPECT_EQ(files.get(open.get(), false, false), opened);
}

TEST_F(ResFileManager, RefusedDependenciesFailTheFileWithALine)
{
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    struct Case {
        const char* Name;
        // Written into the main file as it stands. In "common/../../outside.bdae" the first ".."
        // only cancels "common"; the second one climbs above the data root.
        std::string Dependency;
        // The cycle line gives the cache key, "/main.bdae"; the other lines quote the dependency's
        // name as it was written.
        Lines Expected;
    };
    // The folders take 2 * 121 = 242 characters, the 'f's 255 - 242 - 5 = 8 and ".bdae" the last
    // 5, which makes 255 in all.
    const std::string longest = deep + std::string(255 - deep.size() - 5, 'f') + ".bdae";
    // 256 characters, or 257 bytes with the terminator, the number in the expected message. One
    // character fewer is still accepted.
    const std::string tooLong = longest + "x";
    ASSERT_EQ(longest.size(), 255u);
    // The innermost failure is logged first. In the cycle of two, main asks for other and other
    // asks for main, which is still loading; then other fails for want of main, and at last main
    // for want of other.
    const std::vector<Case> cases = {
        {"itself",
         "main.bdae",
         {"CResFileManager::get: /main.bdae is still loading (a dependency cycle)",
          "res::File::Init: dependency \"main.bdae\" not loaded"}},
        {"a cycle of two",
         "other.bdae",
         {"CResFileManager::get: /main.bdae is still loading (a dependency cycle)",
          "res::File::Init: dependency \"main.bdae\" not loaded",
          "res::File::Init: dependency \"other.bdae\" not loaded"}},
        {"leaving the data root",
         "../outside.bdae",
         {"CResFileManager::get: dependency ../outside.bdae leaves the data root",
          "res::File::Init: dependency \"../outside.bdae\" not loaded"}},
        {"leaving it inside a folder",
         "common/../../outside.bdae",
         {"CResFileManager::get: dependency common/../../outside.bdae leaves the data root",
          "res::File::Init: dependency \"common/../../outside.bdae\" not loaded"}},
        {"255 bytes and a terminator, missing",
         longest,
         {NOT_FOUND(longest)[0], longest, NOT_FOUND(longest)[2],
          "res::File::Init: dependency \"" + longest + "\" not loaded"}},
        {"256 bytes and a terminator", tooLong, {"res::File::Init: dependency name of 257 bytes"}},
    };
    bdae::Document other = markedDocument("other");
    other.dependency = "main.bdae";
    data.write("other.bdae", other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bdae::Document main = markedDocument("main");
        main.dependency = c.Dependency;
        data.write("main.bdae", main);
        log.clear();
        EXPECT_EQ(files.get("main.bdae", true), nullptr);
        EXPECT_EQ(log.texts(), c.Expected);
        // This covers the dependency as well: other.bdae, begun on behalf of main, must not stay
        // behind when the cycle is refused.
        EXPECT_TRUE(files.getLoadedFiles().empty());
    }

    // The longest name loads once the file is there.
    bdae::Document dependency = markedDocument("far");
    dependency.origin = 0x80000000u;
    data.write(longest, dependency);
    bdae::Document main = markedDocument("main");
    main.dependency = longest;
    data.write("main.bdae", main);
    log.clear();
    collada::CResFile* file = files.get("main.bdae", true);
    ASSERT_NE(file, nullptr) << testing::PrintToString(log.texts());
    EXPECT_EQ(mark(files.get(longest.c_str(), false)), "far");
}

TEST_F(ResFileManager, EveryPrefixOfAFileFailsWithOneLineAndCachesNothing)
{
    // With a tail, an image and a material that has a URL, the cuts fall in more kinds of data
    // than a bare marked document would offer.
    bdae::Document document = markedDocument("whole");
    document.geometries = {triangle()};
    document.images = {{"wall", "wall.png", {}, {}}};
    bdae::Material material;
    material.id = "m";
    material.effectUrl = "#whole";
    document.materials = {material};
    const Bytes bytes = bdae::write(document);
    // Starts with an empty file and stops one byte short of the whole, which is loaded after the
    // loop.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        data.write("cut.bdae", Bytes(bytes.begin(), bytes.begin() + size));
        log.clear();
        EXPECT_EQ(files.get("cut.bdae", true), nullptr);
        const Lines lines = log.texts();
        // An assertion that stops the test, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the line begins with the prefix.
        EXPECT_EQ(lines[0].rfind("res::File::Init: ", 0), 0u) << lines[0];
        EXPECT_TRUE(files.getLoadedFiles().empty());

        // The same bytes in memory, used in place or read as blocks.
        for (const bool useMemory : {true, false}) {
            // A fresh copy for each mode: loading in place writes into the bytes, so a shared
            // buffer could hand the second mode an altered image.
            Bytes image(bytes.begin(), bytes.begin() + size);
            log.clear();
            EXPECT_EQ(files.get(memoryFile(image, "cut-memory.bdae").get(), true, useMemory),
                      nullptr);
            EXPECT_EQ(log.count(), 1u) << testing::PrintToString(log.texts());
        }
        EXPECT_TRUE(files.getLoadedFiles().empty());
    }
    data.write("cut.bdae", bytes);
    // The full bytes load under the name that failed so often before, so the failures came from
    // the cuts and left nothing that blocks a later load.
    EXPECT_NE(files.get("cut.bdae", true), nullptr);
}

TEST_F(ResFileManager, EveryPrefixOfAZipFailsAndCachesNothing)
{
    ASSERT_TRUE(testsupport::haveTool("zip"));
    data.zip("whole.zip", {{NOT_QUANTIZED, bdae::write(markedDocument("zipped"))}});
    // The sums below read little-endian fields of the local header: data size at byte 18, name
    // length at 26, extra length at 28. A 10-byte name, no extra field and 100 bytes of data would
    // put the end at 30 + 10 + 0 + 100 = 140.
    const Bytes zip = data.read("whole.zip");
    // Local header (30 bytes, the name, the extra field), then the stored or deflated data.
    const std::size_t memberEnd =
        30 + (zip[26] | zip[27] << 8) + (zip[28] | zip[29] << 8) +
        (zip[18] | zip[19] << 8 | zip[20] << 16 | std::size_t(zip[21]) << 24);
    for (std::size_t size = 0; size < zip.size(); ++size) {
        SCOPED_TRACE(size);
        data.write("cut.zip", Bytes(zip.begin(), zip.begin() + size));
        log.clear();
        // The member is read from its local header: once that and its data are there, the
        // central directory is not needed.
        const collada::CResFile* file = files.get("cut.zip", true);
        if (size < memberEnd) {
            EXPECT_EQ(file, nullptr);
            // How many lines appear depends on where the cut falls, so only the presence of one is
            // required.
            EXPECT_GE(log.count(), 1u);
            EXPECT_TRUE(files.getLoadedFiles().empty());
        } else if (file) {
            // Once the member is complete, a load may succeed or fail, but a file that does load
            // must have the right content.
            EXPECT_EQ(mark(file), "zipped");
        }
        // Without this a prefix that loaded would stay cached as "cut.zip", and the next, longer
        // one would never be read.
        files.unloadAll();
    }
    EXPECT_EQ(mark(files.get("whole.zip", true)), "zipped");
}

}  // namespace
}  // namespace colladatest

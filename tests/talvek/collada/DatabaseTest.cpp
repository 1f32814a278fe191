// Database handles on kit documents: the references they take and release, auto-unload, the
// lookups by id, index and kind over every library, materials of other files, and the node
// search (order, depth, cycles).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DatabaseTestSupport.h"
#include "talvek/io/CMemoryReadFile.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/talvek/Adopt.h"

namespace dbtest {
namespace {

using talvek::collada::CColladaFactory;
using talvek::collada::SCollada;
using talvek::collada::SMaterial;
using talvek::collada::SNode;
namespace res = talvek::res;

// A document with one material "m" (its effect "e" in the same file).
bdae::Document materialDocument(const std::string& material = "m")
{
    bdae::Document d;
    bdae::Effect effect;
    effect.id = "e";
    d.effects.push_back(effect);
    bdae::Material m;
    // Tests that use two files give this different ids, so that the id alone tells which file a
    // material came from.
    m.id = material;
    m.effectUrl = "#e";
    d.materials.push_back(m);
    return d;
}

// Two files with equal contents, so a handle can be moved from one to the other and only the
// file's name and count tell them apart. Tests count references through the cache rather than
// through a handle.
class Handles : public DataRootTest {
protected:
    Handles()
    {
        root.write("a.bdae", materialDocument());
        root.write("b.bdae", materialDocument());
    }

    // Gives 0 when the file is not cached. The plain pointer adds no reference of its own, so the
    // number is the cache's one plus those of the handles and other holders: a single handle makes
    // 2.
    int references(const char* name) const
    {
        const CResFile* file = cached(name);
        return file ? file->getReferenceCount() : 0;
    }

    // The bytes of a.bdae as a file in memory (owning them).
    talvek::io::IReadFile* memoryFile() const
    {
        const std::string bytes = testsupport::readFile(root.dir.file("a.bdae"));
        char* block = new char[bytes.size()];
        std::memcpy(block, bytes.data(), bytes.size());
        // The name matters as much as the bytes: the file is cached under it, so the checks on
        // "a.bdae" hold for the files in memory too.
        return new talvek::io::CMemoryReadFile(block, static_cast<long>(bytes.size()), "a.bdae",
                                               true);
    }

    // Handles keep its address. As a member of the fixture it outlives the handles that are local
    // to a test.
    CColladaFactory factory;
};

// Runs five ways of construction, each with a factory and with null. A null factory given
// explicitly stays null; it is not replaced by the default one.
TEST_F(Handles, EveryConstructorTakesOneReferenceAndKeepsItsFactory)
{
    using Make = std::function<CColladaDatabase(CColladaFactory*)>;
    const struct {
        const char* name;
        Make make;
    } cases[] = {
        {"by name", [](CColladaFactory* f) { return CColladaDatabase("a.bdae", f); }},
        {"from an open file",
         [this](CColladaFactory* f) {
             // The test's own reference to the open file ends when the lambda returns, so the
             // handle is checked after that.
             const auto file =
                 testsupport::adopt(device.getFileSystem()->createAndOpenFile("a.bdae"));
             return CColladaDatabase(file.get(), f);
         }},
        {"from a file in memory, read",
         [this](CColladaFactory* f) {
             const auto file = testsupport::adopt(memoryFile());
             return CColladaDatabase(file.get(), false, f);
         }},
        {"from a file in memory, used in place",
         [this](CColladaFactory* f) {
             // The local reference is dropped on return here too, yet the material is read later:
             // bytes used in place must stay valid for as long as the resource is loaded.
             const auto file = testsupport::adopt(memoryFile());
             return CColladaDatabase(file.get(), true, f);
         }},
        {"relative to another handle's file",
         [](CColladaFactory* f) {
             // This handle ends with the lambda, so "b.bdae" should already be gone and the count
             // of "a.bdae" should come from the returned handle alone.
             const CColladaDatabase other("b.bdae", nullptr);
             return CColladaDatabase(&other, "a.bdae", f);
         }},
    };
    for (const auto& c : cases) {
        // The cast gives both list entries the same type, which the deduction of the list needs.
        for (CColladaFactory* given : {&factory, static_cast<CColladaFactory*>(nullptr)}) {
            SCOPED_TRACE(std::string(c.name) + (given ? ", a factory" : ", no factory"));
            {
                // The block ends the handle before the cache is looked at: as the last one on its
                // file it has to unload it, which also gives the next case a fresh load.
                const CColladaDatabase database = c.make(given);
                ASSERT_TRUE(database.hasData());
                EXPECT_EQ(database.getResFile().get(), cached("a.bdae"));
                EXPECT_EQ(references("a.bdae"), 2);  // the cache and the handle
                EXPECT_EQ(database.getFactory(), given);
                EXPECT_STREQ(database.getMaterial("m")->Id.c_str(), "m");
            }
            EXPECT_EQ(cached("a.bdae"), nullptr);
            EXPECT_EQ(cached("b.bdae"), nullptr);
        }
    }
}

// This constructor has no factory argument, so it is the one that falls back to the shared
// default.
TEST_F(Handles, OnALoadedFileTheHandleTakesTheDefaultFactory)
{
    // The smart pointer adds a reference to the one the cache holds, which makes the count 3 once
    // the handle exists.
    const boost::intrusive_ptr<CResFile> file(manager().get("a.bdae", true));
    ASSERT_TRUE(file);
    const CColladaDatabase database(file);
    EXPECT_EQ(database.getFactory(), &CColladaDatabase::DefaultFactory);
    EXPECT_EQ(file->getReferenceCount(), 3);  // the cache, ours and the handle
}

// The counts follow from one another, so a step added in the middle shifts those after it. Each is
// the cache's reference plus one for every live handle on that file.
TEST_F(Handles, CopiesTakeAndAssignmentsMoveReferences)
{
    CColladaDatabase a("a.bdae", &factory);
    {
        const CColladaDatabase copy(a);
        EXPECT_EQ(references("a.bdae"), 3);
        EXPECT_EQ(copy.getResFile(), a.getResFile());
        EXPECT_EQ(copy.getFactory(), &factory);
    }
    EXPECT_EQ(references("a.bdae"), 2);

    // Two handles on "b.bdae", so that the first assignment leaves the file loaded and the second
    // takes its last handle away.
    CColladaDatabase b("b.bdae", nullptr);
    CColladaDatabase other("b.bdae", &factory);
    EXPECT_EQ(references("b.bdae"), 3);
    // The handle leaves one file and joins the other: "b.bdae" falls from 3 to 2 and "a.bdae"
    // rises from 2 to 3. The factory is copied along with the file.
    other = a;
    EXPECT_EQ(references("a.bdae"), 3);
    EXPECT_EQ(references("b.bdae"), 2);
    EXPECT_EQ(other.getFactory(), &factory);

    // Onto the last handle of a file: the file goes.
    b = a;
    EXPECT_EQ(cached("b.bdae"), nullptr);
    EXPECT_EQ(references("a.bdae"), 4);
    EXPECT_EQ(b.getFactory(), &factory);

    // Itself, and a handle on the same file: nothing changes, nothing is unloaded.
    CColladaDatabase only("b.bdae", nullptr);
    EXPECT_EQ(references("b.bdae"), 2);
    // A second name for the same object makes the next line a self-assignment. Since this is the
    // file's last handle, releasing the old file before taking the new one would unload it.
    CColladaDatabase& alias = only;
    only = alias;
    EXPECT_EQ(references("b.bdae"), 2);
    const CColladaDatabase same(only);
    only = same;
    EXPECT_EQ(references("b.bdae"), 3);
    EXPECT_TRUE(only.hasData());

    // An empty handle assigned: the file is released.
    const CColladaDatabase empty("missing.bdae", nullptr);
    // "a.bdae" had the cache and three handles, so it falls from 4 to 3 and stays loaded.
    a = empty;
    EXPECT_FALSE(a.hasData());
    EXPECT_EQ(a.getResFile(), nullptr);
    EXPECT_EQ(references("a.bdae"), 3);
}

TEST_F(Handles, AMissingFileGivesAnEmptyHandleThatFindsNothing)
{
    // The exact log is compared below, so lines from the setup must not be in it.
    log.clear();
    const CColladaDatabase database("missing.bdae", &factory);
    EXPECT_FALSE(database.hasData());
    EXPECT_EQ(database.getResFile(), nullptr);
    EXPECT_EQ(database.getRoot(), nullptr);
    // The factory is kept even though there is no file.
    EXPECT_EQ(database.getFactory(), &factory);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"- Error - File not found   -", "missing.bdae",
                                                     "----------------------------"}));
    // Checked before the relative handle below, which does load a file.
    EXPECT_TRUE(manager().getLoadedFiles().empty());

    const CColladaDatabase copy(database);
    EXPECT_FALSE(copy.hasData());
    const CColladaDatabase relative(&database, "a.bdae", nullptr);
    EXPECT_TRUE(relative.hasData());  // an empty handle's folder is the data root
    // A null handle as the base is accepted as well; the result is empty because the file is
    // missing.
    const CColladaDatabase neither(nullptr, "missing.bdae", nullptr);
    EXPECT_FALSE(neither.hasData());
}

TEST_F(Handles, AFileThatIsNoDocumentGivesAnEmptyHandleAndStaysOutOfTheCache)
{
    root.dir.write("junk.bdae", std::string("not a resource file"));
    const auto file = testsupport::adopt(device.getFileSystem()->createAndOpenFile("junk.bdae"));
    // The file itself opens, so the empty handle that follows comes from its contents and not from
    // a missing file.
    ASSERT_TRUE(file);
    const CColladaDatabase opened(file.get(), nullptr);
    EXPECT_FALSE(opened.hasData());
    // The same contents by name, the other way in; the cache is checked after both.
    const CColladaDatabase named("junk.bdae", nullptr);
    EXPECT_FALSE(named.hasData());
    EXPECT_TRUE(manager().getLoadedFiles().empty());
}

TEST_F(Handles, TheLastHandleUnloadsTheFileOnlyWithAutoUnload)
{
    // The first part depends on the flag being on from the start.
    ASSERT_TRUE(manager().getAutoUnload());
    {
        const CColladaDatabase first("a.bdae", nullptr);
        {
            const CColladaDatabase second("a.bdae", nullptr);
            EXPECT_EQ(references("a.bdae"), 3);
        }
        EXPECT_EQ(references("a.bdae"), 2);
    }
    EXPECT_EQ(cached("a.bdae"), nullptr);

    // Without the flag the last handle only gives its reference back, and the cache's own one
    // remains.
    manager().setAutoUnload(false);
    {
        const CColladaDatabase handle("a.bdae", nullptr);
    }
    EXPECT_EQ(references("a.bdae"), 1);

    // A file someone else holds stays, whatever the flag.
    manager().setAutoUnload(true);
    // The previous step left the file cached, so this takes the count to 2. The handle below
    // raises it to 3 and must bring it back to 2 without unloading.
    const boost::intrusive_ptr<CResFile> held(cached("a.bdae"));
    {
        const CColladaDatabase handle("a.bdae", nullptr);
    }
    EXPECT_EQ(references("a.bdae"), 2);
}

// One record of every library and the lookups that reach it.
struct SLibrary {
    // Also the prefix of the library's first id, built by idsOf(), so the two have to agree.
    const char* name;
    unsigned kind;  // its find() kind; 0: find() cannot reach it
    // Results are plain const void pointers so that libraries of different record types fit one
    // table; the tests compare addresses only.
    std::function<const void*(const CColladaDatabase&, const char*)> byId;
    std::function<const void*(const CColladaDatabase&, int)> byIndex;
    // Reads the array in the root directly, past the handle's lookups, and so gives the expected
    // value independently of them.
    std::function<const void*(const SCollada&, std::uint32_t)> record;
    std::function<std::uint32_t(const SCollada&)> count;
};

// The lookups by id and by index are overloads of one name. The parameter types here choose
// between them, so a caller can pass the same &D::getX twice, and the field decides T.
template <typename T>
SLibrary library(const char* name, unsigned kind, res::vector<T> SCollada::*field,
                 const T* (CColladaDatabase::*byId)(const char*) const,
                 const T* (CColladaDatabase::*byIndex)(int) const)
{
    // The member pointers are captured by value, so the functions stay valid after this call
    // returns.
    return {
        name,
        kind,
        [byId](const CColladaDatabase& d, const char* id) -> const void* { return (d.*byId)(id); },
        [byIndex](const CColladaDatabase& d, int index) -> const void* {
            return (d.*byIndex)(index);
        },
        [field](const SCollada& root, std::uint32_t index) -> const void* {
            return (root.*field)[index];
        },
        [field](const SCollada& root) { return (root.*field).Count; }};
}

// In the order find() tries the kinds, then the libraries it does not search.
std::vector<SLibrary> libraries()
{
    using D = CColladaDatabase;
    // The positions count: the test of find() takes the materials from index 4 and the geometries
    // from index 5.
    return {
        library("animations", D::EFK_ANIMATION, &SCollada::Animations, &D::getAnimation,
                &D::getAnimation),
        library("clips", D::EFK_ANIMATION_CLIP, &SCollada::Clips, &D::getAnimationClip,
                &D::getAnimationClip),
        library("images", D::EFK_IMAGE, &SCollada::Images, &D::getImage, &D::getImage),
        library("effects", D::EFK_EFFECT, &SCollada::Effects, &D::getEffect, &D::getEffect),
        library("materials", D::EFK_MATERIAL, &SCollada::Materials, &D::getMaterial,
                &D::getMaterial),
        library("geometries", D::EFK_GEOMETRY, &SCollada::Geometries, &D::getGeometry,
                &D::getGeometry),
        library("controllers", D::EFK_CONTROLLER, &SCollada::Controllers, &D::getController,
                &D::getController),
        library("visualScenes", D::EFK_VISUAL_SCENE, &SCollada::VisualScenes, &D::getVisualScene,
                &D::getVisualScene),
        library("cameras", 0, &SCollada::Cameras, &D::getCamera, &D::getCamera),
        library("lights", 0, &SCollada::Lights, &D::getLight, &D::getLight),
        library("emitters", 0, &SCollada::Emitters, &D::getEmitter, &D::getEmitter),
        library("forces", 0, &SCollada::Forces, &D::getForce, &D::getForce),
    };
}

// Every library holds "<library>0", "shared", "shared"; materials and geometries also "both".
std::vector<std::string> idsOf(const std::string& library)
{
    // The tests address records by these positions: 0 is unique to the library, 1 and 2 share an
    // id so that the first has to win, and 3 is the id that two libraries have in common.
    std::vector<std::string> ids = {library + "0", "shared", "shared"};
    if (library == "materials" || library == "geometries")
        ids.push_back("both");
    return ids;
}

// Fills all twelve libraries from idsOf(), so the ids and the counts expected by the tests come
// from one place.
bdae::Document lookupDocument()
{
    bdae::Document d;
    for (const std::string& id : idsOf("animations")) {
        bdae::Animation a;
        a.id = id;
        d.animations.push_back(a);
    }
    for (const std::string& id : idsOf("clips"))
        d.clips.push_back({id, 0, 100});
    for (const std::string& id : idsOf("images"))
        d.images.push_back({id, id + ".png", {}, {}});
    for (const std::string& id : idsOf("effects")) {
        bdae::Effect e;
        e.id = id;
        d.effects.push_back(e);
    }
    for (const std::string& id : idsOf("materials")) {
        bdae::Material m;
        m.id = id;
        // All materials use the first effect of this file, so loading needs no other file.
        m.effectUrl = "#effects0";
        d.materials.push_back(m);
    }
    for (const std::string& id : idsOf("geometries")) {
        bdae::Geometry g;
        g.id = id;
        d.geometries.push_back(g);
    }
    for (const std::string& id : idsOf("controllers")) {
        bdae::Controller c;
        c.id = id;
        d.controllers.push_back(c);
    }
    for (const std::string& id : idsOf("visualScenes"))
        d.visualScenes.push_back({id, id, {}});
    for (const std::string& id : idsOf("cameras"))
        d.cameras.push_back({id});
    for (const std::string& id : idsOf("lights"))
        d.lights.push_back({id, {1, 2, 3, 4}});
    for (const std::string& id : idsOf("emitters"))
        d.emitters.push_back(id);
    for (const std::string& id : idsOf("forces"))
        d.forces.push_back(id);
    bdae::Instance scene;
    scene.kind = databuild::layout::bdae::scene::kVisualScene;
    scene.url = "#visualScenes0";
    // The same instance twice, so the scene list has a second entry to look at.
    d.scene = {scene, scene};
    return d;
}

class Lookups : public KitTest {};

// The expected records come straight from the root's arrays, and both lookups have to return those
// same addresses.
TEST_F(Lookups, EveryLibraryByIdAndByIndex)
{
    const CColladaDatabase database = this->database("lookups.bdae", lookupDocument());
    ASSERT_TRUE(database.hasData());
    const SCollada& root = *database.getRoot();
    for (const SLibrary& l : libraries()) {
        SCOPED_TRACE(l.name);
        const std::vector<std::string> ids = idsOf(l.name);
        const std::uint32_t count = l.count(root);
        // Stops here on a mismatch, since the loops below index the records by this count.
        ASSERT_EQ(count, ids.size());
        for (std::uint32_t i = 0; i < count; ++i) {
            ASSERT_NE(l.record(root, i), nullptr);
            EXPECT_EQ(l.byIndex(database, static_cast<int>(i)), l.record(root, i)) << i;
        }
        // One below, one past the end and both extremes of int: an index outside gives null.
        for (int outside : {-1, static_cast<int>(count), INT_MAX, INT_MIN})
            EXPECT_EQ(l.byIndex(database, outside), nullptr) << outside;

        // The near misses show that ids compare as a whole and with case: a shorter one, a longer
        // one and one with another first letter.
        const struct {
            const char* id;
            const void* expected;
        } byId[] = {
            {ids[0].c_str(), l.record(root, 0)},
            {"shared", l.record(root, 1)},  // the first of two
            {"share", nullptr},
            {"shared!", nullptr},
            {"Shared", nullptr},
            {"", nullptr},
            {"missing", nullptr},
            {nullptr, nullptr},
        };
        for (const auto& c : byId)
            EXPECT_EQ(l.byId(database, c.id), c.expected) << (c.id ? c.id : "(null)");
    }
}

// Two kinds of nothing: a file whose libraries have no entries, and a handle without any file. The
// lookups answer alike for both.
TEST_F(Lookups, EmptyLibrariesAndEmptyHandlesFindNothing)
{
    const CColladaDatabase empty = database("empty.bdae", bdae::Document());
    const CColladaDatabase none{boost::intrusive_ptr<CResFile>()};
    for (const CColladaDatabase* database : {&empty, &none}) {
        SCOPED_TRACE(database == &empty ? "empty libraries" : "empty handle");
        for (const SLibrary& l : libraries()) {
            SCOPED_TRACE(l.name);
            for (int index : {0, 1, -1, INT_MAX})
                EXPECT_EQ(l.byIndex(*database, index), nullptr) << index;
            EXPECT_EQ(l.byId(*database, "shared"), nullptr);
            EXPECT_EQ(l.byId(*database, ""), nullptr);
        }
        // The set of kinds is input and output in one. A miss must leave it as it was.
        unsigned kinds = 0xFF;
        EXPECT_EQ(database->find("shared", kinds), nullptr);
        EXPECT_EQ(kinds, 0xFFu);
        EXPECT_EQ(database->getNode("shared"), nullptr);
        EXPECT_EQ(database->getMaterial("empty.bdae", "shared"), nullptr);
    }
    EXPECT_FALSE(none.hasData());
    EXPECT_EQ(none.getVersion(), nullptr);
    // Here the two differ: a handle without a file has no list to return and gives null, while an
    // empty document gives its own list of size 0.
    EXPECT_EQ(none.getScene(), nullptr);
    EXPECT_EQ(none.getAnimationClipLibrary(), nullptr);
    EXPECT_EQ(empty.getScene()->size(), 0u);
    EXPECT_EQ(empty.getAnimationClipLibrary()->size(), 0u);
}

TEST_F(Lookups, FindTriesTheKindsInOrderAndNamesTheOneFound)
{
    const CColladaDatabase database = this->database("lookups.bdae", lookupDocument());
    ASSERT_TRUE(database.hasData());
    const SCollada& root = *database.getRoot();
    const std::vector<SLibrary> all = libraries();
    for (const SLibrary& l : all) {
        SCOPED_TRACE(l.name);
        const std::string own = std::string(l.name) + "0";
        // 0xFF asks for all the kinds that find() can search.
        unsigned kinds = 0xFF;
        // Ids of cameras, lights, emitters and forces are not found even with the full set, and
        // the set then stays 0xFF.
        EXPECT_EQ(database.find(own.c_str(), kinds), l.kind ? l.record(root, 0) : nullptr);
        EXPECT_EQ(kinds, l.kind ? l.kind : 0xFFu);
        if (!l.kind)
            continue;
        // Alone in the set, and as the first kind left of an id every library has.
        kinds = l.kind;
        EXPECT_EQ(database.find(own.c_str(), kinds), l.record(root, 0));
        EXPECT_EQ(kinds, l.kind);
        // Each kind is a single bit, so this drops the kinds tried before it. A kind of 0x10, for
        // example, gives 0xFF & ~0x0F = 0xF0, and "shared", which every library has, is then found
        // in this one first.
        kinds = 0xFF & ~(l.kind - 1);
        EXPECT_EQ(database.find("shared", kinds), l.record(root, 1));
        EXPECT_EQ(kinds, l.kind);
        // Every other kind: not found, the set unchanged.
        kinds = 0xFF & ~l.kind;
        EXPECT_EQ(database.find(own.c_str(), kinds), nullptr);
        EXPECT_EQ(kinds, 0xFF & ~l.kind);
    }

    // Indices into libraries(); its order has to stay as it is for these two.
    const SLibrary& materials = all[4];
    const SLibrary& geometries = all[5];
    // "both" is record 3 of materials and of geometries. The full set gives the material, whose
    // kind is tried first; the geometry comes up when it alone is asked for. A set without a known
    // kind, 0 or 0x100, finds nothing and comes back unchanged.
    const struct {
        const char* id;
        unsigned kinds;
        const void* expected;
        unsigned kindsAfter;
    } cases[] = {
        {"both", 0xFF, materials.record(root, 3), CColladaDatabase::EFK_MATERIAL},
        {"both", CColladaDatabase::EFK_GEOMETRY, geometries.record(root, 3),
         CColladaDatabase::EFK_GEOMETRY},
        {"both", 0, nullptr, 0},
        {"shared", 0, nullptr, 0},
        {"shared", 0x100, nullptr, 0x100},
        {"missing", 0xFF, nullptr, 0xFF},
        {nullptr, 0xFF, nullptr, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id ? c.id : "(null)") + " in " + std::to_string(c.kinds));
        // A copy, since find() writes to its argument.
        unsigned kinds = c.kinds;
        EXPECT_EQ(database.find(c.id, kinds), c.expected);
        EXPECT_EQ(kinds, c.kindsAfter);
    }
}

TEST_F(Lookups, VersionSceneAndClipLibraryAreTheRootsOwn)
{
    const CColladaDatabase database = this->database("lookups.bdae", lookupDocument());
    ASSERT_TRUE(database.hasData());
    const SCollada& root = *database.getRoot();
    EXPECT_STREQ(database.getVersion(), "0,0,0,721");
    // On two char pointers this compares the addresses: the text returned is the root's own
    // string.
    EXPECT_EQ(database.getVersion(), root.Version.c_str());
    ASSERT_EQ(database.getScene(), &root.Scene);
    ASSERT_EQ(database.getScene()->size(), 2u);
    EXPECT_EQ((*database.getScene())[1]->Kind, databuild::layout::bdae::scene::kVisualScene);
    EXPECT_STREQ((*database.getScene())[1]->Record.get()->Url.c_str(), "#visualScenes0");
    ASSERT_EQ(database.getAnimationClipLibrary(), &root.Clips);
    // "clips0" and two clips named "shared", so index 2 is the last one.
    ASSERT_EQ(database.getAnimationClipLibrary()->size(), 3u);
    EXPECT_STREQ((*database.getAnimationClipLibrary())[2]->Id.c_str(), "shared");
}

// Each file has a different role: "a.bdae" asks, "lib.bdae" has the material "m", and "fx.bdae"
// holds nothing but an effect for materials that refer to another file.
class OtherFiles : public DataRootTest {
protected:
    OtherFiles()
    {
        root.write("a.bdae", materialDocument("own"));
        root.write("lib.bdae", materialDocument("m"));
        bdae::Document fx;
        bdae::Effect effect;
        effect.id = "E";
        fx.effects.push_back(effect);
        root.write("fx.bdae", fx);
    }
};

// The lookup returns a pointer into another file without giving the caller a handle on it. The
// asking file therefore holds the other one, or the pointer would dangle as soon as the lookup was
// over.
TEST_F(OtherFiles, AMaterialOfAnotherFileKeepsThatFileLoaded)
{
    const CColladaDatabase a("a.bdae", nullptr);
    ASSERT_TRUE(a.hasData());
    const SMaterial* material = a.getMaterial("lib.bdae", "m");
    ASSERT_NE(material, nullptr);
    // A plain pointer, so looking at the file does not change the count checked below.
    const CResFile* lib = cached("lib.bdae");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(material, lib->getRoot()->Materials[0]);
    EXPECT_EQ(lib->getReferenceCount(), 2);  // the cache and a.bdae
    ASSERT_EQ(a.getResFile()->getHeldFiles().size(), 1u);
    EXPECT_EQ(a.getResFile()->getHeldFiles()[0].get(), lib);
    // Asked again: held once.
    EXPECT_EQ(a.getMaterial("lib.bdae", "m"), material);
    EXPECT_EQ(a.getResFile()->getHeldFiles().size(), 1u);
    EXPECT_EQ(lib->getReferenceCount(), 2);
    // Its own file: nothing to hold.
    EXPECT_EQ(a.getMaterial("a.bdae", "own"), a.getMaterial("own"));
    EXPECT_EQ(a.getResFile()->getHeldFiles().size(), 1u);
}

// If each file held the other, neither count could fall and both would stay loaded. The first
// lookup makes "a.bdae" hold "lib.bdae"; the one in the other direction still finds its material
// but adds no hold.
TEST_F(OtherFiles, TwoFilesTakingMaterialsFromEachOtherDoNotHoldEachOther)
{
    {
        const CColladaDatabase a("a.bdae", nullptr);
        const CColladaDatabase lib("lib.bdae", nullptr);
        ASSERT_NE(a.getMaterial("lib.bdae", "m"), nullptr);
        ASSERT_NE(lib.getMaterial("a.bdae", "own"), nullptr);
        EXPECT_EQ(a.getResFile()->getHeldFiles().size(), 1u);
        EXPECT_TRUE(lib.getResFile()->getHeldFiles().empty());
        // Switched off before the two handles end with this block, so that both files are still in
        // the cache and unloadAll() has something to count.
        CResFileManager::Inst->setAutoUnload(false);
    }
    // Held one way only, both go once nobody else holds them.
    EXPECT_EQ(CResFileManager::Inst->unloadAll(), 2);
    EXPECT_TRUE(CResFileManager::Inst->getLoadedFiles().empty());
}

TEST_F(OtherFiles, AMissingFileOrIdGivesNullAndHoldsNothing)
{
    const CColladaDatabase a("a.bdae", nullptr);
    ASSERT_TRUE(a.hasData());
    log.clear();
    // The file exists but has only the material "m", so it is loaded, searched and released again.
    EXPECT_EQ(a.getMaterial("lib.bdae", "own"), nullptr);
    EXPECT_EQ(cached("lib.bdae"), nullptr);  // loaded for the lookup only
    EXPECT_EQ(a.getMaterial("missing.bdae", "m"), nullptr);
    // The log has the lines of the missing file and no more: an id that is not found in an
    // existing file is not logged.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"- Error - File not found   -", "missing.bdae",
                                                     "----------------------------"}));
    EXPECT_EQ(a.getMaterial("lib.bdae", nullptr), nullptr);
    EXPECT_EQ(a.getMaterial(nullptr, "m"), nullptr);
    // Checked after all four failed lookups, so none of them left a file held.
    EXPECT_TRUE(a.getResFile()->getHeldFiles().empty());
}

TEST_F(OtherFiles, AMaterialsEffectIsItsOwnOrTheOneItFoundElsewhere)
{
    bdae::Document d = materialDocument("own");
    bdae::Material external;
    external.id = "external";
    // No effect index of its own, but a file and an id in that file: the effect is looked up in
    // "fx.bdae" when the material's file is loaded.
    external.effect = -1;
    external.effectFile = "fx.bdae";
    external.effectUrl = "#E";
    d.materials.push_back(external);
    // Copied from the one before, so the only difference that matters is the file, which does not
    // exist.
    bdae::Material lost = external;
    lost.id = "lost";
    lost.effectFile = "nofx.bdae";
    d.materials.push_back(lost);
    root.write("user.bdae", d);

    const CColladaDatabase user("user.bdae", nullptr);
    ASSERT_TRUE(user.hasData());
    // The message is there before any effect is asked for, so it comes from the load. The search
    // allows for other lines in the log.
    EXPECT_TRUE(levels.lines.end() !=
                std::find(levels.lines.begin(), levels.lines.end(),
                          SLine{"File : [nofx.bdae] not found", talvek::ELL_ERROR}));
    // Nothing in this test opens "fx.bdae" directly; it is in the cache because loading
    // "user.bdae" brought it in.
    const CResFile* fx = cached("fx.bdae");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(user.getMaterialEffect(*user.getMaterial("own")), user.getEffect("e"));
    EXPECT_EQ(user.getMaterialEffect(*user.getMaterial("external")), fx->getRoot()->Effects[0]);
    EXPECT_EQ(user.getMaterialEffect(*user.getMaterial("lost")), nullptr);
    // Another file's material: its own reference still answers.
    const CColladaDatabase lib("lib.bdae", nullptr);
    // Both files have an effect with the id "e", so the address decides: the answer comes from the
    // material's reference and not from a search in the handle that was asked.
    EXPECT_EQ(user.getMaterialEffect(*lib.getMaterial("m")), lib.getEffect("e"));
}

// A node of a tree given as {id, name, children}.
bdae::Node node(const std::string& id, const std::string& name,
                std::vector<bdae::Node> children = {})
{
    bdae::Node n;
    n.id = id;
    n.name = name;
    n.children = std::move(children);
    return n;
}

class Nodes : public KitTest {};

TEST_F(Nodes, DepthFirstInArrayOrderThroughVisualSceneZero)
{
    bdae::Document d;
    // "dup" three times: depth first finds the deepest of the first branch, not the shallower
    // one of a later branch.
    d.visualScenes.push_back(
        {"scene",
         "scene",
         {node("r1", "r1",
               {node("c1", "c1", {node("dup", "first"), node("g2", "g2")}), node("dup", "second")}),
          node("r2", "r2", {node("dup", "third"), node("last", "last")})}});
    d.visualScenes.push_back({"other", "other", {node("elsewhere", "elsewhere")}});
    const CColladaDatabase database = this->database("nodes.bdae", d);
    ASSERT_TRUE(database.hasData());
    // The names differ where the ids repeat, so the name tells which "dup" was found. "scene" is
    // the id of a scene and not of a node, and "elsewhere" sits in the second scene, which is not
    // searched.
    const struct {
        const char* id;
        const char* name;  // of the node found; null: none
    } cases[] = {
        {"r1", "r1"},         {"c1", "c1"},     {"dup", "first"},       {"g2", "g2"},
        {"r2", "r2"},         {"last", "last"}, {"elsewhere", nullptr}, {"scene", nullptr},
        {"missing", nullptr}, {"", nullptr},    {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id ? c.id : "(null)");
        const SNode* found = database.getNode(c.id);
        if (!c.name) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->Name.c_str(), c.name);
    }

    // Below one node: the node itself first, then its branch only.
    const SNode& r2 = *database.getVisualScene(0)->Nodes[1];
    EXPECT_EQ(database.getNode("r2", r2), &r2);
    EXPECT_STREQ(database.getNode("dup", r2)->Name.c_str(), "third");
    EXPECT_EQ(database.getNode("c1", r2), nullptr);
}

TEST_F(Nodes, NoVisualSceneOrNoRootNodeFindsNothing)
{
    bdae::Document none;
    bdae::Document bare;
    bare.visualScenes.push_back({"scene", "scene", {}});
    // The second scene does have the node, so a null result shows that an empty scene 0 does not
    // make the search move on to it.
    bare.visualScenes.push_back({"other", "other", {node("n", "n")}});
    EXPECT_EQ(database("none.bdae", none).getNode("n"), nullptr);
    EXPECT_EQ(database("bare.bdae", bare).getNode("n"), nullptr);
}

// A child that leads back to a node above it would keep a plain recursion going forever. The
// search has to end, for ids that exist nowhere too, and still reach the nodes after the loop.
TEST_F(Nodes, AChildArrayPointingBackAtItsPathEnds)
{
    bdae::Document d;
    d.visualScenes.push_back({"scene",
                              "scene",
                              {node("top", "top", {node("mid", "mid", {node("leaf", "leaf")})}),
                               node("after", "after")}});
    const std::string mid = "visualScenes[0].nodes[0].children[0]";
    // The number of children is at kNodeChildren, and the reference to their array is 4 further
    // on.
    const auto children = databuild::layout::bdae::scene::kNodeChildren + 4;
    const struct {
        const char* name;
        std::string target;  // where mid's children array points
    } cases[] = {
        {"at the root", "visualScenes[0].nodes[0]"},
        {"at itself", mid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Hooks hooks;
        // The count of "mid" stays 1, so its only child becomes "top" in the first case and "mid"
        // itself in the second. "leaf" is then linked from nowhere, which is why it is not found.
        hooks.references[{mid, static_cast<std::uint32_t>(children)}] = c.target;
        const CColladaDatabase database =
            this->database(std::string("cycle ") + c.name + ".bdae", d, hooks);
        ASSERT_TRUE(database.hasData());
        EXPECT_EQ(database.getNode("leaf"), nullptr);
        EXPECT_EQ(database.getNode("missing"), nullptr);
        // "after" follows the looping branch, so finding it shows that the search gives up that
        // branch only and goes on with the next root node.
        ASSERT_NE(database.getNode("after"), nullptr);
        EXPECT_STREQ(database.getNode("after")->Name.c_str(), "after");
        EXPECT_STREQ(database.getNode("mid")->Name.c_str(), "mid");
    }
}

// The limit is inclusive: with the root nodes at depth 0, "d256" is still found and "d257" is not.
// The tree goes far deeper, so a search without a limit would find the later nodes and fail the
// test.
TEST_F(Nodes, AVeryDeepTreeIsSearchedDownTo256)
{
    // d0 (a root node, depth 0) ... d9999, each the only child of the one before. Written flat
    // (d1 ... d9999 as the children of d0, each with a leaf) and then chained by re-aiming each
    // child array at the next sibling: the kit writes a nested tree recursively.
    constexpr int DEPTH = 10000;
    namespace S = databuild::layout::bdae::scene;
    bdae::Node first = node("d0", "0");
    bdae::Hooks hooks;
    // Child k of "d0" is the node "d" followed by k + 1, because "d0" itself is the parent.
    const auto child = [](int k) {
        return "visualScenes[0].nodes[0].children[" + std::to_string(k) + "]";
    };
    for (int depth = 1; depth < DEPTH; ++depth) {
        first.children.push_back(
            node("d" + std::to_string(depth), std::to_string(depth), {node("leaf", "leaf")}));
        // At depth 1 this aims the child array of "d1", child 0, at "d2", child 1. Each node was
        // written with one leaf and so has a count of 1, which makes the re-aimed array read as a
        // single child. The last node is left out and keeps its leaf.
        if (depth + 1 < DEPTH)
            hooks.references[{child(depth - 1), S::kNodeChildren + 4}] = child(depth);
    }
    // "d0" was written with 9999 children. Setting its count to 1 leaves "d1" as its only child,
    // so the others are reached through the chain alone.
    hooks.words[{"visualScenes[0].nodes[0]", S::kNodeChildren}] = 1;
    bdae::Document d;
    d.visualScenes.push_back({"scene", "scene", {first, node("next", "next")}});
    const CColladaDatabase database = this->database("deep.bdae", d, hooks);
    ASSERT_TRUE(database.hasData());
    for (int depth : {0, 1, 255, CColladaDatabase::MAX_NODE_DEPTH}) {
        const std::string id = "d" + std::to_string(depth);
        const SNode* found = database.getNode(id.c_str());
        ASSERT_NE(found, nullptr) << id;
        EXPECT_STREQ(found->Name.c_str(), std::to_string(depth).c_str());
    }
    for (int depth : {CColladaDatabase::MAX_NODE_DEPTH + 1, 1000, DEPTH - 1})
        EXPECT_EQ(database.getNode(("d" + std::to_string(depth)).c_str()), nullptr) << depth;
    // The one leaf still linked hangs below "d9999", far past the limit.
    EXPECT_EQ(database.getNode("leaf"), nullptr);
    EXPECT_EQ(database.getNode("missing"), nullptr);
    // Cutting off the deep branch does not end the search: the root node after it is still
    // visited.
    ASSERT_NE(database.getNode("next"), nullptr);
}

}  // namespace
}  // namespace dbtest

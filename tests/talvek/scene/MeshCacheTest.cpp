// The mesh cache: lookups in any case and order, duplicates, renaming, removal by either mesh
// kind, clearing the unused meshes, and the generators' name rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshCache.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;

// Fills a mesh cache through addMesh and reads it back by name, by index and by mesh pointer. The
// fixture hands every test a fresh, empty cache, so no state passes between tests. Indexes follow
// the sorted names and not the order of adding, so the expected numbers come from sorting the
// names as stored. Where a test reads a reference count, it checks that the cache has let go of
// its own reference.
class MeshCache : public streamtest::EngineTest {
protected:
    // Wraps a new, empty CMesh as the first frame, so two results never compare equal and a match
    // identifies the exact entry.
    static intrusive_ptr<SAnimatedMesh> animated()
    {
        return new SAnimatedMesh(intrusive_ptr<IMesh>(new CMesh()));
    }

    // Null is enough for the constructor here, because the generator calls below end at a cached
    // or a null name and build no geometry.
    intrusive_ptr<CMeshCache> cache = adopt(new CMeshCache(nullptr));
};

TEST_F(MeshCache, FindsNamesInAnyCaseAddedInAnyOrder)
{
    // "b" is a prefix of "B2", and the capitals are mixed. In lower case the order is a,
    // alpha.bdae, b, b2, mid/level.bdae, zeta.bdae.
    const std::vector<std::string> names = {"Zeta.bdae", "alpha.BDAE", "Mid/Level.bdae",
                                            "b",         "B2",         "a"};
    std::vector<intrusive_ptr<SAnimatedMesh>> meshes;
    for (const std::string& name : names) {
        meshes.push_back(animated());
        cache->addMesh(name.c_str(), meshes.back());
    }
    ASSERT_EQ(cache->getMeshCount(), names.size());
    // Runs after the last add, so entries that later insertions shifted must still be found.
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string upper = names[i];
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(cache->getMeshByFilename(names[i].c_str()), meshes[i]) << names[i];
        EXPECT_EQ(cache->getMeshByFilename(upper.c_str()), meshes[i]) << upper;
        EXPECT_TRUE(cache->isMeshLoaded(upper.c_str()));
    }
    // Stored lower-case, sorted with a prefix first.
    EXPECT_STREQ(cache->getMeshFilename(0u), "a");
    EXPECT_STREQ(cache->getMeshFilename(1u), "alpha.bdae");
    EXPECT_STREQ(cache->getMeshFilename(2u), "b");
    EXPECT_STREQ(cache->getMeshFilename(3u), "b2");
    // Six names take indexes 0 to 5, so 6 is the first index past the end.
    EXPECT_EQ(cache->getMeshFilename(6u), nullptr);
    EXPECT_EQ(cache->getMeshByIndex(6), nullptr);
    EXPECT_EQ(cache->getMeshByFilename("missing"), nullptr);
    EXPECT_EQ(cache->getMeshByFilename(nullptr), nullptr);
}

TEST_F(MeshCache, NamesCompareAsSignedBytes)
{
    const auto high = animated();
    const auto low = animated();
    cache->addMesh("\xC3\xA9", high);  // bytes above 127 sort before ASCII
    cache->addMesh("e", low);
    // As a signed byte 0xC3 is 195 - 256 = -61, which lies below 'e' at 101. An unsigned
    // comparison would put the name second. The search must compare the same way as the sort, or
    // the lookup by this name would miss it.
    EXPECT_EQ(cache->getMeshByIndex(0), high);
    EXPECT_EQ(cache->getMeshByFilename("\xC3\xA9"), high);
}

TEST_F(MeshCache, DuplicatesAreKeptAndNullsAddNothing)
{
    const auto first = animated();
    const auto second = animated();
    cache->addMesh("same", first);
    // Lower-cased, this is the name already stored. The new entry goes behind the old one and does
    // not replace it.
    cache->addMesh("SAME", second);
    cache->addMesh(nullptr, first);
    cache->addMesh("empty", nullptr);
    EXPECT_EQ(cache->getMeshCount(), 2u);
    // Only the pointer can tell the two entries apart, since their stored names are equal.
    EXPECT_EQ(cache->getMeshIndex(intrusive_ptr<const IAnimatedMesh>(first)), 0);
    EXPECT_EQ(cache->getMeshIndex(intrusive_ptr<const IAnimatedMesh>(second)), 1);
    EXPECT_EQ(cache->getMeshIndex(intrusive_ptr<const IAnimatedMesh>()), -1);
}

TEST_F(MeshCache, RenamedNamesKeepTheirCapitalsAndAreNotFoundByThem)
{
    const auto mesh = animated();
    const auto other = animated();
    cache->addMesh("old", mesh);
    cache->addMesh("zzz", other);
    // A rename stores the name as given, while a lookup lowers the name it is asked for. Asking
    // for "New" therefore searches for "new", which does not equal the stored "New".
    EXPECT_TRUE(cache->setMeshFilename(intrusive_ptr<const IAnimatedMesh>(mesh), "New"));
    EXPECT_STREQ(cache->getMeshFilename(intrusive_ptr<const IAnimatedMesh>(mesh)), "New");
    EXPECT_EQ(cache->getMeshByFilename("New"), nullptr);
    EXPECT_EQ(cache->getMeshByFilename("new"), nullptr);
    EXPECT_EQ(cache->getMeshByFilename("zzz"), other);

    // The plain mesh inside the entry. The overloads that take an IMesh find an entry by its first
    // frame.
    const intrusive_ptr<const IMesh> frame = other->getFrame(0);
    EXPECT_TRUE(cache->setMeshFilename(frame, "AAA"));
    // Renaming sorts again: 'A' is 65 and 'N' is 78, so "AAA" moves from index 1 to index 0, ahead
    // of "New".
    EXPECT_EQ(cache->getMeshByIndex(0), other);
    EXPECT_STREQ(cache->getMeshFilename(frame), "AAA");
    // Index 1 now belongs to the mesh named "New". With two entries, index 2 is already out of
    // range and the rename reports false.
    EXPECT_TRUE(cache->setMeshFilename(1u, "b"));
    EXPECT_FALSE(cache->setMeshFilename(2u, "c"));
    EXPECT_FALSE(cache->setMeshFilename(intrusive_ptr<const IMesh>(new CMesh()), "c"));
    EXPECT_EQ(cache->getMeshIndex(frame), 0);
    EXPECT_EQ(cache->getMeshFilename(intrusive_ptr<const IMesh>()), nullptr);
}

TEST_F(MeshCache, RemovesByEitherMeshKind)
{
    const auto a = animated();
    const auto b = animated();
    cache->addMesh("a", a);
    cache->addMesh("b", b);
    // Null of either kind matches no entry, so the count stays at two.
    cache->removeMesh(intrusive_ptr<const IMesh>());
    cache->removeMesh(intrusive_ptr<const IAnimatedMesh>());
    EXPECT_EQ(cache->getMeshCount(), 2u);
    cache->removeMesh(intrusive_ptr<const IMesh>(b->getFrame(0)));
    EXPECT_EQ(cache->getMeshCount(), 1u);
    // The one reference left is the local b, so the cache gave up its own along with the entry.
    EXPECT_EQ(b->getReferenceCount(), 1);
    cache->removeMesh(intrusive_ptr<const IAnimatedMesh>(a));
    EXPECT_EQ(cache->getMeshCount(), 0u);
}

TEST_F(MeshCache, ClearUnusedKeepsHeldMeshesInOrder)
{
    intrusive_ptr<SAnimatedMesh> held = animated();
    // The temporary pointer is gone after this call, which leaves the cache as sole owner and
    // makes the entry unused.
    cache->addMesh("a", animated());
    cache->addMesh("b", held);
    cache->addMesh("c", animated());
    intrusive_ptr<SAnimatedMesh> alsoHeld = animated();
    cache->addMesh("d", alsoHeld);
    cache->clearUnusedMeshes();
    ASSERT_EQ(cache->getMeshCount(), 2u);
    // "a" and "c" go, and "b" and "d" close up from indexes 1 and 3 to 0 and 1.
    EXPECT_EQ(cache->getMeshByIndex(0), held);
    EXPECT_EQ(cache->getMeshByIndex(1), alsoHeld);
    cache->clear();
    EXPECT_EQ(cache->getMeshCount(), 0u);
    EXPECT_EQ(held->getReferenceCount(), 1);
}

TEST_F(MeshCache, GeneratorsAnswerCachedNamesAndNothingForNull)
{
    const auto sphere = animated();
    cache->addMesh("Ball", sphere);
    // The name is looked up in lower case before any sphere is built, so the cached mesh comes
    // back whatever the size arguments say.
    EXPECT_EQ(cache->addSphereMesh(0x60003, "BALL", 5, 16, 16), sphere);
    EXPECT_EQ(cache->addSphereMesh(0x60003, nullptr, 5, 16, 16), nullptr);
    EXPECT_EQ(cache->addArrowMesh(0x60003, nullptr, 4, 8, 1, 0.6f, 0.05f, 0.3f,
                                  video::SColor(255, 255, 255, 255),
                                  video::SColor(255, 255, 255, 255)),
              nullptr);
    EXPECT_EQ(cache->addHillPlaneMesh(0x60003, nullptr, {1, 1}, {2, 2}, nullptr, nullptr, 0, {1, 1},
                                      {1, 1}),
              nullptr);
    // Still the one entry from addMesh: neither the hit nor the null names added another.
    EXPECT_EQ(cache->getMeshCount(), 1u);
}

}  // namespace

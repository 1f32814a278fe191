// Building a document's animator: every entry point (a handle, a file name, an open file, an
// open file used in place) with and without a factory, the auto-unload flag restored and the file
// kept as long as the animator holds it; one track per animation that has one, in library order,
// then the image file lists'; no animator for a document with nothing to animate or a file that
// does not load; and every track released once with the animator.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AnimatorTestSupport.h"
#include "talvek/collada/CColladaFactory.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/SCollada.h"
#include "talvek/io/CMemoryReadFile.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/ITimelineController.h"

namespace animtest {
namespace {

using collada::CColladaFactory;
using collada::SImageIFL;

// Counts the animators it makes, then makes the default one.
class CCountingFactory : public CColladaFactory {
public:
    CSceneNodeAnimator* createAnimator(const CColladaDatabase& database,
                                       const collada::SLibraryAnimationClips* clips) override
    {
        ++made;
        return CColladaFactory::createAnimator(database, clips);
    }

    int made = 0;
};

class CNoAnimatorFactory : public CColladaFactory {
public:
    CSceneNodeAnimator* createAnimator(const CColladaDatabase&,
                                       const collada::SLibraryAnimationClips*) override
    {
        return nullptr;
    }
};

bdae::Image imageList(const std::string& id, std::vector<double> times)
{
    bdae::Image list;
    list.id = id;
    list.frameTimes = milliseconds(times);
    for (std::size_t k = 0; k < times.size(); ++k)
        list.frames.push_back(id + std::to_string(k) + ".png");
    return list;
}

// Two node animations around one that no track plays, and image file lists around a plain
// image.
bdae::Document playedDocument()
{
    bdae::Document d = constructtest::sceneDocument({constructtest::node("n")});
    d.animations = {
        animation("move", 1, "n", milliseconds({0, 1000}), floats(3, {0, 0, 0, 1, 2, 3})),
        animation("unplayed", 26, "n", milliseconds({0, 1000}), floats(1, {0, 1})),
        animation("turn", 5, "n", frames8({0, 30}), floats(4, {0, 0, 0, 1, 0, 1, 0, 0})),
    };
    bdae::Image plain;
    plain.id = "plain";
    plain.file = "plain.png";
    d.images = {imageList("first", {0, 500}), plain, imageList("second", {0, 250, 750})};
    return d;
}

TEST_F(AnimatorTest, HoldsATrackPerPlayedAnimationInLibraryOrderThenTheImageFileLists)
{
    const CColladaDatabase database = open("played.bdae", playedDocument());
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator);
    const collada::SCollada& document = *database.getRoot();
    const SImageIFL* first = document.Images.data()[0].List.get();
    const SImageIFL* second = document.Images.data()[2].List.get();
    ASSERT_TRUE(first && second);
    const std::vector<const SAnimation*> expected = {
        database.getAnimation(0), database.getAnimation(2), &first->Animation, &second->Animation};
    ASSERT_EQ(animator->getTargetCount(), 4);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const CSceneNodeAnimator::STrackRecord& record =
            animator->getTrackRecords()[static_cast<std::size_t>(j)];
        EXPECT_EQ(&record.Track->getAnimation(), expected[static_cast<std::size_t>(j)]);
        // The animator's reference is the only one.
        EXPECT_EQ(record.Track->getReferenceCount(), 1);
        EXPECT_EQ(record.Target, nullptr);
        EXPECT_EQ(record.Info, nullptr);
        EXPECT_EQ(record.KeyHint, 0);
        EXPECT_EQ(animator->getAnimationTrack(j),
                  expected[static_cast<std::size_t>(j)]->getChannel(0));
        // The node tracks name the stateless track their file stored for the animation.
        if (j < 2) {
            EXPECT_EQ(animator->getAnimationTrackEx(j),
                      database.getTrack(expected[static_cast<std::size_t>(j)]));
        }
    }
    EXPECT_EQ(animator->getEventsManager(), nullptr);
    EXPECT_EQ(animator->getReferenceCount(), 1);
    EXPECT_EQ(animator->getClipLibrary(), &document.Clips);
    EXPECT_FALSE(animator->hasSharedKeyHint());

    // A list of another kind is no image file list.
    bdae::Hooks hooks;
    hooks.words[{"images[2]", 12}] = 2;
    const intrusive_ptr<CSceneNodeAnimator> hooked =
        animatorOf(open("kind2.bdae", playedDocument(), nullptr, hooks));
    ASSERT_TRUE(hooked);
    EXPECT_EQ(hooked->getTargetCount(), 3);
}

TEST_F(AnimatorTest, TracksAreReleasedOnceWithTheAnimator)
{
    const CColladaDatabase database = open("released.bdae", playedDocument());
    intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    ASSERT_TRUE(animator);
    std::vector<intrusive_ptr<CAnimationTrack>> tracks;
    for (const CSceneNodeAnimator::STrackRecord& record : animator->getTrackRecords())
        tracks.emplace_back(record.Track);
    intrusive_ptr<scene::ITimelineController> timeline(animator->getTimelineCtrl());
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->getReferenceCount(), 2);
    const intrusive_ptr<collada::CResFile> file = database.getResFile();
    const int fileReferences = file->getReferenceCount();
    animator.reset();
    for (const intrusive_ptr<CAnimationTrack>& track : tracks)
        EXPECT_EQ(track->getReferenceCount(), 1);
    EXPECT_EQ(timeline->getReferenceCount(), 1);
    // The animator's handle held one reference on the file.
    EXPECT_EQ(file->getReferenceCount(), fileReferences - 1);
}

TEST_F(AnimatorTest, EveryEntryPointLoadsTheFileBuildsTheAnimatorAndRestoresAutoUnload)
{
    const bdae::Document d = playedDocument();
    root.write("entry.bdae", d);
    const auto opened = [this] {
        return adopt(device.getFileSystem()->createAndOpenFile("entry.bdae"));
    };
    // An image in memory, used in place: the file holds it.
    const auto inMemory = [&d] {
        const std::vector<std::uint8_t> bytes = bdae::write(d);
        char* block = new char[bytes.size()];
        std::memcpy(block, bytes.data(), bytes.size());
        return adopt<io::IReadFile>(
            new io::CMemoryReadFile(block, static_cast<long>(bytes.size()), "entry.bdae", true));
    };
    using Build = std::function<scene::ISceneNodeAnimator*(CColladaFactory*)>;
    const struct {
        const char* name;
        Build build;
    } cases[] = {
        {"a handle",
         [](CColladaFactory* f) { return CColladaDatabase("entry.bdae", f).constructAnimator(); }},
        {"by name",
         [](CColladaFactory* f) { return CColladaDatabase::constructAnimator("entry.bdae", f); }},
        {"an open file",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructAnimator(opened().get(), f);
         }},
        {"an open file read into memory",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructAnimator(opened().get(), false, f);
         }},
        {"an open file used in place",
         [&](CColladaFactory* f) {
             return CColladaDatabase::constructAnimator(inMemory().get(), true, f);
         }},
    };
    CCountingFactory counting;
    for (const auto& c : cases) {
        for (CCountingFactory* factory : {&counting, static_cast<CCountingFactory*>(nullptr)}) {
            for (bool autoUnload : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (factory ? ", counting" : ", no factory") +
                             (autoUnload ? ", auto-unload" : ""));
                counting.made = 0;
                manager().setAutoUnload(autoUnload);
                intrusive_ptr<CSceneNodeAnimator> animator =
                    adopt(static_cast<CSceneNodeAnimator*>(c.build(factory)));
                ASSERT_TRUE(animator);
                EXPECT_EQ(animator->getReferenceCount(), 1);
                EXPECT_EQ(animator->getTargetCount(), 4);
                EXPECT_EQ(counting.made, factory ? 1 : 0);
                EXPECT_EQ(manager().getAutoUnload(), autoUnload);
                // The animator holds the file, ...
                EXPECT_NE(cached("entry.bdae"), nullptr);
                animator.reset();
                // ... which goes with it when the flag is set.
                EXPECT_EQ(cached("entry.bdae") != nullptr, !autoUnload);
                manager().unloadAll();
            }
        }
    }
}

TEST_F(AnimatorTest, NothingToAnimateOrNoFileGivesNoAnimator)
{
    bdae::Document still = playedDocument();
    still.animations.clear();
    still.images.resize(2);
    still.images.erase(still.images.begin());
    EXPECT_FALSE(animatorOf(open("still.bdae", still)));

    // Animations that no track plays still give an animator, without tracks.
    bdae::Document unplayed = still;
    unplayed.animations = {playedDocument().animations[1]};
    const intrusive_ptr<CSceneNodeAnimator> empty = animatorOf(open("unplayed.bdae", unplayed));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getTargetCount(), 0);

    EXPECT_FALSE(animatorOf(CColladaDatabase{intrusive_ptr<collada::CResFile>()}));
    CNoAnimatorFactory none;
    EXPECT_FALSE(animatorOf(open("none.bdae", playedDocument(), &none)));

    levels.lines.clear();
    manager().setAutoUnload(true);
    EXPECT_EQ(CColladaDatabase::constructAnimator("gone.bdae", nullptr), nullptr);
    EXPECT_EQ(CColladaDatabase::constructAnimator(static_cast<io::IReadFile*>(nullptr), nullptr),
              nullptr);
    EXPECT_EQ(
        CColladaDatabase::constructAnimator(static_cast<io::IReadFile*>(nullptr), true, nullptr),
        nullptr);
    EXPECT_TRUE(manager().getAutoUnload());
}

}  // namespace
}  // namespace animtest

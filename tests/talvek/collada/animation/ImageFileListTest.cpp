// The image-file-list track over kit image lists whose frame textures the resource file keeps:
// the frame of a time with and without the loop (the loop length read only from millisecond
// times), frames without texture, keys outside the frames, the reference it holds on its file,
// and its applies reaching a real Collada root, which sets the frame on the material parameter
// bound to the list.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "NamedTrackTestSupport.h"
#include "talvek/collada/CColladaFactory.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/animation_track/CImageFileList.h"
#include "testsupport/talvek/CTestTexture.h"

namespace tracktest {
namespace {

using collada::SImageIFL;
using collada::animation_track::CImageFileList;
using TexturePtr = boost::intrusive_ptr<video::ITexture>;

// Makes one frame per key time, so key k and frame k belong together; the names are the id plus
// the index, as in flip0.png to flip3.png.
bdae::Image imageList(const std::string& id, std::uint32_t timeType, std::vector<double> times)
{
    bdae::Image list;
    list.id = id;
    list.frameTimes = {timeType, 1, times};
    for (std::size_t k = 0; k < times.size(); ++k)
        list.frames.push_back(id + std::to_string(k) + ".png");
    return list;
}

// The last key time of each S32 list is what the tests expect as its loop length: 1000 for "flip",
// 0 for "still" and -100 for "early". Only the first is positive, so only "flip" wraps its times.
bdae::Document listDocument()
{
    bdae::Document d;
    d.images = {
        imageList("flip", L::S32, {0, 250, 500, 1000}),
        imageList("still", L::S32, {0, 0}),
        imageList("early", L::S32, {-500, -100}),
        // Frame numbers at 30 a second: 0, 500 and 1000 ms, but no loop length.
        imageList("frames", L::U8, {0, 15, 30}),
    };
    return d;
}

class ImageFileLists : public TrackTest {
protected:
    // The members are initialized before this body runs, so the database is already loaded here.
    // Textures are named without the file extension, "flip0" and so on, which is what the expected
    // names in the tests refer to.
    ImageFileLists()
    {
        // Frame 2 of "flip" has no texture.
        for (const char* id : {"flip", "still", "early", "frames"}) {
            const SImageIFL* list = listOf(id);
            for (std::uint32_t k = 0; k < list->getFrameCount(); ++k) {
                // Leaving this slot empty gives the tests a valid key whose texture is null, which
                // must be told apart from a key that does not exist.
                if (std::string(id) == "flip" && k == 2)
                    continue;
                const TexturePtr texture(
                    new testsupport::CTestTexture((std::string(id) + std::to_string(k)).c_str()));
                database.getResFile()->setTexture(list, k, texture);
            }
        }
    }

    const SImageIFL* listOf(const char* id) const
    {
        const collada::SImage* image = database.getImage(id);
        EXPECT_TRUE(image && image->List.get()) << id;
        return image->List.get();
    }
    SAnimation& listAnimation(const char* id) const
    {
        // listOf returns a const list, which makes its animation const too; the cast restores the
        // non-const reference that is passed to the track's constructor.
        return const_cast<SAnimation&>(listOf(id)->Animation);
    }
    boost::intrusive_ptr<CImageFileList> track(const char* id) const
    {
        // The returned pointer has to be the sole owner: the reference test relies on the track
        // being destroyed as soon as its pointer leaves scope.
        return testsupport::adopt(
            new CImageFileList(listAnimation(id), *listOf(id), database.getResFile().get()));
    }
    TexturePtr frame(const char* id, std::uint32_t k) const
    {
        return database.getResFile()->getTexture(listOf(id), k);
    }
    // The frame's name, "null" for no texture, "old" for the texture the slot held before.
    static std::string nameOf(const TexturePtr& texture)
    {
        // The string is built before the full expression ends, so the result stays valid after the
        // texture has gone.
        return texture ? texture->getName().c_str() : "null";
    }

    CColladaDatabase database = load("lists.bdae", listDocument());
    // Marks a slot as not written. No frame has this name, so a get that stores null and a get
    // that stores nothing give different results.
    const TexturePtr old{new testsupport::CTestTexture("old")};
};

// The overload decides whether the time wraps: without the interpolate flag it is taken modulo the
// loop length, with the flag it is not. At 1300 the first gives 1300 % 1000 = 300 and so frame 1,
// the second stays on the last frame, 3. C++ keeps the sign of the remainder, so -1 stays -1, lies
// before the first key and gives frame 0.
TEST_F(ImageFileLists, TheAppendedGetsLoopAndTheInheritedOnesDoNot)
{
    const auto flip = track("flip");
    EXPECT_EQ(flip->getLoopLength(), 1000);
    const struct {
        int time;
        const char* looped;    // the appended get by time
        const char* unlooped;  // the inherited one
    } cases[] = {
        {0, "flip0", "flip0"},      {249, "flip0", "flip0"},     {250, "flip1", "flip1"},
        {999, "null", "null"},  // frame 2 has no texture
        {1000, "flip0", "flip3"},   {1300, "flip1", "flip3"},    {2250, "flip1", "flip3"},
        {-1, "flip0", "flip0"},     {INT_MIN, "flip0", "flip0"},  // -648 in the loop
        {INT_MAX, "null", "flip3"},                               // 647 in the loop
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        TexturePtr out = old;
        flip->getValue(c.time, &out);
        EXPECT_EQ(nameOf(out), c.looped);
        out = old;
        int hint = 3;
        flip->getValue(c.time, &out, hint);
        EXPECT_EQ(nameOf(out), c.looped);
        EXPECT_EQ(hint, 3) << "the hint is neither read nor written";
        // Textures cannot be mixed, so both settings of the flag must give the same frame.
        for (const bool interpolate : {true, false}) {
            out = old;
            flip->getValue(c.time, &out, interpolate);
            EXPECT_EQ(nameOf(out), c.unlooped);
            out = old;
            // Far past the four keys, so a hint used as an index without a range check would read
            // outside the key times.
            hint = INT_MAX;
            flip->getValue(c.time, &out, hint, interpolate);
            EXPECT_EQ(nameOf(out), c.unlooped);
        }
    }
}

// A loop length of 0 cannot be a divisor, and a negative one must not be used either. For "early",
// -300 % -100 would be 0, which lies past both keys and would give early1; the expected early0
// shows that the time was not wrapped. In "frames", 600 ms is frame number 18, between 15 and 30,
// hence frames1.
TEST_F(ImageFileLists, WithoutAPositiveMillisecondLoopTheTimeIsUsedAsItIs)
{
    const struct {
        const char* list;
        int loop;
        int time;
        const char* frame;
    } cases[] = {
        {"still", 0, 1300, "still1"},       {"still", 0, -5, "still0"},
        {"early", -100, 1300, "early1"},    {"early", -100, -300, "early0"},
        {"early", -100, INT_MIN, "early0"}, {"frames", 0, 1300, "frames2"},
        {"frames", 0, 600, "frames1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " at " + std::to_string(c.time));
        const auto list = track(c.list);
        EXPECT_EQ(list->getLoopLength(), c.loop);
        TexturePtr out = old;
        list->getValue(c.time, &out);
        EXPECT_EQ(nameOf(out), c.frame);
    }
}

TEST_F(ImageFileLists, KeysGiveTheirFramesTexturesAndNothingOutsideTheFrames)
{
    const auto flip = track("flip");
    const struct {
        int key;
        const char* frame;
    } cases[] = {{0, "flip0"}, {1, "flip1"}, {2, "null"},      {3, "flip3"},
                 {4, "old"},   {-1, "old"},  {INT_MAX, "old"}, {INT_MIN, "old"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Reset for each key, because key 2 must overwrite the slot with null while key 4 must
        // leave it alone.
        TexturePtr out = old;
        flip->getKeyBasedValue(c.key, &out);
        EXPECT_EQ(nameOf(out), c.frame);
        // Two keys: key0's frame, t and key1 unused.
        out = old;
        flip->getKeyBasedValue(c.key, 0, 0.5f, &out);
        EXPECT_EQ(nameOf(out), c.frame);
    }
    // The slot holds one reference on its frame.
    const TexturePtr first = frame("flip", 0);
    // Other owners hold references too, so the test compares with this starting count instead of a
    // fixed number.
    const int references = first->getReferenceCount();
    TexturePtr out;
    flip->getKeyBasedValue(0, &out);
    EXPECT_EQ(first->getReferenceCount(), references + 1);
    // Writing frame 3 into the same slot must release frame 0. A get that overwrote the pointer
    // without releasing it would leave the count one too high.
    flip->getKeyBasedValue(3, &out);
    EXPECT_EQ(first->getReferenceCount(), references);

    // What the list does not have.
    EXPECT_EQ(flip->getValueSize(), static_cast<int>(sizeof(TexturePtr)));
    EXPECT_EQ(flip->getAnimationTrackEx(), nullptr);
    // One check at the end covers all the calls below, since each of them must leave the slot as
    // it is.
    out = old;
    TexturePtr values[2] = {frame("flip", 0), frame("flip", 1)};
    float weights[2] = {1, 1};
    flip->getIdentityValue(&out);
    flip->getBlendedValue(values, weights, 2, &out);
    flip->getAddedValue(values, weights, 2, &out);
    flip->applyBlendedValue(values, weights, 2, &out, nullptr);
    flip->applyAddedValue(values, weights, 2, &out, nullptr);
    // The float argument selects the weighted overload; the plain get at 300 would have stored
    // flip1.
    flip->getValue(300, &out, 0.5f, true);
    flip->getKeyBasedValue(1, &out, 0.5f);
    EXPECT_EQ(nameOf(out), "old");
}

TEST_F(ImageFileLists, TheTrackHoldsItsFileAndWithoutOneEveryFrameIsNull)
{
    collada::CResFile* file = database.getResFile().get();
    const int references = file->getReferenceCount();
    {
        const auto flip = track("flip");
        // The extra reference keeps the file alive for as long as the track can still ask it for
        // textures.
        EXPECT_EQ(file->getReferenceCount(), references + 1);
    }
    EXPECT_EQ(file->getReferenceCount(), references);

    // The loop length does not depend on the file, so it is still 1000. The get at 1300 finds a
    // valid key and therefore writes null over the old texture instead of leaving it.
    const auto fileless =
        testsupport::adopt(new CImageFileList(listAnimation("flip"), *listOf("flip"), nullptr));
    EXPECT_EQ(fileless->getLoopLength(), 1000);
    TexturePtr out = old;
    fileless->getValue(1300, &out);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ImageFileLists, AppliesSetTheFrameOnTheMaterialsTheRootBoundToTheList)
{
    const auto flip = track("flip");
    const auto root = testsupport::adopt(database.factory().createScene(database));
    const MaterialPtr bound = newMaterial();
    const MaterialPtr other = newMaterial();
    // The binding is made with the address of the list's own animation, the same object the track
    // is built on. The applies below receive just the root, so this is what leads them to the
    // material.
    root->addIFLAnimation(&listOf("flip")->Animation, bound, kTextureId);
    root->addIFLAnimation(&listOf("still")->Animation, other, kTextureId);
    const auto textureOf = [](const MaterialPtr& material) {
        TexturePtr texture;
        EXPECT_TRUE(material->getParameter(kTextureId, 0, texture));
        return nameOf(texture);
    };
    int hint = 0;
    float weights[1] = {1};
    TexturePtr values[1] = {frame("flip", 0)};
    const struct {
        const char* name;
        std::function<void(collada::CRootSceneNode*)> call;
        const char* texture;
    } cases[] = {
        {"one key", [&](collada::CRootSceneNode* r) { flip->applyKeyBasedValue(1, r, nullptr); },
         "flip1"},
        {"two keys",
         [&](collada::CRootSceneNode* r) { flip->applyKeyBasedValue(3, 4, 0.5f, r, nullptr); },
         "flip3"},
        // A frame without texture sets none.
        {"frame without texture",
         [&](collada::CRootSceneNode* r) { flip->applyKeyBasedValue(2, r, nullptr); }, "null"},
        {"by time, unlooped",
         [&](collada::CRootSceneNode* r) { flip->applyValue(1300, r, nullptr, hint, true); },
         "flip3"},
        {"by time", [&](collada::CRootSceneNode* r) { flip->applyValue(260, r, nullptr, false); },
         "flip1"},
        // Nothing for keys outside the frames, blends or weighted applies.
        {"key outside",
         [&](collada::CRootSceneNode* r) { flip->applyKeyBasedValue(4, r, nullptr); }, "flip0"},
        {"apply blend",
         [&](collada::CRootSceneNode* r) {
             flip->applyBlendedValue(values, weights, 1, r, nullptr);
         },
         "flip0"},
        {"apply weighted by time",
         [&](collada::CRootSceneNode* r) { flip->applyValue(300, r, nullptr, 0.5f, true); },
         "flip0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from frame 0 separates the outcomes: an apply that does nothing leaves flip0,
        // while one that reaches the frame without texture leaves null.
        bound->setParameter(kTextureId, 0, frame("flip", 0));
        c.call(root.get());
        EXPECT_EQ(textureOf(bound), c.texture);
        EXPECT_EQ(textureOf(other), "null") << "bound to another list";
    }
    // The unlooped apply at 1300 stores the key it found, the last one, in the hint. The looped
    // gets with a hint leave theirs alone.
    EXPECT_EQ(hint, 3);

    // Swapping frames takes and lets go of references and allocates nothing.
    bound->setParameter(kTextureId, 0, TexturePtr());
    const testsupport::TalvekAllocScope allocations;
    // Covers 0 to 950 ms three times, so the material changes between frame 0, frame 1 and the
    // null of frame 2, including the step back from null to a texture.
    for (int time = 0; time < 3000; time += 50)
        flip->applyValue(time % 1000, root.get(), nullptr, hint, false);
    EXPECT_EQ(allocations.allocationsSince(), 0);
}

}  // namespace
}  // namespace tracktest

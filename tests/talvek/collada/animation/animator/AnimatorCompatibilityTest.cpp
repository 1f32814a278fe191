// Which channels of another animation may drive the targets of an animator's tracks: the same
// target name, and a channel type that animates the same property as the track's (positions and
// their components, rotations and angles, scales and their components, the texture-transform
// components, four more groups), or for morph weights the same target byte. Over all 68 channel
// types against the table written here from the types' meanings, as the queries answer it and as
// the compatibility table lays it out in bits; types past the table match nothing.
#include <gtest/gtest.h>

#include <string>

#include "AnimatorTestSupport.h"
#include "talvek/collada/detail/IColladaSceneNodeAnimatorChannelType.h"

namespace animtest {
namespace {

using collada::detail::IColladaSceneNodeAnimatorChannelType;

constexpr unsigned kTypes = 68;

// What a channel type animates; types of one property may drive each other's targets.
std::string propertyOf(unsigned type)
{
    if (type >= 1 && type <= 4)
        return "position";
    if (type >= 5 && type <= 9)
        return "rotation";
    if (type >= 10 && type <= 13)
        return "scale";
    if (type >= 63 && type <= 67)
        return "texture transform";
    // Four groups of five without a meaning of their own here.
    for (unsigned first : {21u, 47u, 52u, 57u})
        if (type >= first && type < first + 5)
            return "group " + std::to_string(first);
    return "type " + std::to_string(type);
}

// Channel type k as animation "t<k>" on "n" (target byte 1), a morph weight of byte 2, a
// position of another target and a type past the table.
bdae::Document compatibilityDocument()
{
    bdae::Document d;
    const bdae::Values times = milliseconds({0, 1000});
    const bdae::Values values = floats(1, {0, 1});
    for (unsigned k = 0; k < kTypes; ++k)
        d.animations.push_back(
            animation("t" + std::to_string(k), k, "n", times, values, 1, 1, k >= 62 ? "p" : ""));
    d.animations.push_back(animation("morph2", 14, "n", times, values, 1, 2));
    d.animations.push_back(animation("elsewhere", 1, "m", times, values));
    d.animations.push_back(animation("t200", 200, "n", times, values));
    return d;
}

TEST(AnimatorCompatibilityTable, RowsHoldOneBitPerCompatibleTypeAndNothingPastTheTypes)
{
    const IColladaSceneNodeAnimatorChannelType::Row* table =
        IColladaSceneNodeAnimatorChannelType::CompatibilityTable;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, collada::detail::constructCompatibilityTable());
    for (unsigned r = 0; r < kTypes; ++r) {
        for (unsigned k = 0; k < 96; ++k) {
            const bool set = (table[r][k / 32] >> (k % 32) & 1u) != 0;
            EXPECT_EQ(set, k < kTypes && propertyOf(r) == propertyOf(k)) << r << " " << k;
        }
    }
    EXPECT_FALSE(IColladaSceneNodeAnimatorChannelType::isCompatible(200, 200));
    EXPECT_FALSE(IColladaSceneNodeAnimatorChannelType::isCompatible(1, 68));
}

TEST_F(AnimatorTest, ChannelsOfTheSameTargetAndPropertyDriveATracksTarget)
{
    const CColladaDatabase database = open("compatible.bdae", compatibilityDocument());
    const auto channel = [&](const std::string& id) -> const SChannel& {
        return *database.getAnimation(id.c_str())->getChannel(0);
    };
    const intrusive_ptr<CSceneNodeAnimator> none =
        adopt(database.factory().createAnimator(database, nullptr));
    EXPECT_FALSE(none->hasCompatibleTarget(channel("t1")));

    float slot = 0;
    for (unsigned r = 0; r < kTypes; ++r) {
        const intrusive_ptr<CSceneNodeAnimator> animator =
            adopt(database.factory().createAnimator(database, nullptr));
        const auto track =
            adopt(new CRecordingTrack(*database.getAnimation(("t" + std::to_string(r)).c_str())));
        animator->addAnimationTrack(track.get());
        const auto target = [&] { return animator->getTrackRecords()[0].Target; };
        for (unsigned k = 0; k < kTypes; ++k) {
            SCOPED_TRACE("track type " + std::to_string(r) + ", channel type " + std::to_string(k));
            const bool compatible = propertyOf(r) == propertyOf(k);
            EXPECT_EQ(animator->hasCompatibleTarget(channel("t" + std::to_string(k))), compatible);
            EXPECT_EQ(animator->setCompatibleTarget(channel("t" + std::to_string(k)), &slot),
                      compatible);
            EXPECT_EQ(target(), compatible ? &slot : nullptr);
            animator->setTarget(0, nullptr, nullptr);
        }
        SCOPED_TRACE("track type " + std::to_string(r));
        EXPECT_FALSE(animator->hasCompatibleTarget(channel("elsewhere")));
        EXPECT_FALSE(animator->hasCompatibleTarget(channel("t200")));
        EXPECT_FALSE(animator->setCompatibleTarget(channel("t200"), &slot));
        // Morph weights of one mesh differ by their target byte.
        EXPECT_FALSE(animator->hasCompatibleTarget(channel("morph2")));
        EXPECT_EQ(target(), nullptr);
    }
}

TEST_F(AnimatorTest, ACompatibleChannelDrivesTheFirstTrackThatQualifies)
{
    const CColladaDatabase database = open("first.bdae", compatibilityDocument());
    const intrusive_ptr<CSceneNodeAnimator> animator =
        adopt(database.factory().createAnimator(database, nullptr));
    std::vector<intrusive_ptr<CRecordingTrack>> tracks;
    for (const char* id : {"elsewhere", "t10", "t2", "t1"}) {
        tracks.push_back(adopt(new CRecordingTrack(*database.getAnimation(id))));
        animator->addAnimationTrack(tracks.back().get());
    }
    float slot = 0;
    EXPECT_TRUE(animator->setCompatibleTarget(*database.getAnimation("t3")->getChannel(0), &slot));
    const CSceneNodeAnimator::TrackRecords& records = animator->getTrackRecords();
    EXPECT_EQ(records[0].Target, nullptr);
    EXPECT_EQ(records[1].Target, nullptr);
    EXPECT_EQ(records[2].Target, &slot);
    EXPECT_EQ(records[3].Target, nullptr);
}

}  // namespace
}  // namespace animtest

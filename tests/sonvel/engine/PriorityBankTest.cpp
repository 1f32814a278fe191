/*
 * Checks how banks of limited size decide which emitters may play, with the bank manager driven
 * directly and no engine behind it. Simple members take the place of emitters and record the stop
 * they are given, so that a test can fill a bank, offer a newcomer and read off who had to leave.
 * A bank keeps pointers to its members, and an add is refused while a member's m_inBank flag is
 * set. The tests set that flag themselves after an add; the bank clears it when a member is pushed
 * out or pruned.
 */
#include "engine/PriorityBank.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/LogCapture.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

// What a bank sees of an emitter: a priority, whether it plays, and the stop it is given.
struct Member : sonvel::PriorityBankMember {
    explicit Member(int p) : priority(p) {}
    int GetPriority() const override { return priority; }
    bool IsPlaying() override { return playing; }
    void Stop(float fadeOut) override
    {
        // Only records the call and leaves playing true, so a member that has left the bank was
        // put out by the newcomer and not pruned.
        stopped = true;
        stopFade = fadeOut;
    }
    int priority;
    bool playing = true;
    bool stopped = false;
    float stopFade = -1;
};

using PriorityBankTest = sonveltest::SonvelTest;

TEST_F(PriorityBankTest, AFullBankChoosesWhoGivesWayByItsBehaviour)
{
    // Behaviour 0 puts out the first member whatever the priorities. 1 and 2 pick the lowest
    // priority, the earliest among equals, but 1 needs a higher newcomer and 2 accepts an equal
    // one: under 1 a 3 is refused against {5, 3, 3}, while under 2 a 4 displaces the first 4 of
    // {5, 4, 4}. 3 refuses, and so does the unknown 7.
    struct Case {
        int behavior;
        std::vector<int> priorities;
        int newcomer;
        int givesWay;  // index, or -1 when the newcomer is refused
    } cases[] = {
        {0, {5, 3, 3}, 1, 0},  {0, {1, 9, 9}, 9, 0},  {1, {5, 3, 3}, 4, 1},  {1, {5, 3, 3}, 3, -1},
        {1, {5, 4, 2}, 9, 2},  {2, {5, 4, 4}, 4, 1},  {2, {5, 4, 4}, 3, -1}, {2, {6, 5, 7}, 6, 1},
        {3, {1, 1, 1}, 9, -1}, {7, {1, 1, 1}, 9, -1},
    };
    for (const Case& c : cases) {
        sonvel::PriorityBankManager banks(1);
        ASSERT_TRUE(banks.SetPriorityBank(0, -100, 3,
                                          static_cast<sonvel::PriorityBankBehavior>(c.behavior)));
        std::vector<Member> members;
        // Room for the three members and the newcomer: a reallocation at the fourth would move the
        // members the bank points to.
        members.reserve(4);
        for (int p : c.priorities)
            members.emplace_back(p);
        for (Member& m : members) {
            ASSERT_TRUE(banks.AddEmitter(0, &m));
            m.m_inBank = true;
        }
        members.emplace_back(c.newcomer);
        Member& newcomer = members.back();
        EXPECT_EQ(banks.CanAddEmitter(0, c.newcomer), c.givesWay >= 0) << c.behavior;
        EXPECT_EQ(banks.AddEmitter(0, &newcomer), c.givesWay >= 0) << c.behavior;
        for (int i = 0; i < 3; ++i) {
            const bool left = i == c.givesWay;
            EXPECT_EQ(members[static_cast<size_t>(i)].stopped, left) << c.behavior << " " << i;
            EXPECT_EQ(members[static_cast<size_t>(i)].m_inBank, !left) << c.behavior << " " << i;
        }
        if (c.givesWay >= 0) {
            EXPECT_EQ(members[static_cast<size_t>(c.givesWay)].stopFade, 0.0f);
        }
        sonvel::DebugChunk_bank info;
        banks.GetDebugInfo(&info);
        EXPECT_EQ(info.count, 3) << c.behavior;
        EXPECT_EQ(info.behavior, c.behavior);
    }
}

TEST_F(PriorityBankTest, DefaultsAcceptEveryoneAboveTheSmallestPriority)
{
    sonvel::PriorityBankManager banks(1);
    std::vector<Member> members;
    for (int i = 0; i < 100; ++i)
        members.emplace_back(i % 2 ? 2147483647 : -2147483647);
    for (Member& m : members)
        EXPECT_TRUE(banks.AddEmitter(0, &m));
    // The smallest int, written as a subtraction because 2147483648 does not fit an int literal.
    // One above it is still accepted.
    Member lowest(-2147483647 - 1);
    EXPECT_FALSE(banks.AddEmitter(0, &lowest));
}

TEST_F(PriorityBankTest, AdmissionRefusesBadBanksLowPrioritiesAndMembersOfAnotherBank)
{
    sonvel::PriorityBankManager banks(1);
    EXPECT_EQ(banks.AddPriorityBank(10, 2, sonvel::SONVEL_BANK_REFUSE), 1);
    Member low(5), fine(10), other(10);
    EXPECT_FALSE(banks.AddEmitter(1, &low)) << "below the minimum, bank empty";
    EXPECT_FALSE(banks.AddEmitter(2, &fine));
    EXPECT_FALSE(banks.AddEmitter(-1, &fine));
    EXPECT_FALSE(banks.AddEmitter(0, nullptr));
    EXPECT_FALSE(banks.RemoveEmitter(5, &fine));
    EXPECT_FALSE(banks.RemoveEmitter(0, nullptr));
    other.m_inBank = true;
    testsupport::LogCapture log;
    EXPECT_FALSE(banks.AddEmitter(1, &other));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Failed to add emitter to bank 1, emitter already in a bank\n"});
}

TEST_F(PriorityBankTest, PruningFreesRoomForANewcomer)
{
    sonvel::PriorityBankManager banks(1);
    ASSERT_TRUE(banks.SetPriorityBank(0, 0, 2, sonvel::SONVEL_BANK_REFUSE));
    Member a(1), b(1), c(1);
    ASSERT_TRUE(banks.AddEmitter(0, &a));
    ASSERT_TRUE(banks.AddEmitter(0, &b));
    a.m_inBank = b.m_inBank = true;
    EXPECT_FALSE(banks.AddEmitter(0, &c));
    // Update drops members that no longer play and clears their flag: a leaves, b stays, and c
    // gets the free place.
    a.playing = false;
    banks.Update();
    EXPECT_FALSE(a.m_inBank);
    EXPECT_TRUE(b.m_inBank);
    EXPECT_TRUE(banks.AddEmitter(0, &c));
    EXPECT_TRUE(banks.RemoveEmitter(0, &b));
    EXPECT_FALSE(banks.RemoveEmitter(0, &b));
}

TEST_F(PriorityBankTest, SettingABankThatDoesNotExistIsRefusedWithALine)
{
    sonvel::PriorityBankManager banks(1);
    testsupport::LogCapture log;
    EXPECT_FALSE(banks.SetPriorityBank(1, 0, 4, sonvel::SONVEL_BANK_REFUSE));
    EXPECT_FALSE(banks.SetPriorityBank(-1, 0, 4, sonvel::SONVEL_BANK_REFUSE));
    EXPECT_TRUE(banks.SetPriorityBank(0, 0, 2147483647, sonvel::SONVEL_BANK_REFUSE))
        << "a huge maximum reserves no huge block";
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"SetPriorityBank : Priority bank 1 not defined\n",
                                        "SetPriorityBank : Invalid priority bank id : -1\n"}));
}

}  // namespace

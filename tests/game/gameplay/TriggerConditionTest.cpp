// Trigger conditions over real objects of a world manager: unordered kinds read the saved state
// for ids of 0 or more (so an unloaded object counts, a live object that is never saved reads 0)
// and live objects for relative ids; ordered kinds read live objects and their status-change
// times. One table of cases, the edge cases of the kinds and a seeded random set, each answered
// by the Python model as well.
#include "gameplay/TriggerCondition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/gameplay/ObjectStateTestSupport.h"
#include "game/testsupport/GameObjectWithId.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"

namespace {

// Runs trigger conditions in small worlds and compares the answers with a Python model and, for
// the edge cases, with answers written by hand. A Case is plain data that goes two ways:
// modelLine() turns it into a line of text for the model, and triggered() builds the same world
// from real objects and asks the condition. Both have to describe the same world, so a field added
// to Case must be handled in each. checkAgainstModel() sends all lines at once and then runs the
// cases one by one. The last three tests do without the model.
constexpr int kNoCheckNum = INT_MIN;
// INT_MIN marks an absent value here and for the check number, because small negative numbers are
// real inputs: randomCases() draws check numbers from -2 up.
constexpr int kNoHero = INT_MIN;
// The holding object of every case.
constexpr int kSelf = 50;

// The low byte of `word` is the status that conditions compare. The bits above it can be set only
// through a restore, so triggered() applies the two parts separately.
struct Live {
    int id;
    int word;
    // Game time (ms) at which it reached its status.
    int time;
};

struct Saved {
    int id;
    int word;
};

struct Case {
    std::string name;
    int kind;
    int value;
    std::string ids;
    int checkNum;
    // The holding object is live as well, with id kSelf.
    Live self;
    // Lists the objects other than `self`. Both users of a Case put `self` in front of them.
    std::vector<Live> live;
    std::vector<Saved> saved;
    // Must also be the id of an entry in `live`, since triggered() creates the hero while it goes
    // through the live objects.
    int hero;
};

// "-" for an empty text, which would leave no word.
std::string hexText(const std::string& text)
{
    // Hex keeps a space or a semicolon in the id text from upsetting the model's line, whose parts
    // are separated by spaces.
    return text.empty() ? "-"
                        : testsupport::hexOf(std::vector<unsigned char>(text.begin(), text.end()));
}

// For the case "kind 12 with ids" the line reads: trigger 12 0, the hex of 12, none self=50
// hero=none live=50:0:0 saved=12:0.
std::string modelLine(const Case& c)
{
    std::string line = "trigger " + std::to_string(c.kind) + " " + std::to_string(c.value) + " " +
                       hexText(c.ids) + " " +
                       (c.checkNum == kNoCheckNum ? "none" : std::to_string(c.checkNum)) +
                       " self=" + std::to_string(kSelf) +
                       " hero=" + (c.hero == kNoHero ? "none" : std::to_string(c.hero));
    std::vector<Live> live = c.live;
    live.insert(live.begin(), c.self);
    std::string field = " live=";
    for (size_t i = 0; i < live.size(); ++i)
        field += (i ? "," : "") + std::to_string(live[i].id) + ":" + std::to_string(live[i].word) +
                 ":" + std::to_string(live[i].time);
    line += field;
    field = " saved=";
    for (size_t i = 0; i < c.saved.size(); ++i)
        field +=
            (i ? "," : "") + std::to_string(c.saved[i].id) + ":" + std::to_string(c.saved[i].word);
    // A dash stands for an empty saved list. The live list needs no such mark, because it holds at
    // least the holding object.
    return line + (c.saved.empty() ? field + "-" : field);
}

// An object of that id in the world's list (which owns it).
template <class Object> Object* addObject(WorldManager& world, int id)
{
    auto* object = new gametest::WithId<Object>(world, id);
    world.GetGameObjectManager()->Add(object);
    // The caller only borrows this pointer: it must not delete it or use it once the world is
    // gone.
    return object;
}

// Builds the case's world and asks the condition of the holding object.
bool triggered(const Case& c)
{
    WorldManager world;
    GameObjectManager& objects = *world.GetGameObjectManager();
    std::string body;
    // Loaded before the live objects exist, so for an id in both lists the live object's status
    // changes come after the saved one.
    for (const Saved& s : c.saved)
        body += objectstate::record(s.id, 16, s.word, 0);
    EXPECT_TRUE(objectstate::load(objects.GetSavingManager(), body));

    std::vector<Live> live = c.live;
    live.insert(live.begin(), c.self);
    std::vector<GameObject*> made;
    for (const Live& l : live) {
        // When `hero` is kNoHero no id matches, and the world is left without a main character.
        GameObject* object = l.id == c.hero ? addObject<MainCharacter>(world, l.id)
                                            : addObject<GameObject>(world, l.id);
        if (l.id == c.hero)
            world.SetMainCharacter(static_cast<MainCharacter*>(object));
        // The high bits first, as a restore gives them; the status byte at its time below.
        object->OnRestoreFromSaveStatus(l.word);
        made.push_back(object);
    }
    // Indices are sorted and not the objects, so made[i] still belongs to live[i] and made[0]
    // stays the holding object.
    std::vector<size_t> order(live.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The clock only moves forward here, so the changes have to be made from the earliest to the
    // latest. With the holding object at 0, object 20 at 300 and object 21 at 200, the order
    // becomes 0, 2, 1.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return live[a].time < live[b].time; });
    for (size_t i : order) {
        // Update takes the time passed, not the new time: going from 200 to 300 is a step of 100,
        // and objects with equal times give a step of 0.
        world.Update(live[i].time - world.GetGameTime());
        EXPECT_EQ(world.GetGameTime(), live[i].time);
        // A status change only counts when the byte changes: through another value and back.
        const int status = live[i].word & 0xFF;
        // The mask keeps the value in between within a byte: for a status of 0xFF it is 0.
        made[i]->SetStatus((status + 1) & 0xFF);
        made[i]->SetStatus(status);
        // Compares the whole word, so the two changes must leave the restored high bits alone:
        // 0x1FF is still 0x1FF afterwards.
        EXPECT_EQ(made[i]->GetStatus(), live[i].word);
        EXPECT_EQ(made[i]->GetStatusTime(), live[i].time);
    }

    std::unique_ptr<TriggerCondition> condition(
        CreateTriggerCondition(c.kind, c.value, c.ids.c_str()));
    // Making no call leaves the condition's default, which asks for all ids. That differs from
    // passing 0, which asks for none.
    if (c.checkNum != kNoCheckNum)
        condition->SetCheckNum(c.checkNum);
    // The holding object is what the relative id -1 refers to.
    return condition->IsTriggered(made[0]);
}

// For cases in which the holding object plays no part: status 0, reached at time 0.
const Live kPlainSelf{kSelf, 0, 0};

struct Expected {
    Case c;
    bool triggered;
};

// The entries are filled by position: name, kind, value, ids, check number, holding object, live
// objects, saved statuses, hero, and then the expected answer.
std::vector<Expected> edgeCases()
{
    const std::vector<Saved> levers = {{12, 1}, {13, 2}, {14, 1}};
    // Object 13 fails "at least 1" and the other two pass, so a check number of 2 is met and 3 is
    // not.
    const std::vector<Saved> oneDown = {{12, 1}, {13, 0}, {14, 1}};
    // The status is the low byte read as signed: 0x102 counts as 2, and 0x1FF as -1, which is
    // below 0. In the case of the eleventh id, object 11 has no saved status and would read 0 and
    // fail, so the answer true shows that the list ends at ten. Kind 12 makes no check that can
    // pass, so it is true only with an empty list.
    return {
        {{"at least 1, all saved", 4, 1, "12,13,14", kNoCheckNum, kPlainSelf, {}, levers, kNoHero},
         true},
        {{"at least 1, one down", 4, 1, "12,13,14", kNoCheckNum, kPlainSelf, {}, oneDown, kNoHero},
         false},
        {{"at least 1, two of three", 4, 1, "12,13,14", 2, kPlainSelf, {}, oneDown, kNoHero}, true},
        {{"at least 1, three of three", 4, 1, "12,13,14", 3, kPlainSelf, {}, oneDown, kNoHero},
         false},
        {{"no check needed", 4, 1, "12,13,14", 0, kPlainSelf, {}, {}, kNoHero}, true},
        {{"more than listed", 4, 1, "12,13,14", 4, kPlainSelf, {}, levers, kNoHero}, true},
        {{"in order",
          5,
          1,
          "20,21",
          kNoCheckNum,
          kPlainSelf,
          {{20, 1, 100}, {21, 1, 200}},
          {},
          kNoHero},
         true},
        {{"out of order",
          5,
          1,
          "20,21",
          kNoCheckNum,
          kPlainSelf,
          {{20, 1, 300}, {21, 1, 200}},
          {},
          kNoHero},
         false},
        {{"at the same time",
          5,
          1,
          "20,21",
          kNoCheckNum,
          kPlainSelf,
          {{20, 1, 200}, {21, 1, 200}},
          {},
          kNoHero},
         true},
        {{"ordered ignores the check number",
          5,
          1,
          "20,21",
          1,
          kPlainSelf,
          {{20, 1, 100}, {21, 0, 200}},
          {},
          kNoHero},
         false},
        {{"ordered needs live objects",
          5,
          1,
          "20,21",
          kNoCheckNum,
          kPlainSelf,
          {{21, 1, 100}},
          {{20, 1}},
          kNoHero},
         false},
        {{"kind 12 with ids", 12, 0, "12", kNoCheckNum, kPlainSelf, {}, {{12, 0}}, kNoHero}, false},
        {{"kind 12 without ids", 12, 0, "", kNoCheckNum, kPlainSelf, {}, {}, kNoHero}, true},
        {{"never reported reads 0", 0, 0, "30", kNoCheckNum, kPlainSelf, {}, {}, kNoHero}, true},
        {{"a live object never saved",
          0,
          5,
          "10001",
          kNoCheckNum,
          kPlainSelf,
          {{10001, 5, 10}},
          {},
          kNoHero},
         false},
        {{"an unloaded object", 0, 2, "33", kNoCheckNum, kPlainSelf, {}, {{33, 0x102}}, kNoHero},
         true},
        {{"a signed status byte", 2, 0, "33", kNoCheckNum, kPlainSelf, {}, {{33, 0x1FF}}, kNoHero},
         true},
        {{"self and hero", 0, 3, "-1,-2", kNoCheckNum, {kSelf, 3, 0}, {{60, 3, 5}}, {}, 60}, true},
        {{"no hero", 0, 3, "-1,-2", kNoCheckNum, {kSelf, 3, 0}, {{60, 3, 5}}, {}, kNoHero}, false},
        {{"no hero, one may fail", 0, 3, "-1,-2", 1, {kSelf, 3, 0}, {}, {}, kNoHero}, true},
        {{"a sub-character of a plain object",
          1,
          -5,
          "-3",
          kNoCheckNum,
          kPlainSelf,
          {},
          {},
          kNoHero},
         false},
        {{"ordered self then hero",
          9,
          2,
          "-1,-2",
          kNoCheckNum,
          {kSelf, 2, 10},
          {{60, 7, 20}},
          {},
          60},
         true},
        {{"the eleventh id is not read",
          0,
          1,
          "1,2,3,4,5,6,7,8,9,10,11",
          kNoCheckNum,
          kPlainSelf,
          {},
          {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}},
          kNoHero},
         true},
        {{"an id past the int range",
          0,
          0,
          "99999999999",
          kNoCheckNum,
          kPlainSelf,
          {},
          {},
          kNoHero},
         true},
        {{"an empty ordered list", 7, 0, "x", kNoCheckNum, kPlainSelf, {}, {}, kNoHero}, true},
    };
}

// The seed is fixed, so each run gets the same cases. A draw added in the middle changes all the
// cases after it.
std::vector<Case> randomCases(int count)
{
    std::mt19937 random(3940);
    // Both ends are included: pick(0, 2) gives 0, 1 or 2. The remainder is used because the
    // standard fixes the numbers of mt19937 but not those of its distributions, which differ
    // between libraries.
    auto pick = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    // Some low bytes are negative when read as signed: 0xFE is -2, 0x1FF is -1 and 0x280 is -128.
    // The bounds 7 and 14 in the draws below are the last indices of this array and of the next.
    const int words[] = {0, 1, 2, 3, 0xFE, 0x1FF, 0x280, 0x7F};
    // Object 40 is never live or saved, 7 to 9 are only ever loaded as saved, and 10001 is only
    // ever live. The negative ids are relative ones.
    const int pool[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10001, -1, -2, -3, 40, kSelf};
    std::vector<Case> cases;
    for (int n = 0; n < count; ++n) {
        Case c;
        c.name = "random " + std::to_string(n);
        // The range goes past 0 to 9 on both sides, so that kinds without a check are drawn too.
        c.kind = pick(-1, 12);
        c.value = pick(-2, 3);
        c.checkNum = pick(0, 2) ? kNoCheckNum : pick(-2, 4);
        // Only five different times are possible, so equal times, which ordered kinds accept, come
        // up often.
        c.self = {kSelf, words[pick(0, 7)], pick(0, 4) * 10};
        for (int id : {1, 2, 3, 4, 5, 6, 10001})
            if (pick(0, 2))
                c.live.push_back({id, words[pick(0, 7)], pick(0, 4) * 10});
        // Ids 3 and 4 can be live as well, so an id may be saved, live, both or neither.
        for (int id : {3, 4, 7, 8, 9})
            if (pick(0, 1))
                c.saved.push_back({id, words[pick(0, 7)]});
        c.hero = kNoHero;
        if (pick(0, 1)) {
            c.hero = 60;
            c.live.push_back({60, words[pick(0, 7)], pick(0, 4) * 10});
        }
        // Mostly short lists, where both answers are common; now and then past the ten kept.
        const int length = pick(0, 7) ? pick(0, 4) : pick(5, 12);
        for (int i = 0; i < length; ++i)
            c.ids += (i ? "," : "") + std::to_string(pool[pick(0, 14)]);
        // About one case in ten gets a character that ends the list, so the 1 after it must not be
        // read as an id.
        if (!pick(0, 9))
            c.ids += ";1";
        cases.push_back(c);
    }
    return cases;
}

// Returns how many cases were triggered.
int checkAgainstModel(const std::vector<Case>& cases, const std::vector<int>& expected)
{
    int count = 0;
    std::vector<std::string> lines;
    for (const Case& c : cases)
        lines.push_back(modelLine(c));
    const auto answers = testsupport::modelAnswers("game/gameplay/trigger_model.py", lines);
    EXPECT_EQ(answers.size(), cases.size());
    // The size check above does not stop the function, and ASSERT cannot be used in one that
    // returns a value, so the loop keeps within both lists itself.
    for (size_t i = 0; i < cases.size() && i < answers.size(); ++i) {
        SCOPED_TRACE(cases[i].name + ": " + lines[i]);
        const bool answer = triggered(cases[i]);
        count += answer;
        EXPECT_EQ(answers[i].size(), 1u);
        EXPECT_EQ(answer, !answers[i].empty() && answers[i][0] == "1");
        // An empty list means that the model is the only judge; otherwise there is one entry for
        // each case, in the same order.
        if (!expected.empty()) {
            EXPECT_EQ(answer, expected[i] != 0);
        }
    }
    return count;
}

TEST(TriggerCondition, KindsOverSavedAndLiveStatuses)
{
    std::vector<Case> cases;
    std::vector<int> expected;
    for (const Expected& e : edgeCases()) {
        cases.push_back(e.c);
        expected.push_back(e.triggered);
    }
    checkAgainstModel(cases, expected);
}

TEST(TriggerCondition, RandomWorldsAgreeWithTheModel)
{
    const int triggeredCount = checkAgainstModel(randomCases(300), {});
    // The set is only worth its time when both answers are common in it.
    EXPECT_GT(triggeredCount, 60);
    // The limits are a fifth and four fifths of the 300 cases and have to change with that number.
    EXPECT_LT(triggeredCount, 240);
}

TEST(TriggerCondition, ObjectsOfAnUnloadedWorldCountFromTheirSavedState)
{
    // A lever of world 1 pulled and saved, then its world unloaded: its saved status still
    // answers for it.
    WorldManager world;
    GameObjectManager& objects = *world.GetGameObjectManager();
    GameObject* self = addObject<GameObject>(world, kSelf);
    GameObject* lever = addObject<GameObject>(world, 70);
    // Puts the lever alone into world 1, so the removal below takes it and leaves the holding
    // object.
    lever->SetWorldId(1);
    lever->SetStatus(4);
    std::unique_ptr<TriggerCondition> pulled(CreateTriggerCondition(0, 4, "70"));
    // Kind 5 makes the same comparison as kind 0 but in order, so the two can differ only in where
    // they read the status.
    std::unique_ptr<TriggerCondition> inOrder(CreateTriggerCondition(5, 4, "70"));
    EXPECT_TRUE(pulled->IsTriggered(self));
    EXPECT_TRUE(inOrder->IsTriggered(self));
    objects.RemoveWorldObjects(1);
    // If the lever were still live, the two checks after this would prove nothing, so the test
    // stops here.
    ASSERT_EQ(objects.GetObjectRespawnedById(70, self), nullptr);
    EXPECT_TRUE(pulled->IsTriggered(self));
    EXPECT_FALSE(inOrder->IsTriggered(self));
}

TEST(TriggerCondition, AScriptReplacesItsObjectsCondition)
{
    // Plates stepped on in order, then the script asks for any two of them at least pressed.
    WorldManager world;
    GameObject* self = addObject<GameObject>(world, kSelf);
    GameObject* plates[3] = {addObject<GameObject>(world, 21), addObject<GameObject>(world, 22),
                             addObject<GameObject>(world, 23)};
    // Has to exist before the first SetTriggerCondition, whose message is looked for at the end.
    testsupport::LogCapture log;
    self->SetTriggerCondition(5, 1, "21,22,23");
    // Plates 21, 23 and 22 reach status 1 at 100, 200 and 300 ms. All three pass the comparison,
    // but 22 comes after 23, so the ordered condition fails.
    for (int i : {0, 2, 1}) {
        world.Update(100);
        plates[i]->SetStatus(1);
    }
    EXPECT_FALSE(self->GetTriggerCondition()->IsTriggered(self));
    // Object 24 does not exist and reads 0, so three of the four ids pass: a check number of 3 is
    // met and 4 is not.
    self->SetTriggerCondition(4, 1, "21,22,23,24");
    // The condition is fetched anew for each use, since the call above has replaced the earlier
    // one.
    self->GetTriggerCondition()->SetCheckNum(3);
    EXPECT_TRUE(self->GetTriggerCondition()->IsTriggered(self));
    self->GetTriggerCondition()->SetCheckNum(4);
    EXPECT_FALSE(self->GetTriggerCondition()->IsTriggered(self));
    EXPECT_TRUE(log.contains("Set trigger condition 5, 1, 21,22,23"));
    EXPECT_TRUE(log.contains("Set trigger condition 4, 1, 21,22,23,24"));
}

TEST(TriggerCondition, WithoutAHoldingObjectOnlyAnEmptyListPasses)
{
    // With a holding object of status 0 both ids would read 0 and pass, so the answer false comes
    // from the null pointer alone.
    std::unique_ptr<TriggerCondition> some(CreateTriggerCondition(0, 0, "1,-1"));
    std::unique_ptr<TriggerCondition> none(CreateTriggerCondition(5, 0, ""));
    EXPECT_FALSE(some->IsTriggered(nullptr));
    EXPECT_TRUE(none->IsTriggered(nullptr));
}

}  // namespace

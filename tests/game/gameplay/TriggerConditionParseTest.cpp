// The id lists of trigger conditions: decimal ids with an optional minus, separated by commas,
// read up to the first other character; at most ten kept; a list that does not start with a
// number is empty; values past the int range are clamped. Every text also goes to the Python
// model, with random texts over the characters that matter. And the kinds: which check each
// makes, and which of them take a check number.
#include "gameplay/TriggerCondition.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testsupport/Tools.h"

namespace {

std::vector<int> parsed(const char* text)
{
    int ids[CheckMultiObjectStatusCondition::kMaxIds + 2];
    // A guard past the capacity: the parser must not write there.
    ids[CheckMultiObjectStatusCondition::kMaxIds] = 12345;
    const int count = ParseTriggerIds(text, ids, CheckMultiObjectStatusCondition::kMaxIds);
    EXPECT_EQ(ids[CheckMultiObjectStatusCondition::kMaxIds], 12345);
    return std::vector<int>(ids, ids + count);
}

std::string parseCase(const std::string& text)
{
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    return "parse " + testsupport::hexOf(bytes);
}

std::vector<std::string> words(const std::vector<int>& ids)
{
    std::vector<std::string> result{std::to_string(ids.size())};
    for (int id : ids)
        result.push_back(std::to_string(id));
    return result;
}

TEST(TriggerConditionParse, IdListsReadAsTheScriptsWriteThem)
{
    const struct {
        const char* Text;
        std::vector<int> Ids;
    } cases[] = {
        {"12,13,14", {12, 13, 14}},
        {"7", {7}},
        {"-1,-2,30", {-1, -2, 30}},
        {"007,-0", {7, 0}},
        {"", {}},
        {"a1,2", {}},
        {" 1", {}},
        {"-", {}},
        {"+5", {}},
        {",1", {}},
        {"1,2;3", {1, 2}},
        {"1,,2", {1}},
        {"1, 2", {1}},
        {"1,", {1}},
        {"4-5", {4}},
        {"1,2,3,4,5,6,7,8,9,10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"1,2,3,4,5,6,7,8,9,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"99999999999", {2147483647}},
        {"-99999999999,5", {-2147483647 - 1, 5}},
        {"2147483647,2147483648,-2147483648,-2147483649",
         {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1}},
        {"000000000000000000000000000042", {42}},
        {"184467440737095516161844674407370955161,3", {2147483647, 3}},
    };
    std::vector<std::string> modelCases;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(parsed(c.Text), c.Ids);
        modelCases.push_back(parseCase(c.Text));
    }
    const auto answers = testsupport::modelAnswers("game/gameplay/trigger_model.py", modelCases);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], words(cases[i].Ids)) << cases[i].Text;

    EXPECT_TRUE(parsed(nullptr).empty());
    // A long list costs nothing past the ten it keeps.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += std::to_string(i) + ",";
    EXPECT_EQ(parsed(many.c_str()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(TriggerConditionParse, RandomTextsAgreeWithTheModel)
{
    std::mt19937 random(39);
    const char alphabet[] = "0123456789,,,---9x ";
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int j = 0; j < length; ++j)
            text += alphabet[random() % (sizeof alphabet - 1)];
        texts.push_back(text);
    }
    std::vector<std::string> modelCases;
    for (const std::string& text : texts)
        modelCases.push_back(parseCase(text));
    const auto answers = testsupport::modelAnswers("game/gameplay/trigger_model.py", modelCases);
    ASSERT_EQ(answers.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(words(parsed(texts[i].c_str())), answers[i]) << '"' << texts[i] << '"';
}

TEST(TriggerConditionParse, KindsChooseTheCheckAndTheOrdering)
{
    const struct {
        int Kind;
        int Check;
        bool Ordered;
    } cases[] = {
        {0, 1, false},  {1, 2, false},  {2, 3, false},  {3, 4, false},  {4, 5, false},
        {5, 1, true},   {6, 2, true},   {7, 3, true},   {8, 4, true},   {9, 5, true},
        {10, 0, false}, {12, 0, false}, {-1, 0, false}, {-5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        std::unique_ptr<TriggerCondition> made(CreateTriggerCondition(c.Kind, 3, "4,5,6"));
        ASSERT_NE(made, nullptr);
        // Every kind makes a multi-object condition (ordered ones derive from it).
        auto* multi = static_cast<CheckMultiObjectStatusCondition*>(made.get());
        EXPECT_EQ(multi->GetCheckFunction(), c.Check);
        EXPECT_EQ(multi->GetValue(), 3);
        EXPECT_EQ(multi->GetCount(), 3);
        EXPECT_EQ(multi->GetIds()[2], 6);
        EXPECT_EQ(multi->GetCheckNum(), CheckMultiObjectStatusCondition::kAll);
        // Only the unordered conditions take a check number.
        made->SetCheckNum(2);
        EXPECT_EQ(multi->GetCheckNum(), c.Ordered ? -1 : 2);
    }
    std::unique_ptr<TriggerCondition> empty(CreateTriggerCondition(4, 1, nullptr));
    EXPECT_EQ(static_cast<CheckMultiObjectStatusCondition*>(empty.get())->GetCount(), 0);
}

TEST(TriggerConditionParse, ChecksCompareTheStatusWithTheValue)
{
    // Statuses below, at and above the value 1, and the status byte's extremes.
    const int statuses[] = {-128, 0, 1, 2, 127};
    const struct {
        int Check;
        bool Passes[5];
    } cases[] = {
        {0, {false, false, false, false, false}}, {1, {false, false, true, false, false}},
        {2, {false, false, false, true, true}},   {3, {true, true, false, false, false}},
        {4, {true, true, true, false, false}},    {5, {false, false, true, true, true}},
        {6, {false, false, false, false, false}}, {-1, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const CheckMultiObjectStatusCondition condition(0, 1, nullptr, c.Check);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(condition.IsTargetStatusCheckPassed(statuses[i]), c.Passes[i])
                << "check " << c.Check << ", status " << statuses[i];
    }
}

}  // namespace

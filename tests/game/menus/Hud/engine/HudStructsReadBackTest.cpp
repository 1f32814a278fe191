// Every descriptor kind the kit writes, read back by the game's readers (Structs::Hud*Pure),
// gives the values the independent reader (read_data.py hud) gives, in file order: strings of
// length 0 as no string, bools as 0 or 1, lists "per N" as whole records only, and the two
// script lists at the shorter of their counts.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "databuild/HudRes.h"
#include "devtools/databuild/KitSupport.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "menus/Hud/HudStructs.h"
#include "testsupport/TempDir.h"

namespace {

using namespace databuild;

// Flattens read_data.py's node (common, then own fields, no children) as the C++ side does.
constexpr const char* kFlatten = R"(
import json, sys
node = json.load(open(sys.argv[1]))["root"]
out = []
def put(v):
    if v is None: out.append("null")
    elif isinstance(v, bool): out.append("1" if v else "0")
    elif isinstance(v, int): out.append(str(v))
    elif isinstance(v, str): out.append(json.dumps(v))
    else:
        flat = [x for r in v for x in (r if isinstance(r, list) else [r])]
        out.append("[%d" % len(flat)); out.extend(str(x) for x in flat); out.append("]")
c = node["common"]
scripts = min(len(c["script_parameters"]), len(c["script_instruction_ids"]))
c["script_parameters"] = c["script_parameters"][:scripts]
c["script_instruction_ids"] = c["script_instruction_ids"][:scripts]
for k, v in c.items():
    if k == "save_record": out.extend(str(x) for x in v)
    else: put(v)
for v in node["own"].values(): put(v)
print(" ".join(out))
)";

// Collects a descriptor's values as text in the form kFlatten prints: one token a value, with a
// space between tokens. Both sides become a single string, so a wrong, missing or misplaced value
// shows as a difference at its position.
struct Flat {
    // The space is put in front of a token, and left out for the very first, so the text neither
    // begins nor ends with one.
    void i(int value) { out += (out.empty() ? "" : " ") + std::to_string(value); }
    // Written as 1 or 0, the same as kFlatten does with JSON's true and false.
    void b(bool value) { i(value ? 1 : 0); }
    // A string of length 0 is read as no string, and its null pointer becomes the bare word null.
    // Real text is put in JSON quotes, so a widget that is named "null" stays distinct from one
    // without a name.
    void s(const Structs::OwnedString& text)
    {
        out += (out.empty() ? "" : " ") + (text.Get() ? kitsupport::json(text.Get()) : "null");
    }
    // Writes the number of words, then the words, then a closing bracket: {5, 6, 7} gives "[3 5 6
    // 7 ]" and an empty list "[0 ]". The count in front shows a lost or surplus word directly. The
    // first space is added without a check, which is right as long as a list is not the first
    // value; put() always writes the type code ahead of it.
    void l(const Structs::IntList& list)
    {
        out += " [" + std::to_string(list.Count());
        for (int k = 0; k < list.Count(); ++k)
            i(list.At(k));
        out += " ]";
    }
    std::string out;
};

// Puts the common part that every descriptor starts with. The order is the order of the words in
// the file, and kFlatten walks the JSON in the same order, so two swapped lines here would fail
// every code. The int fields are grouped in braces, which need a single type, so each string, bool
// or list interrupts a group.
void put(Flat& f, const Structs::HudWidgetPure& r)
{
    for (int v : {r.typeCode, r.pullDistance, r.pullStep})
        f.i(v);
    f.s(r.pulledName);
    f.s(r.anchorName);
    f.b(r.active);
    f.b(r.returnsHome);
    f.b(r.touchable);
    for (int v : {r.clickSound, r.defaultAnim, r.defaultLoop, r.disableAnim, r.disableLoop})
        f.i(v);
    f.b(r.disabled);
    f.b(r.followsFinger);
    f.i(r.id);
    f.b(r.usesClickLock);
    f.i(r.x1024);
    f.i(r.y1024);
    f.b(r.acceptsMovedFinger);
    f.b(r.selectionToChildren);
    f.i(r.automatonGraph);
    f.s(r.name);
    for (int v : {r.pressAnim, r.pressLoop, r.pressedAnim, r.pressedLoop})
        f.i(v);
    f.b(r.resetsPosition);
    // The save record goes out as five plain numbers without brackets, matching the special case
    // for save_record in kFlatten.
    for (int v :
         {r.saveInfo.saveId, r.saveInfo.x1024, r.saveInfo.y1024, r.saveInfo.x, r.saveInfo.y})
        f.i(v);
    // Both lists are already cut to the shorter count by the reader. kFlatten makes the same cut
    // on the Python side before it prints them.
    f.l(r.scriptParameters);
    f.l(r.scriptInstructionIds);
    for (int v : {r.selectedAnim, r.selectedLoop, r.spareValue, r.width, r.height, r.spriteId,
                  r.textAnchor, r.font, r.textStringId, r.lineSpacing, r.textMaxWidth,
                  r.textOffsetX, r.textOffsetY, r.touchZoneWidth, r.touchZoneHeight})
        f.i(v);
    f.b(r.visible);
    f.i(r.x);
    f.i(r.y);
}

// Reads one descriptor of the type Pure and flattens it: put() handles the common part, then `own`
// adds the fields of that type. Callers have to name Pure explicitly, since it cannot be deduced
// from a lambda passed as a std::function. A failed read is reported through `ok`, and the text is
// still produced, so callers must check both.
template <class Pure>
std::string flatOf(const std::vector<uint8_t>& bytes, bool& ok,
                   const std::function<void(Flat&, const Pure&)>& own)
{
    // The stream works on a copy, so the Python reader is later given exactly the bytes the kit
    // wrote.
    std::vector<uint8_t> copy = bytes;
    BufferStream buffer(1, static_cast<int>(copy.size()), copy.data());
    DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
    Pure record;
    ok = record.Read(stream);
    Flat f;
    put(f, record);
    own(f, record);
    return f.out;
}

// Picks the descriptor type for a type code. Each lambda lists the type's own fields in file
// order, following the common part. A code with fields of its own but no case here would fall to
// the default and come out shorter than the Python text, so the comparison fails instead of
// passing unnoticed.
std::string flatRead(int code, const std::vector<uint8_t>& bytes, bool& ok)
{
    using namespace Structs;
    switch (code) {
    // These three codes share one descriptor layout, so one reader serves them all.
    case 2:
    case 3:
    case 5:
        return flatOf<HudMovePadPure>(bytes, ok, [](Flat& f, const HudMovePadPure& r) {
            f.s(r.knobName);
            f.i(r.maxRadius);
            f.i(r.deadRadius);
        });
    case 6:
        // The end of the track comes before its start in the file, and the list has to keep that
        // order.
        return flatOf<HudSettingScrollBarPure>(bytes, ok,
                                               [](Flat& f, const HudSettingScrollBarPure& r) {
                                                   f.i(r.trackEndX);
                                                   f.i(r.trackStartX);
                                                   f.i(r.setting);
                                               });
    case 7:
        return flatOf<HudAchievementMenuPure>(bytes, ok,
                                              [](Flat& f, const HudAchievementMenuPure& r) {
                                                  f.l(r.trophies);
                                                  f.i(r.rowsPerPage);
                                                  f.i(r.lockedIconAnim);
                                              });
    case 8:
        return flatOf<HudIGMMenuPure>(bytes, ok, [](Flat& f, const HudIGMMenuPure& r) {
            f.l(r.pageResources);
            f.l(r.tabWidgetIds);
            f.l(r.pageTitleStrings);
        });
    case 11:
        // Four bools, four numbers and one more bool. Each bool goes through b(), so any bool that
        // is set compares as 1.
        return flatOf<HudDialogWidgetPure>(bytes, ok, [](Flat& f, const HudDialogWidgetPure& r) {
            f.b(r.textBesideIcon);
            f.b(r.refreshHeroButtonsWhenCleared);
            f.b(r.dimScreen);
            f.b(r.endInfoWithLastLine);
            for (int v : {r.linesPerPage, r.plainTextWidth, r.plainTextX, r.plainTextY})
                f.i(v);
            f.b(r.typewriter);
        });
    case 12:
        // The spare words are put as well. They hold their place in the file, and leaving them out
        // would shift every value after them against the Python text.
        return flatOf<HudIGMInventoryPure>(bytes, ok, [](Flat& f, const HudIGMInventoryPure& r) {
            for (int v : {r.weaponDescriptionBase, r.lockedWeaponString, r.weaponCount, r.coinItem})
                f.i(v);
            f.l(r.potionDescriptions);
            f.l(r.potionItems);
            f.i(r.spare1);
            f.i(r.spare2);
            f.l(r.storyDescriptions);
            f.i(r.storyItem);
            f.l(r.storyTitles);
        });
    case 13:
        return flatOf<HudIGMCollectionPure>(bytes, ok, [](Flat& f, const HudIGMCollectionPure& r) {
            f.i(r.firstBackgroundAnim);
            f.l(r.collectibles);
            f.i(r.slotsPerPage);
            f.l(r.firstAnims);
        });
    case 14:
        // The longest case, with lists and numbers in turn. The loops stop at each list or bool,
        // because the values must come out in file order and not sorted by type.
        return flatOf<HudIGMMapPure>(bytes, ok, [](Flat& f, const HudIGMMapPure& r) {
            f.i(r.stationIconAnim);
            f.l(r.chapters);
            f.i(r.clipWindowHeight);
            f.i(r.clipWindowWidth);
            f.b(r.worldMapPage);
            f.b(r.rotating);
            for (int v : {r.questIconAnim3, r.questIconAnim4, r.exitIconAnim0, r.exitIconAnim1})
                f.i(v);
            f.l(r.worldIcons);
            f.l(r.regions);
            f.i(r.iconSprite);
            f.l(r.params);
            for (int v : {r.shopIconAnim, r.questIconAnim1, r.questIconAnim2, r.transportIconAnim})
                f.i(v);
            f.l(r.transports);
            for (int v :
                 {r.transportSprite, r.transportTouchHeight, r.transportTouchWidth, r.slideSpeed})
                f.i(v);
        });
    case 15:
        return flatOf<HudIGMQuestPure>(bytes, ok, [](Flat& f, const HudIGMQuestPure& r) {
            for (int v :
                 {r.activeStatusAnim, r.failedStatusAnim, r.finishedStatusAnim, r.rowsPerPage})
                f.i(v);
        });
    case 16:
        return flatOf<HudShoppingPure>(bytes, ok, [](Flat& f, const HudShoppingPure& r) {
            f.l(r.itemDescriptions);
            f.l(r.itemNames);
            for (int v : {r.spare1, r.buyLabel, r.spare2, r.coinItem, r.firstBigImageAnim, r.spare3,
                          r.spare4, r.spare5, r.sellLabel})
                f.i(v);
            f.l(r.items);
            f.i(r.spare6);
        });
    case 17:
        return flatOf<HudHeadUpMessagePure>(bytes, ok, [](Flat& f, const HudHeadUpMessagePure& r) {
            for (int v : {r.fadeInTime, r.fadeOutTime, r.messageAnim, r.trophyMessageAnim})
                f.i(v);
            f.l(r.trophies);
            f.i(r.showTime);
        });
    case 18:
        // The spare field is a bool here, so it is compared as 0 or 1 and not as a raw word.
        return flatOf<HudMainMenuPure>(bytes, ok, [](Flat& f, const HudMainMenuPure& r) {
            f.i(r.outOffsetX);
            f.i(r.outOffsetY);
            f.b(r.slideInWhenOpened);
            f.b(r.slideOutOnChoice);
            f.b(r.spare);
            f.b(r.checkMainButtons);
            f.l(r.childOutOffsets);
            f.i(r.slideSpeed);
        });
    case 19:
        return flatOf<HudNumCounterWidgetPure>(
            bytes, ok, [](Flat& f, const HudNumCounterWidgetPure& r) {
                for (int v :
                     {r.mode, r.barNormalAnim, r.barLowAnim, r.backNormalAnim, r.backLowAnim,
                      r.lowThresholdPercent, r.hiddenOffsetX, r.hiddenOffsetY, r.slideSpeed})
                    f.i(v);
            });
    case 20:
        return flatOf<HudAirShipMenuPure>(bytes, ok, [](Flat& f, const HudAirShipMenuPure& r) {
            // Nothing but lists. The count and brackets that l() writes keep them apart, so a word
            // that slips from the end of one into the next is noticed.
            f.l(r.widePositions);
            f.l(r.stationNames);
            f.l(r.positions);
        });
    case 21:
        return flatOf<HudHpBarPure>(bytes, ok, [](Flat& f, const HudHpBarPure& r) {
            for (int v : {r.targetKind, r.ballFillAnim, r.ballBackAnim, r.ballFrontAnim,
                          r.ballSpacing, r.ballSprite, r.ballsX, r.ballsY, r.fillSpeed})
                f.i(v);
            f.b(r.reversed);
            f.i(r.stepHp);
        });
    case 25:
        return flatOf<HudAboutMenuPure>(bytes, ok, [](Flat& f, const HudAboutMenuPure& r) {
            // The first three fields share a list with the numbers and are put as plain ints, not
            // through b(), so a value such as 2 would be compared as 2.
            for (int v :
                 {r.touchScrolling, r.blackBackground, r.loop, r.textAreaOffsetY, r.textAreaHeight})
                f.i(v);
        });
    case 26:
        return flatOf<HudHelpViewerPure>(bytes, ok,
                                         [](Flat& f, const HudHelpViewerPure& r) { f.l(r.pages); });
    default:
        // Plain widgets have no fields of their own, so the common part is the whole text.
        return flatOf<HudWidgetPure>(bytes, ok, [](Flat&, const HudWidgetPure&) {});
    }
}

// Runs the same bytes through the Python side: they are written to a file, the kit's reader turns
// that into JSON, and kFlatten turns the JSON into tokens. The two file names are fixed, so each
// call overwrites the files of the one before and a directory serves one call at a time.
std::string pythonFlat(const testsupport::TempDir& dir, const std::vector<uint8_t>& bytes)
{
    const std::string path = dir.path() + "/node.bin";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python opens it. The JSON file below relies on the same thing.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string jsonPath = dir.path() + "/node.json";
    std::ofstream(jsonPath) << kitsupport::readBack("hud", path);
    std::string flat = kitsupport::python(kFlatten, jsonPath);
    // Python's print ends with a newline that Flat does not have. A token does not end in a space
    // or newline, so trimming takes nothing from the values.
    while (!flat.empty() && (flat.back() == '\n' || flat.back() == ' '))
        flat.pop_back();
    return flat;
}

// A node's own words of the list field `k` of its tail made one short of whole records.
HudNode withPartialLists(int code)
{
    HudNode node = hudSampleNode(code);
    for (HudValue& value : node.tail) {
        // One extra word per list. Where a record takes 2 words, a list of 4 becomes 5 and both
        // readers must drop the last. Where a record is a single word, -77 is a whole record and
        // both must keep it.
        if (value.kind == HudValue::List)
            value.ints.push_back(-77);
    }
    return node;
}

TEST(HudStructsReadBack, EveryCodeReadsAsThePythonReaderReadsIt)
{
    testsupport::TempDir dir;
    for (int code : hudWidgetCodes()) {
        SCOPED_TRACE("code " + std::to_string(code));
        // Both readers get the same vector, so a difference can only come from the reading.
        const std::vector<uint8_t> bytes = writeHudNode(hudSampleNode(code));
        bool ok = false;
        const std::string ours = flatRead(code, bytes, ok);
        // Checked apart from the text, because flatRead() returns text for a failed read too.
        EXPECT_TRUE(ok);
        EXPECT_EQ(ours, pythonFlat(dir, bytes));
    }
}

TEST(HudStructsReadBack, PartialRecordsAndUnequalScriptListsReadAsThePythonReaderKeepsThem)
{
    testsupport::TempDir dir;
    for (int code : hudWidgetCodes()) {
        SCOPED_TRACE("code " + std::to_string(code));
        HudNode node = withPartialLists(code);
        // Three parameters against one instruction id, so one pair remains: parameter 1 with id
        // 140. This comes on top of the partial lists in the code's own fields, which lie behind
        // it in the file and would be misread if the dropped words were not skipped.
        node.common.scriptParameters = {1, 2, 3};
        node.common.scriptIds = {140};
        const std::vector<uint8_t> bytes = writeHudNode(node);
        bool ok = false;
        const std::string ours = flatRead(code, bytes, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(ours, pythonFlat(dir, bytes));
    }
}

TEST(HudStructsReadBack, ScriptListsKeepTheShorterCount)
{
    struct Case {
        std::vector<int32_t> parameters;
        std::vector<int32_t> ids;
        std::vector<int> keptParameters;
        std::vector<int> keptIds;
    };
    // In turn: more parameters than ids, more ids than parameters, no parameters at all, and equal
    // counts. With 3 and 1 the shorter count is 1, so {5, 6, 7} keeps 5. With 0 and 2 it is 0, and
    // both ids go.
    const Case cases[] = {
        {{5, 6, 7}, {131}, {5}, {131}},
        {{5}, {131, 132, 133}, {5}, {131}},
        {{}, {131, 132}, {}, {}},
        {{5, 6}, {131, 132}, {5, 6}, {131, 132}},
    };
    for (const Case& c : cases) {
        HudNode node = hudSampleNode(0);
        node.common.scriptParameters = c.parameters;
        node.common.scriptIds = c.ids;
        std::vector<uint8_t> bytes = writeHudNode(node);
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        Structs::HudWidgetPure record;
        ASSERT_TRUE(record.Read(stream));
        // The counts are fatal checks, since the loop below indexes both lists with them.
        ASSERT_EQ(record.ScriptCount(), static_cast<int>(c.keptIds.size()));
        ASSERT_EQ(record.scriptParameters.Count(), static_cast<int>(c.keptParameters.size()));
        for (size_t k = 0; k < c.keptIds.size(); ++k) {
            EXPECT_EQ(record.scriptInstructionIds.At(static_cast<int>(k)), c.keptIds[k]);
            EXPECT_EQ(record.scriptParameters.At(static_cast<int>(k)), c.keptParameters[k]);
        }
        // The fields after the lists are still in place.
        EXPECT_EQ(record.x, node.common.x);
        EXPECT_EQ(record.y, node.common.y);
    }
}

TEST(HudStructsReadBack, CountsAndLengthsPastTheBytesFailTheRecord)
{
    // Field number of the common part -> the word written for it.
    const std::pair<int, int32_t> hooks[] = {{4, -1},       {4, INT_MAX},  {23, 100000}, {30, -1},
                                             {30, INT_MAX}, {31, 1 << 28}, {23, INT_MIN}};
    for (const auto& hook : hooks) {
        SCOPED_TRACE("field " + std::to_string(hook.first) + " = " + std::to_string(hook.second));
        HudNode node = hudSampleNode(0);
        node.overrides[hook.first] = hook.second;
        std::vector<uint8_t> bytes = writeHudNode(node);
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        Structs::HudWidgetPure record;
        // A failed read leaves no half-filled record. With field 30 broken, the name at field 23
        // has already been passed in the file, yet it must be null afterwards, so callers cannot
        // pick up values from a descriptor that was refused.
        EXPECT_FALSE(record.Read(stream));
        EXPECT_EQ(record.name.Get(), nullptr);
        EXPECT_EQ(record.scriptInstructionIds.Count(), 0);
    }
}

// The list of HUD numbers is a separate format, a count and its words. The expected JSON is
// spelled out here, so the kit's reader and the game's are both held to fixed values and not just
// to each other.
TEST(HudStructsReadBack, HudListReadsAsThePythonReaderReadsIt)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/list.bin";
    const std::vector<uint8_t> bytes = writeHudList({4023, 4030, -1});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // trailing is 0 because nothing follows the last number.
    EXPECT_EQ(kitsupport::readBack("hudlist", path), "{\"ids\":[4023,4030,-1],\"trailing\":0}\n");
    std::vector<uint8_t> copy = bytes;
    BufferStream buffer(1, static_cast<int>(copy.size()), copy.data());
    DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
    Structs::HudList list;
    ASSERT_TRUE(list.Read(stream));
    ASSERT_EQ(list.ids.Count(), 3);
    EXPECT_EQ(list.ids.At(0), 4023);
    // -1 is an entry like the others and does not end the list.
    EXPECT_EQ(list.ids.At(2), -1);
}

}  // namespace

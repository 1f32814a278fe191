/*
 * Turns the serialized HUD records into the structs the widgets load from. Each record that can
 * stand alone has a stream entry, which hands it to ReadRecord, and a reader entry, which lists
 * its fields. A widget type's reader entry first runs HudWidgetPure::Read on the same RecordReader
 * and then goes on with its own fields where the common part stopped. The order of the reads is
 * the file format itself: nothing in the data names a field, so a read added, dropped or moved
 * shifts the values after it. Lists of fixed-size records go through listPer, which trims them.
 */
#include "menus/Hud/HudStructs.h"

#include <algorithm>

namespace Structs {

namespace {

bool readBool(RecordReader& reader)
{
    // Any non-zero int is true, so 1, 7 and -1 all read as true.
    return reader.Int() != 0;
}

// A list of records of `per` ints keeps whole records only.
void listPer(RecordReader& reader, IntList& list, int per)
{
    reader.List(list);
    // The remainder is the partial last record: 13 ints at 5 per record give 13 - 13 % 5 = 10, so
    // two records stay. A list shorter than one record ends with a count of 0. `per` is a divisor
    // and must not be 0.
    const int whole = list.Count() - list.Count() % per;
    // `whole` is worked out before Take is called, so the new count does not depend on what the
    // list reports afterwards. A list that already holds whole records, the empty one included, is
    // left alone.
    if (whole != list.Count())
        list.Reset(list.Take(), whole);
}

}  // namespace

bool HudList::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudList::Read(RecordReader& reader)
{
    reader.List(ids);
    return SettleRecord(*this, reader);
}

bool WidgetSaveInfo::Read(RecordReader& reader)
{
    // Five ints embedded in the common part, with no SettleRecord of their own: Ok only reports
    // the reader's state, and the record that holds this one settles the result.
    saveId = reader.Int();
    x1024 = reader.Int();
    y1024 = reader.Int();
    x = reader.Int();
    y = reader.Int();
    return reader.Ok();
}

bool HudWidgetPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudWidgetPure::Read(RecordReader& reader)
{
    // Derived readers depend on this run consuming exactly the common fields, since they go on
    // from the same reader.
    typeCode = reader.Int();
    pullDistance = reader.Int();
    pullStep = reader.Int();
    reader.String(pulledName);
    reader.String(anchorName);
    active = readBool(reader);
    returnsHome = readBool(reader);
    touchable = readBool(reader);
    clickSound = reader.Int();
    defaultAnim = reader.Int();
    defaultLoop = reader.Int();
    disableAnim = reader.Int();
    disableLoop = reader.Int();
    disabled = readBool(reader);
    followsFinger = readBool(reader);
    id = reader.Int();
    usesClickLock = readBool(reader);
    x1024 = reader.Int();
    y1024 = reader.Int();
    acceptsMovedFinger = readBool(reader);
    selectionToChildren = readBool(reader);
    automatonGraph = reader.Int();
    reader.String(name);
    pressAnim = reader.Int();
    pressLoop = reader.Int();
    pressedAnim = reader.Int();
    pressedLoop = reader.Int();
    resetsPosition = readBool(reader);
    // Reads its five ints in place. The returned bool is not needed, because SettleRecord at the
    // end is given the same reader.
    saveInfo.Read(reader);
    reader.List(scriptParameters);
    reader.List(scriptInstructionIds);
    // The two lists pair up; an unpaired tail of the longer one has nothing to pair with.
    const int scripts = std::min(scriptParameters.Count(), scriptInstructionIds.Count());
    // At most one of the two branches runs, as `scripts` equals one of the counts: 3 parameters
    // and 5 ids cut only the ids, to 3.
    if (scriptParameters.Count() != scripts)
        scriptParameters.Reset(scriptParameters.Take(), scripts);
    if (scriptInstructionIds.Count() != scripts)
        scriptInstructionIds.Reset(scriptInstructionIds.Take(), scripts);
    selectedAnim = reader.Int();
    selectedLoop = reader.Int();
    spareValue = reader.Int();
    width = reader.Int();
    height = reader.Int();
    spriteId = reader.Int();
    textAnchor = reader.Int();
    font = reader.Int();
    textStringId = reader.Int();
    lineSpacing = reader.Int();
    textMaxWidth = reader.Int();
    textOffsetX = reader.Int();
    textOffsetY = reader.Int();
    touchZoneWidth = reader.Int();
    touchZoneHeight = reader.Int();
    visible = readBool(reader);
    x = reader.Int();
    y = reader.Int();
    // `*this` is a HudWidgetPure here even when a derived reader made the call, so SettleRecord is
    // handed the common part only; the derived reader settles its whole record again at its end.
    return SettleRecord(*this, reader);
}

bool HudMovePadBasePure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudMovePadBasePure::Read(RecordReader& reader)
{
    // The common part has to come first, as its bytes do. Its result is dropped, because the
    // SettleRecord below returns the verdict for the whole record. The other derived readers
    // follow the same pattern.
    HudWidgetPure::Read(reader);
    reader.String(knobName);
    maxRadius = reader.Int();
    deadRadius = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudSettingScrollBarPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudSettingScrollBarPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    // The end comes before the start in the data; do not swap the two reads.
    trackEndX = reader.Int();
    trackStartX = reader.Int();
    setting = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudAchievementMenuPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudAchievementMenuPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    // Cut to whole records of 5, so 12 ints leave two trophies.
    listPer(reader, trophies, 5);
    rowsPerPage = reader.Int();
    lockedIconAnim = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudIGMMenuPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudIGMMenuPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    // The three lists keep their own lengths. Nothing here makes them match, so an index that fits
    // one may be past the end of another.
    reader.List(pageResources);
    reader.List(tabWidgetIds);
    reader.List(pageTitleStrings);
    return SettleRecord(*this, reader);
}

bool HudDialogWidgetPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudDialogWidgetPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    textBesideIcon = readBool(reader);
    refreshHeroButtonsWhenCleared = readBool(reader);
    dimScreen = readBool(reader);
    endInfoWithLastLine = readBool(reader);
    linesPerPage = reader.Int();
    plainTextWidth = reader.Int();
    plainTextX = reader.Int();
    plainTextY = reader.Int();
    typewriter = readBool(reader);
    return SettleRecord(*this, reader);
}

bool HudIGMInventoryPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudIGMInventoryPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    weaponDescriptionBase = reader.Int();
    lockedWeaponString = reader.Int();
    weaponCount = reader.Int();
    coinItem = reader.Int();
    // The two potion lists are read side by side but, unlike the script lists, are not cut to a
    // common length.
    reader.List(potionDescriptions);
    reader.List(potionItems);
    // The spare values must be read to stay in step: without these two reads storyDescriptions
    // would take spare1 as its count.
    spare1 = reader.Int();
    spare2 = reader.Int();
    reader.List(storyDescriptions);
    storyItem = reader.Int();
    reader.List(storyTitles);
    return SettleRecord(*this, reader);
}

bool HudIGMCollectionPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudIGMCollectionPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    firstBackgroundAnim = reader.Int();
    reader.List(collectibles);
    slotsPerPage = reader.Int();
    // Not checked against the count of `collectibles`, so the two lengths may differ.
    reader.List(firstAnims);
    return SettleRecord(*this, reader);
}

bool HudIGMMapPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudIGMMapPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    stationIconAnim = reader.Int();
    // Each trimmed list in this record has its own record size. A wrong size here would cut off
    // good entries or keep part of a broken one.
    listPer(reader, chapters, 4);
    clipWindowHeight = reader.Int();
    clipWindowWidth = reader.Int();
    worldMapPage = readBool(reader);
    rotating = readBool(reader);
    // Quest anims 3 and 4 stand well before 1 and 2 in the data, so the reads must not be sorted
    // by number.
    questIconAnim3 = reader.Int();
    questIconAnim4 = reader.Int();
    exitIconAnim0 = reader.Int();
    exitIconAnim1 = reader.Int();
    listPer(reader, worldIcons, 5);
    listPer(reader, regions, 5);
    iconSprite = reader.Int();
    // Six ints per record: 20 ints become 18, which is three records.
    listPer(reader, params, 6);
    shopIconAnim = reader.Int();
    questIconAnim1 = reader.Int();
    questIconAnim2 = reader.Int();
    transportIconAnim = reader.Int();
    listPer(reader, transports, 5);
    transportSprite = reader.Int();
    transportTouchHeight = reader.Int();
    transportTouchWidth = reader.Int();
    slideSpeed = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudIGMQuestPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudIGMQuestPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    activeStatusAnim = reader.Int();
    failedStatusAnim = reader.Int();
    finishedStatusAnim = reader.Int();
    rowsPerPage = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudShoppingPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudShoppingPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    reader.List(itemDescriptions);
    reader.List(itemNames);
    // The spare fields sit between used ones and have to be read to reach buyLabel and the rest.
    spare1 = reader.Int();
    buyLabel = reader.Int();
    spare2 = reader.Int();
    coinItem = reader.Int();
    firstBigImageAnim = reader.Int();
    spare3 = reader.Int();
    spare4 = reader.Int();
    spare5 = reader.Int();
    sellLabel = reader.Int();
    reader.List(items);
    spare6 = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudHeadUpMessagePure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudHeadUpMessagePure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    fadeInTime = reader.Int();
    fadeOutTime = reader.Int();
    messageAnim = reader.Int();
    trophyMessageAnim = reader.Int();
    // Trimmed like the trophy menu's list, so both can be walked in steps of 5.
    listPer(reader, trophies, 5);
    showTime = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudMainMenuPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudMainMenuPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    outOffsetX = reader.Int();
    outOffsetY = reader.Int();
    slideInWhenOpened = readBool(reader);
    slideOutOnChoice = readBool(reader);
    spare = readBool(reader);
    checkMainButtons = readBool(reader);
    // Pairs of x and y: an odd count loses its last int, so 7 ints leave three pairs.
    listPer(reader, childOutOffsets, 2);
    slideSpeed = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudNumCounterWidgetPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudNumCounterWidgetPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    mode = reader.Int();
    barNormalAnim = reader.Int();
    barLowAnim = reader.Int();
    backNormalAnim = reader.Int();
    backLowAnim = reader.Int();
    lowThresholdPercent = reader.Int();
    hiddenOffsetX = reader.Int();
    hiddenOffsetY = reader.Int();
    slideSpeed = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudAirShipMenuPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudAirShipMenuPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    // Both position lists are cut to pairs, but neither is compared with the number of
    // stationNames read between them.
    listPer(reader, widePositions, 2);
    reader.List(stationNames);
    listPer(reader, positions, 2);
    return SettleRecord(*this, reader);
}

bool HudHpBarPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudHpBarPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    targetKind = reader.Int();
    ballFillAnim = reader.Int();
    ballBackAnim = reader.Int();
    ballFrontAnim = reader.Int();
    ballSpacing = reader.Int();
    ballSprite = reader.Int();
    ballsX = reader.Int();
    ballsY = reader.Int();
    fillSpeed = reader.Int();
    reversed = readBool(reader);
    stepHp = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudAboutMenuPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudAboutMenuPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    // These three are kept as plain ints and do not pass through readBool, so a value other than 0
    // or 1 reaches the consumer unchanged.
    touchScrolling = reader.Int();
    blackBackground = reader.Int();
    loop = reader.Int();
    textAreaOffsetY = reader.Int();
    textAreaHeight = reader.Int();
    return SettleRecord(*this, reader);
}

bool HudHelpViewerPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool HudHelpViewerPure::Read(RecordReader& reader)
{
    HudWidgetPure::Read(reader);
    // Four ints per page: 10 ints leave 8, which is two pages.
    listPer(reader, pages, 4);
    return SettleRecord(*this, reader);
}

}  // namespace Structs

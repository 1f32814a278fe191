// The records of the HUD resources: the HUD list (the ids of the in-game and menu HUDs) and the
// descriptor of every widget node, as held in memory after reading.
//
// Encoding: every value is a little-endian int32; a bool is an int32 (non-zero: true); a string
// is an int32 length and that many bytes (0: no string); a list is an int32 count and that many
// int32. Every descriptor begins with the common part (HudWidgetPure, 49 fields); a type's own
// fields follow it in the order of the members below. A widget tree node is a descriptor, an
// int32 child count and that many nodes (built by HudEngine).
//
// What the readers settle on read, so that a consumer never has to:
// - The two script lists of the common part pair up entry by entry; when their counts differ
//   both keep the shorter count.
// - A list read as records of N ints (the member comment says "per N") keeps whole records only:
//   a partial last record is dropped from the list's count.
// Everything else is kept as written, including -1 defaults that the consumers resolve.
//
// Failure: like every Structs record (gameplay/Structs.h), Read returns false when the fields do
// not fit the bytes (a count or length negative or past the end, a field past the end, a failed
// allocation); the record then holds its defaults and no buffer. Readers log nothing: the
// engine, which knows the resource and the offset, says so once.
//
// Ownership and threads: as gameplay/Structs.h says; the widget copies or takes what it keeps.
#pragma once

#include "gameplay/Structs.h"

namespace Structs {

// Resources 4021 (in-game) and 4022 (menus): the HUD resource ids, the first one pushed first.
struct HudList {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    IntList ids;
};

// A widget's saved place; when saveId is not -1 its positions take the place of the
// descriptor's (x1024, y1024, x, y).
struct WidgetSaveInfo {
    bool Read(RecordReader& reader);

    int saveId = -1;
    int x1024 = -1;
    int y1024 = -1;
    int x = 0;
    int y = 0;
};

// The common part of every descriptor, members in file order.
struct HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    // The entries of the script lists (both lists hold this many after reading).
    int ScriptCount() const { return scriptInstructionIds.Count(); }

    int typeCode = 0;
    int pullDistance = 0;
    int pullStep = 0;  // hundredths of a unit; 0 or less keeps the pulled widget within distance
    OwnedString pulledName;
    OwnedString anchorName;  // null: no pull link
    bool active = false;
    bool returnsHome = false;
    bool touchable = false;
    int clickSound = -1;  // -1 none
    int defaultAnim = 0;
    int defaultLoop = 0;
    int disableAnim = -1;  // -1 none
    int disableLoop = 0;
    bool disabled = false;
    bool followsFinger = false;
    int id = -1;
    bool usesClickLock = false;
    int x1024 = -1;  // position at a 1024 x 768 viewport; -1 none
    int y1024 = -1;
    bool acceptsMovedFinger = false;
    bool selectionToChildren = false;
    int automatonGraph = -1;  // graph resource id; -1 none
    OwnedString name;
    int pressAnim = -1;
    int pressLoop = 0;
    int pressedAnim = -1;
    int pressedLoop = 0;
    bool resetsPosition = false;
    WidgetSaveInfo saveInfo;
    IntList scriptParameters;
    IntList scriptInstructionIds;  // pairs with scriptParameters
    int selectedAnim = -1;         // -1 none
    int selectedLoop = 0;
    int spareValue = 0;  // kept, never read by the base widget
    int width = -1;      // -1: from the sprite
    int height = -1;
    int spriteId = -1;  // -1 none
    int textAnchor = 0;
    int font = 0;
    int textStringId = -1;     // -1 none
    int lineSpacing = 0x7FFF;  // 0x7FFF: the font's own
    int textMaxWidth = 0;
    int textOffsetX = 0;
    int textOffsetY = 0;
    int touchZoneWidth = -1;  // -1: the width
    int touchZoneHeight = -1;
    bool visible = false;
    int x = 0;  // centre, relative to the parent
    int y = 0;
};

// The pad fields that follow the common part for codes 2, 3 and 5.
struct HudMovePadBasePure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    OwnedString knobName;
    int maxRadius = -1;   // -1: half the pad width
    int deadRadius = -1;  // -1: 0
};

struct HudMovePadPure : HudMovePadBasePure {};

// Code 6.
struct HudSettingScrollBarPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int trackEndX = 0;
    int trackStartX = 0;
    int setting = 0;  // 0 music volume, 1 sound-effect volume
};

// Code 7.
struct HudAchievementMenuPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    // per 5: trophy id, unlocked icon anim, name string, description string, second-line string
    IntList trophies;
    int rowsPerPage = 0;
    int lockedIconAnim = 0;
};

// Code 8.
struct HudIGMMenuPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    IntList pageResources;
    IntList tabWidgetIds;
    IntList pageTitleStrings;  // its count is the number of pages
};

// Codes 0, 9, 10, 22, 23, 24: the common part only.
using HudSysIGMMenuPure = HudWidgetPure;
using HudMessageWidgetPure = HudWidgetPure;
using HudSaveWidgetMenuPure = HudWidgetPure;
using HudMP3PlayerPure = HudWidgetPure;
using HudCheatMenuPure = HudWidgetPure;

// Code 11.
struct HudDialogWidgetPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    bool textBesideIcon = false;
    bool refreshHeroButtonsWhenCleared = false;
    bool dimScreen = false;
    bool endInfoWithLastLine = false;
    int linesPerPage = 0;
    int plainTextWidth = 0;
    int plainTextX = 0;
    int plainTextY = 0;
    bool typewriter = false;
};

// Code 12.
struct HudIGMInventoryPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int weaponDescriptionBase = 0;
    int lockedWeaponString = 0;
    int weaponCount = 0;
    int coinItem = 0;
    IntList potionDescriptions;
    IntList potionItems;
    int spare1 = 0;
    int spare2 = 0;
    IntList storyDescriptions;  // by collected count
    int storyItem = 0;
    IntList storyTitles;  // by collected count
};

// Code 13.
struct HudIGMCollectionPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int firstBackgroundAnim = 0;
    IntList collectibles;
    int slotsPerPage = 0;
    IntList firstAnims;  // per collectible
};

// Code 14.
struct HudIGMMapPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int stationIconAnim = 0;
    IntList chapters;           // per 4: minimap param index, fixed x, fixed z, has minimap
    int clipWindowHeight = -1;  // -1: no window
    int clipWindowWidth = -1;
    bool worldMapPage = false;
    bool rotating = false;
    int questIconAnim3 = 0;
    int questIconAnim4 = 0;
    int exitIconAnim0 = 0;
    int exitIconAnim1 = 0;
    IntList worldIcons;  // per 5: param id, x, z, kind, value
    IntList regions;     // per 5: id, x1, z1, x2, z2
    int iconSprite = -1;
    IntList params;  // per 6
    int shopIconAnim = 0;
    int questIconAnim1 = 0;
    int questIconAnim2 = 0;
    int transportIconAnim = 0;
    IntList transports;  // per 5: x, z, chapter, world, object
    int transportSprite = -1;
    int transportTouchHeight = 0;
    int transportTouchWidth = 0;
    int slideSpeed = 0;
};

// Code 15.
struct HudIGMQuestPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int activeStatusAnim = 0;
    int failedStatusAnim = 0;
    int finishedStatusAnim = 0;
    int rowsPerPage = 0;
};

// Code 16.
struct HudShoppingPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    IntList itemDescriptions;
    IntList itemNames;
    int spare1 = 0;
    int buyLabel = 0;
    int spare2 = 0;
    int coinItem = 0;
    int firstBigImageAnim = 0;
    int spare3 = 0;
    int spare4 = 0;
    int spare5 = 0;
    int sellLabel = 0;
    IntList items;  // its count is the number of items
    int spare6 = 0;
};

// Code 17.
struct HudHeadUpMessagePure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int fadeInTime = 0;  // ms
    int fadeOutTime = 0;
    int messageAnim = 0;
    int trophyMessageAnim = 0;
    IntList trophies;  // per 5, as the trophy menu's records
    int showTime = 0;  // ms
};

// Code 18.
struct HudMainMenuPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int outOffsetX = 0;
    int outOffsetY = 0;
    bool slideInWhenOpened = false;
    bool slideOutOnChoice = false;
    bool spare = false;
    bool checkMainButtons = false;
    IntList childOutOffsets;  // per 2: x, y
    int slideSpeed = 0;
};

// Code 19.
struct HudNumCounterWidgetPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int mode = 0;
    int barNormalAnim = 0;
    int barLowAnim = 0;
    int backNormalAnim = 0;
    int backLowAnim = 0;
    int lowThresholdPercent = 0;
    int hiddenOffsetX = 0;
    int hiddenOffsetY = 0;
    int slideSpeed = 0;  // units per second
};

// Code 20.
struct HudAirShipMenuPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    IntList widePositions;  // per 2: x, y (viewports wider than 960)
    IntList stationNames;   // its count is the number of stations
    IntList positions;      // per 2: x, y
};

// Code 21.
struct HudHpBarPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int targetKind = 0;
    int ballFillAnim = 0;
    int ballBackAnim = 0;
    int ballFrontAnim = 0;
    int ballSpacing = 0;
    int ballSprite = -1;
    int ballsX = 0;
    int ballsY = 0;
    int fillSpeed = 0;
    bool reversed = false;
    int stepHp = 0;
};

// Code 25.
struct HudAboutMenuPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int touchScrolling = 0;  // 1 on
    int blackBackground = 0;
    int loop = 0;
    int textAreaOffsetY = 0;
    int textAreaHeight = 0;
};

// Code 26.
struct HudHelpViewerPure : HudWidgetPure {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    IntList pages;  // per 4: title string, anim, name string, description string
};

}  // namespace Structs

// Writes HUD resources: the HUD list (resources 4021, 4022) and widget trees, each node its
// descriptor (the 49 common fields, then its type's own fields), its child count and its
// children; also the tail a widget graph's states carry (state type 30). Hooks write the broken
// resources the readers' tests need: counts and lengths that do not match, any type code, child
// counts, trees nested past any limit, cuts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "databuild/Sprite.h"

namespace databuild {

constexpr int kHudListInGameId = 4021;
constexpr int kHudListMenuId = 4022;
// The widget graph state type: the common state record, then parameter and instruction id.
constexpr int kHudWidgetStateType = 30;

// One value of a type's own fields.
struct HudValue {
    enum Kind { Int, String, List };
    static HudValue i(int32_t value);
    static HudValue s(const std::string& text);
    static HudValue l(const std::vector<int32_t>& ints);

    Kind kind = Int;
    int32_t value = 0;
    std::string text;
    std::vector<int32_t> ints;
    std::optional<int32_t> written;  // a string length or list count written instead
};

// The common part, in file order (bools are ints; names as the game reads them).
struct HudCommon {
    int32_t typeCode = 0;
    int32_t pullDistance = 0;
    int32_t pullStep = 0;
    std::string pulledName;
    std::string anchorName;
    int32_t active = 1;
    int32_t returnsHome = 0;
    int32_t touchable = 1;
    int32_t clickSound = -1;
    int32_t defaultAnim = 0;
    int32_t defaultLoop = 1;
    int32_t disableAnim = -1;
    int32_t disableLoop = 0;
    int32_t disabled = 0;
    int32_t followsFinger = 0;
    int32_t id = -1;
    int32_t usesClickLock = 0;
    int32_t x1024 = -1;
    int32_t y1024 = -1;
    int32_t acceptsMovedFinger = 0;
    int32_t selectionToChildren = 0;
    int32_t automatonGraph = -1;
    std::string name;
    int32_t pressAnim = -1;
    int32_t pressLoop = 0;
    int32_t pressedAnim = -1;
    int32_t pressedLoop = 0;
    int32_t resetsPosition = 0;
    std::array<int32_t, 5> saveInfo = {-1, -1, -1, 0, 0};  // id, x1024, y1024, x, y
    std::vector<int32_t> scriptParameters;
    std::vector<int32_t> scriptIds;
    int32_t selectedAnim = -1;
    int32_t selectedLoop = 0;
    int32_t spare = 0;
    int32_t width = -1;
    int32_t height = -1;
    int32_t spriteId = -1;
    int32_t textAnchor = 0;
    int32_t font = 0;
    int32_t textStringId = -1;
    int32_t lineSpacing = 0x7FFF;
    int32_t textMaxWidth = 0;
    int32_t textOffsetX = 0;
    int32_t textOffsetY = 0;
    int32_t touchZoneWidth = -1;
    int32_t touchZoneHeight = -1;
    int32_t visible = 1;
    int32_t x = 0;
    int32_t y = 0;
};
constexpr int kHudCommonFields = 49;
// Common-part bytes with both names and both script lists empty.
constexpr int kHudCommonMinBytes = 53 * 4;

struct HudNode {
    HudCommon common;
    std::vector<HudValue> tail;  // the type's own fields
    std::vector<HudNode> children;
    // Field number (1 to 49) -> the int written for it instead: the value of an int field, the
    // length of a string, the count of a list, the save id of field 29.
    std::map<int, int32_t> overrides;
    std::optional<int32_t> writtenChildCount;
};

struct HudResource {
    HudNode root;
    std::optional<size_t> cutAt;  // the file ends at this byte
};

std::vector<uint8_t> writeHudNode(const HudNode& node);
std::vector<uint8_t> writeHudResource(const HudResource& resource);
// A chain of `depth` nodes of code 0 (each the only child of the one before), written without
// recursion so that any depth can be asked for.
std::vector<uint8_t> writeHudChain(int depth);
std::vector<uint8_t> writeHudList(const std::vector<int32_t>& ids,
                                  std::optional<int32_t> writtenCount = std::nullopt);
// The tail of a widget graph state (GraphState::tail).
std::vector<uint8_t> hudStateTail(int32_t parameter, int32_t instructionId);

// Codes that build a widget (0, 2, 3, 5 to 26).
std::vector<int> hudWidgetCodes();
// Sample own fields of a code: every value distinct, each list non-empty and of whole records;
// empty for the codes without own fields (and for codes that build nothing).
std::vector<HudValue> hudSampleTail(int code);
// A node of the code with sample common fields (name "<prefix>_<code>") and its sample tail.
HudNode hudSampleNode(int code, const std::string& prefix = "w");

// The in-game HUD of the kit level (resource kHudInGameId, listed first by 4021).
constexpr int kHudInGameId = 4040;
constexpr const char* kHudInGameName = "HUD_InGame";
// Anims of the HUD sprite, one solid block each in a colour of its own.
enum HudAnim {
    kHudAnimPad = 0,
    kHudAnimKnob,
    kHudAnimCamera,
    kHudAnimAttack,
    kHudAnimPush,
    kHudAnimCount
};
// The pad's and the knob's sizes (HUD units, square) and the RGB (0xRRGGBB) of their anims in
// the HUD sprite; the attack and push-box buttons are 20 x 20; the camera pad draws nothing.
constexpr int kHudPadSize = 60;
constexpr int kHudKnobSize = 30;
constexpr int kHudButtonSize = 20;
constexpr uint32_t kHudPadColour = 0x2060C0;
constexpr uint32_t kHudKnobColour = 0xF0C020;
constexpr uint32_t kHudAttackColour = 0xC02030;
constexpr uint32_t kHudPushColour = 0x30A040;
constexpr int kMovePadX = 70;
constexpr int kMovePadY = 235;
constexpr int kMovePadMaxRadius = 60;
constexpr int kMovePadDeadRadius = 10;
// The HUD sprite: one image of a block per anim (HudAnim order, left to right, a pixel apart),
// each anim one frame of its block centred on the widget's place, sized for an 800 x 480
// screen (a block of s HUD units is s x 800 / 480 by s x 480 / 320 pixels). The camera pad's
// anim is empty. writeHudTexture writes the picture it draws from (ImageMagick, 32-bit PNG).
Sprite hudSprite();
bool writeHudTexture(const std::string& path);

// With a sprite id the pad, the knob and the two buttons show their anims of that sprite
// (hudSprite()); without one (-1, the level's) they draw nothing.
HudNode inGameHud(int sprite = -1);

}  // namespace databuild

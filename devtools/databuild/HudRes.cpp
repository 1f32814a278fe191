/*
 * Serialises widget trees into the flat 32-bit fields of a HUD resource, and builds the sprite,
 * picture and sample nodes that go with them. A node is written depth first: writeNode puts out
 * the common fields, the type's own values and the child count, then recurses into the children.
 * Any length or count can be replaced by a chosen number while the real data still follows it,
 * which is how mismatched files are made. The sprite and its texture are produced separately, but
 * both take their layout from kHudBlocks through pixelsX, pixelsY and blockX, so a change to the
 * blocks reaches both.
 */
#include "databuild/HudRes.h"

#include "databuild/Bytes.h"

#include <algorithm>

#include <cstdio>

namespace databuild {
namespace {

// Numbers the fields as they are written, so that an override can be looked up by field number.
// Each call of i, s, l or save uses up exactly one number, however many ints or bytes it puts out.
class CommonWriter {
public:
    CommonWriter(Bytes& out, const std::map<int, int32_t>& overrides)
        : m_out(out), m_overrides(overrides)
    {
    }

    void i(int32_t value) { m_out.i32(word(value)); }
    void s(const std::string& text)
    {
        // Only the length can be overridden; the whole text still follows. A four-letter name with
        // an override of 9 gives the word 9 and then four bytes, so a reader that believes the
        // length runs into the next field.
        m_out.i32(word(static_cast<int32_t>(text.size())));
        m_out.raw(text);
    }
    void l(const std::vector<int32_t>& ints)
    {
        m_out.i32(word(static_cast<int32_t>(ints.size())));
        // The elements bypass word(), so a list's length never shifts the numbers of the fields
        // after it.
        for (int32_t value : ints)
            m_out.i32(value);
    }
    // The five ints count as one field, and an override reaches only the first. Sending the others
    // through word() would move every later field number up by four.
    void save(const std::array<int32_t, 5>& info)
    {
        m_out.i32(word(info[0]));
        for (size_t k = 1; k < info.size(); ++k)
            m_out.i32(info[k]);
    }

private:
    // The next field's word, or its override.
    int32_t word(int32_t value)
    {
        // Counted before the lookup, so the first field is number 1, matching the keys of
        // HudNode::overrides.
        ++m_field;
        const auto it = m_overrides.find(m_field);
        return it == m_overrides.end() ? value : it->second;
    }

    Bytes& m_out;
    // Held by reference, as is the output: both must outlive the writer, which here lives only for
    // one writeCommon call.
    const std::map<int, int32_t>& m_overrides;
    int m_field = 0;
};

// The order of these calls is the file format, and it also fixes the override numbers: typeCode is
// 1, saveInfo 29 and y 49. Inserting or moving a call changes the meaning of every override after
// it.
void writeCommon(Bytes& out, const HudCommon& c, const std::map<int, int32_t>& overrides)
{
    CommonWriter w(out, overrides);
    w.i(c.typeCode);
    w.i(c.pullDistance);
    w.i(c.pullStep);
    w.s(c.pulledName);
    w.s(c.anchorName);
    w.i(c.active);
    w.i(c.returnsHome);
    w.i(c.touchable);
    w.i(c.clickSound);
    w.i(c.defaultAnim);
    w.i(c.defaultLoop);
    w.i(c.disableAnim);
    w.i(c.disableLoop);
    w.i(c.disabled);
    w.i(c.followsFinger);
    w.i(c.id);
    w.i(c.usesClickLock);
    w.i(c.x1024);
    w.i(c.y1024);
    w.i(c.acceptsMovedFinger);
    w.i(c.selectionToChildren);
    w.i(c.automatonGraph);
    w.s(c.name);
    w.i(c.pressAnim);
    w.i(c.pressLoop);
    w.i(c.pressedAnim);
    w.i(c.pressedLoop);
    w.i(c.resetsPosition);
    w.save(c.saveInfo);
    w.l(c.scriptParameters);
    w.l(c.scriptIds);
    w.i(c.selectedAnim);
    w.i(c.selectedLoop);
    w.i(c.spare);
    w.i(c.width);
    w.i(c.height);
    w.i(c.spriteId);
    w.i(c.textAnchor);
    w.i(c.font);
    w.i(c.textStringId);
    w.i(c.lineSpacing);
    w.i(c.textMaxWidth);
    w.i(c.textOffsetX);
    w.i(c.textOffsetY);
    w.i(c.touchZoneWidth);
    w.i(c.touchZoneHeight);
    w.i(c.visible);
    w.i(c.x);
    w.i(c.y);
}

// Strings and lists are a count followed by their contents, and `written` replaces just the count.
// An Int ignores `written`, since it has no count.
void writeValue(Bytes& out, const HudValue& value)
{
    switch (value.kind) {
    case HudValue::Int:
        out.i32(value.value);
        break;
    case HudValue::String:
        out.i32(value.written.value_or(static_cast<int32_t>(value.text.size())));
        out.raw(value.text);
        break;
    case HudValue::List:
        out.i32(value.written.value_or(static_cast<int32_t>(value.ints.size())));
        for (int32_t v : value.ints)
            out.i32(v);
        break;
    }
}

void writeNode(Bytes& out, const HudNode& node)
{
    writeCommon(out, node.common, node.overrides);
    for (const HudValue& value : node.tail)
        writeValue(out, value);
    // The written count does not limit the loop below: all real children are put out even when the
    // count claims fewer, more or a negative number.
    out.i32(node.writtenChildCount.value_or(static_cast<int32_t>(node.children.size())));
    for (const HudNode& child : node.children)
        writeNode(out, child);
}

// Distinct sample values: code c's k-th value.
int32_t sample(int code, int k)
{
    // For code 14 and k 11 this gives 14111. The step of 10 leaves room for lists of up to ten
    // values before the next k begins, and k stays below 100 so that codes don't run into each
    // other.
    return 1000 * code + 10 * k + 1;
}

// Consecutive values from the sample on: code 14, k 11, count 10 gives 14111 to 14120, just short
// of k 12's 14121. A longer list would repeat its neighbour's values.
std::vector<int32_t> run(int code, int k, int count)
{
    std::vector<int32_t> ints;
    for (int n = 0; n < count; ++n)
        ints.push_back(sample(code, k) + n);
    return ints;
}

// A square block: its side in HUD units, and its colour as 0xRRGGBB without alpha.
struct HudBlock {
    int units;
    uint32_t rgb;
};

// The blocks in anim order; the camera pad's is empty.
const HudBlock kHudBlocks[kHudAnimCount] = {{kHudPadSize, kHudPadColour},
                                            {kHudKnobSize, kHudKnobColour},
                                            {0, 0},
                                            {kHudButtonSize, kHudAttackColour},
                                            {kHudButtonSize, kHudPushColour}};

// Multiplies before dividing, because 800 / 480 alone would truncate to 1. The result rounds down:
// 60 units give 100 pixels, 20 give 33.
int pixelsX(int units)
{
    return units * 800 / 480;
}

// The vertical scale is smaller than the horizontal one, so a square in HUD units becomes a wider
// block in pixels: 60 units are 100 wide but 90 high.
int pixelsY(int units)
{
    return units * 480 / 320;
}

// Left edge of block k in the picture.
int blockX(int k)
{
    // Each block before k adds its width and one pixel of gap, and the empty camera block adds the
    // gap alone. The left edges are 0, 101, 152, 153 and 187.
    int x = 0;
    for (int j = 0; j < k; ++j)
        x += pixelsX(kHudBlocks[j].units) + 1;
    return x;
}

}  // namespace

Sprite hudSprite()
{
    Sprite sprite;
    SpriteImage image;
    // One past the last block, this is the total width, 221 pixels including the gap after the
    // final block.
    image.width = blockX(kHudAnimCount);
    for (const HudBlock& block : kHudBlocks)
        image.height = std::max(image.height, pixelsY(block.units));
    // Index 0 is the transparent palette entry, so the gaps and the area below shorter blocks stay
    // clear.
    image.indices.assign(static_cast<size_t>(image.width * image.height), 0);
    std::vector<uint32_t> palette = {0};
    for (int k = 0; k < kHudAnimCount; ++k) {
        const int w = pixelsX(kHudBlocks[k].units), h = pixelsY(kHudBlocks[k].units);
        // Pushed for the empty block too, so that block k's colour is always at palette index k +
        // 1, the value the pixels store.
        palette.push_back(0xFF000000u | kHudBlocks[k].rgb);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.indices[static_cast<size_t>(y * image.width + blockX(k) + x)] =
                    static_cast<uint8_t>(k + 1);
        SpriteModule module;
        module.x = static_cast<int16_t>(blockX(k));
        // An empty anim still names a module of one transparent pixel.
        module.width = static_cast<int16_t>(std::max(w, 1));
        // For the camera block this one pixel lies at x 152, in the gap column, which no block
        // fills.
        module.height = static_cast<int16_t>(std::max(h, 1));
        // Module, frame and anim are each added once per pass, even for the empty block, so index
        // k means the same block in all three lists and agrees with HudAnim.
        sprite.modules.push_back(module);
        SpriteFrame frame;
        frame.name = "hud_" + std::to_string(k);
        // Taking the far edge as w - w / 2 keeps odd sizes whole: a width of 33 runs from -16 to
        // 17, where halving twice would lose a pixel.
        frame.bound = {-w / 2, w - w / 2, -h / 2, h - h / 2};
        if (w > 0)
            frame.fmodules.push_back({static_cast<uint16_t>(k), static_cast<int16_t>(-w / 2),
                                      static_cast<int16_t>(-h / 2), 0, 0});
        frame.rects.push_back(frame.bound);
        sprite.frames.push_back(frame);
        SpriteAnim anim;
        anim.name = frame.name;
        anim.duration = 100;
        anim.frames = {{static_cast<uint16_t>(k), 100, 0, 0, 0}};
        sprite.anims.push_back(anim);
    }
    image.palettes.push_back(palette);
    sprite.images.push_back(image);
    return sprite;
}

// Draws the blocks anew as rectangles instead of converting the indexed image; from the sprite it
// takes only the picture's size. Returns false, with the error on stderr, if the program fails.
bool writeHudTexture(const std::string& path)
{
    const Sprite sprite = hudSprite();
    const SpriteImage& image = sprite.images[0];
    std::vector<std::string> arguments = {
        "convert", "-size", std::to_string(image.width) + "x" + std::to_string(image.height),
        "xc:none", "+antialias"};
    for (int k = 0; k < kHudAnimCount; ++k) {
        const int w = pixelsX(kHudBlocks[k].units), h = pixelsY(kHudBlocks[k].units);
        // An empty block would give a rectangle whose right edge lies left of its left edge, so it
        // is left transparent.
        if (w <= 0 || h <= 0)
            continue;
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%06X", kHudBlocks[k].rgb);
        // ImageMagick's rectangle includes both corners, hence the - 1: the attack block covers x
        // 153 to 185 and y 0 to 29.
        arguments.insert(arguments.end(),
                         {"-fill", colour, "-draw",
                          "rectangle " + std::to_string(blockX(k)) + ",0 " +
                              std::to_string(blockX(k) + w - 1) + "," + std::to_string(h - 1)});
    }
    arguments.push_back("PNG32:" + path);
    std::string error;
    if (!runProgram(".", arguments, error)) {
        std::fprintf(stderr, "writeHudTexture: %s\n", error.c_str());
        return false;
    }
    return true;
}

HudValue HudValue::i(int32_t value)
{
    HudValue v;
    v.kind = Int;
    v.value = value;
    return v;
}

HudValue HudValue::s(const std::string& text)
{
    HudValue v;
    v.kind = String;
    v.text = text;
    return v;
}

HudValue HudValue::l(const std::vector<int32_t>& ints)
{
    HudValue v;
    v.kind = List;
    v.ints = ints;
    return v;
}

std::vector<uint8_t> writeHudNode(const HudNode& node)
{
    Bytes out;
    writeNode(out, node);
    return out.data();
}

std::vector<uint8_t> writeHudResource(const HudResource& resource)
{
    std::vector<uint8_t> bytes = writeHudNode(resource.root);
    // A cut at or past the end changes nothing; the resource is only ever shortened, never padded.
    if (resource.cutAt && *resource.cutAt < bytes.size())
        bytes.resize(*resource.cutAt);
    return bytes;
}

// In depth-first order a chain is just its nodes one after another, so a loop can write it. The
// node has no real children, which keeps writeNode from recursing; only the written count links
// the levels. Depth 3 writes the counts 1, 1, 0, and depth 0 gives no bytes.
std::vector<uint8_t> writeHudChain(int depth)
{
    Bytes out;
    HudNode node;
    node.common.name = "chain";
    for (int level = 0; level < depth; ++level) {
        node.writtenChildCount = level + 1 < depth ? 1 : 0;
        writeNode(out, node);
    }
    return out.data();
}

std::vector<uint8_t> writeHudList(const std::vector<int32_t>& ids,
                                  std::optional<int32_t> writtenCount)
{
    Bytes out;
    out.i32(writtenCount.value_or(static_cast<int32_t>(ids.size())));
    for (int32_t id : ids)
        out.i32(id);
    return out.data();
}

std::vector<uint8_t> hudStateTail(int32_t parameter, int32_t instructionId)
{
    Bytes out;
    out.i32(parameter);
    out.i32(instructionId);
    return out.data();
}

std::vector<int> hudWidgetCodes()
{
    std::vector<int> codes = {0, 2, 3};
    for (int code = 5; code <= 26; ++code)
        codes.push_back(code);
    return codes;
}

// The number passed to i and l is the value's position in the tail, which keeps the samples
// distinct; code 3 yields "knob_3", 3011, 3021. When adding a field, renumber those after it and
// keep lists to ten values.
std::vector<HudValue> hudSampleTail(int code)
{
    const auto i = [code](int k) { return HudValue::i(sample(code, k)); };
    const auto l = [code](int k, int count) { return HudValue::l(run(code, k, count)); };
    switch (code) {
    case 2:
    case 3:
    case 5:
        return {HudValue::s("knob_" + std::to_string(code)), i(1), i(2)};
    case 6:
        return {i(0), i(1), i(2)};
    case 7:
        return {l(0, 10), i(1), i(2)};
    case 8:
        return {l(0, 2), l(1, 2), l(2, 3)};
    case 11:
        return {i(0), i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8)};
    case 12:
        return {i(0), i(1), i(2), i(3), l(4, 2), l(5, 2), i(6), i(7), l(8, 3), i(9), l(10, 3)};
    case 13:
        return {i(0), l(1, 4), i(2), l(3, 4)};
    case 14:
        return {i(0),  l(1, 8), i(2),     i(3),      i(4),  i(5),     i(6),  i(7),
                i(8),  i(9),    l(10, 5), l(11, 10), i(12), l(13, 6), i(14), i(15),
                i(16), i(17),   l(18, 5), i(19),     i(20), i(21),    i(22)};
    case 15:
        return {i(0), i(1), i(2), i(3)};
    case 16:
        return {l(0, 3), l(1, 3), i(2), i(3),  i(4),     i(5), i(6),
                i(7),    i(8),    i(9), i(10), l(11, 3), i(12)};
    case 17:
        return {i(0), i(1), i(2), i(3), l(4, 5), i(5)};
    case 18:
        return {i(0), i(1), i(2), i(3), i(4), i(5), l(6, 4), i(7)};
    case 19:
        return {i(0), i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8)};
    case 20:
        return {l(0, 6), l(1, 3), l(2, 6)};
    case 21:
        return {i(0), i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8), i(9), i(10)};
    case 25:
        return {i(0), i(1), i(2), i(3), i(4)};
    case 26:
        return {l(0, 8)};
    default:
        return {};
    }
}

HudNode hudSampleNode(int code, const std::string& prefix)
{
    HudNode node;
    HudCommon& c = node.common;
    c.typeCode = code;
    c.name = prefix + "_" + std::to_string(code);
    c.pullDistance = 11;
    c.pullStep = 12;
    c.clickSound = 13;
    c.defaultAnim = 1;
    c.defaultLoop = 1;
    // Id and position vary with the code, so sample nodes of different codes can be told apart:
    // code 3 has id 103 and lies at (13, 23).
    c.id = 100 + code;
    c.scriptParameters = {7, 8};
    c.scriptIds = {131, 132};
    c.width = 40;
    c.height = 30;
    c.textOffsetX = 3;
    c.textOffsetY = 4;
    c.x = 10 + code;
    c.y = 20 + code;
    node.tail = hudSampleTail(code);
    return node;
}

HudNode inGameHud(int sprite)
{
    HudNode root;
    root.common.name = kHudInGameName;
    root.common.touchable = 0;
    root.common.width = 480;
    root.common.height = 320;

    HudNode pad;
    pad.common.typeCode = 3;
    pad.common.name = "MovePad";
    pad.common.id = 1;
    pad.common.touchable = 0;
    pad.common.defaultAnim = kHudAnimPad;
    pad.common.spriteId = sprite;
    pad.common.width = pad.common.height = kHudPadSize;
    pad.common.x = kMovePadX;
    pad.common.y = kMovePadY;
    // The pad refers to its knob by name, so this text must stay equal to the knob's common name
    // below.
    pad.tail = {HudValue::s("MovePad_Knob"), HudValue::i(kMovePadMaxRadius),
                HudValue::i(kMovePadDeadRadius)};

    HudNode knob;
    knob.common.typeCode = 2;
    knob.common.name = "MovePad_Knob";
    knob.common.id = 2;
    knob.common.followsFinger = 1;
    knob.common.returnsHome = 1;
    knob.common.defaultAnim = kHudAnimKnob;
    knob.common.spriteId = sprite;
    knob.common.width = knob.common.height = kHudKnobSize;
    knob.tail = {HudValue::s(""), HudValue::i(-1), HudValue::i(-1)};
    // The knob is copied here, and the pad in turn at the end, so a node must be complete before
    // it is added to its parent.
    pad.children.push_back(knob);

    HudNode camera;
    camera.common.typeCode = 5;
    camera.common.name = "CameraPad";
    camera.common.id = 3;
    camera.common.acceptsMovedFinger = 0;
    // No sprite id is set, so the camera pad keeps -1 whatever sprite the caller passes.
    camera.common.defaultAnim = kHudAnimCamera;
    camera.common.x = 360;
    camera.common.y = 160;
    camera.common.width = 240;
    camera.common.height = 320;
    camera.tail = {HudValue::s(""), HudValue::i(-1), HudValue::i(-1)};

    HudNode attack;
    attack.common.name = "button_attack";
    attack.common.id = 4;
    attack.common.defaultAnim = kHudAnimAttack;
    attack.common.spriteId = sprite;
    attack.common.width = attack.common.height = kHudButtonSize;
    attack.common.x = 430;
    attack.common.y = 270;

    HudNode push;
    push.common.name = "button_pushBox";
    push.common.id = 5;
    // Starts hidden, unlike the attack button.
    push.common.visible = 0;
    push.common.defaultAnim = kHudAnimPush;
    push.common.spriteId = sprite;
    push.common.width = push.common.height = kHudButtonSize;
    push.common.x = 380;
    push.common.y = 270;

    root.children = {pad, camera, attack, push};
    return root;
}

}  // namespace databuild

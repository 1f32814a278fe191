#include "databuild/HudRes.h"

#include "databuild/Bytes.h"

namespace databuild {
namespace {

class CommonWriter {
public:
    CommonWriter(Bytes& out, const std::map<int, int32_t>& overrides)
        : m_out(out), m_overrides(overrides)
    {
    }

    void i(int32_t value) { m_out.i32(word(value)); }
    void s(const std::string& text)
    {
        m_out.i32(word(static_cast<int32_t>(text.size())));
        m_out.raw(text);
    }
    void l(const std::vector<int32_t>& ints)
    {
        m_out.i32(word(static_cast<int32_t>(ints.size())));
        for (int32_t value : ints)
            m_out.i32(value);
    }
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
        ++m_field;
        const auto it = m_overrides.find(m_field);
        return it == m_overrides.end() ? value : it->second;
    }

    Bytes& m_out;
    const std::map<int, int32_t>& m_overrides;
    int m_field = 0;
};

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
    out.i32(node.writtenChildCount.value_or(static_cast<int32_t>(node.children.size())));
    for (const HudNode& child : node.children)
        writeNode(out, child);
}

// Distinct sample values: code c's k-th value.
int32_t sample(int code, int k)
{
    return 1000 * code + 10 * k + 1;
}

std::vector<int32_t> run(int code, int k, int count)
{
    std::vector<int32_t> ints;
    for (int n = 0; n < count; ++n)
        ints.push_back(sample(code, k) + n);
    return ints;
}

}  // namespace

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
    if (resource.cutAt && *resource.cutAt < bytes.size())
        bytes.resize(*resource.cutAt);
    return bytes;
}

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

HudNode inGameHud()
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
    pad.common.x = kMovePadX;
    pad.common.y = kMovePadY;
    pad.tail = {HudValue::s("MovePad_Knob"), HudValue::i(kMovePadMaxRadius),
                HudValue::i(kMovePadDeadRadius)};

    HudNode knob;
    knob.common.typeCode = 2;
    knob.common.name = "MovePad_Knob";
    knob.common.id = 2;
    knob.common.followsFinger = 1;
    knob.common.returnsHome = 1;
    knob.common.defaultAnim = kHudAnimKnob;
    knob.tail = {HudValue::s(""), HudValue::i(-1), HudValue::i(-1)};
    pad.children.push_back(knob);

    HudNode camera;
    camera.common.typeCode = 5;
    camera.common.name = "CameraPad";
    camera.common.id = 3;
    camera.common.acceptsMovedFinger = 0;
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
    attack.common.x = 430;
    attack.common.y = 270;

    HudNode push;
    push.common.name = "button_pushBox";
    push.common.id = 5;
    push.common.visible = 0;
    push.common.defaultAnim = kHudAnimPush;
    push.common.x = 380;
    push.common.y = 270;

    root.children = {pad, camera, attack, push};
    return root;
}

}  // namespace databuild

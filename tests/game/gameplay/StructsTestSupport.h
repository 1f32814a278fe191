// The byte layouts of the level, world and metatype records written out field by field from
// their tables, so that a test can write any record kind with known values, read it back and
// compare every field by name. Values are distinct per field (a counter), so a reader that
// swaps two fields or skips one fails on the first field it misplaces.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gameplay/Structs.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"

namespace structs_test {

// Describes each record kind as an ordered table of named fields, and derives the written bytes,
// the expected values and the comparisons from that one table. Shared field groups are functions
// that build on one another, and LayoutOf picks the finished table for a record type. values()
// works out the same numbers each time from a table and its FillOptions, so write() and
// expectFields() agree without passing data between them, as long as both get the same layout and
// options. The bytes can then be read through the stream of a ByteStream, and the record checked
// with expectFields() or expectNoBuffers().
enum class Kind { Int, Vector, String, List };

// One row of a layout. `kind` decides which type the untyped pointer from `get` is cast to, so the
// two must agree: a wrong kind still compiles and reads the member as another type.
template <class R> struct Field {
    const char* name;
    Kind kind;
    // The member as stored in the record: int, SVector3, OwnedString or IntList. A plain
    // function and an array index rather than a std::function: hundreds of fields over every
    // record kind made this file the slowest of the build to compile.
    const void* (*get)(const R&, int index);
    // Handed to `get` on each call. It selects the element in rows made from an array member; rows
    // made by STRUCTS_FIELD store 0 and ignore it.
    int index;
    // The result points into `record`, so it is valid only while that record lives.
    const void* member(const R& record) const { return get(record, index); }
};

// Rows stand in stream order, because write() walks the vector from front to back.
template <class R> using Layout = std::vector<Field<R>>;

// Makes one row from a member name: `#field` becomes the text for failure messages, and the lambda
// captures nothing so that it converts to the plain function pointer `get`. The lambda names the
// type R, so the macro works only where R is a template parameter or an alias in scope.
#define STRUCTS_FIELD(kind, field)                                                                 \
    {                                                                                              \
#field, Kind::kind, [](const R& r, int) -> const void* { return &r.field; }, 0             \
    }

// Adds the rows at the end, so the rows of a base layout stay in front of those of the kind built
// on it.
template <class R> void append(Layout<R>& layout, const Layout<R>& more)
{
    layout.insert(layout.end(), more.begin(), more.end());
}

// These rows start every layout built through basic(), and also those of Attack, Quest,
// QuestCondition and Item. WorldDescriptor, Node and QuestList do not use them.
template <class R> Layout<R> header()
{
    return {STRUCTS_FIELD(Int, type), STRUCTS_FIELD(Int, id), STRUCTS_FIELD(String, name)};
}

// Gives 20 rows: three from header() and 17 of its own. FillOptions::badField counts rows, so a
// row added here moves the index of each later field in every layout built on this one.
template <class R> Layout<R> basic()
{
    Layout<R> layout = header<R>();
    append<R>(layout, {STRUCTS_FIELD(Int, animatorResId), STRUCTS_FIELD(List, graph),
                       STRUCTS_FIELD(Int, collisionResponse), STRUCTS_FIELD(Int, flags),
                       STRUCTS_FIELD(Int, meshResId), STRUCTS_FIELD(Int, speed),
                       STRUCTS_FIELD(Vector, position), STRUCTS_FIELD(Int, pushLevel),
                       STRUCTS_FIELD(Int, radius), STRUCTS_FIELD(Int, questFrom),
                       STRUCTS_FIELD(Int, questTo), STRUCTS_FIELD(Int, questIndex),
                       STRUCTS_FIELD(Int, hideEffectId), STRUCTS_FIELD(Vector, rotation),
                       STRUCTS_FIELD(Vector, scale), STRUCTS_FIELD(Int, drawObb),
                       STRUCTS_FIELD(Int, cullDistance)});
    return layout;
}

// Adds 29 rows to the 20 of basic(). They follow the stream and not their meaning: speedC, speedA
// and speedB stand apart, as do the resistances. Sorting them would make the tests expect values
// in the wrong members.
template <class R> Layout<R> character()
{
    Layout<R> layout = basic<R>();
    append<R>(layout, {STRUCTS_FIELD(Int, ghostHpValue),    STRUCTS_FIELD(Int, ghostHpCount),
                       STRUCTS_FIELD(Int, ghostMoneyValue), STRUCTS_FIELD(Int, ghostMoneyCount),
                       STRUCTS_FIELD(List, attacks),        STRUCTS_FIELD(Int, sightRange),
                       STRUCTS_FIELD(Int, targetPriority),  STRUCTS_FIELD(Int, bodyKind),
                       STRUCTS_FIELD(Int, blockBlowRate),   STRUCTS_FIELD(Int, blockEffect),
                       STRUCTS_FIELD(Int, blockFistRate),   STRUCTS_FIELD(Int, blockMeleeRate),
                       STRUCTS_FIELD(Int, blockRangeRate),  STRUCTS_FIELD(Int, knockEffect),
                       STRUCTS_FIELD(Int, deadEffect),      STRUCTS_FIELD(Int, resistance1),
                       STRUCTS_FIELD(Int, speedC),          STRUCTS_FIELD(Int, hp),
                       STRUCTS_FIELD(Int, hitEffect),       STRUCTS_FIELD(Int, resistance2),
                       STRUCTS_FIELD(Int, maxHp),           STRUCTS_FIELD(Int, speedA),
                       STRUCTS_FIELD(Int, wanderRadius),    STRUCTS_FIELD(Int, speedB),
                       STRUCTS_FIELD(Int, shadowModel),     STRUCTS_FIELD(List, subCharacters),
                       STRUCTS_FIELD(Int, resistance4),     STRUCTS_FIELD(Int, customValue),
                       STRUCTS_FIELD(List, weapons)});
    return layout;
}

// Base of CameraTriggerZone, WorldSwitcher, Door and TransportMC. The layout of TriggerZone itself
// lists the same two rows on top of basic(), so a change to them has to be made in both places.
template <class R> Layout<R> triggerZone()
{
    Layout<R> layout = basic<R>();
    append<R>(layout, {STRUCTS_FIELD(Int, zoneValue), STRUCTS_FIELD(Int, linkedObjectId)});
    return layout;
}

// Base of Mirror. LightSource lists the same two rows itself, so both places have to change
// together.
template <class R> Layout<R> lightSource()
{
    Layout<R> layout = basic<R>();
    append<R>(layout, {STRUCTS_FIELD(Int, pitchSteps), STRUCTS_FIELD(Int, yawSteps)});
    return layout;
}

// The layout of each record kind, in file order.
template <class R> struct LayoutOf;

// Specialises LayoutOf for one record: `base` names one of the function templates above and
// supplies the first rows, and the remaining arguments are appended after them. The alias R has to
// keep its name, since the lambdas made by STRUCTS_FIELD refer to it. The base function is
// instantiated with the record itself, so inherited members are reached through the derived type.
#define STRUCTS_LAYOUT(Record, base, ...)                                                          \
    template <> struct LayoutOf<Structs::Record> {                                                 \
        using R = Structs::Record;                                                                 \
        static Layout<R> Get()                                                                     \
        {                                                                                          \
            Layout<R> layout = base<R>();                                                          \
            append<R>(layout, {__VA_ARGS__});                                                      \
            return layout;                                                                         \
        }                                                                                          \
    };

// This kind and the next two take a shared layout as it is, with no rows to append.
template <> struct LayoutOf<Structs::GameObjectHeader> {
    static Layout<Structs::GameObjectHeader> Get() { return header<Structs::GameObjectHeader>(); }
};
template <> struct LayoutOf<Structs::GameObjectBasic> {
    static Layout<Structs::GameObjectBasic> Get() { return basic<Structs::GameObjectBasic>(); }
};
template <> struct LayoutOf<Structs::Character> {
    static Layout<Structs::Character> Get() { return character<Structs::Character>(); }
};

// The 49 rows of character() come first, so speedF is row 49 and speedH, the last, is row 53.
// Those are the numbers FillOptions::badField would use.
STRUCTS_LAYOUT(MainCharacter, character, STRUCTS_FIELD(Int, speedF), STRUCTS_FIELD(Int, speedE),
               STRUCTS_FIELD(Int, speedG), STRUCTS_FIELD(Int, speedD), STRUCTS_FIELD(Int, speedH))
STRUCTS_LAYOUT(Bomb, character, STRUCTS_FIELD(Int, reachRadius))
STRUCTS_LAYOUT(Treasure, character, STRUCTS_FIELD(Int, rewardItem), STRUCTS_FIELD(Int, facesHero),
               STRUCTS_FIELD(Int, usesTalkButton), STRUCTS_FIELD(Int, interactionRadius),
               STRUCTS_FIELD(Int, openFlag), STRUCTS_FIELD(Int, keyItem),
               STRUCTS_FIELD(Int, talkText))
STRUCTS_LAYOUT(IceDemonPure, character, STRUCTS_FIELD(Int, watchedLightId),
               STRUCTS_FIELD(List, iceWalls), STRUCTS_FIELD(List, lightSources),
               STRUCTS_FIELD(List, mirrors))
STRUCTS_LAYOUT(FinalBossPure, character, STRUCTS_FIELD(List, teleportPoints))
STRUCTS_LAYOUT(TriggerZone, basic, STRUCTS_FIELD(Int, zoneValue),
               STRUCTS_FIELD(Int, linkedObjectId))
STRUCTS_LAYOUT(CameraTriggerZone, triggerZone, STRUCTS_FIELD(String, cameraName),
               STRUCTS_FIELD(Int, cameraId))
STRUCTS_LAYOUT(WorldSwitcher, triggerZone, STRUCTS_FIELD(Int, worldA), STRUCTS_FIELD(Int, worldB))
STRUCTS_LAYOUT(RespawnPoint, basic, STRUCTS_FIELD(Int, valueB), STRUCTS_FIELD(List, patrol),
               STRUCTS_FIELD(Int, remainingSpawns), STRUCTS_FIELD(Int, valueC),
               STRUCTS_FIELD(Int, valueA), STRUCTS_FIELD(Int, spawnMetatype))
STRUCTS_LAYOUT(JumpArea, basic, STRUCTS_FIELD(Int, jumpMode), STRUCTS_FIELD(Int, firstElevatorId),
               STRUCTS_FIELD(Int, secondElevatorId))
STRUCTS_LAYOUT(DeadArea, basic, STRUCTS_FIELD(Int, killsHero))
STRUCTS_LAYOUT(Box, basic, STRUCTS_FIELD(Int, limitMax), STRUCTS_FIELD(Int, limitMin),
               STRUCTS_FIELD(Int, xRail), STRUCTS_FIELD(Int, zRail))
STRUCTS_LAYOUT(LightSource, basic, STRUCTS_FIELD(Int, pitchSteps), STRUCTS_FIELD(Int, yawSteps))
STRUCTS_LAYOUT(Mirror, lightSource, STRUCTS_FIELD(Int, narrowTilt))
STRUCTS_LAYOUT(Elevator, basic, STRUCTS_FIELD(Int, initialFloor), STRUCTS_FIELD(List, floorOffsets),
               STRUCTS_FIELD(Int, elevatorSpeed))
STRUCTS_LAYOUT(Door, triggerZone, STRUCTS_FIELD(Int, doorValue1), STRUCTS_FIELD(Int, doorValue2))
STRUCTS_LAYOUT(TransportMC, triggerZone, STRUCTS_FIELD(Int, chapter), STRUCTS_FIELD(Int, objectId),
               STRUCTS_FIELD(Int, worldId))
STRUCTS_LAYOUT(IronChain, basic, STRUCTS_FIELD(Int, secondChainSize),
               STRUCTS_FIELD(Int, chainTexture), STRUCTS_FIELD(Int, firstChainSize),
               STRUCTS_FIELD(Int, secondSpeed))
STRUCTS_LAYOUT(LightingChain, basic, STRUCTS_FIELD(Int, secondChainSize),
               STRUCTS_FIELD(Int, chainTexture), STRUCTS_FIELD(Int, firstChainSize),
               STRUCTS_FIELD(Int, segmentCount))
STRUCTS_LAYOUT(Weapon, basic, STRUCTS_FIELD(Int, damageBonus), STRUCTS_FIELD(Int, weaponNode))
STRUCTS_LAYOUT(Attack, header, STRUCTS_FIELD(Int, kind), STRUCTS_FIELD(Int, fistHitChance),
               STRUCTS_FIELD(Int, meleeHitChance), STRUCTS_FIELD(Int, rangeHitChance),
               STRUCTS_FIELD(Int, blowPower), STRUCTS_FIELD(Int, damage),
               STRUCTS_FIELD(Int, coneAngle), STRUCTS_FIELD(Int, angleOffset),
               STRUCTS_FIELD(Int, reach), STRUCTS_FIELD(Int, projectileMetatype),
               STRUCTS_FIELD(Int, slowMotionOnKill), STRUCTS_FIELD(Int, effectFlags))
STRUCTS_LAYOUT(Quest, header, STRUCTS_FIELD(Int, moneyReward), STRUCTS_FIELD(Int, itemReward),
               STRUCTS_FIELD(Int, giverNpc), STRUCTS_FIELD(Vector, giverPosition),
               STRUCTS_FIELD(Int, descriptionText), STRUCTS_FIELD(Int, finishText),
               STRUCTS_FIELD(Int, mainQuest), STRUCTS_FIELD(List, conditions),
               STRUCTS_FIELD(Int, nameText), STRUCTS_FIELD(Int, prerequisiteCondition),
               STRUCTS_FIELD(Int, prerequisiteQuest), STRUCTS_FIELD(Int, visible),
               STRUCTS_FIELD(Int, timeLimit))
STRUCTS_LAYOUT(QuestCondition, header, STRUCTS_FIELD(Int, npc), STRUCTS_FIELD(Vector, gpsPosition),
               STRUCTS_FIELD(Int, value), STRUCTS_FIELD(Int, doneText), STRUCTS_FIELD(Int, group),
               STRUCTS_FIELD(Int, requiredCount), STRUCTS_FIELD(Int, showGps))

template <> struct LayoutOf<Structs::Item> {
    using R = Structs::Item;
    // Makes one row for each element of the array member, all with the same function and each with
    // its own index. The three rows of header() come first, so values[i] is row 3 + i.
    static Layout<R> Get()
    {
        Layout<R> layout = header<R>();
        // Field keeps the pointer and does not copy the text, so a name must outlive the layout,
        // as string literals do. There are 23 names and the loop reads one for each element, so a
        // larger kValueCount needs more names here.
        static const char* const names[] = {
            "values[0]",  "values[1]",  "values[2]",  "values[3]",  "values[4]",  "values[5]",
            "values[6]",  "values[7]",  "values[8]",  "values[9]",  "values[10]", "values[11]",
            "values[12]", "values[13]", "values[14]", "values[15]", "values[16]", "values[17]",
            "values[18]", "values[19]", "values[20]", "values[21]", "values[22]"};
        // `i` cannot be captured, because a capturing lambda does not convert to a function
        // pointer. It is stored in the row instead and comes back as `at`.
        for (int i = 0; i < Structs::Item::kValueCount; ++i)
            layout.push_back({names[i], Kind::Int,
                              [](const R& r, int at) -> const void* { return &r.values[at]; }, i});
        return layout;
    }
};

template <> struct LayoutOf<Structs::WorldDescriptor> {
    using R = Structs::WorldDescriptor;
    // There is no header() here, so the record has no type, id or name rows. The five reserved
    // ints are rows 0 to 4 and environmentMap is row 5.
    static Layout<R> Get()
    {
        Layout<R> layout;
        static const char* const names[] = {"reserved[0]", "reserved[1]", "reserved[2]",
                                            "reserved[3]", "reserved[4]"};
        // The bound is also the number of names above, so the two have to change together.
        for (int i = 0; i < 5; ++i)
            layout.push_back({names[i], Kind::Int,
                              [](const R& r, int at) -> const void* { return &r.reserved[at]; },
                              i});
        // Colour parts run alpha, blue, green, red, the fog ones with other fields between them,
        // and fogRangeSecond comes before fogRangeFirst. Keep this order, since the bytes and the
        // expected values both follow it.
        append<R>(layout,
                  {STRUCTS_FIELD(Int, environmentMap), STRUCTS_FIELD(List, cameraAnimations),
                   STRUCTS_FIELD(Int, cameraFar),      STRUCTS_FIELD(Int, cameraNear),
                   STRUCTS_FIELD(List, cameraTracks),  STRUCTS_FIELD(Int, tag),
                   STRUCTS_FIELD(Int, fogAlpha),       STRUCTS_FIELD(Int, fogBlue),
                   STRUCTS_FIELD(Int, fogDensity),     STRUCTS_FIELD(Int, fogRangeSecond),
                   STRUCTS_FIELD(Int, fogGreen),       STRUCTS_FIELD(Int, fogRed),
                   STRUCTS_FIELD(Int, fogRangeFirst),  STRUCTS_FIELD(List, objectLists),
                   STRUCTS_FIELD(List, maps),          STRUCTS_FIELD(Int, fog),
                   STRUCTS_FIELD(Int, reserved2),      STRUCTS_FIELD(List, floors),
                   STRUCTS_FIELD(List, cameraFloors),  STRUCTS_FIELD(Int, clearAlpha),
                   STRUCTS_FIELD(Int, clearBlue),      STRUCTS_FIELD(Int, clearGreen),
                   STRUCTS_FIELD(Int, clearRed),       STRUCTS_FIELD(Int, skyBox)});
        return layout;
    }
};

template <> struct LayoutOf<Structs::Node> {
    using R = Structs::Node;
    // A plain int and then a counted list. With the default options worldId is 1000 and the list,
    // made from 1001, has two elements, -10010 and -10011. That takes 16 bytes: the int, the count
    // and two elements.
    static Layout<R> Get()
    {
        return {STRUCTS_FIELD(Int, worldId), STRUCTS_FIELD(List, neighbours)};
    }
};

template <> struct LayoutOf<Structs::QuestList> {
    using R = Structs::QuestList;
    // Has the same shape as Node, one int and one list, so equal options give the same bytes for
    // both kinds.
    static Layout<R> Get() { return {STRUCTS_FIELD(Int, reserved), STRUCTS_FIELD(List, quests)}; }
};

#undef STRUCTS_LAYOUT

// Little-endian bytes of a record, built field by field.
class Bytes {
public:
    // Writes four bytes, lowest first, whatever the byte order of the machine: 0x01020304 becomes
    // 04 03 02 01.
    Bytes& Int(int value)
    {
        // The conversion works modulo 2 to the power 32, so negative numbers keep their two's
        // complement pattern: -1 becomes FF FF FF FF.
        const unsigned bits = static_cast<unsigned>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<unsigned char>(bits >> shift));
        return *this;
    }
    // Writes the length as four bytes and then the characters, without a terminating zero: "ab"
    // becomes 02 00 00 00 61 62. An empty text is the length 0 alone.
    Bytes& Text(const std::string& text)
    {
        Int(static_cast<int>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    // The count in front is in elements, not bytes: two values give the number 2 and take 12 bytes
    // in all.
    Bytes& List(const std::vector<int>& values)
    {
        Int(static_cast<int>(values.size()));
        for (int value : values)
            Int(value);
        return *this;
    }
    // Joins the bytes back to back, with no padding or separator. `other` has to be another
    // object, because a vector cannot insert a range of its own elements.
    Bytes& Append(const Bytes& other)
    {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    // Returns a reference, so bytes added later show through it, and it must not outlive this
    // object.
    const std::vector<unsigned char>& Get() const { return m_bytes; }
    int Size() const { return static_cast<int>(m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
};

// What one field holds: ints (one, three, or a list's values) or a string's text.
struct Value {
    std::vector<int> ints;
    std::string text;
};

// The seed and the two empty flags must be the same for write() and expectFields(), or the
// expected values differ from the stored ones. badField and badCount are read by write() alone.
struct FillOptions {
    // Numbering starts at seed * 1000, so seeds 1 and 2 give different ints as long as a layout
    // uses fewer than 1000 numbers.
    int seed = 1;
    // Neither this flag nor the next changes the values of other fields, because the counter moves
    // on for an empty field too.
    bool emptyStrings = false;
    bool emptyLists = false;
    // The field whose stored count or length is replaced by `badCount` (-1: none); a string
    // replaced so is stored without its text.
    int badField = -1;
    // Stored as it is, so it may be negative or far larger than the data that follows. It has no
    // effect when badField names an Int or Vector row, which has no count.
    int badCount = 0;
};

// Distinct values for every field of a layout.
template <class R> std::vector<Value> values(const Layout<R>& layout, const FillOptions& options)
{
    std::vector<Value> result;
    // One counter runs through the whole layout. For a layout on basic() with seed 1, type is
    // 1000, id is 1001, name is "name_1002", animatorResId is 1003, and graph is made from 1004.
    int next = options.seed * 1000;
    for (const Field<R>& field : layout) {
        Value value;
        switch (field.kind) {
        case Kind::Int:
            value.ints = {next++};
            break;
        case Kind::Vector:
            // Each axis gets its own number, so a reader that swaps two of them is caught.
            value.ints = {next, next + 1, next + 2};
            next += 3;
            break;
        case Kind::String:
            if (!options.emptyStrings)
                value.text = std::string(field.name) + "_" + std::to_string(next);
            // Moves on even if the text was left empty, so later fields get the same numbers with
            // and without emptyStrings.
            ++next;
            break;
        case Kind::List:
            // Gives one to four elements: 1004 makes the single element -10040, and 1007 makes
            // -10070 to -10073. With a positive seed they are negative and so cannot be taken for
            // an Int field. The factor 10 leaves room for `i`, so two lists share no element.
            for (int i = 0; !options.emptyLists && i < 1 + next % 4; ++i)
                value.ints.push_back(-next * 10 - i);
            ++next;
            break;
        }
        // Pushed for each row, empty or not, so that entry i belongs to row i of the layout.
        result.push_back(value);
    }
    return result;
}

// Goes straight from the layout to bytes without needing a record, so the expected stream does not
// depend on the code that reads it.
template <class R> Bytes write(const Layout<R>& layout, const FillOptions& options = {})
{
    const std::vector<Value> all = values(layout, options);
    Bytes bytes;
    for (size_t i = 0; i < layout.size(); ++i) {
        // The default of -1 equals no index, so nothing is damaged unless a test asks for it.
        const bool bad = static_cast<int>(i) == options.badField;
        switch (layout[i].kind) {
        case Kind::Int:
        case Kind::Vector:
            for (int value : all[i].ints)
                bytes.Int(value);
            break;
        case Kind::String:
            if (bad)
                bytes.Int(options.badCount);  // and no text
            else
                bytes.Text(all[i].text);
            break;
        case Kind::List:
            // Only the count is replaced and the real elements still follow. A badCount of 100 on
            // a list of two stores the number 100 and then two ints.
            bytes.Int(bad ? options.badCount : static_cast<int>(all[i].ints.size()));
            for (int value : all[i].ints)
                bytes.Int(value);
            break;
        }
    }
    return bytes;
}

// Every field of the record holds what `write` stored with the same options.
template <class R>
void expectFields(const R& record, const Layout<R>& layout, const FillOptions& options = {})
{
    // Worked out again here and not taken from write(). Both calls give the same result because
    // values() depends on nothing but its arguments.
    const std::vector<Value> all = values(layout, options);
    for (size_t i = 0; i < layout.size(); ++i) {
        const Field<R>& field = layout[i];
        SCOPED_TRACE(field.name);
        const void* member = field.member(record);
        switch (field.kind) {
        case Kind::Int:
            EXPECT_EQ(*static_cast<const int*>(member), all[i].ints[0]);
            break;
        case Kind::Vector: {
            const auto& vector = *static_cast<const Structs::SVector3*>(member);
            // The extra parentheses keep the preprocessor from splitting the macro's arguments at
            // the commas inside the braces.
            EXPECT_EQ((std::vector<int>{vector.x, vector.y, vector.z}), all[i].ints);
            break;
        }
        case Kind::String: {
            const char* text = static_cast<const Structs::OwnedString*>(member)->Get();
            // A string stored with length 0 has to come back as a null pointer, not as a pointer
            // to an empty text.
            if (all[i].text.empty()) {
                EXPECT_EQ(text, nullptr);
            } else {
                EXPECT_STREQ(text, all[i].text.c_str());
            }
            break;
        }
        case Kind::List: {
            const auto& list = *static_cast<const Structs::IntList*>(member);
            // Holds for empty lists too: a list that was read has a buffer even when its count is
            // 0, which sets it apart from the state that expectNoBuffers() checks. A failure
            // returns from the function, so no range is built from a null pointer and the
            // remaining fields go unchecked.
            ASSERT_NE(list.Values(), nullptr);
            EXPECT_EQ(std::vector<int>(list.Values(), list.Values() + list.Count()), all[i].ints);
            break;
        }
        }
    }
}

// The record holds no buffer: every string null, every list empty.
template <class R> void expectNoBuffers(const R& record, const Layout<R>& layout)
{
    // Int and Vector rows are passed over, so their values may be anything.
    for (const Field<R>& field : layout) {
        SCOPED_TRACE(field.name);
        const void* member = field.member(record);
        if (field.kind == Kind::String) {
            EXPECT_EQ(static_cast<const Structs::OwnedString*>(member)->Get(), nullptr);
        }
        if (field.kind == Kind::List) {
            EXPECT_EQ(static_cast<const Structs::IntList*>(member)->Values(), nullptr);
            // The count is checked besides the pointer, so a count left behind without its buffer
            // fails as well.
            EXPECT_EQ(static_cast<const Structs::IntList*>(member)->Count(), 0);
        }
    }
}

// A little-endian data stream over a copy of some bytes.
class ByteStream {
public:
    // Keeps its own copy of the bytes, so the caller's vector may be changed or destroyed while
    // the stream is in use.
    explicit ByteStream(const std::vector<unsigned char>& bytes)
        : m_bytes(bytes), m_buffer(0, static_cast<int>(m_bytes.size()), m_bytes.data()),
          m_stream(m_buffer, DataStream::ENDIAN_LITTLE)
    {
    }
    // Accepts a temporary such as the result of write(), since the other constructor copies the
    // bytes before the temporary ends.
    explicit ByteStream(const Bytes& bytes) : ByteStream(bytes.Get()) {}
    // The reference is to a member, so it must not outlive this object.
    DataStream& Stream() { return m_stream; }

private:
    // Declaration order decides the order of construction: the bytes must exist before m_buffer
    // takes their address, and m_buffer before m_stream is built on it.
    std::vector<unsigned char> m_bytes;
    BufferStream m_buffer;
    DataStream m_stream;
};

// Every record kind, for the typed tests over all of them.
using AllRecords = ::testing::Types<
    Structs::GameObjectHeader, Structs::GameObjectBasic, Structs::Character, Structs::MainCharacter,
    Structs::Bomb, Structs::Treasure, Structs::IceDemonPure, Structs::FinalBossPure,
    Structs::TriggerZone, Structs::CameraTriggerZone, Structs::WorldSwitcher, Structs::RespawnPoint,
    Structs::JumpArea, Structs::DeadArea, Structs::Box, Structs::LightSource, Structs::Mirror,
    Structs::Elevator, Structs::Door, Structs::TransportMC, Structs::IronChain,
    Structs::LightingChain, Structs::Weapon, Structs::Attack, Structs::Item, Structs::Quest,
    Structs::QuestCondition, Structs::WorldDescriptor, Structs::Node, Structs::QuestList>;

// In a typed test the fixture is a dependent base class, so the layout has to be reached as
// this->layout.
template <class R> class RecordKindTest : public ::testing::Test {
protected:
    // LayoutOf is only declared for the general case, so a type added to AllRecords without its
    // own specialisation stops the build here.
    const Layout<R> layout = LayoutOf<R>::Get();
};

}  // namespace structs_test

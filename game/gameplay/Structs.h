// The records of the level, world and metatype resources as they are held in memory after
// reading: object records (one per object-list entry or metatype), attacks, items, quests and
// quest conditions, world descriptors, room-map nodes and the quest list.
//
// Encoding: every number is a little-endian int32, kept here as read (positions, angles and
// percentages are converted by the consumer); a string is an int32 length and that many bytes
// (length 0: no string, no buffer); a list is an int32 count and that many int32 (an array is
// made also for count 0). Fields follow each other in the order of the members below; every
// extension reads the record it extends first.
//
// Where a record ends: each Read reads from the stream's position at most `size` bytes (by
// default all the stream has left; a size past the stream's end is cut to it, a negative one
// leaves nothing). A list count or string length is checked against the bytes left before
// anything is allocated, and no field is read past the record's end. A consumer that holds a
// record of a known size (an object-list entry, a metatype) notes the position, passes the size
// and, whatever Read answers, seeks to position + size afterwards (the readers never move the
// stream past it); Read answering false or stopping short of position + size is what the
// realign warning reports. A record held in memory (a metatype) is read through a BufferStream
// lent over its bytes and a little-endian DataStream on it.
//
// Failure: Read returns false when the record's fields do not fit its bytes (a count or length
// negative or past the end, a field past the end, or an allocation that failed). The record is
// then reset to its defaults and holds no buffer, so a record that does not fit builds nothing.
// Readers log nothing: the consumer knows which resource and entry it reads and says so once.
//
// Ownership: a record owns its strings and lists until a consumer takes them (Take) and frees
// them when it goes or is read again. Taking is allowed from a const record (loaders receive
// `const` records): it hands the buffer over and leaves the record without it. Taken strings
// are freed with free(), taken lists with delete[].
//
// Records are plain data: not polymorphic (never delete one through a base pointer), movable,
// not copyable. Any thread, one record at a time.
#pragma once

#include <climits>

#include "generic/io/DataStream.h"

namespace Structs {

// An owned zero-terminated string; null when the record had none.
class OwnedString {
public:
    OwnedString() = default;
    ~OwnedString() { Free(); }
    OwnedString(OwnedString&& other) noexcept : m_text(other.Take()) {}
    OwnedString& operator=(OwnedString&& other) noexcept;
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;

    const char* Get() const { return m_text; }
    // Hands the buffer over (free() it); null afterwards.
    char* Take() const
    {
        char* text = m_text;
        m_text = nullptr;
        return text;
    }
    void Reset(char* text);
    void Free() { Reset(nullptr); }

private:
    mutable char* m_text = nullptr;
};

// An owned int array and its count.
class IntList {
public:
    IntList() = default;
    ~IntList() { Free(); }
    IntList(IntList&& other) noexcept;
    IntList& operator=(IntList&& other) noexcept;
    IntList(const IntList&) = delete;
    IntList& operator=(const IntList&) = delete;

    int Count() const { return m_count; }
    // Null only before a successful read or after Take.
    const int* Values() const { return m_values; }
    // The value at `index`, or `fallback` outside 0..Count()-1.
    int At(int index, int fallback = -1) const
    {
        return index >= 0 && index < m_count && m_values ? m_values[index] : fallback;
    }
    // Hands the array over (delete[] it); the count stays readable.
    int* Take() const
    {
        int* values = m_values;
        m_values = nullptr;
        return values;
    }
    // Takes `values` (new[], `count` entries) over.
    void Reset(int* values, int count);
    void Free() { Reset(nullptr, 0); }

private:
    int m_count = 0;
    mutable int* m_values = nullptr;
};

struct SVector3 {
    int x = 0;
    int y = 0;
    int z = 0;
};

// Reads the fields of one record from a stream, none past the record's end, and remembers
// whether they all fitted. Once a field does not fit the reader is spent: it reads no more and
// gives 0, null and empty lists. Consumers may use it for fields they read themselves.
class RecordReader {
public:
    static constexpr int kStreamEnd = INT_MAX;

    // At most `size` bytes from the stream's position (cut to what the stream has left).
    explicit RecordReader(DataStream& stream, int size = kStreamEnd);

    int Int()
    {
        if (m_left < 4)
            return fail();
        m_left -= 4;
        return m_stream.ReadInt();
    }
    void Vector(SVector3& vector);
    void String(OwnedString& string);
    void List(IntList& list);

    bool Ok() const { return m_ok; }
    // Bytes of the record after the position.
    int Left() const { return m_left; }
    DataStream& Stream() const { return m_stream; }

private:
    int fail()
    {
        m_ok = false;
        m_left = 0;
        return 0;
    }

    DataStream& m_stream;
    int m_left = 0;
    bool m_ok = true;
};

// A record whose fields did not all fit goes back to its defaults, holding no buffer; true when
// they fitted.
template <class Record> bool SettleRecord(Record& record, const RecordReader& reader)
{
    if (!reader.Ok())
        record = Record();
    return reader.Ok();
}

// Reads a record through its reader form from at most `size` bytes of the stream.
template <class Record> bool ReadRecord(Record& record, DataStream& stream, int size)
{
    RecordReader reader(stream, size);
    return record.Read(reader);
}

// Begins every object, metatype, attack, item, quest and quest-condition record.
struct GameObjectHeader {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int type = 0;      // object type id; 31 for items; -1: a metatype name look-ups skip
    int id = 0;        // negative: the object takes a generated id
    OwnedString name;  // name look-ups of metatypes compare the part before the first '_'
};

struct GameObjectBasic : GameObjectHeader {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int animatorResId = -1;
    IntList graph;  // graph resource ids for the object's script automaton; empty: none
    int collisionResponse = 0;
    int flags = 0;
    int meshResId = -1;
    int speed = 0;
    SVector3 position;
    int pushLevel = 0;
    int radius = 0;
    int questFrom = 0;
    int questTo = 0;
    int questIndex = 0;
    int hideEffectId = 0;
    SVector3 rotation;  // degrees about x, y, z
    SVector3 scale;     // percent, in file order (the object swaps y and z when it applies it)
    int drawObb = 0;
    int cullDistance = 0;
};

using ClimbArea = GameObjectBasic;
using Room = GameObjectBasic;
using Arrow = GameObjectBasic;
using IronEagle = GameObjectBasic;

struct Character : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int ghostHpValue = 0;
    int ghostHpCount = 0;
    int ghostMoneyValue = 0;
    int ghostMoneyCount = 0;
    IntList attacks;  // attack metatypes
    int sightRange = 0;
    int targetPriority = 0;
    int bodyKind = 0;
    int blockBlowRate = 0;
    int blockEffect = 0;
    int blockFistRate = 0;
    int blockMeleeRate = 0;
    int blockRangeRate = 0;
    int knockEffect = 0;
    int deadEffect = 0;
    int resistance1 = 0;
    int speedC = 0;
    int hp = 0;
    int hitEffect = 0;
    int resistance2 = 0;
    int maxHp = 0;
    int speedA = 0;
    int wanderRadius = 0;
    int speedB = 0;
    int shadowModel = -1;   // -1: none
    IntList subCharacters;  // metatypes; the consumer uses at most 7
    int resistance4 = 0;
    int customValue = 0;
    IntList weapons;  // metatypes; the consumer uses at most 5
};

struct MainCharacter : Character {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int speedF = 0;
    int speedE = 0;
    int speedG = 0;
    int speedD = 0;
    int speedH = 0;
};

struct Bomb : Character {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int reachRadius = 0;
};

struct Treasure : Character {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int rewardItem = 0;
    int facesHero = 0;
    int usesTalkButton = 0;
    int interactionRadius = 0;
    int openFlag = 0;
    int keyItem = 0;
    int talkText = 0;
};

struct IceDemonPure : Character {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int watchedLightId = 0;
    IntList iceWalls;      // object ids
    IntList lightSources;  // object ids
    IntList mirrors;       // object ids
};

struct FinalBossPure : Character {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    IntList teleportPoints;  // object ids
};

struct TriggerZone : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int zoneValue = 0;  // a sound, environment map or dialog id
    int linkedObjectId = 0;
};

struct CameraTriggerZone : TriggerZone {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    OwnedString cameraName;
    int cameraId = 0;
};

struct WorldSwitcher : TriggerZone {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int worldA = 0;  // given to the hero
    int worldB = 0;  // to load
};

struct RespawnPoint : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int valueB = 0;
    IntList patrol;  // object ids
    int remainingSpawns = 0;
    int valueC = 0;
    int valueA = 0;
    int spawnMetatype = 0;
};

struct JumpArea : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int jumpMode = 0;
    int firstElevatorId = 0;
    int secondElevatorId = 0;
};

struct DeadArea : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int killsHero = 0;  // non-zero: true
};

struct Box : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int limitMax = 0;
    int limitMin = 0;
    int xRail = 0;
    int zRail = 0;
};

struct LightSource : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int pitchSteps = 0;  // 45-degree steps
    int yawSteps = 0;
};

struct Mirror : LightSource {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int narrowTilt = 0;
};

struct Elevator : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int initialFloor = 0;
    IntList floorOffsets;
    int elevatorSpeed = 0;
};

struct Door : TriggerZone {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int doorValue1 = 0;
    int doorValue2 = 0;
};

struct TransportMC : TriggerZone {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int chapter = 0;
    int objectId = 0;
    int worldId = 0;
};

struct IronChain : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int secondChainSize = 0;
    int chainTexture = 0;
    int firstChainSize = 0;
    int secondSpeed = 0;
};

struct LightingChain : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int secondChainSize = 0;
    int chainTexture = 0;
    int firstChainSize = 0;
    int segmentCount = 0;
};

struct Weapon : GameObjectBasic {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int damageBonus = 0;
    int weaponNode = 0;
};

struct Attack : GameObjectHeader {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int kind = 0;  // 1 melee, 4 ranged, 8 fist, 16 special
    int fistHitChance = 0;
    int meleeHitChance = 0;
    int rangeHitChance = 0;
    int blowPower = 0;
    int damage = 0;
    int coneAngle = 0;  // degrees
    int angleOffset = 0;
    int reach = 0;
    int projectileMetatype = 0;
    int slowMotionOnKill = 0;
    int effectFlags = 0;  // bit 2: shake on the hit, bit 4: shake on the swing
};

// A metatype of type 31: the header and 23 values, most of them unused by the game.
struct Item : GameObjectHeader {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    static constexpr int kValueCount = 23;
    // Positions of the values the game reads.
    enum Value {
        kEffectValue = 0,
        kInfoText = 8,
        kMaxCount = 13,
        kMaxTraded = 14,
        kFirstBonus = 15,
        kSecondBonus = 16,
        kInfoIcon = 17,
        kPrice = 21,
        kSaveId = 22,
    };

    int values[kValueCount] = {};
};

struct Quest : GameObjectHeader {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int moneyReward = 0;
    int itemReward = -1;
    int giverNpc = 0;
    SVector3 giverPosition;
    int descriptionText = 0;
    int finishText = 0;
    int mainQuest = 0;
    IntList conditions;  // quest-condition metatypes; the consumer uses at most 20
    int nameText = 0;
    int prerequisiteCondition = -1;
    int prerequisiteQuest = -1;
    int visible = 0;
    int timeLimit = 0;
};

struct QuestCondition : GameObjectHeader {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int npc = -1;
    SVector3 gpsPosition;
    int value = 0;
    int doneText = -1;
    int group = -1;
    int requiredCount = 0;
    int showGps = 0;
};

// One world of a chapter's world list.
struct WorldDescriptor {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int reserved[5] = {};
    int environmentMap = 0;
    IntList cameraAnimations;
    int cameraFar = 0;
    int cameraNear = 0;
    IntList cameraTracks;
    int tag = 0;
    // The fog and clear colours are stored blue before green and red; the fog range's first
    // component follows its second.
    int fogAlpha = 0;
    int fogBlue = 0;
    int fogDensity = 0;  // percent
    int fogRangeSecond = 0;
    int fogGreen = 0;
    int fogRed = 0;
    int fogRangeFirst = 0;
    IntList objectLists;
    IntList maps;  // the first is the batched static map; the consumer uses at most 8 others
    int fog = 0;   // non-zero: the world uses fog
    int reserved2 = 0;
    IntList floors;
    IntList cameraFloors;
    int clearAlpha = 0;
    int clearBlue = 0;
    int clearGreen = 0;
    int clearRed = 0;
    int skyBox = -1;
};

// One node of a room map: a world and the worlds that must be loaded with it. The ids are kept
// as stored; the room map checks them.
struct Node {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int worldId = 0;
    IntList neighbours;
};

// The quest list resource: an uninterpreted int, then the quests' metatypes in quest order.
struct QuestList {
    bool Read(DataStream& stream, int size = RecordReader::kStreamEnd);
    bool Read(RecordReader& reader);

    int reserved = 0;
    IntList quests;
};

}  // namespace Structs

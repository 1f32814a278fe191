/*
 * Fills the game's data records from a stream, field by field, in the order in which the lines
 * stand. Each record type has two Read methods: one takes the stream and a size and goes through
 * ReadRecord, the other takes a RecordReader, lets the base part read first where there is one,
 * reads its own fields and ends in SettleRecord. The reader tracks the bytes left in the record,
 * and String and List check their lengths against it before they allocate. OwnedString and IntList
 * own the results.
 */
#include "gameplay/Structs.h"

#include <cstdlib>
#include <new>

namespace Structs {

OwnedString& OwnedString::operator=(OwnedString&& other) noexcept
{
    if (this != &other)
        Reset(other.Take());
    return *this;
}

// Takes over the text, which must come from malloc or be null because it is released with free.
// Passing the pointer already held keeps it instead of freeing it.
void OwnedString::Reset(char* text)
{
    if (m_text != text)
        std::free(m_text);
    m_text = text;
}

IntList::IntList(IntList&& other) noexcept : m_count(other.m_count), m_values(other.Take())
{
    other.m_count = 0;
}

IntList& IntList::operator=(IntList&& other) noexcept
{
    if (this != &other) {
        // Copied before the call because the order in which arguments are evaluated is not fixed;
        // the count must not depend on whether Take has run.
        const int count = other.m_count;
        Reset(other.Take(), count);
        other.m_count = 0;
    }
    return *this;
}

// Takes over an array made with new[], unlike OwnedString, whose text comes from malloc. A null
// array forces the count to 0, so a loop up to the count never touches null.
void IntList::Reset(int* values, int count)
{
    if (m_values != values)
        delete[] m_values;
    m_values = values;
    m_count = values ? count : 0;
}

RecordReader::RecordReader(DataStream& stream, int size) : m_stream(stream)
{
    const int position = stream.Tell();
    const int total = stream.Size();
    // A position outside the stream (a failed seek) leaves nothing to read.
    const int available = position >= 0 && total > position ? total - position : 0;
    // The smaller of the stated size and what the stream holds, never negative: at position 90 of
    // 100 bytes, a size of 24 leaves 10 and a size of -1 leaves 0.
    m_left = size < 0 ? 0 : size < available ? size : available;
}

void RecordReader::Vector(SVector3& vector)
{
    vector.x = Int();
    vector.y = Int();
    vector.z = Int();
}

// The stored form is a length and then that many bytes; the terminator is added here. For a length
// of 5 the buffer has 6 bytes, the zero goes to index 5 and m_left falls by 5.
void RecordReader::String(OwnedString& string)
{
    const int length = Int();
    // After a failed read the length means nothing, and a length beyond m_left would run past the
    // end of the record. The old text is dropped in both cases, so nothing stale stays in the
    // struct.
    if (!m_ok || length < 0 || length > m_left) {
        string.Free();
        fail();
        return;
    }
    // An empty string is no failure: the text is released and the reader stays usable.
    if (length == 0) {
        string.Free();
        return;
    }
    // The length is widened before the addition, so the largest int does not overflow.
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!text || m_stream.Read(text, length) != length) {
        std::free(text);
        string.Free();
        fail();
        return;
    }
    text[length] = '\0';
    m_left -= length;
    string.Reset(text);
}

void RecordReader::List(IntList& list)
{
    // The limit below divides m_left instead of multiplying the count, which could overflow. With
    // 10 bytes left the limit is 2, so a count of 3 fails.
    const int count = Int();
    // Every entry takes four bytes of the record, so the count bounds the allocation.
    if (!m_ok || count < 0 || count > m_left / 4) {
        list.Free();
        fail();
        return;
    }
    // A count of 0 still gets one entry, so an empty list that was read has a non-null array, and
    // null here means only that memory ran out.
    int* values = new (std::nothrow) int[count > 0 ? count : 1];
    if (!values) {
        list.Free();
        fail();
        return;
    }
    for (int i = 0; i < count; ++i)
        values[i] = m_stream.ReadInt();
    m_left -= count * 4;
    list.Reset(values, count);
}

// Here *this has the type of the struct that defines the method, so each type below has its own
// copy; an inherited one would give ReadRecord a GameObjectHeader.
bool GameObjectHeader::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool GameObjectHeader::Read(RecordReader& reader)
{
    type = reader.Int();
    id = reader.Int();
    // The name has a variable length, so the fields after it have no fixed offset and can be found
    // only by reading in order.
    reader.String(name);
    // Runs at each level of a chain: for a Mirror after the header, basic, light source and mirror
    // parts. At the inner levels the derived fields are still unread.
    return SettleRecord(*this, reader);
}

bool GameObjectBasic::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool GameObjectBasic::Read(RecordReader& reader)
{
    // The result is not looked at; reading goes on, and the caller gets the answer of the last
    // SettleRecord.
    GameObjectHeader::Read(reader);
    animatorResId = reader.Int();
    reader.List(graph);
    collisionResponse = reader.Int();
    flags = reader.Int();
    meshResId = reader.Int();
    speed = reader.Int();
    reader.Vector(position);
    pushLevel = reader.Int();
    radius = reader.Int();
    questFrom = reader.Int();
    questTo = reader.Int();
    questIndex = reader.Int();
    hideEffectId = reader.Int();
    reader.Vector(rotation);
    reader.Vector(scale);
    drawObb = reader.Int();
    cullDistance = reader.Int();
    return SettleRecord(*this, reader);
}

bool Character::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Character::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    ghostHpValue = reader.Int();
    ghostHpCount = reader.Int();
    ghostMoneyValue = reader.Int();
    ghostMoneyCount = reader.Int();
    reader.List(attacks);
    sightRange = reader.Int();
    targetPriority = reader.Int();
    bodyKind = reader.Int();
    blockBlowRate = reader.Int();
    blockEffect = reader.Int();
    blockFistRate = reader.Int();
    blockMeleeRate = reader.Int();
    blockRangeRate = reader.Int();
    knockEffect = reader.Int();
    deadEffect = reader.Int();
    // Related fields do not stand together in the record: resistance2 comes after hitEffect and
    // resistance4 after the subCharacters list, so regrouping these lines would break the layout.
    resistance1 = reader.Int();
    speedC = reader.Int();
    hp = reader.Int();
    hitEffect = reader.Int();
    resistance2 = reader.Int();
    maxHp = reader.Int();
    speedA = reader.Int();
    wanderRadius = reader.Int();
    speedB = reader.Int();
    shadowModel = reader.Int();
    reader.List(subCharacters);
    resistance4 = reader.Int();
    customValue = reader.Int();
    reader.List(weapons);
    return SettleRecord(*this, reader);
}

bool MainCharacter::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool MainCharacter::Read(RecordReader& reader)
{
    Character::Read(reader);
    // The order F, E, G, D, H is the stored one. All five are plain integers, so swapped lines
    // would still read without an error and give wrong speeds.
    speedF = reader.Int();
    speedE = reader.Int();
    speedG = reader.Int();
    speedD = reader.Int();
    speedH = reader.Int();
    return SettleRecord(*this, reader);
}

bool Bomb::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Bomb::Read(RecordReader& reader)
{
    Character::Read(reader);
    reachRadius = reader.Int();
    return SettleRecord(*this, reader);
}

bool Treasure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Treasure::Read(RecordReader& reader)
{
    Character::Read(reader);
    rewardItem = reader.Int();
    facesHero = reader.Int();
    usesTalkButton = reader.Int();
    interactionRadius = reader.Int();
    openFlag = reader.Int();
    keyItem = reader.Int();
    talkText = reader.Int();
    return SettleRecord(*this, reader);
}

bool IceDemonPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool IceDemonPure::Read(RecordReader& reader)
{
    Character::Read(reader);
    watchedLightId = reader.Int();
    // Each list brings its own count. Two walls, no light sources and one mirror take three counts
    // and three entries, 24 bytes in all.
    reader.List(iceWalls);
    reader.List(lightSources);
    reader.List(mirrors);
    return SettleRecord(*this, reader);
}

bool FinalBossPure::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool FinalBossPure::Read(RecordReader& reader)
{
    Character::Read(reader);
    reader.List(teleportPoints);
    return SettleRecord(*this, reader);
}

bool TriggerZone::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool TriggerZone::Read(RecordReader& reader)
{
    // Four types start with this part: CameraTriggerZone, WorldSwitcher, Door and TransportMC. A
    // field added here moves the fields of all four.
    GameObjectBasic::Read(reader);
    zoneValue = reader.Int();
    linkedObjectId = reader.Int();
    return SettleRecord(*this, reader);
}

bool CameraTriggerZone::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool CameraTriggerZone::Read(RecordReader& reader)
{
    TriggerZone::Read(reader);
    reader.String(cameraName);
    cameraId = reader.Int();
    return SettleRecord(*this, reader);
}

bool WorldSwitcher::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool WorldSwitcher::Read(RecordReader& reader)
{
    TriggerZone::Read(reader);
    worldA = reader.Int();
    worldB = reader.Int();
    return SettleRecord(*this, reader);
}

bool RespawnPoint::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool RespawnPoint::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    valueB = reader.Int();
    reader.List(patrol);
    remainingSpawns = reader.Int();
    valueC = reader.Int();
    valueA = reader.Int();
    spawnMetatype = reader.Int();
    return SettleRecord(*this, reader);
}

bool JumpArea::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool JumpArea::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    jumpMode = reader.Int();
    firstElevatorId = reader.Int();
    secondElevatorId = reader.Int();
    return SettleRecord(*this, reader);
}

bool DeadArea::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool DeadArea::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    killsHero = reader.Int();
    return SettleRecord(*this, reader);
}

bool Box::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Box::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    limitMax = reader.Int();
    limitMin = reader.Int();
    xRail = reader.Int();
    zRail = reader.Int();
    return SettleRecord(*this, reader);
}

bool LightSource::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool LightSource::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    pitchSteps = reader.Int();
    yawSteps = reader.Int();
    return SettleRecord(*this, reader);
}

bool Mirror::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Mirror::Read(RecordReader& reader)
{
    LightSource::Read(reader);
    narrowTilt = reader.Int();
    return SettleRecord(*this, reader);
}

bool Elevator::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Elevator::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    initialFloor = reader.Int();
    reader.List(floorOffsets);
    elevatorSpeed = reader.Int();
    return SettleRecord(*this, reader);
}

bool Door::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Door::Read(RecordReader& reader)
{
    TriggerZone::Read(reader);
    doorValue1 = reader.Int();
    doorValue2 = reader.Int();
    return SettleRecord(*this, reader);
}

bool TransportMC::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool TransportMC::Read(RecordReader& reader)
{
    TriggerZone::Read(reader);
    chapter = reader.Int();
    objectId = reader.Int();
    worldId = reader.Int();
    return SettleRecord(*this, reader);
}

bool IronChain::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool IronChain::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    secondChainSize = reader.Int();
    chainTexture = reader.Int();
    firstChainSize = reader.Int();
    // LightingChain has the same layout up to this integer, where it reads segmentCount instead.
    // The two records are equally long, so a mix-up would not show in the size.
    secondSpeed = reader.Int();
    return SettleRecord(*this, reader);
}

bool LightingChain::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool LightingChain::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    secondChainSize = reader.Int();
    chainTexture = reader.Int();
    firstChainSize = reader.Int();
    segmentCount = reader.Int();
    return SettleRecord(*this, reader);
}

bool Weapon::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Weapon::Read(RecordReader& reader)
{
    GameObjectBasic::Read(reader);
    damageBonus = reader.Int();
    weaponNode = reader.Int();
    return SettleRecord(*this, reader);
}

bool Attack::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Attack::Read(RecordReader& reader)
{
    // Starts from the header, not from GameObjectBasic, so an attack record has no position, flags
    // or mesh; twelve integers follow.
    GameObjectHeader::Read(reader);
    kind = reader.Int();
    fistHitChance = reader.Int();
    meleeHitChance = reader.Int();
    rangeHitChance = reader.Int();
    blowPower = reader.Int();
    damage = reader.Int();
    coneAngle = reader.Int();
    angleOffset = reader.Int();
    reach = reader.Int();
    projectileMetatype = reader.Int();
    slowMotionOnKill = reader.Int();
    effectFlags = reader.Int();
    return SettleRecord(*this, reader);
}

bool Item::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Item::Read(RecordReader& reader)
{
    GameObjectHeader::Read(reader);
    // The length of the array sets how many integers are read, so resizing it changes the record
    // layout.
    for (int& value : values)
        value = reader.Int();
    return SettleRecord(*this, reader);
}

bool Quest::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Quest::Read(RecordReader& reader)
{
    GameObjectHeader::Read(reader);
    moneyReward = reader.Int();
    itemReward = reader.Int();
    giverNpc = reader.Int();
    reader.Vector(giverPosition);
    descriptionText = reader.Int();
    finishText = reader.Int();
    mainQuest = reader.Int();
    reader.List(conditions);
    nameText = reader.Int();
    prerequisiteCondition = reader.Int();
    prerequisiteQuest = reader.Int();
    visible = reader.Int();
    timeLimit = reader.Int();
    return SettleRecord(*this, reader);
}

bool QuestCondition::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool QuestCondition::Read(RecordReader& reader)
{
    GameObjectHeader::Read(reader);
    npc = reader.Int();
    reader.Vector(gpsPosition);
    value = reader.Int();
    doneText = reader.Int();
    group = reader.Int();
    requiredCount = reader.Int();
    showGps = reader.Int();
    return SettleRecord(*this, reader);
}

bool WorldDescriptor::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool WorldDescriptor::Read(RecordReader& reader)
{
    // No header comes first: a world record has no type, id or name. The reserved integers still
    // have to be read to bring the stream to environmentMap.
    for (int& value : reserved)
        value = reader.Int();
    environmentMap = reader.Int();
    reader.List(cameraAnimations);
    cameraFar = reader.Int();
    cameraNear = reader.Int();
    reader.List(cameraTracks);
    tag = reader.Int();
    // The fog colour is split up: density and the second range stand between blue and green, and
    // the first range follows red.
    fogAlpha = reader.Int();
    fogBlue = reader.Int();
    fogDensity = reader.Int();
    fogRangeSecond = reader.Int();
    fogGreen = reader.Int();
    fogRed = reader.Int();
    fogRangeFirst = reader.Int();
    reader.List(objectLists);
    reader.List(maps);
    fog = reader.Int();
    reserved2 = reader.Int();
    reader.List(floors);
    reader.List(cameraFloors);
    clearAlpha = reader.Int();
    clearBlue = reader.Int();
    clearGreen = reader.Int();
    clearRed = reader.Int();
    skyBox = reader.Int();
    return SettleRecord(*this, reader);
}

bool Node::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool Node::Read(RecordReader& reader)
{
    worldId = reader.Int();
    reader.List(neighbours);
    return SettleRecord(*this, reader);
}

bool QuestList::Read(DataStream& stream, int size)
{
    return ReadRecord(*this, stream, size);
}

bool QuestList::Read(RecordReader& reader)
{
    // Read even though it is reserved; otherwise it would be taken for the count of the list.
    reserved = reader.Int();
    reader.List(quests);
    return SettleRecord(*this, reader);
}

}  // namespace Structs

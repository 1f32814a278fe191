// Every record kind read back from bytes laid out field by field: the file order, the record's
// end, empty strings and lists, reading again, records back to back, buffers taken by a
// consumer, and the layouts whose order is easy to get wrong (fog, scale, item values).
#include "gameplay/Structs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StructsTestSupport.h"
#include "generic/io/FileStream.h"
#include "testsupport/TempDir.h"

namespace {

using namespace structs_test;

using AllRecords = ::testing::Types<
    Structs::GameObjectHeader, Structs::GameObjectBasic, Structs::Character, Structs::MainCharacter,
    Structs::Bomb, Structs::Treasure, Structs::IceDemonPure, Structs::FinalBossPure,
    Structs::TriggerZone, Structs::CameraTriggerZone, Structs::WorldSwitcher, Structs::RespawnPoint,
    Structs::JumpArea, Structs::DeadArea, Structs::Box, Structs::LightSource, Structs::Mirror,
    Structs::Elevator, Structs::Door, Structs::TransportMC, Structs::IronChain,
    Structs::LightingChain, Structs::Weapon, Structs::Attack, Structs::Item, Structs::Quest,
    Structs::QuestCondition, Structs::WorldDescriptor, Structs::Node, Structs::QuestList>;

template <class R> class StructsRecordTest : public ::testing::Test {
protected:
    const Layout<R> layout = LayoutOf<R>::Get();
};

TYPED_TEST_SUITE(StructsRecordTest, AllRecords);

TYPED_TEST(StructsRecordTest, ReadsEveryFieldInFileOrder)
{
    const Bytes bytes = write(this->layout);
    ByteStream stream(bytes);
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream()));
    EXPECT_EQ(stream.Stream().Tell(), bytes.Size());
    expectFields(record, this->layout);
}

TYPED_TEST(StructsRecordTest, ReadsUpToTheRecordSizeAndNoFurther)
{
    const Bytes bytes = write(this->layout);
    ByteStream stream(Bytes().Append(bytes).Int(0x5EED));
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream(), bytes.Size()));
    EXPECT_EQ(stream.Stream().Tell(), bytes.Size());
    expectFields(record, this->layout);
    EXPECT_EQ(stream.Stream().ReadInt(), 0x5EED);
}

// A record stored longer than its fields reads whole and stops at its last field, which is how
// the consumer sees that it must realign.
TYPED_TEST(StructsRecordTest, StopsAtItsLastFieldInALongerEntry)
{
    const Bytes bytes = write(this->layout);
    ByteStream stream(Bytes().Append(bytes).Int(7).Int(8));
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream(), bytes.Size() + 8));
    EXPECT_EQ(stream.Stream().Tell(), bytes.Size());
    expectFields(record, this->layout);
}

TYPED_TEST(StructsRecordTest, EmptyStringsHaveNoBufferAndEmptyListsAnArray)
{
    FillOptions options;
    options.emptyStrings = true;
    options.emptyLists = true;
    const Bytes bytes = write(this->layout, options);
    ByteStream stream(bytes);
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream()));
    EXPECT_EQ(stream.Stream().Tell(), bytes.Size());
    expectFields(record, this->layout, options);
}

TYPED_TEST(StructsRecordTest, ReadingAgainReplacesEveryBuffer)
{
    FillOptions second;
    second.seed = 2;
    ByteStream stream(Bytes().Append(write(this->layout)).Append(write(this->layout, second)));
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream()));
    ASSERT_TRUE(record.Read(stream.Stream()));
    expectFields(record, this->layout, second);
}

// An empty string or list read over a full one leaves no stale buffer behind.
TYPED_TEST(StructsRecordTest, ReadingEmptyFieldsAgainDropsTheOldOnes)
{
    FillOptions empty;
    empty.emptyStrings = true;
    empty.emptyLists = true;
    ByteStream stream(Bytes().Append(write(this->layout)).Append(write(this->layout, empty)));
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream()));
    ASSERT_TRUE(record.Read(stream.Stream()));
    expectFields(record, this->layout, empty);
}

TYPED_TEST(StructsRecordTest, RecordsFollowEachOtherWithoutPadding)
{
    FillOptions second;
    second.seed = 3;
    const Bytes first = write(this->layout);
    ByteStream stream(Bytes().Append(first).Append(write(this->layout, second)));
    TypeParam a;
    TypeParam b;
    ASSERT_TRUE(a.Read(stream.Stream(), first.Size()));
    ASSERT_TRUE(b.Read(stream.Stream()));
    expectFields(a, this->layout);
    expectFields(b, this->layout, second);
}

// Loaders receive const records and take the buffers they keep; what they took is theirs and
// the record no longer frees it.
TYPED_TEST(StructsRecordTest, ConsumersTakeBuffersFromAConstRecord)
{
    ByteStream stream(write(this->layout));
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream()));
    const TypeParam& loaded = record;
    const std::vector<Value> expected = values(this->layout, FillOptions());
    for (size_t i = 0; i < this->layout.size(); ++i) {
        const Field<TypeParam>& field = this->layout[i];
        SCOPED_TRACE(field.name);
        const void* member = field.member(loaded);
        if (field.kind == Kind::String) {
            char* text = static_cast<const Structs::OwnedString*>(member)->Take();
            EXPECT_STREQ(text, expected[i].text.c_str());
            std::free(text);
        } else if (field.kind == Kind::List) {
            const auto& list = *static_cast<const Structs::IntList*>(member);
            const int count = list.Count();
            int* values = list.Take();
            ASSERT_NE(values, nullptr);
            EXPECT_EQ(std::vector<int>(values, values + count), expected[i].ints);
            delete[] values;
            // The count stays for a consumer that takes the array first.
            EXPECT_EQ(list.Values(), nullptr);
            EXPECT_EQ(list.Count(), count);
            EXPECT_EQ(list.At(0), -1);
        }
    }
    for (const Field<TypeParam>& field : this->layout) {
        if (field.kind == Kind::String) {
            EXPECT_EQ(static_cast<const Structs::OwnedString*>(field.member(loaded))->Get(),
                      nullptr);
        }
    }
}

TYPED_TEST(StructsRecordTest, MovingARecordMovesItsBuffers)
{
    ByteStream stream(write(this->layout));
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream()));
    TypeParam moved(std::move(record));
    expectFields(moved, this->layout);
    expectNoBuffers(record, this->layout);
    TypeParam assigned;
    assigned = std::move(moved);
    expectFields(assigned, this->layout);
    expectNoBuffers(moved, this->layout);
}

// The object swaps y and z when it applies the scale; the record keeps the file's order.
TEST(StructsTest, ScaleIsKeptInFileOrder)
{
    const Layout<Structs::GameObjectBasic> layout = LayoutOf<Structs::GameObjectBasic>::Get();
    Bytes bytes;
    for (const auto& field : layout) {
        const std::string name = field.name;
        if (name == "scale")
            bytes.Int(100).Int(50).Int(200);
        else if (field.kind == Kind::Vector)
            bytes.Int(0).Int(0).Int(0);
        else if (field.kind == Kind::Int)
            bytes.Int(0);
        else
            bytes.Int(0);  // empty name, empty graph
    }
    ByteStream stream(bytes);
    Structs::GameObjectBasic record;
    ASSERT_TRUE(record.Read(stream.Stream()));
    EXPECT_EQ(record.scale.x, 100);
    EXPECT_EQ(record.scale.y, 50);
    EXPECT_EQ(record.scale.z, 200);
}

// A world descriptor written out by hand in file order, with the fog and clear colours stored
// blue before green and red and the fog range's first component after its second.
TEST(StructsTest, WorldDescriptorFogAndClearColoursLandInTheirFields)
{
    Bytes bytes;
    bytes.Int(1).Int(2).Int(3).Int(4).Int(5);  // reserved
    bytes.Int(77);                             // environment map
    bytes.List({500, 501});                    // camera animations
    bytes.Int(3000).Int(10);                   // camera far, near
    bytes.List({600});                         // camera tracks
    bytes.Int(9);                              // tag
    bytes.Int(255).Int(40);                    // fog alpha, blue
    bytes.Int(35);                             // fog density
    bytes.Int(1800);                           // fog range, second component
    bytes.Int(50).Int(60);                     // fog green, red
    bytes.Int(200);                            // fog range, first component
    bytes.List({700, 701});                    // object lists
    bytes.List({800, 801, 802});               // maps
    bytes.Int(1).Int(-7);                      // fog on, reserved
    bytes.List({900});                         // floors
    bytes.List({});                            // camera floors
    bytes.Int(128).Int(11).Int(22).Int(33);    // clear alpha, blue, green, red
    bytes.Int(-1);                             // no sky box
    ByteStream stream(bytes);
    Structs::WorldDescriptor world;
    ASSERT_TRUE(world.Read(stream.Stream()));
    EXPECT_EQ(stream.Stream().Tell(), bytes.Size());
    EXPECT_EQ(world.environmentMap, 77);
    EXPECT_EQ(world.cameraFar, 3000);
    EXPECT_EQ(world.cameraNear, 10);
    EXPECT_EQ(world.fogAlpha, 255);
    EXPECT_EQ(world.fogBlue, 40);
    EXPECT_EQ(world.fogGreen, 50);
    EXPECT_EQ(world.fogRed, 60);
    EXPECT_EQ(world.fogDensity, 35);
    EXPECT_EQ(world.fogRangeFirst, 200);
    EXPECT_EQ(world.fogRangeSecond, 1800);
    EXPECT_EQ(world.fog, 1);
    EXPECT_EQ(world.clearAlpha, 128);
    EXPECT_EQ(world.clearBlue, 11);
    EXPECT_EQ(world.clearGreen, 22);
    EXPECT_EQ(world.clearRed, 33);
    EXPECT_EQ(world.skyBox, -1);
    EXPECT_EQ(world.maps.Count(), 3);
    EXPECT_EQ(world.maps.At(0), 800);
    EXPECT_EQ(world.objectLists.At(1), 701);
    EXPECT_EQ(world.cameraFloors.Count(), 0);
    EXPECT_NE(world.cameraFloors.Values(), nullptr);
}

TEST(StructsTest, ItemValuesAreNamedByTheirPosition)
{
    Bytes bytes;
    bytes.Int(31).Int(5).Text("Potion_small");
    for (int i = 1; i <= Structs::Item::kValueCount; ++i)
        bytes.Int(i * 100);
    ByteStream stream(bytes);
    Structs::Item item;
    ASSERT_TRUE(item.Read(stream.Stream()));
    EXPECT_EQ(item.type, 31);
    EXPECT_STREQ(item.name.Get(), "Potion_small");
    // 1-based positions among the 23 values
    EXPECT_EQ(item.values[Structs::Item::kEffectValue], 100);
    EXPECT_EQ(item.values[Structs::Item::kInfoText], 900);
    EXPECT_EQ(item.values[Structs::Item::kMaxCount], 1400);
    EXPECT_EQ(item.values[Structs::Item::kMaxTraded], 1500);
    EXPECT_EQ(item.values[Structs::Item::kFirstBonus], 1600);
    EXPECT_EQ(item.values[Structs::Item::kSecondBonus], 1700);
    EXPECT_EQ(item.values[Structs::Item::kInfoIcon], 1800);
    EXPECT_EQ(item.values[Structs::Item::kPrice], 2200);
    EXPECT_EQ(item.values[Structs::Item::kSaveId], 2300);
}

TEST(StructsTest, AMetatypeMarkedSkippedKeepsItsTypeAndName)
{
    ByteStream stream(Bytes().Int(-1).Int(-1).Text("Filler_12"));
    Structs::GameObjectHeader header;
    ASSERT_TRUE(header.Read(stream.Stream()));
    EXPECT_EQ(header.type, -1);
    EXPECT_EQ(header.id, -1);
    EXPECT_STREQ(header.name.Get(), "Filler_12");
}

// Bytes of the name are copied as they are, a zero byte included, and the copy is terminated.
TEST(StructsTest, NameBytesAreCopiedAndTerminated)
{
    const std::string stored("Go\0b", 4);
    ByteStream stream(Bytes().Int(10).Int(2).Text(stored));
    Structs::GameObjectHeader header;
    ASSERT_TRUE(header.Read(stream.Stream()));
    EXPECT_EQ(std::memcmp(header.name.Get(), "Go\0b\0", 5), 0);
}

TEST(StructsTest, QuestListAndRoomNodeKeepTheirIdsAsStored)
{
    ByteStream quests(Bytes().Int(12345).List({4000, 4001, 4002}));
    Structs::QuestList list;
    ASSERT_TRUE(list.Read(quests.Stream()));
    EXPECT_EQ(list.reserved, 12345);
    EXPECT_EQ(list.quests.Count(), 3);
    EXPECT_EQ(list.quests.At(2), 4002);
    EXPECT_EQ(list.quests.At(3), -1);

    // Out-of-range neighbours are the room map's to drop; the node keeps what it read.
    ByteStream nodes(Bytes().Int(4).List({-1, 3, 30}));
    Structs::Node node;
    ASSERT_TRUE(node.Read(nodes.Stream()));
    EXPECT_EQ(node.worldId, 4);
    EXPECT_EQ(std::vector<int>(node.neighbours.Values(), node.neighbours.Values() + 3),
              (std::vector<int>{-1, 3, 30}));
}

// Through a file stream, whose window holds a block of the file at a time: records larger than
// a block and records across block borders read as from memory.
TEST(StructsTest, RecordsReadThroughAFileAcrossItsBlocks)
{
    using R = Structs::Character;
    const Layout<R> layout = LayoutOf<R>::Get();
    Bytes file;
    std::vector<FillOptions> options;
    std::vector<int> sizes;
    for (int seed = 1; seed <= 12; ++seed) {
        FillOptions o;
        o.seed = seed * 7;
        options.push_back(o);
        const Bytes record = write(layout, o);
        sizes.push_back(record.Size());
        file.Int(record.Size()).Append(record);
    }
    // One large record: a graph list of 3000 ints spans blocks by itself.
    Bytes big;
    std::vector<int> graph(3000);
    for (int i = 0; i < 3000; ++i)
        graph[i] = i * 3;
    big.Int(10).Int(77).Text(std::string(5000, 'n')).Int(-1).List(graph);
    // four ints, the position, six ints, rotation and scale, the last two ints
    for (int i = 0; i < 13; ++i)
        big.Int(i);
    for (int i = 0; i < 2; ++i)
        big.Int(i).Int(i).Int(i);
    big.Int(1).Int(2);
    file.Int(big.Size()).Append(big);

    testsupport::TempDir dir;
    const std::string path = dir.write("records.bin", file.Get());
    FileStream fileStream(path.c_str(), FileStream::kModeRead);
    ASSERT_TRUE(fileStream.IsValid());
    DataStream stream(fileStream, DataStream::ENDIAN_LITTLE);
    for (size_t i = 0; i < options.size(); ++i) {
        SCOPED_TRACE(i);
        const int size = stream.ReadInt();
        ASSERT_EQ(size, sizes[i]);
        const int start = stream.Tell();
        R record;
        ASSERT_TRUE(record.Read(stream, size));
        EXPECT_EQ(stream.Tell(), start + size);
        expectFields(record, layout, options[i]);
    }
    const int size = stream.ReadInt();
    Structs::GameObjectBasic basic;
    ASSERT_TRUE(basic.Read(stream, size));
    EXPECT_EQ(std::string(basic.name.Get()), std::string(5000, 'n'));
    ASSERT_EQ(basic.graph.Count(), 3000);
    EXPECT_EQ(std::vector<int>(basic.graph.Values(), basic.graph.Values() + 3000), graph);
    EXPECT_EQ(basic.cullDistance, 2);
    EXPECT_EQ(stream.Tell(), file.Size());
}

}  // namespace

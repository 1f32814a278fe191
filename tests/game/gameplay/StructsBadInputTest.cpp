// Records that do not fit their bytes build nothing: every prefix of every record kind, counts
// and lengths that are negative, huge or past the record, sizes that leave nothing. The reader
// never moves past the record's end, so the consumer's realignment always lands on the next
// entry. Run under ASan and UBSan, these also prove nothing is read out of bounds, allocated
// from a bad count or leaked on the way out.
#include "gameplay/Structs.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "StructsTestSupport.h"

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

template <class R> class StructsBadInputTest : public ::testing::Test {
protected:
    const Layout<R> layout = LayoutOf<R>::Get();
};

TYPED_TEST_SUITE(StructsBadInputTest, AllRecords);

// Cut anywhere, by the stored size (the bytes after it are there) or by the end of the data.
TYPED_TEST(StructsBadInputTest, EveryPrefixBuildsNothing)
{
    const Bytes bytes = write(this->layout);
    const std::vector<unsigned char>& all = bytes.Get();
    for (int cut = 0; cut < bytes.Size(); ++cut) {
        SCOPED_TRACE(cut);
        {
            ByteStream stream(bytes);
            TypeParam record;
            EXPECT_FALSE(record.Read(stream.Stream(), cut));
            expectNoBuffers(record, this->layout);
            EXPECT_LE(stream.Stream().Tell(), cut);
        }
        {
            ByteStream stream(std::vector<unsigned char>(all.begin(), all.begin() + cut));
            TypeParam record;
            EXPECT_FALSE(record.Read(stream.Stream()));
            expectNoBuffers(record, this->layout);
        }
    }
}

// Every count and length of the record replaced by one that cannot be right.
TYPED_TEST(StructsBadInputTest, BadCountsAndLengthsBuildNothing)
{
    const int size = write(this->layout).Size();
    const int bad[] = {-1, -4, INT_MIN, INT_MAX, INT_MAX / 4, INT_MAX / 4 + 1, size, size / 4 + 1};
    int checked = 0;
    for (size_t field = 0; field < this->layout.size(); ++field) {
        const Kind kind = this->layout[field].kind;
        if (kind != Kind::String && kind != Kind::List)
            continue;
        for (int count : bad) {
            SCOPED_TRACE(std::string(this->layout[field].name) + " " + std::to_string(count));
            FillOptions options;
            options.badField = static_cast<int>(field);
            options.badCount = count;
            const Bytes bytes = write(this->layout, options);
            ByteStream stream(bytes);
            TypeParam record;
            EXPECT_FALSE(record.Read(stream.Stream(), bytes.Size()));
            expectNoBuffers(record, this->layout);
            EXPECT_LE(stream.Stream().Tell(), bytes.Size());
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// A count that fits the data behind the record but not the record itself does not borrow the
// next entry's bytes.
TYPED_TEST(StructsBadInputTest, ACountDoesNotReachIntoTheNextEntry)
{
    FillOptions options;
    options.emptyLists = true;
    options.emptyStrings = true;
    const Bytes fitting = write(this->layout, options);
    for (size_t field = 0; field < this->layout.size(); ++field) {
        const Kind kind = this->layout[field].kind;
        if (kind != Kind::String && kind != Kind::List)
            continue;
        SCOPED_TRACE(this->layout[field].name);
        FillOptions grown = options;
        grown.badField = static_cast<int>(field);
        grown.badCount = 2;
        const Bytes bytes = write(this->layout, grown);
        // Plenty of bytes follow the record: another whole record.
        ByteStream stream(Bytes().Append(bytes).Append(write(this->layout)));
        TypeParam record;
        EXPECT_FALSE(record.Read(stream.Stream(), bytes.Size()));
        expectNoBuffers(record, this->layout);
        EXPECT_LE(stream.Stream().Tell(), bytes.Size());
    }
    ByteStream stream(fitting);
    TypeParam record;
    EXPECT_TRUE(record.Read(stream.Stream(), fitting.Size()));
}

TYPED_TEST(StructsBadInputTest, NoBytesToReadBuildsNothing)
{
    const Bytes bytes = write(this->layout);
    for (int size : {0, -1, -4, INT_MIN}) {
        SCOPED_TRACE(size);
        ByteStream stream(bytes);
        TypeParam record;
        EXPECT_FALSE(record.Read(stream.Stream(), size));
        EXPECT_EQ(stream.Stream().Tell(), 0);
    }
    ByteStream stream(bytes);
    stream.Stream().Seek(0, 2);
    TypeParam record;
    EXPECT_FALSE(record.Read(stream.Stream()));
}

// A record read again that does not fit drops what the earlier read left in it.
TYPED_TEST(StructsBadInputTest, AFailedReadDropsTheEarlierContent)
{
    const Bytes bytes = write(this->layout);
    ByteStream stream(Bytes().Append(bytes).Append(bytes));
    TypeParam record;
    ASSERT_TRUE(record.Read(stream.Stream(), bytes.Size()));
    EXPECT_FALSE(record.Read(stream.Stream(), bytes.Size() - 1));
    expectNoBuffers(record, this->layout);
}

// The exact boundary: a list or string that ends on the record's last byte fits, one more does
// not.
TEST(StructsBoundaryTest, ListsAndStringsMayEndOnTheLastByte)
{
    {
        ByteStream stream(Bytes().Int(3).List({1, 2, 3}));
        Structs::Node node;
        EXPECT_TRUE(node.Read(stream.Stream()));
        EXPECT_EQ(node.neighbours.Count(), 3);
    }
    {
        ByteStream stream(Bytes().Int(3).Int(4).Int(1).Int(2).Int(3));
        Structs::Node node;
        EXPECT_FALSE(node.Read(stream.Stream()));
        EXPECT_EQ(node.neighbours.Values(), nullptr);
    }
    {
        ByteStream stream(Bytes().Int(1).Int(2).Text("abcd"));
        Structs::GameObjectHeader header;
        EXPECT_TRUE(header.Read(stream.Stream()));
        EXPECT_STREQ(header.name.Get(), "abcd");
    }
    {
        ByteStream stream(Bytes().Int(1).Int(2).Int(5).Int(0x64636261));
        Structs::GameObjectHeader header;
        EXPECT_FALSE(header.Read(stream.Stream()));
        EXPECT_EQ(header.name.Get(), nullptr);
    }
}

// Fields a consumer reads itself through the reader stop at the record's end too.
TEST(StructsBoundaryTest, ARecordReaderIsSpentAtTheEnd)
{
    ByteStream stream(Bytes().Int(1).Int(2).Int(3));
    Structs::RecordReader reader(stream.Stream(), 8);
    EXPECT_EQ(reader.Left(), 8);
    EXPECT_EQ(reader.Int(), 1);
    EXPECT_EQ(reader.Int(), 2);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.Int(), 0);
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(stream.Stream().Tell(), 8);
    Structs::IntList list;
    reader.List(list);
    EXPECT_EQ(list.Values(), nullptr);
    EXPECT_EQ(stream.Stream().ReadInt(), 3);
}

}  // namespace

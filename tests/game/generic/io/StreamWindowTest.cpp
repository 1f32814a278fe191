// Typed reads through the wrapped stream's read window: values that end on, straddle and start
// after a window's edge, short values at the stream's end, peeks, seeks and tells in any order,
// writes between reads and the wrapped stream used directly, on every kind of stream and in both
// byte orders. Each result is checked against a model that holds the bytes as a plain array and
// moves as each kind of stream is specified to move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/io/FileStream.h"
#include "generic/io/PackedFile.h"
#include "talvek/AppPath.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

constexpr int kWindow = FileStream::kWindowSize;
// Two windows of a file and three bytes: the last int of the stream is short.
constexpr int kLength = 2 * kWindow + 3;

// Each byte is the top byte of a 32-bit product, so neighbours differ irregularly: 0x00, 0x9E,
// 0x3C. A value read one byte off, or from the same place in another window, is then unlikely to
// match by chance.
std::string streamBytes()
{
    std::string bytes(kLength, '\0');
    for (int i = 0; i < kLength; ++i)
        bytes[i] = static_cast<char>(static_cast<uint32_t>(i) * 2654435761u >> 24);
    return bytes;
}

// How a read at the end comes out: the bytes left, or nothing unless all are there.
enum class End { kShort, kAllOrNothing };
// Where a seek may go: inside a memory buffer's content, anywhere from 0 on for a file, anywhere
// at all for a packed file in memory.
enum class Seeks { kBuffer, kFile, kMemory };

// Tells open() which stream to build. The last one puts a DataStream over a lent buffer and hands
// that out as the stream to wrap.
enum class Source { kLentBuffer, kOwnedBuffer, kPlainFile, kPackedFile, kBehindDataStream };

// What a write does: grow the content, overwrite what is there (a lent buffer: the walk writes
// only what fits), or nothing (a packed file in memory).
enum class Writes { kGrow, kInPlace, kNever };

// One row describes a stream by its rules: `source` steers open(), while `end`, `seeks` and
// `writes` steer the model. A new kind of stream needs a row whose rules match what it really
// does, or the comparisons fail.
struct Kind {
    const char* name;
    Source source;
    End end;
    Seeks seeks;
    Writes writes;
};

// Two tests below pick kKinds[0] as the lent buffer and kKinds[1] as the owned one, so these rows
// keep their places.
const Kind kKinds[] = {
    {"lent buffer", Source::kLentBuffer, End::kShort, Seeks::kBuffer, Writes::kInPlace},
    {"owned buffer", Source::kOwnedBuffer, End::kShort, Seeks::kBuffer, Writes::kGrow},
    {"plain file", Source::kPlainFile, End::kShort, Seeks::kFile, Writes::kGrow},
    {"packed file in memory", Source::kPackedFile, End::kAllOrNothing, Seeks::kMemory,
     Writes::kNever},
    // A stream without a window of its own: every value goes through Read.
    {"lent buffer behind another data stream", Source::kBehindDataStream, End::kShort,
     Seeks::kBuffer, Writes::kInPlace},
};

// The sum is formed in 64 bits and only then limited: 2147483652 becomes 2147483647.
int clampToInt(long long value)
{
    return static_cast<int>(std::min<long long>(std::max<long long>(value, INT32_MIN), INT32_MAX));
}

// The model knows nothing of windows: its position is where the reader stands, which is what Tell
// has to report at any time. Each operation on the real stream is repeated once on the model, so
// the two stay in step. The position is 64 bits wide so that adding an offset cannot overflow.
class Model {
public:
    Model(const Kind& kind, std::string bytes) : m_kind(kind), m_bytes(std::move(bytes)) {}

    long long position() const { return m_position; }
    int size() const { return static_cast<int>(m_bytes.size()); }

    // Bytes that a read of `count` takes at the position.
    int taken(int count) const
    {
        // Only a file or a packed file in memory can stand behind the end, and only the latter
        // before the start. Neither gets any bytes there.
        if (m_position < 0 || m_position >= size())
            return 0;
        // With 3 bytes left, a read of 4 takes 3 from a buffer or a plain file and 0 from a packed
        // file in memory.
        const long long left = size() - m_position;
        if (m_kind.end == End::kShort)
            return static_cast<int>(std::min<long long>(count, left));
        return count <= left ? count : 0;
    }
    std::string read(int count)
    {
        const int got = taken(count);
        // With nothing to read the position may lie outside the string, where substr would throw,
        // so it is replaced by 0.
        std::string bytes =
            m_bytes.substr(static_cast<size_t>(got ? m_position : 0), static_cast<size_t>(got));
        m_position += got;
        return bytes;
    }
    // A value of `count` bytes in the byte order, the bytes not read 0.
    uint32_t value(int count, bool big, bool peek)
    {
        std::string bytes;
        // A peek leaves the position alone and needs all its bytes on every kind of stream: with 3
        // bytes left a 4-byte peek is 0, even where a read would return the 3.
        if (!peek)
            bytes = read(count);
        else if (m_position >= 0 && m_position + count <= size())
            bytes = m_bytes.substr(static_cast<size_t>(m_position), static_cast<size_t>(count));
        // Missing bytes count as zeros behind those that were read. With AA BB CC left, an int is
        // 0x00CCBBAA in little-endian order and 0xAABBCC00 in big-endian order.
        bytes.resize(static_cast<size_t>(count), '\0');
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]))
                     << (big ? (count - 1 - i) * 8 : i * 8);
        return value;
    }
    void seek(int offset, int whence)
    {
        // Whence 0 counts from the start, 1 from the position and 2 from the end. Other values
        // also take the last branch here, but `known` then keeps the position from moving.
        const long long from = whence == 0 ? 0 : whence == 1 ? m_position : size();
        const long long target = from + offset;
        const bool known = whence >= 0 && whence <= 2;
        switch (m_kind.seeks) {
        case Seeks::kBuffer:
            if (!known)
                break;
            // A target before the start stops at 0. Behind the end the two buffers differ: an
            // owned one goes to its end, a lent one stays where it was.
            if (target < 0)
                m_position = 0;
            else if (target <= size())
                m_position = target;
            else if (m_kind.writes == Writes::kGrow)
                m_position = size();
            break;
        case Seeks::kFile:
            // A file ignores a target before the start but may stand behind its end.
            if (known && target >= 0)
                m_position = target;
            break;
        case Seeks::kMemory:
            // An absolute seek is taken as given, even a negative one; the others are limited to
            // the range of an int.
            if (known)
                m_position = whence == 0 ? offset : clampToInt(target);
            break;
        }
    }
    // False where a write would not fit a lent buffer (which logs).
    bool canWrite(int count) const
    {
        // A packed file in memory answers true as well: its writes do nothing and log nothing, so
        // the walk may try them.
        return m_kind.writes != Writes::kInPlace || m_position + count <= size();
    }
    // Bytes written at the position, the gap before it filled with zeros.
    int write(const std::string& bytes)
    {
        if (m_kind.writes == Writes::kNever || bytes.empty())
            return 0;
        // The position cannot be negative here, since only a packed file in memory can go below 0
        // and it has returned above.
        const size_t at = static_cast<size_t>(m_position);
        // For a file standing 6 bytes behind the end, a write of 2 makes it 8 bytes longer, and
        // the first 6 of them are zeros.
        if (m_bytes.size() < at + bytes.size())
            m_bytes.resize(at + bytes.size(), '\0');
        m_bytes.replace(at, bytes.size(), bytes);
        m_position += static_cast<long long>(bytes.size());
        return static_cast<int>(bytes.size());
    }

private:
    // Kept by reference, so the row must outlive the model; the rows of kKinds do.
    const Kind& m_kind;
    std::string m_bytes;
    long long m_position = 0;
};

// The order carries meaning: typeName uses the value as an index and widthOf compares values, so
// the 1-byte types come first, then the 2-byte ones, then the 4-byte ones.
enum class Type { kBoolean, kByte, kUnsignedByte, kShort, kUnsignedShort, kInt, kFloat };
constexpr Type kTypes[] = {Type::kBoolean,       Type::kByte, Type::kUnsignedByte, Type::kShort,
                           Type::kUnsignedShort, Type::kInt,  Type::kFloat};

const char* typeName(Type type)
{
    static const char* const names[] = {"bool", "byte", "ubyte", "short", "ushort", "int", "float"};
    return names[static_cast<int>(type)];
}

int widthOf(Type type)
{
    return type <= Type::kUnsignedByte ? 1 : type <= Type::kUnsignedShort ? 2 : 4;
}

// The read's result, a float as its bits.
long long readTyped(DataStream& in, Type type)
{
    switch (type) {
    case Type::kBoolean:
        return in.ReadBoolean();
    case Type::kByte:
        return in.ReadByte();
    case Type::kUnsignedByte:
        return in.ReadUnsignedByte();
    case Type::kShort:
        return in.ReadShort();
    case Type::kUnsignedShort:
        return in.ReadUnsignedShort();
    case Type::kInt:
        return in.ReadInt();
    case Type::kFloat: {
        // Bits are compared because the test bytes can form a NaN, which is not equal even to
        // itself.
        const float value = in.ReadFloat();
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    }
    return 0;
}

// This moves the model forward, so it is called exactly once for each readTyped.
long long expectedTyped(Model& model, Type type, bool big)
{
    const uint32_t value = model.value(widthOf(type), big, false);
    // The sign is applied by type: the byte 0xFF is -1 as a byte and 255 as an unsigned byte. A
    // float goes through the default as its raw bits, as readTyped returns it.
    switch (type) {
    case Type::kBoolean:
        return value != 0;
    case Type::kByte:
        return static_cast<int8_t>(value);
    case Type::kShort:
        return static_cast<int16_t>(value);
    case Type::kInt:
        return static_cast<int32_t>(value);
    default:
        return value;
    }
}

// A data root with the packed copy of the stream's bytes, and a plain file of them.
class StreamWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.makeDir("root/data");
        root = dir.file("root") + "/";
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s", root.c_str());
        const std::string plain = dir.write("plain.bin", bytes);
        // Name and content are the same in every test, so a copy that an earlier test left in the
        // process-wide cache is still right.
        const std::string name = "data/stream-window.bin";
        const unsigned checksum = packed::fletcher32(
            reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
        testsupport::commandOutput(
            std::string(OBFS_TOOL) + " " + testsupport::shellQuote(plain) + " " +
            testsupport::shellQuote(root + "data/" + std::to_string(checksum) + ".obfs"));
        // No plain file exists under this name, which is what makes FileStream turn to the packed
        // one.
        packedPath = root + name;
    }
    void TearDown() override { m_gAppPath[0] = '\0'; }

    // The streams of one kind over the bytes; `stream` is the one a DataStream wraps.
    struct Opened {
        // The buffer works on `lent` and `inner` refers to the buffer, so they are declared in
        // that order and destroyed in reverse. The struct stays in one place on the heap, which
        // keeps those pointers valid when its owner is handed on.
        std::string lent;
        std::unique_ptr<BufferStream> buffer;
        std::unique_ptr<FileStream> file;
        std::unique_ptr<DataStream> inner;
        Stream* stream = nullptr;
    };
    std::unique_ptr<Opened> open(const Kind& kind)
    {
        auto opened = std::make_unique<Opened>();
        opened->lent = bytes;
        switch (kind.source) {
        case Source::kLentBuffer:
        case Source::kBehindDataStream:
            // Writes through this stream change `lent`, a copy made for this one stream, and leave
            // the fixture's bytes alone.
            opened->buffer = std::make_unique<BufferStream>(1, kLength, &opened->lent[0]);
            opened->stream = opened->buffer.get();
            if (kind.source == Source::kBehindDataStream) {
                opened->inner =
                    std::make_unique<DataStream>(*opened->buffer, DataStream::ENDIAN_BIG);
                opened->stream = opened->inner.get();
            }
            break;
        case Source::kOwnedBuffer:
            opened->buffer =
                std::make_unique<BufferStream>(BufferStream::kModeWritable, 0, nullptr);
            // An owned buffer starts out empty and is filled by a write, so it has to go back to 0
            // before the first read.
            opened->buffer->Write(bytes.data(), kLength);
            opened->buffer->Seek(0, 0);
            opened->stream = opened->buffer.get();
            break;
        case Source::kPlainFile:
            // The file is written anew for every stream, which removes what an earlier one changed
            // or appended.
            opened->file = std::make_unique<FileStream>(dir.write("update.bin", bytes).c_str(),
                                                        FileStream::kModeUpdate);
            opened->stream = opened->file.get();
            break;
        case Source::kPackedFile:
            opened->file = std::make_unique<FileStream>(packedPath.c_str(), FileStream::kModeRead);
            EXPECT_TRUE(opened->file->IsInMemory());
            opened->stream = opened->file.get();
            break;
        }
        return opened;
    }

    testsupport::TempDir dir;
    testsupport::LogCapture log;
    const std::string bytes = streamBytes();
    std::string root;
    std::string packedPath;
};

TEST_F(StreamWindowTest, TypedReadsAtTheWindowEdgesAndTheEnd)
{
    struct Case {
        const char* name;
        int position;
    };
    // An int placed 3 bytes before an edge takes 3 bytes in front of it and 1 behind. The last
    // four rows do the same with the end of the stream, where values come out short.
    const Case cases[] = {
        {"the first bytes", 0},
        {"ends on the first edge", kWindow - 4},
        {"3 bytes before the first edge", kWindow - 3},
        {"2 bytes before the first edge", kWindow - 2},
        {"1 byte before the first edge", kWindow - 1},
        {"starts on the first edge", kWindow},
        {"1 byte after the first edge", kWindow + 1},
        {"straddles the second edge", 2 * kWindow - 2},
        {"starts on the second edge", 2 * kWindow},
        {"3 bytes left", kLength - 3},
        {"2 bytes left", kLength - 2},
        {"1 byte left", kLength - 1},
        {"at the end", kLength},
    };
    for (const Kind& kind : kKinds) {
        for (const bool big : {false, true}) {
            for (const Case& c : cases) {
                for (const Type type : kTypes) {
                    // Arriving by a seek, and by reads from a window filled before the value.
                    for (const bool arriveByReading : {false, true}) {
                        SCOPED_TRACE(std::string(kind.name) + (big ? ", big-endian, " : ", ") +
                                     c.name + ", " + typeName(type) +
                                     (arriveByReading ? ", after reads" : ", after a seek"));
                        std::unique_ptr<Opened> opened = open(kind);
                        DataStream in(*opened->stream,
                                      big ? DataStream::ENDIAN_BIG : DataStream::ENDIAN_LITTLE);
                        Model model(kind, bytes);
                        // Reading starts up to 9 bytes early: two ints and a byte bring the reader
                        // to the position with bytes of the value possibly already in the window.
                        // For position 0 there is nothing to read first.
                        const int start =
                            arriveByReading ? std::max(c.position - 9, 0) : c.position;
                        in.Seek(start, 0);
                        model.seek(start, 0);
                        while (model.position() < c.position) {
                            // Ints are used as long as 4 bytes fit in front of the position, then
                            // single bytes, so the loop lands exactly on it.
                            const Type step =
                                model.position() + 4 <= c.position ? Type::kInt : Type::kByte;
                            // A mismatch on the way ends the test, as the comparisons after it
                            // would mean nothing.
                            ASSERT_EQ(readTyped(in, step), expectedTyped(model, step, big));
                        }
                        EXPECT_EQ(readTyped(in, type), expectedTyped(model, type, big));
                        EXPECT_EQ(in.Tell(), model.position());
                        // A second value shows whether the first left the reader in the right
                        // place. With 2 bytes left, an int takes both from a plain file and this
                        // one reads 0 at the end; a packed file in memory takes neither and stays.
                        EXPECT_EQ(readTyped(in, Type::kInt), expectedTyped(model, Type::kInt, big))
                            << "the value after it";
                        EXPECT_EQ(in.Tell(), model.position());
                    }
                }
            }
        }
    }
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(StreamWindowTest, SeeksAroundAFilledWindow)
{
    // An int read at 100 fills the window: a file's then covers 100 to 100 + kWindow, the reader
    // stands at 104.
    constexpr int kStart = 100;
    // The first position that the file's window no longer covers.
    constexpr int kEnd = kStart + kWindow;
    constexpr int kAt = kStart + 4;
    struct Case {
        const char* name;
        int offset;
        int whence;
    };
    // Offsets for whence 1 count from the reader at 104, so -4 leads back to the window's first
    // byte and not to a place measured from the window's end. The outcome can differ by kind: a
    // seek to -1 puts a buffer at 0, leaves a file at 104 and puts a packed file in memory at -1.
    const Case cases[] = {
        {"to the window's first byte", kStart, 0},
        {"to the byte before the window", kStart - 1, 0},
        {"to the window's last byte", kEnd - 1, 0},
        {"to the window's end", kEnd, 0},
        {"to the byte after the window's end", kEnd + 1, 0},
        {"to the start", 0, 0},
        {"to the stream's end", kLength, 0},
        {"past the stream's end", kLength + 1, 0},
        {"before the start", -1, 0},
        {"nowhere", 0, 1},
        {"back to the window's first byte", kStart - kAt, 1},
        {"back before the window", kStart - kAt - 1, 1},
        {"on to the window's last byte", kEnd - 1 - kAt, 1},
        {"on to the window's end", kEnd - kAt, 1},
        {"on past the window's end", kEnd + 1 - kAt, 1},
        {"back before the start", -kAt - 1, 1},
        {"from the end to it", 0, 2},
        {"from the end to its last byte", -1, 2},
        {"from the end into the window", kStart + 8 - kLength, 2},
        {"from the end past it", 1, 2},
        {"an unknown whence", kStart, 3},
    };
    for (const Kind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            std::unique_ptr<Opened> opened = open(kind);
            DataStream in(*opened->stream, DataStream::ENDIAN_LITTLE);
            Model model(kind, bytes);
            in.Seek(kStart, 0);
            model.seek(kStart, 0);
            EXPECT_EQ(in.ReadInt(), expectedTyped(model, Type::kInt, false));
            in.Seek(c.offset, c.whence);
            model.seek(c.offset, c.whence);
            EXPECT_EQ(in.Tell(), model.position());
            // The peek comes first and must not move the reader: the reads after it start from the
            // same position.
            EXPECT_EQ(in.Peek4(), static_cast<int32_t>(model.value(4, false, true)));
            // Eleven bytes in all, enough to run over the window's end from the seeks that stop
            // just before it.
            for (const Type type : {Type::kInt, Type::kShort, Type::kByte, Type::kInt}) {
                EXPECT_EQ(readTyped(in, type), expectedTyped(model, type, false));
                EXPECT_EQ(in.Tell(), model.position());
            }
        }
    }
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(StreamWindowTest, WritesLandWhereTheReaderStands)
{
    for (const Kind& kind : kKinds) {
        // This leaves the owned buffer and the plain file, the two kinds that can also take the
        // write past the end below.
        if (kind.writes != Writes::kGrow)
            continue;
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Opened> opened = open(kind);
        DataStream io(*opened->stream, DataStream::ENDIAN_LITTLE);
        Model model(kind, bytes);
        const auto expectInt = [&] {
            EXPECT_EQ(io.ReadInt(), expectedTyped(model, Type::kInt, false));
            EXPECT_EQ(io.Tell(), model.position());
        };
        // The window now holds what follows; the write goes to byte 4, not behind the window.
        expectInt();
        io.WriteInt(0x44332211);
        // The low byte is stored first. None of the literals given to the model contains a zero
        // byte, which would cut the string short.
        model.write("\x11\x22\x33\x44");
        EXPECT_EQ(io.Tell(), 8);
        expectInt();
        io.Seek(4, 0);
        model.seek(4, 0);
        // The bytes just written must show here, not those the window had read before the write.
        EXPECT_EQ(io.Peek4(), 0x44332211);
        expectInt();
        // Into the second window, a write, and back across the edge.
        io.Seek(kWindow + 2, 0);
        model.seek(kWindow + 2, 0);
        // The short moves the reader to kWindow + 4, where 0x6655 is then written. Going back 8
        // from kWindow + 6 gives kWindow - 2, so the first int lies across the edge and the second
        // ends with the two new bytes.
        EXPECT_EQ(io.ReadShort(), expectedTyped(model, Type::kShort, false));
        io.WriteShort(0x6655);
        model.write("\x55\x66");
        io.Seek(-8, 1);
        model.seek(-8, 1);
        expectInt();
        expectInt();
        // Past the end: the stream grows.
        io.Seek(0, 2);
        model.seek(0, 2);
        io.WriteInt(0x01020304);
        model.write("\x04\x03\x02\x01");
        EXPECT_EQ(io.Size(), kLength + 4);

        // The expected content is put together by hand from the three writes, so this last check
        // does not rest on the model.
        std::string expected = bytes;
        expected.replace(4, 4, "\x11\x22\x33\x44");
        expected.replace(kWindow + 4, 2, "\x55\x66");
        expected += "\x04\x03\x02\x01";
        std::string all(expected.size(), '\0');
        io.Seek(0, 0);
        EXPECT_EQ(io.Read(&all[0], static_cast<int>(all.size())), static_cast<int>(all.size()));
        EXPECT_TRUE(all == expected);
        if (opened->file) {
            // Closing first makes sure that everything written has reached the disk before the
            // file is read back.
            opened->file->Close();
            EXPECT_TRUE(testsupport::readFile(dir.file("update.bin")) == expected);
        }
    }
}

TEST_F(StreamWindowTest, WalkOfReadsPeeksSeeksAndWrites)
{
    // Targets on and around each edge and the end, and outside the content.
    const int targets[] = {0,           1,           3,           kWindow - 5,     kWindow - 3,
                           kWindow - 1, kWindow,     kWindow + 2, 2 * kWindow - 3, 2 * kWindow,
                           kLength - 4, kLength - 3, kLength - 1, kLength,         kLength + 6,
                           -2};
    // A count of 0 must move nothing; the two large ones end just inside a window's length and
    // just beyond it.
    const int counts[] = {0, 1, 3, 5, kWindow - 1, kWindow + 1};
    for (const Kind& kind : kKinds) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (big ? ", big-endian" : ""));
            std::unique_ptr<Opened> opened = open(kind);
            Stream& wrapped = *opened->stream;
            DataStream in(wrapped, big ? DataStream::ENDIAN_BIG : DataStream::ENDIAN_LITTLE);
            Model model(kind, bytes);
            // A fixed seed gives every run and every kind the same numbers, so a failing step can
            // be repeated.
            uint32_t seed = 2024;
            const auto next = [&seed](size_t n) {
                // The low bits of such a generator repeat after short cycles, so they are shifted
                // out before the remainder is taken.
                seed = seed * 1664525u + 1013904223u;
                return static_cast<int>((seed >> 8) % n);
            };
            // The walk stops at the first failure, since once stream and model disagree each later
            // step would fail too. The trace names the step and the operation.
            for (int step = 0; step < 3000 && !HasFailure(); ++step) {
                const int op = next(12);
                SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(op));
                switch (op) {
                case 0:
                case 1: {
                    const Type type = kTypes[next(std::size(kTypes))];
                    EXPECT_EQ(readTyped(in, type), expectedTyped(model, type, big))
                        << typeName(type);
                    break;
                }
                case 2: {
                    const int width = 1 << next(3);
                    const int peeked = width == 1   ? in.Peek1()
                                       : width == 2 ? in.Peek2()
                                                    : in.Peek4();
                    // The model does not extend the sign, so a peek at the byte 0xFF has to give
                    // 255.
                    EXPECT_EQ(static_cast<uint32_t>(peeked), model.value(width, big, true))
                        << width;
                    break;
                }
                case 3: {
                    const int target = targets[next(std::size(targets))];
                    in.Seek(target, 0);
                    model.seek(target, 0);
                    break;
                }
                case 4: {
                    // Ranges from -(kWindow + 10) to kWindow + 10, so one seek can leave the
                    // window on either side.
                    const int offset = next(2 * kWindow + 21) - kWindow - 10;
                    const int whence = 1 + next(3);  // 3 is no whence: nothing moves
                    in.Seek(offset, whence);
                    model.seek(offset, whence);
                    break;
                }
                case 5: {
                    // Ranges from -8 to 4: Skip may also go backwards.
                    const int offset = next(13) - 8;
                    in.Skip(offset);
                    model.seek(offset, 1);
                    break;
                }
                case 6:
                case 7: {
                    // Bytes through the data stream or straight from the stream it wraps.
                    const int count = counts[next(std::size(counts))];
                    std::string got(static_cast<size_t>(count), '\0');
                    // A read straight from the wrapped stream has to start where the typed reads
                    // stopped, even though the window may already have taken bytes beyond that.
                    Stream& from = op == 6 ? static_cast<Stream&>(in) : wrapped;
                    const int read = from.Read(&got[0], count);
                    const std::string expected = model.read(count);
                    EXPECT_EQ(read, static_cast<int>(expected.size())) << count;
                    EXPECT_TRUE(got.substr(0, expected.size()) == expected) << count;
                    break;
                }
                case 8: {
                    const int target = targets[next(std::size(targets))];
                    // Moving the wrapped stream directly moves the reader with it, so a window
                    // filled earlier must not supply the next value from the old place.
                    wrapped.Seek(target, 0);
                    model.seek(target, 0);
                    break;
                }
                case 9: {
                    char text[16];
                    // The string is a 4-byte length followed by its bytes. Random content makes
                    // odd lengths: a negative one counts as 0, and one beyond the end is cut to
                    // what is left after the length itself.
                    const int stored = static_cast<int32_t>(model.value(4, big, false));
                    const long long left = std::max<long long>(model.size() - model.position(), 0);
                    const int length =
                        static_cast<int>(std::min<long long>(std::max(stored, 0), left));
                    // The 16-byte array keeps 15 bytes and a terminator, but the reader moves past
                    // the whole string: with a length of 40 and enough content, 15 bytes are
                    // stored and 25 skipped.
                    const int kept = std::min(length, 15);
                    const std::string expected = model.read(kept);
                    model.seek(length - kept, 1);
                    EXPECT_EQ(in.ReadString(text, sizeof text), text);
                    // The bytes may hold zeros of their own.
                    EXPECT_TRUE(std::string(text, expected.size()) == expected);
                    EXPECT_EQ(text[expected.size()], '\0');
                    break;
                }
                case 10:
                case 11: {
                    // A value through the data stream or bytes straight into the stream.
                    const int width = 1 << next(3);
                    // A write that does not fit a lent buffer would log, and the test expects no
                    // lines at the end.
                    if (!model.canWrite(width))
                        break;
                    // A 24-bit number times 251 stays below 2^32 and also fills the top byte.
                    // Narrower writes keep only the low bytes.
                    const uint32_t value = static_cast<uint32_t>(next(1 << 24)) * 251u;
                    std::string stored(static_cast<size_t>(width), '\0');
                    for (int i = 0; i < width; ++i)
                        stored[i] = static_cast<char>(value >> (big ? (width - 1 - i) * 8 : i * 8));
                    if (op == 11) {
                        EXPECT_EQ(wrapped.Write(stored.data(), width), model.write(stored));
                        break;
                    }
                    if (width == 1)
                        in.WriteByte(static_cast<int>(value));
                    else if (width == 2)
                        in.WriteShort(static_cast<int>(value));
                    else
                        in.WriteInt(static_cast<int>(value));
                    // The typed writes are not checked by a result here; the positions below and
                    // later reads show what they did. On a packed file in memory neither side
                    // moves.
                    model.write(stored);
                    break;
                }
                }
                EXPECT_EQ(in.Tell(), model.position());
                // The wrapped stream also reports the reader's position, not the end of what the
                // window has read ahead.
                EXPECT_EQ(wrapped.Tell(), model.position());
                if (step % 64 == 0) {
                    EXPECT_EQ(in.Size(), model.size());
                    // The end is the one position equal to the size: a file standing 6 bytes
                    // behind it is not at the end.
                    EXPECT_EQ(in.IsAtEnd(), model.position() == model.size());
                }
            }
        }
    }
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(StreamWindowTest, MemoryBufferCallsBetweenTypedReadsSeeTheReadersPosition)
{
    std::string lent = bytes;
    BufferStream buffer(1, kLength, &lent[0]);
    DataStream in(buffer, DataStream::ENDIAN_LITTLE);
    // Pointers the buffer gives out are compared with this address, so they must point into the
    // lent bytes and not into a copy.
    unsigned char* const base = reinterpret_cast<unsigned char*>(&lent[0]);
    in.ReadShort();
    EXPECT_EQ(buffer.GetPtr(), base + 2);
    // GetBytes returns the place of the bytes and moves past them, from 2 to 5, where the model
    // picks up.
    EXPECT_EQ(buffer.GetBytes(3), base + 2);
    Model model(kKinds[0], bytes);
    model.seek(5, 0);
    EXPECT_EQ(in.ReadInt(), expectedTyped(model, Type::kInt, false));
    // A length byte and the bytes, read by the buffer itself.
    lent[9] = 2;
    char* text = nullptr;
    // The result counts the length byte and the 2 characters, which takes the position from 9 to
    // 12. The text is a separate block that the caller frees.
    EXPECT_EQ(buffer.ReadString(&text), 3);
    EXPECT_TRUE(std::string(text) == bytes.substr(10, 2));
    std::free(text);
    model.seek(12, 0);
    EXPECT_EQ(in.ReadInt(), expectedTyped(model, Type::kInt, false));
    // A change the owner makes to the lent bytes shows in the next value.
    lent[16] = '\x7F';
    EXPECT_EQ(in.ReadByte(), 0x7F);
    // The last byte read was at 16, so the reader stands at 17.
    buffer.Close();
    EXPECT_EQ(buffer.Tell(), 17) << "a lent buffer keeps its position when closed";
}

TEST_F(StreamWindowTest, OwnedBufferMovedByAReserveReadsOnFromItsNewBlock)
{
    BufferStream buffer(BufferStream::kModeWritable, 0, nullptr);
    buffer.Write(bytes.data(), kLength);
    buffer.Seek(0, 0);
    DataStream in(buffer, DataStream::ENDIAN_LITTLE);
    Model model(kKinds[1], bytes);
    EXPECT_EQ(in.ReadInt(), expectedTyped(model, Type::kInt, false));
    // Growing to 16 MiB, far more than the content needs, can move the block while a window on the
    // old one is in use. The next values must come from the new block, as the old one may be gone.
    ASSERT_TRUE(buffer.ReserveBuffer(16 << 20));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(in.ReadInt(), expectedTyped(model, Type::kInt, false));
    // One int before the reserve and four after it make 20 bytes, so the move neither lost nor
    // repeated any.
    EXPECT_EQ(in.Tell(), 20);
}

}  // namespace

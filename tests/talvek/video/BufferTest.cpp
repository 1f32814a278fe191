/*
 * Checks the rules IBuffer keeps between its client copy, which it may own or borrow, and a
 * driver-side copy. CTestBuffer plays the driver: its hooks create, map and release a byte array
 * and record how the base class calls them. Several tests run a table of cases: build a buffer,
 * overwrite its flag byte to set the starting point, make one call, then compare address, flags,
 * map state and recorded calls. Ownership is checked through the engine allocator's count of live
 * blocks, read before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "talvek/TalvekAlloc.h"
#include "talvek/video/IBuffer.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using talvek::video::E_BUFFER_MAP_ACCESS;
using talvek::video::E_BUFFER_READ_MAP_ACCESS;
using talvek::video::E_BUFFER_USAGE;
using talvek::video::EBMA_CLIENT_READ_WRITE;
using talvek::video::EBMA_CLIENT_WRITE;
using talvek::video::EBMA_DRIVER_READ_WRITE;
using talvek::video::EBMA_DRIVER_WRITE;
using talvek::video::EBMA_READ_WRITE;
using talvek::video::EBMA_WRITE;
using talvek::video::EBRMA_CLIENT;
using talvek::video::EBRMA_CURRENT;
using talvek::video::EBT_VERTEX;
using talvek::video::EBU_CLIENT;
using talvek::video::EBU_STATIC;
using talvek::video::IBuffer;

constexpr unsigned char OWNS = IBuffer::ESF_OWNS_DATA;
constexpr unsigned char DIRTY = IBuffer::ESF_DIRTY;
constexpr unsigned char DRIVER_NEWER = IBuffer::ESF_DRIVER_NEWER;
constexpr unsigned char DRIVER_OBJECT = IBuffer::ESF_HAS_DRIVER_OBJECT;

// A driver's buffer in miniature: its driver-side object is a byte array that bindImpl creates.
// It records the calls the base class makes into the driver part.
class CTestBuffer : public IBuffer {
public:
    CTestBuffer(E_BUFFER_USAGE usage, unsigned size, void* data, bool takeOwnership)
        : IBuffer(EBT_VERTEX, usage, size, data, takeOwnership)
    {
    }

    void bindImpl(bool) override
    {
        // 0xD0 differs from the client bytes 1 to 8 in ReadMapRules, so a client copy refreshed
        // from here can be told from an untouched one.
        driverCopy.assign(m_size, 0xD0);
        setFlag(ESF_HAS_DRIVER_OBJECT, true);
    }
    // As the GL buffers do, the data is marked to be sent again.
    void unbindImpl() override
    {
        ++unbindImplCalls;
        setFlag(ESF_HAS_DRIVER_OBJECT, false);
        // An empty buffer has nothing to send and gets no mark. With data present the mark is set
        // even when the new usage is client memory, so setUsage has to end without it in that
        // case.
        setFlag(ESF_DIRTY, m_size != 0);
    }
    void* mapImpl(unsigned access) const override
    {
        mapImplAccesses.push_back(access);
        // The access sits above the low five bits and the count of open mappings below: access 2
        // gives 2 * 32 + 1 = 65, and a second mapping makes it 66.
        m_mapState = static_cast<unsigned char>(access * 32 + 1);
        return mappedPtr = driverCopy.data();
    }
    // Leaves m_mapState alone; the tests expect 0 after the last unmap, so clearing it is the base
    // class's part.
    void unmapImpl() const override
    {
        ++unmapImplCalls;
        mappedPtr = nullptr;
    }
    void* getMappedPtr() const override { return mappedPtr; }
    // Shares m_data without owning it, so that the block is not freed twice; for owned data
    // clone() then gives the new buffer its own copy.
    boost::intrusive_ptr<IBuffer> cloneImpl() const override
    {
        // The outer false takes over the reference the object is born with instead of adding one,
        // which is why a clone's count is 1.
        return boost::intrusive_ptr<IBuffer>(
            new CTestBuffer(static_cast<E_BUFFER_USAGE>(m_usage), m_size, m_data, false), false);
    }

    // Puts the flag byte into a known state.
    void setFlags(unsigned char flags) { m_stateFlags = flags; }

    mutable std::vector<unsigned char> driverCopy;
    mutable std::vector<unsigned> mapImplAccesses;
    mutable int unmapImplCalls = 0;
    int unbindImplCalls = 0;
    mutable void* mappedPtr = nullptr;
};

// Allocates through the engine's operator new, so the block shows up in liveBlocks and an owning
// buffer can free it. A test that keeps the block frees it with delete[].
unsigned char* newBytes(unsigned size, unsigned char fill)
{
    unsigned char* bytes = new (talvek::memory::EMH_DEFAULT) unsigned char[size];
    std::memset(bytes, fill, size);
    return bytes;
}

long liveBlocks()
{
    return testsupport::talvekAllocCounts().blocks;
}

// The changed mark needs three things at once: a size above 0, a data pointer and a usage other
// than client memory. Ownership is recorded as asked, even for a null pointer.
TEST(Buffer, CreationMarksChangedOnlyWithSizeDataAndDriverUsage)
{
    unsigned char bytes[16] = {};
    EXPECT_EQ(CTestBuffer(EBU_STATIC, 16, bytes, false).getStateFlags(), DIRTY);
    EXPECT_EQ(CTestBuffer(EBU_CLIENT, 16, bytes, false).getStateFlags(), 0);
    EXPECT_EQ(CTestBuffer(EBU_STATIC, 0, bytes, false).getStateFlags(), 0);
    EXPECT_EQ(CTestBuffer(EBU_STATIC, 16, nullptr, true).getStateFlags(), OWNS);
    CTestBuffer buffer(EBU_STATIC, 16, bytes, false);
    EXPECT_EQ(buffer.getMapState(), 0);
    EXPECT_EQ(buffer.getData(), bytes);
    EXPECT_EQ(buffer.getSize(), 16u);
    EXPECT_EQ(buffer.getReferenceCount(), 1);
}

// Each case starts from a 16-byte buffer whose data is owned or foreign, with its flags cleared
// (ownership aside), and resets it.
TEST(Buffer, ResetRules)
{
    enum EData { NONE, SAME, OTHER };
    struct SCase {
        const char* what;
        E_BUFFER_USAGE usage;
        bool startOwned;
        unsigned size;
        EData data;
        bool takeOwnership;
        // expected
        unsigned size2;
        EData data2;
        bool owns;
        bool dirty;
        bool oldFreed;
    };
    // Without data, or with size 0, the buffer ends up flagged as owner regardless of
    // takeOwnership. Passing the pointer it already holds frees nothing and marks nothing, even
    // when the size goes from 16 to 32. A different pointer, or none, frees the old block if it
    // was owned. Client usage is not marked changed in any row.
    const SCase cases[] = {
        {"empty, owned", EBU_STATIC, true, 0, NONE, false, 0, NONE, true, true, true},
        {"empty, owned, client usage", EBU_CLIENT, true, 0, NONE, false, 0, NONE, true, false,
         true},
        {"empty, foreign", EBU_STATIC, false, 0, NONE, false, 0, NONE, true, false, false},
        {"empty ignores data", EBU_STATIC, false, 0, OTHER, true, 0, NONE, true, false, false},
        {"same data drops ownership", EBU_STATIC, true, 32, SAME, false, 32, SAME, false, false,
         false},
        {"same data takes ownership", EBU_STATIC, false, 8, SAME, true, 8, SAME, true, false,
         false},
        {"other data", EBU_STATIC, true, 16, OTHER, true, 16, OTHER, true, true, true},
        {"other data, foreign", EBU_STATIC, false, 16, OTHER, false, 16, OTHER, false, true, false},
        {"other data, client usage", EBU_CLIENT, true, 16, OTHER, false, 16, OTHER, false, false,
         true},
        {"no data, same size", EBU_STATIC, true, 16, NONE, false, 16, NONE, true, false, true},
        {"no data, new size", EBU_STATIC, true, 32, NONE, false, 32, NONE, true, true, true},
        {"no data, new size, client usage", EBU_CLIENT, false, 32, NONE, false, 32, NONE, true,
         false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char* start = newBytes(16, 1);
        unsigned char* other = newBytes(16, 2);
        const long blocksBefore = liveBlocks();
        bool startFreedByBuffer = false;
        bool otherFreedByBuffer = false;
        {
            CTestBuffer buffer(c.usage, 16, start, c.startOwned);
            // Overwrites the changed mark that the constructor set for static usage with data, so
            // that a mark seen later comes from reset.
            buffer.setFlags(c.startOwned ? OWNS : 0);
            void* data = c.data == NONE ? nullptr : c.data == SAME ? start : other;
            buffer.reset(c.size, data, c.takeOwnership);

            EXPECT_EQ(buffer.getSize(), c.size2);
            const void* expected = c.data2 == NONE ? nullptr : c.data2 == SAME ? start : other;
            EXPECT_EQ(buffer.getData(), expected);
            EXPECT_EQ((buffer.getStateFlags() & OWNS) != 0, c.owns);
            EXPECT_EQ((buffer.getStateFlags() & DIRTY) != 0, c.dirty);
            EXPECT_EQ(liveBlocks(), blocksBefore - (c.oldFreed ? 1 : 0));
            // The starting block is gone after the scope either because reset freed it or because
            // the destructor did, as still held and owned. In the row that drops ownership neither
            // holds, so the test frees it below.
            startFreedByBuffer = c.oldFreed || (c.data2 == SAME && c.owns);
            otherFreedByBuffer = c.data2 == OTHER && c.owns;
        }
        if (!startFreedByBuffer)
            delete[] start;
        if (!otherFreedByBuffer)
            delete[] other;
        // Both blocks were alive at the first reading, so minus 2 shows that each was freed, by
        // the buffer or by the test.
        EXPECT_EQ(liveBlocks(), blocksBefore - 2);
    }
}

// In ResetRules the same call on a buffer holding 16 bytes marks it changed. Here no data was held
// before, so the flags are OWNS alone, though ownership was not asked for.
TEST(Buffer, ResetOfAnEmptyBufferWithoutDataKeepsTheSizeOnly)
{
    CTestBuffer buffer(EBU_STATIC, 0, nullptr, false);
    buffer.reset(8, nullptr, false);
    EXPECT_EQ(buffer.getSize(), 8u);
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_EQ(buffer.getStateFlags(), OWNS);
}

// Each case starts from a 16-byte buffer of a usage, with or without data and a driver-side object,
// and its changed mark cleared, and asks for another usage.
TEST(Buffer, SetUsageReleasesTheDriverObjectAndMarksDataForUpload)
{
    using talvek::video::EBU_DYNAMIC;
    struct SCase {
        const char* what;
        E_BUFFER_USAGE from;
        bool withData;
        bool bound;
        E_BUFFER_USAGE to;
        // expected
        int unbinds;
        bool dirty;
    };
    // In the last row unbindImpl marks the 16 bytes changed, yet client memory must end without
    // the mark, so setUsage has to settle the mark after the unbind.
    const SCase cases[] = {
        {"same usage changes nothing", EBU_STATIC, true, true, EBU_STATIC, 0, false},
        {"bound: unbound, then marked", EBU_STATIC, true, true, EBU_DYNAMIC, 1, true},
        {"not bound: marked", EBU_STATIC, true, false, EBU_DYNAMIC, 0, true},
        {"client memory takes a driver usage", EBU_CLIENT, true, false, EBU_STATIC, 0, true},
        {"without data: not marked", EBU_CLIENT, false, false, EBU_STATIC, 0, false},
        {"to client memory: unbound, never marked", EBU_STATIC, true, true, EBU_CLIENT, 1, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char bytes[16] = {};
        CTestBuffer buffer(c.from, 16, c.withData ? bytes : nullptr, false);
        if (c.bound)
            buffer.bindImpl(false);
        // Written after bindImpl because it replaces the whole byte: it drops the mark from
        // construction and has to repeat the driver object flag.
        buffer.setFlags(c.bound ? DRIVER_OBJECT : 0);
        buffer.setUsage(c.to);
        EXPECT_EQ(buffer.getUsage(), c.to);
        EXPECT_EQ(buffer.unbindImplCalls, c.unbinds);
        EXPECT_EQ((buffer.getStateFlags() & DRIVER_OBJECT) != 0, c.bound && c.unbinds == 0);
        EXPECT_EQ((buffer.getStateFlags() & DIRTY) != 0, c.dirty);
        EXPECT_EQ(buffer.getData(), c.withData ? bytes : nullptr);
    }
}

// The driver's copy stops counting as newer when the client side is reset, unless a mapping is
// open and the reset supplies data. A reset without data drops the flag even while mapped.
TEST(Buffer, ResetKeepsDriverCopyNewerOnlyWhileMappedWithData)
{
    struct SCase {
        bool mapped;
        bool withData;
        bool stillNewer;
    };
    const SCase cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mapped " << c.mapped << ", data " << c.withData);
        unsigned char bytes[8] = {};
        CTestBuffer buffer(EBU_STATIC, 8, nullptr, false);
        buffer.bindImpl(false);
        if (c.mapped)
            buffer.map(EBMA_WRITE);
        buffer.setFlags(DRIVER_OBJECT | DRIVER_NEWER);
        buffer.reset(8, c.withData ? bytes : nullptr, false);
        EXPECT_EQ((buffer.getStateFlags() & DRIVER_NEWER) != 0, c.stillNewer);
        buffer.unmap();
    }
}

TEST(Buffer, DestructionFreesOwnedDataOnly)
{
    // Read before either block is made: the owned block must bring the count back to this value,
    // while the foreign one leaves it one higher until the test frees it.
    const long before = liveBlocks();
    unsigned char* owned = newBytes(32, 0);
    {
        CTestBuffer buffer(EBU_STATIC, 32, owned, true);
    }
    EXPECT_EQ(liveBlocks(), before);

    unsigned char* foreign = newBytes(32, 0);
    {
        CTestBuffer buffer(EBU_STATIC, 32, foreign, false);
    }
    EXPECT_EQ(liveBlocks(), before + 1);
    delete[] foreign;
}

// Writable mapping: which address comes back, which access the driver is asked for, and whether
// the client copy is marked changed.
TEST(Buffer, WritableMapRules)
{
    enum EResult { CLIENT, DRIVER };
    struct SCase {
        const char* what;
        bool driverObject;
        bool withData;
        E_BUFFER_USAGE usage;
        E_BUFFER_MAP_ACCESS access;
        EResult result;
        int implAccess;  // -1: mapImpl not called
        bool dirty;
    };
    // The driver is asked for 2 or 3: the low bit of the access is kept and 2 is set. Thus 0 and 4
    // become 2, 1 and 5 become 3, and 2 and 3 stay. Accesses 4 and 5 prefer the client copy and
    // reach the driver when there is none.
    const SCase cases[] = {
        {"no driver object", false, true, EBU_STATIC, EBMA_DRIVER_READ_WRITE, CLIENT, -1, false},
        {"access 0", true, true, EBU_STATIC, EBMA_WRITE, DRIVER, 2, false},
        {"access 1", true, true, EBU_STATIC, EBMA_READ_WRITE, DRIVER, 3, false},
        {"access 2", true, true, EBU_STATIC, EBMA_DRIVER_WRITE, DRIVER, 2, false},
        {"access 3", true, true, EBU_STATIC, EBMA_DRIVER_READ_WRITE, DRIVER, 3, false},
        {"access 4 with client copy", true, true, EBU_STATIC, EBMA_CLIENT_WRITE, CLIENT, -1, true},
        {"access 5 with client copy, client usage", true, true, EBU_CLIENT, EBMA_CLIENT_READ_WRITE,
         CLIENT, -1, false},
        {"access 4 without client copy", true, false, EBU_STATIC, EBMA_CLIENT_WRITE, DRIVER, 2,
         false},
        {"access 5 without client copy", true, false, EBU_STATIC, EBMA_CLIENT_READ_WRITE, DRIVER, 3,
         false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char bytes[8] = {};
        CTestBuffer buffer(c.usage, 8, c.withData ? bytes : nullptr, false);
        if (c.driverObject)
            buffer.bindImpl(false);
        buffer.setFlags(c.driverObject ? DRIVER_OBJECT : 0);

        void* address = buffer.map(c.access);
        EXPECT_EQ(address, c.result == CLIENT ? static_cast<void*>(bytes)
                                              : static_cast<void*>(buffer.driverCopy.data()));
        // A client address is handed out without opening a mapping: the state stays 0, and the
        // unmap below has nothing to end.
        if (c.implAccess < 0) {
            EXPECT_TRUE(buffer.mapImplAccesses.empty());
            EXPECT_EQ(buffer.getMapState(), 0);
        } else {
            EXPECT_EQ(buffer.mapImplAccesses, std::vector<unsigned>{unsigned(c.implAccess)});
            EXPECT_EQ(buffer.getMapState(), c.implAccess * 32 + 1);
        }
        EXPECT_EQ((buffer.getStateFlags() & DIRTY) != 0, c.dirty);
        buffer.unmap();
        EXPECT_EQ(buffer.getMapState(), 0);
        EXPECT_EQ(buffer.unmapImplCalls, c.implAccess < 0 ? 0 : 1);
    }
}

// Read-only mapping. "refresh" cases find the driver copy newer and bring the client copy up to
// date through a mapping with access 0 that ends at once.
TEST(Buffer, ReadMapRules)
{
    enum EResult { CLIENT, DRIVER };
    struct SCase {
        const char* what;
        bool driverObject;
        bool withData;
        unsigned char flags;
        E_BUFFER_READ_MAP_ACCESS access;
        EResult result;
        bool implCalled;
        bool refreshed;
    };
    // EBRMA_CURRENT goes to the client copy when it is marked changed or there is no driver
    // object, and otherwise to the driver. EBRMA_CLIENT goes to the driver when there is no client
    // copy; a stale one is refreshed first, so mapImpl runs although the client address comes
    // back.
    const SCase cases[] = {
        {"no driver object", false, true, 0, EBRMA_CURRENT, CLIENT, false, false},
        {"client preferred, current", true, true, 0, EBRMA_CLIENT, CLIENT, false, false},
        {"client preferred, stale", true, true, DRIVER_NEWER, EBRMA_CLIENT, CLIENT, true, true},
        {"client preferred, none", true, false, 0, EBRMA_CLIENT, DRIVER, true, false},
        {"current copy is the client's", true, true, DIRTY, EBRMA_CURRENT, CLIENT, false, false},
        {"current copy is the driver's", true, true, 0, EBRMA_CURRENT, DRIVER, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        CTestBuffer buffer(EBU_STATIC, 8, c.withData ? bytes : nullptr, false);
        if (c.driverObject)
            buffer.bindImpl(false);
        buffer.setFlags(static_cast<unsigned char>((c.driverObject ? DRIVER_OBJECT : 0) | c.flags));
        const CTestBuffer& reader = buffer;

        const void* address = reader.map(c.access);
        EXPECT_EQ(address, c.result == CLIENT ? static_cast<void*>(bytes)
                                              : static_cast<void*>(buffer.driverCopy.data()));
        EXPECT_EQ(buffer.mapImplAccesses.size(), c.implCalled ? 1u : 0u);
        if (c.implCalled) {
            EXPECT_EQ(buffer.mapImplAccesses[0], 0u);
        }
        // Checked before the unmap below: the refresh has already closed its own mapping, so the
        // state is 0 although the reader still holds the client address.
        if (c.refreshed) {
            EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 8), buffer.driverCopy);
            EXPECT_EQ(buffer.getStateFlags() & DRIVER_NEWER, 0);
            EXPECT_EQ(buffer.unmapImplCalls, 1);
            EXPECT_EQ(buffer.getMapState(), 0);
        } else if (c.withData) {
            EXPECT_EQ(bytes[7], 8);
        }
        reader.unmap();
        EXPECT_EQ(buffer.getMapState(), 0);
    }
}

// The first map fixes the address and the access; the later ones raise the count in the low bits,
// whatever access they ask for. The state goes 65, 66, 67, which is 2 * 32 + 3, and unmapImpl
// waits for the third unmap.
TEST(Buffer, NestedMappingsShareTheAddressAndNeedOneUnmapEach)
{
    CTestBuffer buffer(EBU_STATIC, 8, nullptr, false);
    buffer.bindImpl(false);
    void* first = buffer.map(EBMA_DRIVER_WRITE);
    void* second = buffer.map(EBMA_CLIENT_WRITE);
    const void* third = static_cast<const IBuffer&>(buffer).map(EBRMA_CLIENT);
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(buffer.mapImplAccesses.size(), 1u);
    EXPECT_EQ(buffer.getMapState(), 2 * 32 + 3);

    buffer.unmap();
    buffer.unmap();
    EXPECT_TRUE(buffer.isMapped());
    EXPECT_EQ(buffer.unmapImplCalls, 0);
    buffer.unmap();
    EXPECT_FALSE(buffer.isMapped());
    EXPECT_EQ(buffer.unmapImplCalls, 1);
    buffer.unmap();  // not mapped: nothing happens
    EXPECT_EQ(buffer.unmapImplCalls, 1);
}

// A guard maps on construction and holds a reference, and on destruction unmaps and lets go. The
// buffer is on the heap because dropping its last reference deletes it.
TEST(Buffer, MappingGuardsUnmapAndReleaseOnDestruction)
{
    boost::intrusive_ptr<CTestBuffer> buffer =
        testsupport::adopt(new CTestBuffer(EBU_STATIC, 4, nullptr, false));
    buffer->bindImpl(false);
    {
        talvek::video::detail::SMapBufferBase<E_BUFFER_MAP_ACCESS, EBMA_DRIVER_WRITE> writer(
            buffer.get());
        EXPECT_EQ(writer.get(), buffer->driverCopy.data());
        EXPECT_EQ(buffer->getReferenceCount(), 2);
        talvek::video::detail::SMapBufferBase<E_BUFFER_READ_MAP_ACCESS, EBRMA_CURRENT> reader(
            buffer.get());
        EXPECT_EQ(reader.get(), buffer->driverCopy.data());
        EXPECT_EQ(buffer->getMapState(), 2 * 32 + 2);
        // Ends the reader's mapping early. Its destructor must then not unmap a second time, or it
        // would end the writer's mapping.
        reader.reset(nullptr);
        EXPECT_EQ(reader.get(), nullptr);
        EXPECT_EQ(buffer->getMapState(), 2 * 32 + 1);
    }
    EXPECT_EQ(buffer->getMapState(), 0);
    EXPECT_EQ(buffer->unmapImplCalls, 1);
    EXPECT_EQ(buffer->getReferenceCount(), 1);
}

// copy() returns true when it made a new block, which takes foreign data and a size above 0. Owned
// data, size 0 and a null pointer each return false and leave the pointer as it was.
TEST(Buffer, CopyRules)
{
    unsigned char foreign[4] = {9, 8, 7, 6};
    CTestBuffer shared(EBU_CLIENT, 4, foreign, false);
    const long before = liveBlocks();
    EXPECT_TRUE(shared.copy());
    EXPECT_NE(shared.getData(), foreign);
    EXPECT_EQ(std::memcmp(shared.getData(), foreign, 4), 0);
    EXPECT_EQ(shared.getStateFlags(), OWNS);
    EXPECT_EQ(liveBlocks(), before + 1);

    void* own = shared.getData();
    EXPECT_FALSE(shared.copy());  // owns its data already
    EXPECT_EQ(shared.getData(), own);

    CTestBuffer empty(EBU_STATIC, 0, foreign, false);
    EXPECT_FALSE(empty.copy());
    EXPECT_EQ(empty.getData(), foreign);
    CTestBuffer driverOnly(EBU_STATIC, 4, nullptr, false);
    EXPECT_FALSE(driverOnly.copy());
    EXPECT_EQ(driverOnly.getData(), nullptr);
}

// A failed copy leaves the buffer as it was: same pointer, no ownership. With OWNS set, the
// destructor would try to free a stack array.
TEST(Buffer, CopyOutOfMemoryFailsWithALogLine)
{
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture capture;
    unsigned char foreign[24] = {};
    CTestBuffer buffer(EBU_STATIC, 24, foreign, false);
    // Armed last, so that the failure hits the allocation in copy() and not one made while setting
    // up.
    testsupport::failNextTalvekAllocs(1);
    EXPECT_FALSE(buffer.copy());
    EXPECT_EQ(buffer.getData(), foreign);
    EXPECT_EQ(buffer.getStateFlags() & OWNS, 0);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"IBuffer::copy: out of memory for 24 bytes"});
}

// The source frees its block on destruction and a clone may outlive it, so clone() replaces the
// pointer shared by cloneImpl with a block of its own.
TEST(Buffer, CloneOfOwnedDataGetsItsOwnCopy)
{
    const long before = liveBlocks();
    {
        CTestBuffer source(EBU_STATIC, 8, newBytes(8, 0x5A), true);
        boost::intrusive_ptr<IBuffer> clone = source.clone();
        ASSERT_TRUE(clone);
        EXPECT_NE(clone->getData(), source.getData());
        EXPECT_EQ(std::memcmp(clone->getData(), source.getData(), 8), 0);
        // DIRTY comes from constructing the clone with static usage and data, so it is due for an
        // upload of its own.
        EXPECT_EQ(clone->getStateFlags(), OWNS | DIRTY);
        EXPECT_EQ(clone->getReferenceCount(), 1);
        // One data block for the source and one for the clone; the clone object itself is not
        // counted.
        EXPECT_EQ(liveBlocks(), before + 2);
    }
    EXPECT_EQ(liveBlocks(), before);
}

// The source does not own the array, so the clone borrows the same pointer and no data block stays
// behind. Whoever owns the array must keep it alive for both.
TEST(Buffer, CloneOfForeignDataSharesIt)
{
    unsigned char foreign[8] = {};
    const long before = liveBlocks();
    CTestBuffer source(EBU_CLIENT, 8, foreign, false);
    {
        boost::intrusive_ptr<IBuffer> clone = source.clone();
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->getData(), foreign);
        EXPECT_EQ(clone->getStateFlags(), 0);  // client usage: never marked changed
        EXPECT_EQ(clone->getMapState(), 0);
    }
    EXPECT_EQ(liveBlocks(), before);
    EXPECT_EQ(source.getData(), foreign);
}

// Without a copy the clone would share a block that the source frees, so clone() returns null
// instead. The logged line shows that clone() goes through copy().
TEST(Buffer, CloneThatCannotCopyOwnedDataIsRefused)
{
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture capture;
    CTestBuffer source(EBU_STATIC, 8, newBytes(8, 0), true);
    testsupport::failNextTalvekAllocs(1);
    EXPECT_FALSE(source.clone());
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"IBuffer::copy: out of memory for 8 bytes"});
}

}  // namespace

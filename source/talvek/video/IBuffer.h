// A block of vertex or index data that may exist twice: as a client copy in memory and as a
// driver-side object (a GL buffer object; nothing in the null driver). The buffer tracks which
// copy is current, maps either one for reading or writing and can be cloned. Each driver derives
// its own buffer class and creates buffers through IVideoDriver::createBuffer; vertex and
// primitive streams hold them through intrusive pointers. Renderer thread only.
//
// Owned client data is an array of bytes made with new[] (or the engine allocator) and freed with
// delete[]. Mappings nest: map() starts or joins one, unmap() (the guards below call it) ends it.
#pragma once

#include <cstdint>
#include <type_traits>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace video {

// Values 2 to 4 are valid kinds without a driver-side target: such buffers stay in client memory.
enum E_BUFFER_TYPE { EBT_VERTEX = 0, EBT_INDEX = 1, EBT_COUNT = 5 };

enum E_BUFFER_USAGE {
    EBU_STATIC = 0,
    EBU_DYNAMIC = 1,
    EBU_STREAM = 2,
    EBU_NONE = 3,
    // Client memory only: the client copy is never marked as changed and never uploaded.
    EBU_CLIENT = 4,
    EBU_COUNT
};

// Access of a writable mapping. Values 0 to 3 always map the driver-side object (odd values for
// reading as well: 0 and 2, and 1 and 3, act alike); values above 3 hand out the client copy when
// there is one.
enum E_BUFFER_MAP_ACCESS {
    EBMA_WRITE = 0,
    EBMA_READ_WRITE = 1,
    EBMA_DRIVER_WRITE = 2,
    EBMA_DRIVER_READ_WRITE = 3,
    EBMA_CLIENT_WRITE = 4,
    EBMA_CLIENT_READ_WRITE = 5
};

// Access of a read-only mapping. EBRMA_CLIENT prefers the client copy, bringing it up to date
// from the driver-side object first when that is newer; EBRMA_CURRENT reads whichever copy is
// current.
enum E_BUFFER_READ_MAP_ACCESS { EBRMA_CURRENT = 0, EBRMA_CLIENT = 1 };

class IBuffer : public IReferenceCounted {
public:
    // State flag bits. The others belong to the driver's buffer class.
    enum E_STATE_FLAG : std::uint8_t {
        ESF_OWNS_DATA = 1,
        // The client copy changed and must be sent to the driver-side object.
        ESF_DIRTY = 2,
        // The driver-side object is newer than the client copy.
        ESF_DRIVER_NEWER = 4,
        // A driver-side object exists.
        ESF_HAS_DRIVER_OBJECT = 8
    };
    // The map state keeps the nesting count in its low 5 bits and the access value of the
    // mapping (written by mapImpl) in its top 3 bits.
    static constexpr std::uint8_t MAP_COUNT_MASK = 0x1F;

    ~IBuffer() override;

    // Replaces the contents. With a size of 0 the buffer is emptied; a null `data` with a size
    // leaves a buffer whose contents live only on the driver side.
    void reset(unsigned size, void* data, bool takeOwnership);

    // Writable address of the contents; the client copy when no driver-side object exists.
    void* map(E_BUFFER_MAP_ACCESS access);
    // Readable address of the contents.
    const void* map(E_BUFFER_READ_MAP_ACCESS access) const;
    // Ends one level of the current mapping; the last level ends the driver-side mapping. Does
    // nothing when the buffer is not mapped.
    void unmap() const;

    // A buffer of the same class over the same contents: its own copy when this buffer owns its
    // data, else sharing this buffer's data without owning it. Null when the copy cannot be
    // allocated.
    boost::intrusive_ptr<IBuffer> clone() const;
    // Takes a private, owned copy of the client data. False when the buffer already owns its
    // data, has no client copy, is empty, or the copy cannot be allocated.
    bool copy();

    void* getData() { return m_data; }
    const void* getData() const { return m_data; }
    unsigned getSize() const { return m_size; }
    E_BUFFER_TYPE getType() const { return static_cast<E_BUFFER_TYPE>(m_type); }
    E_BUFFER_USAGE getUsage() const { return static_cast<E_BUFFER_USAGE>(m_usage); }
    std::uint8_t getStateFlags() const { return m_stateFlags; }
    std::uint8_t getMapState() const { return m_mapState; }
    bool isMapped() const { return (m_mapState & MAP_COUNT_MASK) != 0; }
    // Takes another usage: a buffer with a driver-side object releases it first, and one with
    // data is marked for upload unless the new usage is client memory (which is never marked).
    // The same usage changes nothing.
    void setUsage(E_BUFFER_USAGE usage);

    // The driver's part.
    // Creates or binds the driver-side object.
    virtual void bindImpl(bool dropClientData) = 0;
    // Releases the driver-side object.
    virtual void unbindImpl() = 0;
    // Maps the driver-side storage with an access value and records the mapping in the map
    // state; returns its address.
    virtual void* mapImpl(unsigned access) const = 0;
    virtual void unmapImpl() const = 0;
    virtual void* getMappedPtr() const = 0;
    // A new buffer of the same class (see the constructor) that points at this buffer's data
    // without owning it; for a buffer without client copy the driver decides how to copy.
    virtual boost::intrusive_ptr<IBuffer> cloneImpl() const = 0;

protected:
    // Not mapped; owns `data` when asked to; marked changed when it has a size and data and its
    // usage is not client memory. One reference, held by the creator.
    IBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, unsigned size, void* data,
            bool takeOwnership);

    bool hasFlag(E_STATE_FLAG flag) const { return (m_stateFlags & flag) != 0; }
    void setFlag(E_STATE_FLAG flag, bool on) const
    {
        m_stateFlags = static_cast<std::uint8_t>(on ? m_stateFlags | flag : m_stateFlags & ~flag);
    }
    void markChanged() const
    {
        if (m_usage != EBU_CLIENT)
            setFlag(ESF_DIRTY, true);
    }

    void* m_data = nullptr;
    unsigned m_size = 0;
    std::uint8_t m_type;
    std::uint8_t m_usage;
    mutable std::uint8_t m_stateFlags = 0;
    mutable std::uint8_t m_mapState = 0;

private:
    void freeOwnedData();
    // Starts a nested level of the current mapping and returns its address.
    void* joinMapping() const;
};

namespace detail {

// Keeps one buffer mapped while it lives: holds a reference to the buffer and the mapped
// address; destruction (or reset) unmaps and releases it. Writable for E_BUFFER_MAP_ACCESS,
// read-only for E_BUFFER_READ_MAP_ACCESS.
template <typename Access, Access Value> class SMapBufferBase {
public:
    static constexpr bool ReadOnly = std::is_same<Access, E_BUFFER_READ_MAP_ACCESS>::value;
    using Buffer = std::conditional_t<ReadOnly, const IBuffer, IBuffer>;
    using Pointer = std::conditional_t<ReadOnly, const void*, void*>;

    SMapBufferBase() = default;
    explicit SMapBufferBase(Buffer* buffer) { reset(buffer); }
    ~SMapBufferBase() { reset(nullptr); }
    SMapBufferBase(const SMapBufferBase&) = delete;
    SMapBufferBase& operator=(const SMapBufferBase&) = delete;

    // Unmaps the buffer held so far, then maps `buffer` (null holds nothing).
    void reset(Buffer* buffer)
    {
        if (m_buffer)
            m_buffer->unmap();
        m_buffer = buffer;
        m_data = buffer ? buffer->map(Value) : nullptr;
    }

    Pointer get() const { return m_data; }
    Buffer* getBuffer() const { return m_buffer.get(); }

private:
    boost::intrusive_ptr<Buffer> m_buffer;
    Pointer m_data = nullptr;
};

// Keeps one buffer mapped with an access value chosen at run time while it lives; reset() and
// destruction unmap it and release the reference. Read-only for ReadOnly.
template <bool ReadOnly> class SScopedMapping {
public:
    using Access = std::conditional_t<ReadOnly, E_BUFFER_READ_MAP_ACCESS, E_BUFFER_MAP_ACCESS>;
    using Byte = std::conditional_t<ReadOnly, const unsigned char, unsigned char>;

    SScopedMapping() = default;
    ~SScopedMapping() { reset(nullptr, Access()); }
    SScopedMapping(const SScopedMapping&) = delete;
    SScopedMapping& operator=(const SScopedMapping&) = delete;

    // Unmaps the buffer held so far, then maps `buffer` (null holds nothing); returns the
    // mapped address.
    Byte* reset(const boost::intrusive_ptr<IBuffer>& buffer, Access access)
    {
        if (m_buffer)
            m_buffer->unmap();
        m_buffer = buffer;
        m_data = buffer ? static_cast<Byte*>(buffer->map(access)) : nullptr;
        return m_data;
    }

    Byte* get() const { return m_data; }

private:
    boost::intrusive_ptr<IBuffer> m_buffer;
    Byte* m_data = nullptr;
};

}  // namespace detail
}  // namespace video
}  // namespace talvek

#include "talvek/video/IBuffer.h"

#include <cassert>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace video {

IBuffer::IBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, unsigned size, void* data,
                 bool takeOwnership)
    : m_data(data), m_size(size), m_type(static_cast<std::uint8_t>(type)),
      m_usage(static_cast<std::uint8_t>(usage))
{
    setFlag(ESF_OWNS_DATA, takeOwnership);
    if (size != 0 && data)
        markChanged();
}

IBuffer::~IBuffer()
{
    reset(0, nullptr, true);
}

void IBuffer::freeOwnedData()
{
    if (hasFlag(ESF_OWNS_DATA) && m_data)
        delete[] static_cast<unsigned char*>(m_data);
}

void IBuffer::reset(unsigned size, void* data, bool takeOwnership)
{
    if (size == 0) {
        if (hasFlag(ESF_OWNS_DATA) && m_data) {
            freeOwnedData();
            markChanged();
        }
        m_size = 0;
        m_data = nullptr;
        setFlag(ESF_OWNS_DATA, true);
        setFlag(ESF_DRIVER_NEWER, false);
        return;
    }

    if (data != m_data) {
        freeOwnedData();
        const unsigned previousSize = m_size;
        m_data = data;
        if (data || size != previousSize)
            markChanged();
    }
    m_size = size;
    // Without data there is nothing foreign to keep: the buffer owns whatever it allocates later.
    setFlag(ESF_OWNS_DATA, data ? takeOwnership : true);

    // A mapped driver-side object may still be written through the mapping: it stays marked newer
    // than client data handed in meanwhile.
    if (!(isMapped() && data))
        setFlag(ESF_DRIVER_NEWER, false);
}

void IBuffer::setUsage(E_BUFFER_USAGE usage)
{
    if (usage == m_usage)
        return;
    if (hasFlag(ESF_HAS_DRIVER_OBJECT))
        unbindImpl();
    m_usage = static_cast<std::uint8_t>(usage);
    // Client memory is never marked, even where the driver's unbind marked it for an upload.
    if (usage == EBU_CLIENT)
        setFlag(ESF_DIRTY, false);
    else if (m_size != 0 && m_data)
        setFlag(ESF_DIRTY, true);
}

void* IBuffer::joinMapping() const
{
    assert((m_mapState & MAP_COUNT_MASK) != MAP_COUNT_MASK && "too many nested buffer mappings");
    ++m_mapState;
    return getMappedPtr();
}

void* IBuffer::map(E_BUFFER_MAP_ACCESS access)
{
    if (!hasFlag(ESF_HAS_DRIVER_OBJECT))
        return m_data;
    if (isMapped())
        return joinMapping();
    if (access > EBMA_DRIVER_READ_WRITE && m_data) {
        markChanged();
        return m_data;
    }
    return mapImpl((static_cast<unsigned>(access) & 1u) | 2u);
}

const void* IBuffer::map(E_BUFFER_READ_MAP_ACCESS access) const
{
    if (!hasFlag(ESF_HAS_DRIVER_OBJECT))
        return m_data;
    if (isMapped())
        return joinMapping();
    if (access == EBRMA_CLIENT && m_data) {
        if (hasFlag(ESF_DRIVER_NEWER)) {
            const void* driverCopy = mapImpl(0);
            // A driver that cannot map for reading hands back nothing (or the client copy
            // itself): then the client copy stays as it is and is still marked stale.
            if (driverCopy && driverCopy != m_data) {
                std::memcpy(m_data, driverCopy, m_size);
                setFlag(ESF_DRIVER_NEWER, false);
            }
            unmap();
        }
        return m_data;
    }
    if (hasFlag(ESF_DIRTY))
        return m_data;
    return mapImpl(0);
}

void IBuffer::unmap() const
{
    const unsigned count = m_mapState & MAP_COUNT_MASK;
    if (count > 1) {
        --m_mapState;
    } else if (count == 1) {
        unmapImpl();
        m_mapState = 0;
    }
}

boost::intrusive_ptr<IBuffer> IBuffer::clone() const
{
    boost::intrusive_ptr<IBuffer> result = cloneImpl();
    // A clone that shares data this buffer owns takes its own copy, so that each buffer frees
    // only what it owns; without the copy it would point at memory freed with this buffer (copy
    // has logged why it failed).
    if (result && hasFlag(ESF_OWNS_DATA) && m_data && result->m_data == m_data && !result->copy())
        return nullptr;
    return result;
}

bool IBuffer::copy()
{
    // Nothing to copy from without a client copy: the contents live on the driver side.
    if (hasFlag(ESF_OWNS_DATA) || !m_data || m_size == 0)
        return false;
    void* copy = TalvekAlloc(m_size, memory::EMH_DEFAULT);
    if (!copy) {
        return os::logFailure("IBuffer::copy", "out of memory for %u bytes", m_size);
    }
    std::memcpy(copy, m_data, m_size);
    m_data = copy;
    setFlag(ESF_OWNS_DATA, true);
    return true;
}

}  // namespace video
}  // namespace talvek

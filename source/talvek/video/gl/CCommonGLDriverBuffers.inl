// GL buffers and render targets of CCommonGLDriver; included by CCommonGLDriver.inl only.
#pragma once

#include "talvek/TalvekAlloc.h"
#include "talvek/video/gl/CGLTexture.h"

namespace talvek {
namespace video {

// ---- Buffers ----------------------------------------------------------------------------------

// A client data block and, for the types and usages GL has, a GL buffer object filled at the
// buffer's first draw. A buffer whose GL object cannot be made falls back to client memory.
template <class D, class F>
class CCommonGLDriver<D, F>::CBuffer : public IBuffer, public CCommonGLDriverBase::IGLObject {
public:
    // Flag bits beyond IBuffer's: mapped for writing over a buffer that also has a data block
    // (IBuffer's "driver newer"), and the GL object could not be made.
    static constexpr std::uint8_t FLAG_GL_FAILED = 0x10;

    CBuffer(CCommonGLDriver* driver, E_BUFFER_TYPE type, E_BUFFER_USAGE usage, unsigned size,
            void* data, bool takeOwnership)
        : IBuffer(type, usage, size, data, takeOwnership), m_driver(driver)
    {
        if (m_driver)
            m_driver->attachGLObject(this);
    }

    ~CBuffer() override
    {
        if (isMapped())
            unmapImpl();
        deleteGLObject();
        if (m_driver)
            m_driver->detachGLObject(this);
    }

    void bindImpl(bool dropClientData) override
    {
        // Types without a GL target stay client memory, and get no name.
        if (!m_driver || target() == 0)
            return;
        auto& gl = detail::gl();
        gl.glGenBuffers(1, &m_name);
        if (m_name == 0)
            return;
        if (m_size == 0) {
            setFlag(ESF_HAS_DRIVER_OBJECT, true);
            return;
        }
        // An error left by an earlier call would read as this upload's failure.
        while (gl.glGetError() != GL_NO_ERROR) {
        }
        m_driver->bindBufferName(getType(), m_name);
        gl.glBufferData(target(), GLsizeiptr(m_size), m_data,
                        detail::gldriver::BufferUsageMap[m_usage < EBU_COUNT ? unsigned(m_usage)
                                                                             : unsigned(EBU_NONE)]);
        if (gl.glGetError() != GL_NO_ERROR) {
            // Drawn from the client block from now on.
            if (m_driver->m_commonShadow.BoundBuffers[getType()] == m_name)
                m_driver->bindBufferName(getType(), 0);
            gl.glDeleteBuffers(1, &m_name);
            m_name = 0;
            if (m_usage != EBU_CLIENT) {
                setFlag(E_STATE_FLAG(FLAG_GL_FAILED), true);
                setFlag(ESF_DIRTY, m_data != nullptr);
            }
            if (hasFlag(ESF_HAS_DRIVER_OBJECT))
                unbindImpl();
            m_usage = EBU_CLIENT;
            return;
        }
        if (dropClientData)
            IBuffer::reset(m_size, nullptr, true);
        setFlag(ESF_DIRTY, false);
        setFlag(ESF_HAS_DRIVER_OBJECT, true);
    }

    void unbindImpl() override
    {
        deleteGLObject();
        if (m_size != 0) {
            setFlag(ESF_DIRTY, true);
            setFlag(ESF_DRIVER_NEWER, false);
        }
    }

    void* mapImpl(unsigned access) const override
    {
        using detail::gldriver::BufferAccessMap;
        const GLenum glAccess = access < 6 ? BufferAccessMap[access] : 0;
        if (target() == 0 || glAccess == 0 || (access == 3 && m_data)) {
            if (access > 2 && m_data)
                markChanged();
            return m_data;
        }
        if (!m_driver)
            return m_data;
        m_driver->bindBufferName(getType(), m_name);
        void* mapped = F::glMapBuffer(target(), glAccess);
        if (!mapped) {
            if (access <= 2 && m_data)
                markChanged();
            return m_data;
        }
        m_mapped = mapped;
        m_mapState = std::uint8_t(access * 32 + 1);
        if (access > 2 && m_data)
            setFlag(ESF_DRIVER_NEWER, true);
        return mapped;
    }

    void unmapImpl() const override
    {
        if (m_driver && m_mapped) {
            m_driver->bindBufferName(getType(), m_name);
            F::glUnmapBuffer(target());
        }
        m_mapped = nullptr;
    }

    void* getMappedPtr() const override { return m_mapped; }

    // Buffer objects cannot be read back in ES 2.0: a buffer without a client block is not
    // cloned.
    boost::intrusive_ptr<IBuffer> cloneImpl() const override
    {
        if (!m_data) {
            os::logFailure("CCommonGLDriver::CBuffer::cloneImpl",
                           "the contents live only in the GL buffer object");
            return nullptr;
        }
        return boost::intrusive_ptr<IBuffer>(
            new (memory::EMH_DEFAULT)
                CBuffer(m_driver, getType(), getUsage(), m_size, m_data, false),
            false);
    }

    void forgetGLName() override
    {
        m_name = 0;
        m_mapped = nullptr;
        m_mapState = 0;
        if (hasFlag(ESF_HAS_DRIVER_OBJECT)) {
            setFlag(ESF_HAS_DRIVER_OBJECT, false);
            if (m_data && m_size != 0)
                setFlag(ESF_DIRTY, true);
            else if (m_size != 0)
                os::Printer::log("A GL buffer without client data lost its contents with the "
                                 "GL context",
                                 ELL_WARNING);
        }
    }

    void onDriverGone() override { m_driver = nullptr; }

    // Sends the data block to the GL object again.
    void update()
    {
        if (!m_driver)
            return;
        m_driver->bindBufferName(getType(), m_name);
        detail::gl().glBufferData(target(), GLsizeiptr(m_size), m_data,
                                  detail::gldriver::BufferUsageMap[m_usage]);
        setFlag(ESF_DIRTY, false);
    }

    GLuint getGLName() const { return m_name; }

private:
    GLenum target() const
    {
        return m_type < EBT_COUNT ? detail::gldriver::BufferTypeMap[m_type] : 0;
    }

    void deleteGLObject()
    {
        if (!hasFlag(ESF_HAS_DRIVER_OBJECT))
            return;
        if (m_driver) {
            if (m_driver->m_commonShadow.BoundBuffers[getType()] == m_name)
                m_driver->m_commonShadow.BoundBuffers[getType()] = 0;
            detail::gl().glDeleteBuffers(1, &m_name);
        }
        m_name = 0;
        setFlag(ESF_HAS_DRIVER_OBJECT, false);
    }

    CCommonGLDriver* m_driver;
    mutable GLuint m_name = 0;
    mutable void* m_mapped = nullptr;
};

template <class D, class F>
boost::intrusive_ptr<IBuffer>
CCommonGLDriver<D, F>::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, unsigned size,
                                    void* data, bool takeOwnership)
{
    if (unsigned(type) >= EBT_COUNT || unsigned(usage) >= EBU_COUNT) {
        os::logFailure("CCommonGLDriver::createBuffer", "buffer type %u, usage %u", unsigned(type),
                       unsigned(usage));
        return nullptr;
    }
    return boost::intrusive_ptr<IBuffer>(
        new (memory::EMH_DEFAULT) CBuffer(this, type, usage, size, data, takeOwnership), false);
}

template <class D, class F>
void CCommonGLDriver<D, F>::bindBufferName(E_BUFFER_TYPE type, GLuint name)
{
    if (m_commonShadow.BoundBuffers[type] == name)
        return;
    detail::gl().glBindBuffer(detail::gldriver::BufferTypeMap[type], name);
    m_commonShadow.BoundBuffers[type] = name;
}

template <class D, class F> IBuffer* CCommonGLDriver<D, F>::updateBinding(IBuffer* buffer)
{
    if (!buffer || !(buffer->getStateFlags() & IBuffer::ESF_DIRTY))
        return buffer;
    // Every buffer of this driver is of its class.
    CBuffer* own = static_cast<CBuffer*>(buffer);
    if (own->getStateFlags() & IBuffer::ESF_HAS_DRIVER_OBJECT)
        own->update();
    else if (own->getUsage() != EBU_CLIENT)
        own->bindImpl(false);
    return buffer;
}

template <class D, class F> const unsigned char* CCommonGLDriver<D, F>::setBuffer(IBuffer* buffer)
{
    if (!updateBinding(buffer))
        return nullptr;
    const CBuffer* own = static_cast<const CBuffer*>(buffer);
    const bool client = !(own->getStateFlags() & IBuffer::ESF_HAS_DRIVER_OBJECT);
    if (detail::gldriver::BufferTypeMap[own->getType()] != 0)
        bindBufferName(own->getType(), client ? 0 : own->getGLName());
    return client ? static_cast<const unsigned char*>(own->getData()) : nullptr;
}

}  // namespace video
}  // namespace talvek

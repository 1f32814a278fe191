// Render targets of CCommonGLDriver; included by CCommonGLDriver.inl only.
#pragma once

#include "talvek/video/IMultipleRenderTarget.h"
#include "talvek/video/gl/CGLTexture.h"

namespace talvek {
namespace video {

// ---- Render targets ---------------------------------------------------------------------------

// The screen: the frame buffer bound when the driver was initialised.
template <class D, class F> class CCommonGLDriver<D, F>::CDummyTarget : public IRenderTarget {
public:
    CDummyTarget(CCommonGLDriver* driver, GLuint framebuffer)
        : m_driver(driver), m_framebuffer(framebuffer)
    {
    }

    core::dimension2d<int> getSize() const override { return m_driver->m_renderTargetSize; }

    void bind() override
    {
        if (m_driver->m_featureBits & 0x800)
            F::glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        else
            m_driver->clearBuffers(1 | 2 | 4);
        const core::dimension2d<int> size = getSize();
        detail::gl().glViewport(0, 0, size.Width, size.Height);
        if (m_driver->m_flip) {
            m_driver->m_flip = false;
            m_driver->sendFrontFace(m_driver->m_shadow.FrontFace);
            const core::CMatrix4<float> projection = m_driver->getTransform(ETS_PROJECTION);
            m_driver->setTransform(ETS_PROJECTION, projection);
        }
    }

    void unbind() override {}

    GLuint getFramebuffer() const { return m_framebuffer; }

private:
    CCommonGLDriver* m_driver;
    GLuint m_framebuffer;
};

namespace detail {
namespace gldriver {

// The GL render-buffer format of a colour format; 0 for formats GL cannot render into.
inline GLenum renderBufferFormat(E_COLOR_FORMAT format)
{
    switch (format) {
    case ECF_R5G6B5:
        return GL_RGB565;
    case ECF_A1R5G5B5:
    case ECF_R5G5B5A1:
        return GL_RGB5_A1;
    case ECF_A4R4G4B4:
    case ECF_R4G4B4A4:
        return GL_RGBA4;
    case ECF_R8G8B8:
        return 0x8051;  // GL_RGB8_OES
    case ECF_A8R8G8B8:
    case ECF_R8G8B8A8:
        return 0x8058;  // GL_RGBA8_OES
    case ECF_D16:
        return GL_DEPTH_COMPONENT16;
    case ECF_D24:
        return 0x81A6;  // GL_DEPTH_COMPONENT24_OES
    case ECF_D32:
        return 0x81A7;  // GL_DEPTH_COMPONENT32_OES
    case ECF_D24S8:
        return 0x88F0;  // GL_DEPTH24_STENCIL8_OES
    case ECF_S1:
        return 0x8D46;  // GL_STENCIL_INDEX1_OES
    case ECF_S4:
        return 0x8D47;  // GL_STENCIL_INDEX4_OES
    case ECF_S8:
        return GL_STENCIL_INDEX8;
    default:
        return 0;
    }
}

// The log line of an incomplete frame buffer; null when it is complete (or the status unknown).
inline const char* framebufferStatusMessage(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "Some attachments are incomplete";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "Some attachments are missing";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
        return "Dimensions are not the same";
    case 0x8CDA:  // GL_FRAMEBUFFER_INCOMPLETE_FORMATS
        return "Some attachments formats are not legal";
    case 0x8CDB:  // GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER
        return "Draw buffer is not set";
    case 0x8CDC:  // GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER
        return "Read buffer is not set";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "Framebuffer objects are not supported";
    default:
        return nullptr;
    }
}

}  // namespace gldriver
}  // namespace detail

// A GL render buffer, made at its first bind.
template <class D, class F>
class CCommonGLDriver<D, F>::CRenderBuffer : public IRenderBuffer,
                                             public CCommonGLDriverBase::IGLObject {
public:
    CRenderBuffer(CCommonGLDriver* driver, const core::dimension2d<int>& size,
                  E_COLOR_FORMAT format)
        : m_driver(driver), m_size(size), m_format(format)
    {
        m_driver->attachGLObject(this);
    }
    ~CRenderBuffer() override
    {
        if (m_driver) {
            if (m_name)
                F::glDeleteRenderbuffers(1, &m_name);
            m_driver->detachGLObject(this);
        }
    }

    core::dimension2d<int> getSize() const override { return m_size; }
    E_COLOR_FORMAT getPixelFormat() const override { return m_format; }
    void bind() override
    {
        if (m_name || !m_driver)
            return;
        F::glGenRenderbuffers(1, &m_name);
        F::glBindRenderbuffer(GL_RENDERBUFFER, m_name);
        m_internalFormat = detail::gldriver::renderBufferFormat(m_format);
        F::glRenderbufferStorage(GL_RENDERBUFFER, m_internalFormat, m_size.Width, m_size.Height);
    }
    void unbind() override {}

    void forgetGLName() override { m_name = 0; }
    void onDriverGone() override { m_driver = nullptr; }

    GLuint getGLName() const { return m_name; }
    // 0 until the GL render buffer exists.
    GLenum getGLInternalFormat() const { return m_internalFormat; }

private:
    CCommonGLDriver* m_driver;
    core::dimension2d<int> m_size;
    E_COLOR_FORMAT m_format;
    GLuint m_name = 0;
    GLenum m_internalFormat = 0;
};

// A frame buffer assembled from texture levels and render buffers at its first bind after any
// change. While bound, pictures are rendered upside down (the driver's flip), so that they are
// stored the way textures are sampled.
template <class D, class F>
class CCommonGLDriver<D, F>::CRenderTarget : public IMultipleRenderTarget,
                                             public CCommonGLDriverBase::IGLObject {
public:
    static constexpr unsigned MAX_COLOR = 4;

    explicit CRenderTarget(CCommonGLDriver* driver) : m_driver(driver)
    {
        m_driver->attachGLObject(this);
    }
    ~CRenderTarget() override
    {
        if (m_driver) {
            if (m_framebuffer)
                F::glDeleteFramebuffers(1, &m_framebuffer);
            m_driver->detachGLObject(this);
        }
    }

    core::dimension2d<int> getSize() const override { return m_size; }
    E_COLOR_FORMAT getPixelFormat() const override { return m_pixelFormat; }

    void bind() override
    {
        if (!m_driver)
            return;
        detail::gl().glViewport(0, 0, m_size.Width, m_size.Height);
        if (m_driver->m_featureBits & 0x800) {
            if (m_dirty)
                assemble();
            F::glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        }
        if (!m_driver->m_flip) {
            m_driver->m_flip = true;
            m_driver->sendFrontFace(m_driver->m_shadow.FrontFace);
            const core::CMatrix4<float> projection = m_driver->getTransform(ETS_PROJECTION);
            m_driver->setTransform(ETS_PROJECTION, projection);
        }
    }

    // Without frame-buffer objects the picture was drawn into the back buffer: it is copied into
    // the first colour texture.
    void unbind() override
    {
        if (!m_driver || (m_driver->m_featureBits & 0x800))
            return;
        for (unsigned i = 0; i < m_colorCount; ++i) {
            if (m_parts[i].Kind != SAttachment::TEXTURE)
                continue;
            CGLTexture* texture = static_cast<CGLTexture*>(m_parts[i].Texture.get());
            const unsigned unit = m_driver->getLastTextureUnit();
            m_driver->setActiveTexture(unit);
            detail::gl().glBindTexture(GL_TEXTURE_2D, texture->getGLName());
            m_driver->m_boundTextures[unit] = texture;
            const core::dimension2d<int> size = texture->getSize();
            m_driver->self().copyScreenToTexture(size);
            return;
        }
    }

    bool addTarget(E_ATTACHMENT_TYPE type, ITexture* texture, unsigned mipLevel) override
    {
        // Only this driver's textures have GL objects to attach.
        if (!texture || texture->getDriverType() != CGLTexture::DRIVER_TYPE)
            return false;
        CGLTexture* glTexture = static_cast<CGLTexture*>(texture);
        const unsigned shift = std::min(mipLevel, 31u);
        const core::dimension2d<int> full = texture->getSize();
        if (!takeSize(core::dimension2d<int>(std::max(full.Width >> shift, 1),
                                             std::max(full.Height >> shift, 1))))
            return false;
        SAttachment* slot = slotFor(type, glTexture->getGLInternalFormat(),
                                    texture->getColorFormat(), ELL_ERROR, true);
        if (!slot)
            return false;
        slot->Kind = SAttachment::TEXTURE;
        slot->MipLevel = std::uint16_t(mipLevel);
        slot->Texture = texture;
        m_dirty = true;
        return true;
    }

    bool addTarget(E_ATTACHMENT_TYPE type, IRenderBuffer* buffer) override
    {
        if (!m_driver || !(m_driver->m_featureBits & 0x800) || !buffer)
            return false;
        if (unsigned(type) > EAT_STENCIL || !takeSize(buffer->getSize()))
            return false;
        // Every render buffer of this driver is of its class.
        CRenderBuffer* own = static_cast<CRenderBuffer*>(buffer);
        // Its GL format is known once it exists; the first colour part records it as well.
        if (type == EAT_COLOR)
            own->bind();
        SAttachment* slot =
            slotFor(type, own->getGLInternalFormat(), own->getPixelFormat(), ELL_WARNING, true);
        if (!slot)
            return false;
        slot->Kind = SAttachment::RENDER_BUFFER;
        slot->MipLevel = 0;
        slot->Buffer = own;
        m_dirty = true;
        return true;
    }

    bool removeTarget(E_ATTACHMENT_TYPE type, unsigned index) override
    {
        if (type == EAT_DEPTH) {
            m_parts[DEPTH] = SAttachment();
        } else if (type == EAT_STENCIL) {
            m_parts[STENCIL] = SAttachment();
        } else if (type == EAT_COLOR && index < m_colorCount) {
            --m_colorCount;
            m_parts[index] = m_parts[m_colorCount];
            m_parts[m_colorCount] = SAttachment();
        }
        m_dirty = true;
        return true;
    }

    void forgetGLName() override
    {
        m_framebuffer = 0;
        m_dirty = true;
    }
    void onDriverGone() override { m_driver = nullptr; }

    unsigned getColorCount() const { return m_colorCount; }
    // The texture of colour attachment `index`, null for another kind or none.
    ITexture* getColorTexture(unsigned index) const
    {
        return index < MAX_COLOR ? m_parts[index].Texture.get() : nullptr;
    }
    GLuint getFramebuffer() const { return m_framebuffer; }

private:
    struct SAttachment {
        enum : std::uint16_t { TEXTURE = 0, RENDER_BUFFER = 1, NONE = 255 };
        std::uint16_t Kind = NONE;
        std::uint16_t MipLevel = 0;
        boost::intrusive_ptr<ITexture> Texture;
        boost::intrusive_ptr<CRenderBuffer> Buffer;
    };
    enum { DEPTH = MAX_COLOR, STENCIL = MAX_COLOR + 1, PART_COUNT = MAX_COLOR + 2 };

    // The first part fixes the size; every other must have it.
    bool takeSize(const core::dimension2d<int>& size)
    {
        if (m_size.Width == -1 && m_size.Height == -1) {
            m_size = size;
            return true;
        }
        return m_size == size;
    }

    // The slot a part of `type` goes to, null when it does not fit: colour parts must share the
    // first one's GL format (when `checkFormat`) and stay within the driver's maximum.
    SAttachment* slotFor(E_ATTACHMENT_TYPE type, std::uint32_t glFormat, E_COLOR_FORMAT format,
                         ELOG_LEVEL overflowLevel, bool checkFormat)
    {
        if (type == EAT_DEPTH)
            return &m_parts[DEPTH];
        if (type == EAT_STENCIL)
            return &m_parts[STENCIL];
        if (type != EAT_COLOR)
            return nullptr;
        if (m_colorCount > 0 && checkFormat && glFormat != m_glInternalFormat)
            return nullptr;
        const unsigned maximum = std::min<unsigned>(m_driver->m_maxColorAttachments, MAX_COLOR);
        if (m_colorCount >= maximum) {
            os::Printer::log("Color attachment overflow!", overflowLevel);
            return nullptr;
        }
        if (m_colorCount == 0) {
            m_glInternalFormat = glFormat;
            m_pixelFormat = format;
        }
        return &m_parts[m_colorCount++];
    }

    void attach(GLenum point, const SAttachment& part) const
    {
        if (part.Kind == SAttachment::RENDER_BUFFER)
            F::glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER,
                                         part.Buffer->getGLName());
        else if (part.Kind == SAttachment::TEXTURE)
            F::glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D,
                                      static_cast<CGLTexture*>(part.Texture.get())->getGLName(),
                                      part.MipLevel);
    }

    void assemble()
    {
        if (!m_framebuffer)
            F::glGenFramebuffers(1, &m_framebuffer);
        F::glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        for (SAttachment& part : m_parts)
            if (part.Kind == SAttachment::RENDER_BUFFER)
                part.Buffer->bind();
        for (unsigned i = 0; i < m_colorCount; ++i)
            attach(GL_COLOR_ATTACHMENT0 + i, m_parts[i]);
        attach(GL_DEPTH_ATTACHMENT, m_parts[DEPTH]);
        attach(GL_STENCIL_ATTACHMENT, m_parts[STENCIL]);
        if (const char* message = detail::gldriver::framebufferStatusMessage(
                F::glCheckFramebufferStatus(GL_FRAMEBUFFER)))
            os::Printer::log(message, ELL_ERROR);
        m_dirty = false;
    }

    CCommonGLDriver* m_driver;
    core::dimension2d<int> m_size{-1, -1};
    GLuint m_framebuffer = 0;
    std::uint32_t m_glInternalFormat = 0;
    SAttachment m_parts[PART_COUNT];
    E_COLOR_FORMAT m_pixelFormat = ECF_UNKNOWN;
    std::uint8_t m_colorCount = 0;
    bool m_dirty = true;
};

template <class D, class F>
boost::intrusive_ptr<IRenderTarget>
CCommonGLDriver<D, F>::createRenderBuffer(const core::dimension2d<int>& size, E_COLOR_FORMAT format)
{
    if (!(m_featureBits & 0x800))
        return nullptr;
    if (detail::gldriver::renderBufferFormat(format) == 0) {
        os::logFailure("CCommonGLDriver::createRenderBuffer", "no render-buffer format for %u",
                       unsigned(format));
        return nullptr;
    }
    return boost::intrusive_ptr<IRenderTarget>(
        new (memory::EMH_DEFAULT) CRenderBuffer(this, size, format), false);
}

template <class D, class F>
boost::intrusive_ptr<IRenderTarget>
CCommonGLDriver<D, F>::createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                          std::uint32_t mipLevel)
{
    boost::intrusive_ptr<CRenderTarget> target(new (memory::EMH_DEFAULT) CRenderTarget(this),
                                               false);
    target->addTarget(IMultipleRenderTarget::EAT_COLOR, texture.get(), mipLevel);
    return target;
}

template <class D, class F>
boost::intrusive_ptr<IRenderTarget> CCommonGLDriver<D, F>::createMultipleRenderTarget()
{
    return boost::intrusive_ptr<IRenderTarget>(new (memory::EMH_DEFAULT) CRenderTarget(this),
                                               false);
}

}  // namespace video
}  // namespace talvek

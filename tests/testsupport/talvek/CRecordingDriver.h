// A GL driver without GL: it sits on the GL driver base with a null shader manager, initialises
// like a real driver (global parameters, debug and batch buffers) and records what reaches the
// driver side: every drawImpl (streams, primitives, material, technique, attribute map and world
// transform), every commit, and every texture slot, in order, with fake GL names. Its textures
// are the GL drivers' texture objects. Its PVR and DDS loaders read the files' headers, so that
// files the GL drivers refuse stay refused. For tests and benchmarks of the driver interface,
// batching and the texture manager. Renderer thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IReadFile.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/detail/CNullRenderState.h"
#include "talvek/video/gl/CCommonGLDriverBase.h"
#include "talvek/video/gl/CGLTexture.h"
#include "talvek/video/gl/detail/GLHeaders.h"

namespace testsupport {

class CRecordingDriver
    : public talvek::video::detail::CNullRenderState<talvek::video::CCommonGLDriverBase> {
public:
    struct SDraw {
        boost::intrusive_ptr<talvek::video::CVertexStreams> Streams;
        talvek::video::CPrimitiveStream Primitives;
        talvek::video::CMaterial* Material;
        std::uint8_t Technique;
        // The attribute map's bytes, empty without one.
        std::vector<unsigned char> AttributeMap;
        talvek::core::CMatrix4<float> World;
        // The first three floats of each vertex of the streams' position, when it has float
        // positions in client memory.
        std::vector<float> Positions;
        std::vector<std::uint16_t> Indices;
    };

    explicit CRecordingDriver(talvek::IDevice* device)
        : CNullRenderState(device,
                           new (talvek::memory::EMH_DEFAULT) talvek::video::CNullShaderManager)
    {
        m_name = "RecordingDriver";
        m_viewport =
            talvek::core::rect<int>(0, 0, m_renderTargetSize.Width, m_renderTargetSize.Height);
        pushRenderTarget(boost::intrusive_ptr<talvek::video::IRenderTarget>(
            new (talvek::memory::EMH_DEFAULT) CBottomTarget, false));
        init(8, 8, 0);
        initImplementationDependentData();
    }
    bool drawImpl(const boost::intrusive_ptr<talvek::video::CVertexStreams>& streams,
                  const talvek::video::CPrimitiveStream& primitives,
                  talvek::video::CDriverBinding**) override
    {
        SDraw draw{streams,
                   primitives,
                   m_currentMaterial,
                   m_currentTechnique,
                   {},
                   getTransform(talvek::video::ETS_WORLD),
                   {},
                   {}};
        if (m_currentAttributeMap && *m_currentAttributeMap) {
            const unsigned char* bytes = (*m_currentAttributeMap)->getBytes();
            draw.AttributeMap.assign(bytes, bytes + talvek::video::EVA_COUNT);
        }
        if (recordContents)
            copyContents(draw);
        draws.push_back(draw);
        ++m_drawCalls;
        return true;
    }
    void commitCurrentMaterial() override { ++commits; }
    void commitMaterialRenderer(const talvek::video::CMaterialRenderer*) override
    {
        ++rendererCommits;
    }

    // ---- The driver interface, as the null driver answers it -------------------------------
    ~CRecordingDriver() override { clearImplementationDependentData(); }
    bool beginScene2D() override { return true; }
    bool endScene2D() override { return true; }
    bool swapBuffers(int) override { return true; }
    void clearBuffers(int) override {}
    void draw2DRectangle(const talvek::core::rect<int>&, const talvek::core::rect<float>&,
                         const talvek::video::SColor*, const talvek::core::rect<int>*) override
    {
    }
    void restoreShadowState() override {}
    void setOrthoOrientation(talvek::video::E_ORTHO_ORIENTATION) override {}
    void setOrientation3D(talvek::video::E_ORTHO_ORIENTATION) override {}
    talvek::video::E_ORTHO_ORIENTATION getOrthoOrientation() const override
    {
        return talvek::video::EOO_0;
    }
    talvek::video::E_ORTHO_ORIENTATION getOrientation3D() const override
    {
        return talvek::video::EOO_0;
    }
    // Its shader manager is the null one, which the pink fallback finds by this type.
    talvek::video::E_DRIVER_TYPE getDriverType() const override { return talvek::video::EDT_NULL; }
    talvek::video::E_COLOR_FORMAT getColorFormat() const override
    {
        return talvek::video::ECF_R8G8B8A8;
    }
    unsigned getMaxUserClipPlanes() const override { return 0; }
    void setTransform(talvek::video::E_TRANSFORMATION_STATE state,
                      const talvek::core::CMatrix4<float>& mat) override
    {
        if (state < talvek::video::ETS_COUNT)
            m_transforms[state] = mat;
    }
    const talvek::core::CMatrix4<float>&
    getTransform(talvek::video::E_TRANSFORMATION_STATE state) const override
    {
        return m_transforms[state < talvek::video::ETS_COUNT ? state : talvek::video::ETS_WORLD];
    }
    void setViewport(const talvek::core::rect<int>& area) override { m_viewport = area; }
    const talvek::core::dimension2d<int>& getCurrentRenderTargetSize() const
    {
        return m_renderTargetSize;
    }
    boost::intrusive_ptr<talvek::video::IBuffer> createBuffer(talvek::video::E_BUFFER_TYPE type,
                                                              talvek::video::E_BUFFER_USAGE usage,
                                                              unsigned size, void* data,
                                                              bool takeOwnership) override
    {
        return boost::intrusive_ptr<talvek::video::IBuffer>(
            new (talvek::memory::EMH_DEFAULT)
                talvek::video::CNullDriver::CBuffer(type, usage, size, data, takeOwnership),
            false);
    }
    boost::intrusive_ptr<talvek::video::CImage> createScreenShot() override { return nullptr; }
    boost::intrusive_ptr<talvek::video::IRenderTarget>
    createRenderBuffer(const talvek::core::dimension2d<int>&,
                       talvek::video::E_COLOR_FORMAT) override
    {
        return nullptr;
    }
    boost::intrusive_ptr<talvek::video::IRenderTarget>
    createRenderTarget(const boost::intrusive_ptr<talvek::video::ITexture>&, std::uint32_t) override
    {
        return nullptr;
    }
    boost::intrusive_ptr<talvek::video::IRenderTarget> createMultipleRenderTarget() override
    {
        return nullptr;
    }

    // ---- Textures: GL texture objects with fake GL names, every slot recorded ----------------
    // The GL drivers' steps without GL: the mip-map bit from the options, a GL name, the upload.
    boost::intrusive_ptr<talvek::video::ITexture>
    createTexture(const boost::intrusive_ptr<talvek::video::CImage>& image, const char* name,
                  bool keepImage) override
    {
        using talvek::video::CGLTexture;
        ++texturesMade;
        boost::intrusive_ptr<CGLTexture> texture(new (talvek::memory::EMH_DEFAULT)
                                                     CGLTexture(name, image, GL_RGBA, this));
        if (!image)
            return texture;
        texture->setState(talvek::video::ITexture::ETS_HAS_MIPMAPS,
                          getOption(talvek::video::EDO_MIPMAPS));
        generateTextureName(texture.get());
        copyTexture(texture.get(), true);
        if (!keepImage)
            texture->releaseImage();
        return texture;
    }
    // A texture object with a GL name whatever the container holds; mip-mapped by the options,
    // as the GL drivers make them.
    boost::intrusive_ptr<talvek::video::ITexture>
    createDeviceDependentNativeTextureFromFile(talvek::io::IReadFile*, const char* name,
                                               bool) override
    {
        ++nativeTexturesMade;
        boost::intrusive_ptr<talvek::video::CGLTexture> texture(new (
            talvek::memory::EMH_DEFAULT) talvek::video::CGLTexture(name, nullptr, GL_RGBA, this));
        texture->setState(talvek::video::ITexture::ETS_HAS_MIPMAPS,
                          getOption(talvek::video::EDO_MIPMAPS));
        generateTextureName(texture.get());
        return texture;
    }

    // The PVR header after the container (52 bytes, its size first): height, width, the levels
    // below the full one. Reports RGBA bytes and every level.
    std::uint32_t loadPVRTexture(talvek::io::IReadFile* file, talvek::core::dimension2d<int>& size,
                                 int& internalFormat, int& format, int& dataType,
                                 unsigned& mipCount, unsigned bytesAlreadyRead) override
    {
        textureCalls.push_back("loadPVRTexture " + std::to_string(bytesAlreadyRead));
        std::uint32_t header[13];
        if (file->read(header, sizeof(header)) != static_cast<int>(sizeof(header)) ||
            header[0] != sizeof(header))
            return 0;
        size = talvek::core::dimension2d<int>(static_cast<int>(header[2]),
                                              static_cast<int>(header[1]));
        internalFormat = format = GL_RGBA;
        dataType = GL_UNSIGNED_BYTE;
        mipCount = header[3] + 1;
        return nextGLName++;
    }
    // The DDS header's mip count (offset 28) and FourCC (offset 84): only the block-compressed
    // kinds the GL drivers upload are taken.
    std::uint32_t loadATCTexture(talvek::io::IReadFile* file, talvek::core::dimension2d<int>&,
                                 int& internalFormat, int&, int&, unsigned& mipCount,
                                 unsigned) override
    {
        textureCalls.emplace_back("loadATCTexture");
        unsigned char header[128];
        if (file->read(header, sizeof(header)) != static_cast<int>(sizeof(header)))
            return 0;
        static const struct {
            char FourCC[5];
            int InternalFormat;
        } kinds[] = {{"ATC ", GL_ATC_RGB_AMD},
                     {"ATCA", GL_ATC_RGBA_EXPLICIT_ALPHA_AMD},
                     {"ATCI", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD},
                     {"DXT1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
                     {"DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}};
        for (const auto& kind : kinds)
            if (std::memcmp(header + 84, kind.FourCC, 4) == 0) {
                internalFormat = kind.InternalFormat;
                std::memcpy(&mipCount, header + 28, 4);
                return nextGLName++;
            }
        return 0;
    }
    void setActiveTexture(unsigned unit) override
    {
        textureCalls.push_back("setActiveTexture " + std::to_string(unit));
    }
    // Records the filters it applies.
    void updateTextureParameters(talvek::video::CGLTexture* texture) override
    {
        textureCalls.push_back("updateTextureParameters " + std::to_string(texture->getGLName()) +
                               " min " + std::to_string(texture->getMinFilter()) + " mag " +
                               std::to_string(texture->getMagFilter()));
        texture->clearChangedState();
    }
    // The upload unit (the last one) records the texture; the GL formats follow the image.
    void copyTexture(talvek::video::CGLTexture* texture, bool newUpload) override
    {
        textureCalls.push_back("copyTexture " + std::to_string(texture->getGLName()) +
                               (newUpload ? " new" : " update"));
        m_boundTextures[getLastTextureUnit()] = texture;
        const bool alpha =
            texture->getImage() && texture->getImage()->getColorFormat() == talvek::video::ECF_A8;
        const std::uint32_t format = alpha ? GL_ALPHA : GL_RGBA;
        texture->setGLFormats(format, format, GL_UNSIGNED_BYTE);
    }
    void deleteTextureObject(talvek::video::CGLTexture* texture) override
    {
        textureCalls.push_back("deleteTextureObject " + std::to_string(texture->getGLName()));
        forgetBoundTexture(texture);
    }
    void generateTextureName(talvek::video::CGLTexture* texture) override
    {
        texture->setGLName(nextGLName++);
        textureCalls.push_back("generateTextureName " + std::to_string(texture->getGLName()));
    }
    void rebindLastUnitTexture() override
    {
        const talvek::video::CGLTexture* bound = getBoundTexture(getLastTextureUnit());
        textureCalls.push_back("rebindLastUnitTexture " +
                               std::to_string(bound ? bound->getGLName() : 0));
    }

    std::vector<SDraw> draws;
    int commits = 0;
    int rendererCommits = 0;
    int texturesMade = 0;
    int nativeTexturesMade = 0;
    std::uint32_t nextGLName = 1;
    bool recordContents = true;
    // Each texture slot with its arguments, in call order.
    std::vector<std::string> textureCalls;

private:
    class CBottomTarget : public talvek::video::IRenderTarget {
    public:
        talvek::core::dimension2d<int> getSize() const override { return {}; }
        void bind() override {}
        void unbind() override {}
    };

    talvek::core::CMatrix4<float> m_transforms[talvek::video::ETS_COUNT];

    static void copyContents(SDraw& draw)
    {
        using namespace talvek::video;
        const SVertexStream* position =
            draw.Streams ? draw.Streams->getStream(EVA_POSITION) : nullptr;
        if (position && position->Buffer && position->Buffer->getData() &&
            position->ValueType == EVAVT_FLOAT)
            for (unsigned v = draw.Primitives.VertexStart; v < draw.Primitives.VertexEnd; ++v) {
                const std::uint32_t at = position->getBytePosition(v);
                if (at + 12 > position->Buffer->getSize())
                    break;
                float xyz[3];
                std::memcpy(
                    xyz, static_cast<const unsigned char*>(position->Buffer->getData()) + at, 12);
                draw.Positions.insert(draw.Positions.end(), xyz, xyz + 3);
            }
        const IBuffer* indices = draw.Primitives.IndexBuffer.get();
        if (indices && indices->getData() && draw.Primitives.IndexType == EIT_16BIT) {
            const auto* values = static_cast<const std::uint16_t*>(indices->getData());
            const unsigned first = draw.Primitives.Offset / 2;
            for (unsigned i = 0;
                 i < draw.Primitives.IndexCount && (first + i + 1) * 2 <= indices->getSize(); ++i)
                draw.Indices.push_back(values[first + i]);
        }
    }
};

}  // namespace testsupport

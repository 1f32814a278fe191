// A null driver that initialises like a real one (global parameters, debug and batch buffers)
// and records what reaches the driver side: every drawImpl (streams, primitives, material,
// technique, attribute map and world transform), every commit, and the textures it makes, each
// with a fake GL name. For tests and benchmarks of the driver interface, batching and the texture
// manager. Renderer thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/io/IReadFile.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"

namespace testsupport {

// A texture of the recording driver: it keeps its image (when asked) and a GL name, 0 after
// unload and 0xFFFFFFFF once the driver let it go.
class CRecordingTexture : public talvek::video::ITexture {
public:
    CRecordingTexture(const char* name, const boost::intrusive_ptr<talvek::video::CImage>& image,
                      std::uint32_t glName)
        : ITexture(name, image), GLName(glName)
    {
        if (image)
            m_size = image->getDimension();
    }

    void* lock(bool) override { return m_image ? m_image->getData() : nullptr; }
    void unlock() override {}
    talvek::core::dimension2d<int> getOriginalSize() const override { return m_size; }
    talvek::core::dimension2d<int> getSize() const override { return m_size; }
    talvek::video::E_DRIVER_TYPE getDriverType() const override
    {
        return static_cast<talvek::video::E_DRIVER_TYPE>(127);
    }
    talvek::video::E_COLOR_FORMAT getColorFormat() const override
    {
        return m_image ? m_image->getColorFormat() : talvek::video::ECF_R8G8B8A8;
    }
    unsigned getPitch() const override { return m_image ? m_image->getPitch() : 0; }
    void regenerateMipMapLevels() override {}
    void unload() override { GLName = 0; }
    void releaseDriverSpecificResources() override { GLName = 0xFFFFFFFFu; }

    std::uint32_t GLName;

private:
    talvek::core::dimension2d<int> m_size;
};

class CRecordingDriver : public talvek::video::CNullDriver {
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

    explicit CRecordingDriver(talvek::IDevice* device) : CNullDriver(device)
    {
        init(8, 8, 0);
        initImplementationDependentData();
    }
    ~CRecordingDriver() override { clearImplementationDependentData(); }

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

    boost::intrusive_ptr<talvek::video::ITexture>
    createTexture(const boost::intrusive_ptr<talvek::video::CImage>& image, const char* name,
                  bool keepImage) override
    {
        ++texturesMade;
        return new CRecordingTexture(name, keepImage ? image : nullptr, nextGLName++);
    }
    boost::intrusive_ptr<talvek::video::ITexture>
    createDeviceDependentNativeTextureFromFile(talvek::io::IReadFile*, const char* name,
                                               bool) override
    {
        ++nativeTexturesMade;
        return new CRecordingTexture(name, nullptr, nextGLName++);
    }

    std::vector<SDraw> draws;
    int commits = 0;
    int rendererCommits = 0;
    int texturesMade = 0;
    int nativeTexturesMade = 0;
    std::uint32_t nextGLName = 1;
    bool recordContents = true;

private:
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

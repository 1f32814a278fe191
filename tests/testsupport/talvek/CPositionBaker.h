// A batch baker for tests and benchmarks, built on the engine's vertex-data helpers: the batch
// buffer holds float positions only (12-byte vertices), baked into world space with the driver's
// world transform, and triangle-list indices unfolded from any triangle primitive. Every material
// may join a batch, and the batch is drawn with the source material itself.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IBatchBaker.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/vertexDataHelpers.h"

namespace testsupport {

class CPositionBaker : public talvek::video::IBatchBaker {
public:
    // Fills the map with NO_STREAM first, so that position, set to 0 afterwards, is the only
    // attribute with a stream.
    CPositionBaker()
    {
        unsigned char bytes[talvek::video::EVA_COUNT];
        std::memset(bytes, talvek::video::CVertexAttributeMap::NO_STREAM, sizeof bytes);
        bytes[talvek::video::EVA_POSITION] = 0;
        m_map = new talvek::video::CVertexAttributeMap(bytes);
    }

    // Copies the vertices from vertexStart up to but not including vertexEnd to
    // destinationVertexOffset, then has the chosen primitives written to the destination with
    // their indices moved to match.
    void bake(const boost::intrusive_ptr<talvek::video::CVertexStreams>& sourceStreams,
              const talvek::video::CPrimitiveStream& sourcePrimitives,
              const talvek::video::CMaterial*, unsigned char, const unsigned char*,
              const boost::intrusive_ptr<talvek::video::CVertexStreams>& destinationStreams,
              talvek::video::CPrimitiveStream& destinationPrimitives,
              const talvek::video::CMaterial*, const unsigned char*,
              const talvek::video::IVideoDriver* driver, unsigned vertexStart, unsigned vertexEnd,
              unsigned firstPrimitive, unsigned primitiveCount, unsigned destinationVertexOffset,
              unsigned destinationTriangleOffset, unsigned) const override
    {
        using namespace talvek;
        // Counts calls, so a bake that returns early for want of a stream or buffer is included.
        ++bakes;
        const video::SVertexStream* source = sourceStreams->getStream(video::EVA_POSITION);
        video::SVertexStream* destination = destinationStreams->getStream(video::EVA_POSITION);
        // Leaves before anything is mapped, so no unmap is owed on this path; the destination
        // primitives stay untouched too.
        if (!source || !source->Buffer || !destination || !destination->Buffer)
            return;
        // The cast to const selects the const overload of map, which takes the read access; the
        // destination uses the non-const one to write.
        const auto* from = static_cast<const unsigned char*>(
            static_cast<const video::IBuffer&>(*source->Buffer).map(video::EBRMA_CLIENT));
        auto* to = static_cast<unsigned char*>(destination->Buffer->map(video::EBMA_WRITE));
        if (from && to) {
            core::STransformPositionComponent component;
            // Read from the driver at bake time, so the source mesh's world transform must already
            // be set and driver must not be null.
            component.Matrix = driver->getTransform(video::ETS_WORLD);
            // Each side has its own stride, so the source may interleave other attributes while
            // the destination holds bare positions.
            core::copyComponentSF<core::vector3d<float>, core::STransformPositionComponent>(
                to + destination->getBytePosition(destinationVertexOffset), destination->Stride,
                from + source->getBytePosition(vertexStart), source->Stride,
                static_cast<video::E_VERTEX_ATTRIBUTE_VALUE_TYPE>(source->ValueType),
                vertexEnd - vertexStart, component);
        }
        source->Buffer->unmap();
        destination->Buffer->unmap();
        // The last argument is signed because a batch position can lie below the source's. With
        // vertexStart 10 and destinationVertexOffset 100 it is 90, and source vertex 12 was copied
        // to 102; with 10 and 0 it is -10.
        core::overridePrimitiveStream(sourcePrimitives, firstPrimitive,
                                      firstPrimitive + primitiveCount, destinationPrimitives,
                                      destinationTriangleOffset,
                                      int(destinationVertexOffset) - int(vertexStart));
    }

    boost::intrusive_ptr<talvek::video::CMaterial>
    getBatchMaterial(const talvek::video::CMaterial* material, unsigned char) const override
    {
        // The returned pointer counts a reference on the material, which needs a non-const object;
        // the material itself is not copied.
        return const_cast<talvek::video::CMaterial*>(material);
    }
    boost::intrusive_ptr<talvek::video::CVertexAttributeMap> getVertexAttributeMap() const override
    {
        return m_map;
    }
    void configureAppendBuffer(
        const boost::intrusive_ptr<talvek::scene::CAppendMeshBuffer>& buffer) const override
    {
        buffer->configureStream(talvek::video::EVA_POSITION, 0, talvek::video::EVAVT_FLOAT, 3);
        // Three floats of 4 bytes make the 12-byte vertex, so the stride has to change together
        // with the component count above.
        buffer->adjustStride(12);
    }
    bool isCompatible(const talvek::video::CMaterial* material, unsigned char) const override
    {
        return material != nullptr;
    }

    // Mutable because bake is const; a plain int, so bakes must not run on several threads at
    // once.
    mutable int bakes = 0;

private:
    boost::intrusive_ptr<talvek::video::CVertexAttributeMap> m_map;
};

}  // namespace testsupport

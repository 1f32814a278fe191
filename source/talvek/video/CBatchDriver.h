// The batching code's driver: a null driver built on a real driver (sharing its managers and
// default light) with run-time batching on and the parent's feature bits 0 to 22. Reference
// counted (one reference for the creator). Renderer thread only.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/video/CNullDriver.h"

namespace talvek {
namespace scene {
class ISegmentCompileCallback;
struct SDefaultEndOfBatchCallback;
}  // namespace scene

namespace video {

class CBatchDriver : public CNullDriver {
public:
    static constexpr std::uint32_t INHERITED_FEATURE_BITS = (1u << 23) - 1;

    explicit CBatchDriver(IVideoDriver* parent) : CNullDriver(parent)
    {
        m_options |= EDO_BATCHING;
        m_featureBits = parent->getFeatureBits() & INHERITED_FEATURE_BITS;
    }

    // A compile pass's collecting buffers: opened, closed and freed here once batching fills
    // them in; until then the pass collects nothing.
    void initBuffer() {}
    void flushBuffer() {}
    void releaseBuffer() {}

    // The pass's callbacks and the offset its geometry is moved by; not owned.
    void setCompileCallbacks(scene::ISegmentCompileCallback* segment,
                             scene::SDefaultEndOfBatchCallback* endOfBatch)
    {
        m_segmentCallback = segment;
        m_endOfBatchCallback = endOfBatch;
    }
    void setStartOffset(const core::vector3d<float>& offset) { m_startOffset = offset; }
    scene::ISegmentCompileCallback* getSegmentCallback() const { return m_segmentCallback; }
    scene::SDefaultEndOfBatchCallback* getEndOfBatchCallback() const
    {
        return m_endOfBatchCallback;
    }
    const core::vector3d<float>& getStartOffset() const { return m_startOffset; }

private:
    scene::ISegmentCompileCallback* m_segmentCallback = nullptr;
    scene::SDefaultEndOfBatchCallback* m_endOfBatchCallback = nullptr;
    core::vector3d<float> m_startOffset{0, 0, 0};
};

}  // namespace video
}  // namespace talvek

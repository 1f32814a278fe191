// The callbacks a compile pass hands the batch driver: one per compiled segment and one at the
// end of the batch. The defaults keep what they are given; the batching subsystem gives them
// their work.
#pragma once

#include <cstdint>
#include <map>

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace scene {

class CBatchSceneNode;
class CSceneManager;

class ISegmentCompileCallback {
public:
    virtual ~ISegmentCompileCallback() = default;
};

struct SDefaultSegmentCompileCallback : ISegmentCompileCallback {
    SDefaultSegmentCompileCallback(CBatchSceneNode* batchNode, CSceneManager* manager,
                                   ISegmentCompileCallback* callerCallback, int segment)
        : BatchNode(batchNode), Manager(manager), CallerCallback(callerCallback), Segment(segment)
    {
    }

    CBatchSceneNode* BatchNode;
    CSceneManager* Manager;
    ISegmentCompileCallback* CallerCallback;
    int Segment;
};

struct SDefaultEndOfBatchCallback {
    // Batch configurations by key.
    using ConfigurationMap = std::map<std::uint32_t, std::uint32_t>;

    SDefaultEndOfBatchCallback(CBatchSceneNode* batchNode, video::IVideoDriver* driver,
                               unsigned value, const ConfigurationMap& configurations)
        : BatchNode(batchNode), Driver(driver), Value(value), Configurations(configurations)
    {
    }

    void finalize() {}

    CBatchSceneNode* BatchNode;
    video::IVideoDriver* Driver;
    unsigned Value;
    ConfigurationMap Configurations;
};

}  // namespace scene
}  // namespace talvek

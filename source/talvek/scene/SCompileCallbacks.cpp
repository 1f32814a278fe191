#include "talvek/scene/SCompileCallbacks.h"

namespace talvek {
namespace scene {

void SDefaultSegmentCompileCallback::operator()(CBatchMesh*, std::uintptr_t,
                                                const video::SCompileInfo&)
{
}

void SDefaultEndOfBatchCallback::operator()(CAppendMeshBuffer&,
                                            const boost::intrusive_ptr<video::CMaterial>&)
{
    if (SegmentCallback)
        SegmentCallback->CurrentBatch = SDefaultSegmentCompileCallback::NO_BATCH;
}

void SDefaultEndOfBatchCallback::finalize() {}

}  // namespace scene
}  // namespace talvek

#include "talvek/video/quantizationHelpers.h"

#include "talvek/scene/CMeshBuffer.h"

namespace talvek {
namespace core {

template <>
void quantizeScaleOffset<vector3d<short>, vector3d<float>>(void*, unsigned, const void*, unsigned,
                                                           unsigned, vector3d<float>& scale,
                                                           vector3d<float>& offset)
{
    scale = offset = vector3d<float>(0, 0, 0);
}

template <>
void quantizeScaleOffset<vector2d<short>, vector2d<float>>(void*, unsigned, const void*, unsigned,
                                                           unsigned, vector2d<float>& scale,
                                                           vector2d<float>& offset)
{
    scale = offset = vector2d<float>(0, 0);
}

boost::intrusive_ptr<scene::CMeshBuffer> createQuantizedBuffer(const scene::CMeshBuffer*, bool,
                                                               bool, video::IVideoDriver*)
{
    return nullptr;
}

}  // namespace core
}  // namespace talvek

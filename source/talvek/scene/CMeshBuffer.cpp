#include "talvek/scene/CMeshBuffer.h"

#include "talvek/video/CDriverBinding.h"

namespace talvek {
namespace scene {

CMeshBuffer::~CMeshBuffer()
{
    delete m_driverBinding;
}

}  // namespace scene
}  // namespace talvek

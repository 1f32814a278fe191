#include "talvek/scene/CShadowVolumeSceneNode.h"

namespace talvek {
namespace scene {

CShadowVolumeSceneNode::CShadowVolumeSceneNode(video::IVideoDriver* driver,
                                               const boost::intrusive_ptr<const IMesh>& mesh,
                                               int id, E_SHADOW_VOLUME_TYPE type, float infinity)
    : IShadowVolumeSceneNode(id, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                             core::vector3d<float>(1, 1, 1)),
      m_driver(driver), m_mesh(mesh), m_type(type), m_infinity(infinity)
{
}

}  // namespace scene
}  // namespace talvek

// The scene graph's small enumerations: node type codes, culling modes, render passes and
// animator types.
#pragma once

#include <cstdint>

namespace talvek {
namespace scene {

// Four ASCII letters packed so that they read in order in little-endian memory.
constexpr std::uint32_t makeSceneNodeType(char c0, char c1, char c2, char c3)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(c0)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c1)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c2)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c3)) << 24;
}

enum E_SCENE_NODE_TYPE : std::uint32_t {
    ESNT_UNKNOWN = makeSceneNodeType('u', 'n', 'k', 'n'),
    ESNT_EMPTY = makeSceneNodeType('e', 'm', 't', 'y'),
    ESNT_SCENE_MANAGER = makeSceneNodeType('s', 'm', 'g', 'r'),
    ESNT_CAMERA = makeSceneNodeType('c', 'a', 'm', '_'),
    ESNT_LIGHT = makeSceneNodeType('l', 'g', 'h', 't'),
    ESNT_MESH = makeSceneNodeType('m', 'e', 's', 'h'),
    ESNT_DUMMY_TRANSFORMATION = makeSceneNodeType('d', 'm', 'm', 'y'),
    ESNT_BILLBOARD = makeSceneNodeType('b', 'i', 'l', 'l'),
    ESNT_SKY_BOX = makeSceneNodeType('s', 'k', 'y', '_'),
    ESNT_TERRAIN = makeSceneNodeType('t', 'e', 'r', 'r'),
    ESNT_TEXT = makeSceneNodeType('t', 'e', 'x', 't'),
    ESNT_PARTICLE_SYSTEM = makeSceneNodeType('p', 't', 'c', 'l'),
    ESNT_ANIMATED_MESH = makeSceneNodeType('a', 'm', 's', 'h'),
    ESNT_SHADOW_VOLUME = makeSceneNodeType('s', 'h', 'd', 'w'),
    ESNT_BATCH = makeSceneNodeType('b', 'a', 's', 'n'),
    // Matches every node in the type lookups.
    ESNT_ANY = makeSceneNodeType('a', 'n', 'y', '_'),
};

enum E_CULLING_TYPE : std::int32_t {
    EAC_OFF = 0,
    // The node's world box against the box around the camera's frustum.
    EAC_BOX = 1,
    // The node's world box against the frustum planes.
    EAC_FRUSTUM_BOX = 2,
    // The box test of EAC_BOX, then the far, left and right planes.
    EAC_FRUSTUM_BOX_3 = 8,
};

// The literals of culling values 0 to 4 in attribute sets; 3 and 4 cull nothing.
extern const char* const AutomaticCullingNames[];

enum E_SCENE_NODE_RENDER_PASS : std::int32_t {
    ESNRP_CAMERA = 0,
    ESNRP_LIGHT = 1,
    ESNRP_SKY_BOX = 2,
    // Solid or transparent, by the material.
    ESNRP_AUTOMATIC = 3,
    ESNRP_SOLID = 4,
    ESNRP_SHADOW = 5,
    ESNRP_TRANSPARENT = 6,
    ESNRP_NONE = 7,
};

enum E_SCENE_NODE_ANIMATOR_TYPE : std::int32_t {
    ESNAT_FLY_CIRCLE = 0,
    ESNAT_FLY_STRAIGHT,
    ESNAT_FOLLOW_SPLINE,
    ESNAT_ROTATION,
    ESNAT_TEXTURE,
    ESNAT_DELETION,
    ESNAT_COLLISION_RESPONSE,
    ESNAT_CAMERA_FPS,
    ESNAT_CAMERA_MAYA,
    ESNAT_COUNT,
    ESNAT_UNKNOWN = 10,
};

}  // namespace scene
}  // namespace talvek

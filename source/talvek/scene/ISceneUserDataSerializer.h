// The caller's hook for extra per-node data in scene files.
#pragma once

namespace talvek {
namespace io {
class IAttributes;
}

namespace scene {

class ISceneNode;

class ISceneUserDataSerializer {
public:
    virtual ~ISceneUserDataSerializer() = default;

    // The node and its whole element were read.
    virtual void onNodeLoaded(ISceneNode* node) = 0;
    // The node's "userData" block was read.
    virtual void onUserDataLoaded(ISceneNode* node, io::IAttributes* userData) = 0;
    // Asked while writing each node: one reference for the caller, or null for no block.
    virtual io::IAttributes* buildUserData(ISceneNode* node) = 0;
};

}  // namespace scene
}  // namespace talvek

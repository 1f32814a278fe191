// The node record of a document as the Collada scene nodes read it: the node's id, which is its
// UID in the scene. Renderer thread only.
#pragma once

namespace talvek {
namespace collada {

struct SNode {
    // Null reads as "".
    const char* Id = nullptr;
};

}  // namespace collada
}  // namespace talvek

// A source of collision triangles attached to a node. Only held and released here; the
// triangles come with the collision subsystem.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace scene {

class ITriangleSelector : public virtual IReferenceCounted {
public:
    ~ITriangleSelector() override = default;
};

}  // namespace scene
}  // namespace talvek

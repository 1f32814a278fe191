// An empty common base (no data, no virtual operations) that scene nodes, the scene manager and
// animators share as a virtual base.
#pragma once

namespace talvek {

class IObject {
public:
    IObject() = default;
    ~IObject() = default;
};

}  // namespace talvek

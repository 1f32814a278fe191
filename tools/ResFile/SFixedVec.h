// Three floats as a resource file stores a vector: no padding, no alignment beyond a float's.
#pragma once

namespace talvek {
namespace res {

struct SFixedVec {
    float X, Y, Z;
};

}  // namespace res
}  // namespace talvek

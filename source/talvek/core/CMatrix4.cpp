#include "talvek/core/CMatrix4.h"

namespace talvek {
namespace core {

const CMatrix4<float> IdentityMatrix;

}  // namespace core
}  // namespace talvek

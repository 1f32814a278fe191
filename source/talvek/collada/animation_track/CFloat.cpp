#include "talvek/collada/animation_track/CFloat.h"

namespace talvek {
namespace collada {
namespace animation_track {

void CFloat::getIdentityValue(void* out) const
{
    CFloatEx::s_Instance.getIdentityValue(out);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek

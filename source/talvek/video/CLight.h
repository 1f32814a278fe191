// The description of one light, a shared object held by intrusive pointers; the last reference
// deletes it.
//
// Only the shared count is declared so far: the attribute system holds lights without looking
// inside them. The light's colours, attenuation, cone and transformation join it with the
// lights themselves.
#pragma once

#include "talvek/ISharedObject.h"

namespace talvek {
namespace video {

class CLight : public ISharedObject<CLight> {};

}  // namespace video
}  // namespace talvek

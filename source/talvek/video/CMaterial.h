// A material: an instance of a material renderer with its own parameter values. One variable-size
// block, reference counted through its header and held through boost::intrusive_ptr. Declared so
// far only as far as batch bakers hand materials around.
#pragma once

#include "talvek/ISharedMemoryBlockHeader.h"

namespace talvek {
namespace video {

class CMaterial : public ISharedMemoryBlockHeader<CMaterial> {};

}  // namespace video
}  // namespace talvek

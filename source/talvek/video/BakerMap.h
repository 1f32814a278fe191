// The process-wide table of batch bakers: one baker per key (a shader's hash value), shared by
// every shader of that hash. Filled by IShader::initBatchBaker; emptied by the material renderer
// manager. Renderer thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/video/IBatchBaker.h"

namespace talvek {

using BakerMapType = std::map<
    std::uint32_t, boost::intrusive_ptr<video::IBatchBaker>, std::less<std::uint32_t>,
    core::SAllocator<std::pair<const std::uint32_t, boost::intrusive_ptr<video::IBatchBaker>>>>;

// Each entry holds one reference to its baker.
extern BakerMapType BakerMap;

}  // namespace talvek

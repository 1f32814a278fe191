// The render state of one material: empty, because materials keep no render state of their own.
// The material and renderer-building operations take one and ignore it.
#pragma once

namespace talvek {
namespace video {
namespace detail {
namespace material {

struct SRenderState {};

}  // namespace material
}  // namespace detail
}  // namespace video
}  // namespace talvek

// libjpeg's memory layer (JpegMemory.cpp): the functions of libjpeg's system-dependent memory
// interface, defined by the engine so that every block libjpeg takes comes from the engine's C
// allocation functions. libjpeg calls them by name and no engine code does, so every source that
// uses libjpeg includes this header: its anchor refers to the layer, which keeps it in programs
// that link the engine's static library.
#pragma once

namespace talvek {
namespace video {
namespace detail {

extern const int kJpegMemoryLayer;

[[maybe_unused]] __attribute__((used)) static const int* const kJpegMemoryLayerAnchor =
    &kJpegMemoryLayer;

}  // namespace detail
}  // namespace video
}  // namespace talvek

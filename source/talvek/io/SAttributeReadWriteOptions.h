// Options of one serialization. Null options mean no flags.
#pragma once

#include <cstdint>

namespace talvek {
namespace io {

struct SAttributeReadWriteOptions {
    // The value that asks a serializer for its extended form (each object says what it adds).
    static constexpr std::uint32_t EXTENDED = 2;

    std::uint32_t flags = 0;
};

}  // namespace io
}  // namespace talvek

// Which channel types may drive what a track of another channel type drives: position channels
// the position tracks' nodes, rotations the rotations', scales the scales', the texture-transform
// components each other, and every other type only its own kind. Row r holds one bit per channel
// type (bit k in word k / 32), so that a query is one bit test. The table is built once, at static
// initialisation, before any animator exists; it is read-only afterwards and may be read from any
// thread.
#pragma once

#include <cstdint>

namespace talvek {
namespace collada {
namespace detail {

struct IColladaSceneNodeAnimatorChannelType {
    // The channel types 0 to TYPE_COUNT - 1 have rows.
    static constexpr unsigned TYPE_COUNT = 68;
    static constexpr unsigned WORDS = 3;
    using Row = std::uint32_t[WORDS];

    static const Row* CompatibilityTable;

    // Whether a channel of type `channelType` may drive the target of a track of `trackType`;
    // false for types past the table.
    static bool isCompatible(std::uint32_t trackType, std::uint32_t channelType)
    {
        return trackType < TYPE_COUNT && channelType < TYPE_COUNT &&
               (CompatibilityTable[trackType][channelType / 32] >> (channelType % 32) & 1u) != 0;
    }
};

// Fills the table (once) and returns its address.
const IColladaSceneNodeAnimatorChannelType::Row* constructCompatibilityTable();

}  // namespace detail
}  // namespace collada
}  // namespace talvek

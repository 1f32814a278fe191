#include "talvek/collada/detail/IColladaSceneNodeAnimatorChannelType.h"

#include <cstring>

namespace talvek {
namespace collada {
namespace detail {

namespace {

using Row = IColladaSceneNodeAnimatorChannelType::Row;

// Channel types that drive the same property of the same object: inclusive ranges.
struct SGroup {
    unsigned First;
    unsigned Last;
};

constexpr SGroup GROUPS[] = {
    {1, 4},                                            // position, position x, y, z
    {5, 9},                                            // rotation quaternion, rotation angles
    {10, 13},                                          // scale, scale x, y, z
    {21, 25}, {47, 51}, {52, 56}, {57, 61}, {63, 67},  // texture-transform components
};

void set(Row& row, unsigned type)
{
    row[type / 32] |= 1u << (type % 32);
}

}  // namespace

const Row* constructCompatibilityTable()
{
    static Row table[IColladaSceneNodeAnimatorChannelType::TYPE_COUNT];
    static const bool built = [] {
        std::memset(table, 0, sizeof table);
        for (unsigned r = 0; r < IColladaSceneNodeAnimatorChannelType::TYPE_COUNT; ++r) {
            std::memset(table[r], 0, sizeof table[r]);
            set(table[r], r);
        }
        for (const SGroup& group : GROUPS)
            for (unsigned r = group.First; r <= group.Last; ++r)
                for (unsigned k = group.First; k <= group.Last; ++k)
                    set(table[r], k);
        return true;
    }();
    (void)built;
    return table;
}

const Row* IColladaSceneNodeAnimatorChannelType::CompatibilityTable = constructCompatibilityTable();

}  // namespace detail
}  // namespace collada
}  // namespace talvek

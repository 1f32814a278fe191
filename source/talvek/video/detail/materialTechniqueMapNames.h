// The names of the technique maps and of the material groups, each kind by interned name with
// ids in order of first appearance from 0. Kept by the material renderer manager, filled by the
// technique-map loader. Renderer thread only.
#pragma once

#include <cstring>
#include <map>

#include "talvek/core/SAllocator.h"
#include "talvek/core/SSharedString.h"

namespace talvek {
namespace video {
namespace detail {

// Orders shared strings by their text and finds them by a plain text, which interns nothing.
struct SSharedStringTextLess {
    using is_transparent = void;

    static const char* textOf(const core::SSharedString& name)
    {
        return name.empty() ? "" : name.c_str();
    }
    bool operator()(const core::SSharedString& a, const core::SSharedString& b) const
    {
        return std::strcmp(textOf(a), textOf(b)) < 0;
    }
    bool operator()(const core::SSharedString& a, const char* b) const
    {
        return std::strcmp(textOf(a), b) < 0;
    }
    bool operator()(const char* a, const core::SSharedString& b) const
    {
        return std::strcmp(a, textOf(b)) < 0;
    }
};

struct STechniqueMapNames {
    using NameMap = std::map<core::SSharedString, int, SSharedStringTextLess,
                             core::SAllocator<std::pair<const core::SSharedString, int>>>;
    // Indexed by the map/group kind.
    NameMap Names[2];
};

}  // namespace detail
}  // namespace video
}  // namespace talvek

// A loaded ".bdae" resource file, as far as the material system looks into one: the ids of the
// effects it defines. Reading the file format comes with the Collada runtime; until then files
// are made and filled by their users. Reference counted (count 1 at creation, intrusive_ptr
// adopts it). Renderer thread only.
#pragma once

#include <vector>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"

namespace talvek {
namespace collada {

// The effect record of a file: its id.
struct SEffect {
    core::stringc Id;
};

class CResFile : public IReferenceCounted {
public:
    void addEffect(const char* id) { m_effects.push_back(SEffect{core::stringc(id ? id : "")}); }
    // Null when the file defines no effect of that id.
    const SEffect* findEffect(const char* id) const
    {
        if (!id)
            return nullptr;
        for (const SEffect& effect : m_effects)
            if (effect.Id == id)
                return &effect;
        return nullptr;
    }

private:
    std::vector<SEffect, core::SAllocator<SEffect>> m_effects;
};

}  // namespace collada
}  // namespace talvek

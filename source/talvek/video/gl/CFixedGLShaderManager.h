// The shader manager of the fixed-function driver. It interns vertex and fragment states so that
// equal configurations share one copy, and with it one shader, one hash and one batch baker:
// shaders point at the interned copies, which never move and live as long as the manager.
//
// Owned by its driver, which must delete every shader it made before the manager (shaders point
// into it). Renderer thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "talvek/core/SAllocator.h"
#include "talvek/video/IShaderManager.h"
#include "talvek/video/gl/SFixedGLShaderStates.h"

namespace talvek {
namespace video {

class IBatchBaker;

class CFixedGLShaderManager : public IShaderManager {
public:
    CFixedGLShaderManager() = default;
    // Lets the registered shaders go before the states they point at.
    ~CFixedGLShaderManager() override;

    // The shader of the given states: the one registered under a non-empty `name` when there is
    // one; else the one of the equal interned states (registered under the internal name
    // "<vertex copy>_<fragment copy>" in hexadecimal); else a new one, registered under the
    // internal name and, when given, under `name` too. Null (logged) when a state field lies
    // outside its enumeration or the registry is full.
    boost::intrusive_ptr<IShader> createShader(const char* name,
                                               const SFixedGLShaderVertexState& vertex,
                                               const SFixedGLShaderFragmentState& fragment);
    // A new unregistered empty CFixedGLShader with the next free id, for reading a ".shd" into.
    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;
    // Shaders come from effect data, never from a name alone.
    bool loadShaderInternal(const char*) { return false; }

    // Whether the shader is one this manager made (registered under some name).
    bool owns(const IShader* shader) const;
    // The fixed-function bakers made for this manager's shaders register while they live, so
    // that a shader can tell one of them from another kind of baker under the same key.
    void registerBaker(const IBatchBaker* baker) { m_bakers.insert(baker); }
    void unregisterBaker(const IBatchBaker* baker) { m_bakers.erase(baker); }
    bool isOwnBaker(const IBatchBaker* baker) const { return m_bakers.count(baker) != 0; }

    std::size_t getInternedVertexStateCount() const { return m_vertexStates.size(); }
    std::size_t getInternedFragmentStateCount() const { return m_fragmentStates.size(); }

private:
    struct SVertexOrder {
        bool operator()(const SFixedGLShaderVertexState& a,
                        const SFixedGLShaderVertexState& b) const
        {
            return a.Word < b.Word;
        }
    };
    using FragmentEntry = std::pair<std::uint32_t, SFixedGLShaderFragmentState>;
    // By hash, then by the state bytes, so that equal hashes of different states stay apart.
    struct SFragmentOrder {
        bool operator()(const FragmentEntry& a, const FragmentEntry& b) const
        {
            if (a.first != b.first)
                return a.first < b.first;
            return std::memcmp(&a.second, &b.second, sizeof(a.second)) < 0;
        }
    };

    std::set<SFixedGLShaderVertexState, SVertexOrder, core::SAllocator<SFixedGLShaderVertexState>>
        m_vertexStates;
    std::set<FragmentEntry, SFragmentOrder, core::SAllocator<FragmentEntry>> m_fragmentStates;
    std::set<const IBatchBaker*, std::less<const IBatchBaker*>,
             core::SAllocator<const IBatchBaker*>>
        m_bakers;
};

}  // namespace video
}  // namespace talvek

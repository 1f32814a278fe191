/*
 * Creates fixed-function shaders so that equal states lead to the same object. States are
 * validated, interned and then named by the addresses of their interned copies, which makes the
 * shader registry itself the lookup from a pair of states to its shader. Shaders keep pointers
 * into the state sets, so teardown runs from bakers to shaders to states.
 */
#include "talvek/video/gl/CFixedGLShaderManager.h"

#include <cstdio>
#include <vector>

#include "talvek/os/Printer.h"
#include "talvek/video/gl/CFixedGLBaker.h"
#include "talvek/video/gl/CFixedGLShader.h"

namespace talvek {
namespace video {

CFixedGLShaderManager::~CFixedGLShaderManager()
{
    // Bakers may outlive the manager in BakerMap; they must not reach back into it. Held while
    // they let go, since letting go may end the last shader holding one.
    std::vector<boost::intrusive_ptr<CFixedGLBaker>,
                core::SAllocator<boost::intrusive_ptr<CFixedGLBaker>>>
        bakers;
    // The vector takes a reference to each baker, and the set is emptied before any of them is
    // told to let go, so no loop walks the set while it could change.
    for (const IBatchBaker* baker : m_bakers)
        bakers.emplace_back(static_cast<CFixedGLBaker*>(const_cast<IBatchBaker*>(baker)));
    m_bakers.clear();
    for (const boost::intrusive_ptr<CFixedGLBaker>& baker : bakers)
        baker->forgetManager();
    bakers.clear();
    // The shaders go before the two state sets because they point into them.
    m_shaders.removeAll(true);
    m_fragmentStates.clear();
    m_vertexStates.clear();
}

boost::intrusive_ptr<IShader>
CFixedGLShaderManager::createShader(const char* name, const SFixedGLShaderVertexState& vertex,
                                    const SFixedGLShaderFragmentState& fragment)
{
    const bool named = name && name[0] != '\0';
    if (named) {
        // A known name wins outright: the states passed in are then neither checked nor compared
        // with those of the registered shader.
        const std::uint16_t existing = m_shaders.getId(name);
        if (existing != INVALID_ID)
            return m_shaders.get(existing);
    }
    // Checked before interning, so rejected states never enter the sets.
    if (!validateFixedGLShaderStates(vertex, fragment, "CFixedGLShaderManager::createShader"))
        return nullptr;

    // Inserting an equal state returns the element already there, and elements of a std::set keep
    // their address, so equal inputs give the same two pointers and the same internal name. Copies
    // at 0x1a0 and 0x2b0 would give "1a0_2b0".
    const SFixedGLShaderVertexState& v = *m_vertexStates.insert(vertex).first;
    const FragmentEntry& f = *m_fragmentStates.emplace(hashFragmentState(fragment), fragment).first;
    char internalName[64];
    std::snprintf(internalName, sizeof(internalName), "%lx_%lx",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&v)),
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&f.second)));

    std::uint16_t id = m_shaders.getId(internalName);
    boost::intrusive_ptr<IShader> shader;
    if (id != INVALID_ID) {
        shader = m_shaders.get(id);
    } else {
        id = m_shaders.getNextId();
        if (id == INVALID_ID) {
            os::logFailure("CFixedGLShaderManager::createShader", "no free shader id: %s",
                           internalName);
            return nullptr;
        }
        // Made with one reference, which the pointer takes over.
        shader.reset(new CFixedGLShader(id, internalName, &v, &f.second, m_driver, this), false);
        if (!addShader(internalName, shader))
            return nullptr;
    }
    // The caller's name becomes a second entry for the same shader, whose own name remains the
    // internal one.
    if (named && !addShader(name, shader))
        return nullptr;
    return shader;
}

boost::intrusive_ptr<IShader> CFixedGLShaderManager::createEmptyShader(const char* name)
{
    // No manager is passed, so the shader uses its own states, which can be written, and takes the
    // generic baker.
    return boost::intrusive_ptr<IShader>(new CFixedGLShader(m_shaders.getNextId(), name, m_driver),
                                         false);
}

bool CFixedGLShaderManager::owns(const IShader* shader) const
{
    if (!shader)
        return false;
    const std::uint16_t id = m_shaders.getId(shader->getName().c_str());
    // A matching name is not proof, since an unregistered shader can carry the same one; the
    // pointers have to be equal too.
    return id != INVALID_ID && m_shaders.get(id).get() == shader;
}

}  // namespace video
}  // namespace talvek

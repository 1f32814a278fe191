/*
 * Creates null shaders by name and registers them with their id, so that a second request for a
 * name returns the first object.
 */
#include "talvek/video/CNullShaderManager.h"

#include "talvek/os/Printer.h"
#include "talvek/video/CNullShader.h"

namespace talvek {
namespace video {

boost::intrusive_ptr<IShader> CNullShaderManager::createShader(const char* name)
{
    if (!name) {
        os::Printer::log("CNullShaderManager::createShader: no name", ELL_ERROR);
        return nullptr;
    }
    const std::uint16_t existing = m_shaders.getId(name);
    if (existing != INVALID_ID)
        return m_shaders.get(existing);
    // The id is fetched first because the shader is constructed with it.
    const std::uint16_t id = m_shaders.getNextId();
    if (id == INVALID_ID) {
        os::Printer::log("CNullShaderManager::createShader: no free shader id", name, ELL_ERROR);
        return nullptr;
    }
    // The shader is made with one reference, which the pointer takes over.
    const boost::intrusive_ptr<IShader> shader(new CNullShader(id, name, m_driver), false);
    if (!addShader(name, shader))
        return nullptr;
    return shader;
}

boost::intrusive_ptr<IShader> CNullShaderManager::createEmptyShader(const char*)
{
    // This shader stays out of the registry, so two calls give two objects that both have id 0.
    return boost::intrusive_ptr<IShader>(new CNullShader(0, "", m_driver), false);
}

}  // namespace video
}  // namespace talvek

// Loading a ".shd" file of any bytes through the null shader manager: it always ends, and a file
// it accepts gives a named shader that saves and loads again with the same name and mask.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ShaderFileFuzzSupport.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/IVideoDriver.h"

namespace {

using namespace talvek::video;

class CManager : public CNullShaderManager {
public:
    void forgetAll() { m_shaders.removeAll(true); }
};

CManager& manager()
{
    static CManager* instance = [] {
        auto* m = new CManager;
        m->init(&fuzzsupport::shaderFuzzDriver(), true);
        return m;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CManager& m = manager();
    fuzzsupport::writeShaderFile("in.shd", data, size);

    if (m.loadShader("in.shd")) {
        if (m.getShaderCount() != 1)
            std::abort();
        const boost::intrusive_ptr<IShader> shader = m.getShader(std::uint16_t(0));
        if (!shader || shader->getName().empty())
            std::abort();
        const std::string name = shader->getName().c_str();
        const std::uint32_t mask = shader->getVertexAttributeMask();
        if (!m.serializeShader(shader.get(), "out"))
            std::abort();
        m.forgetAll();
        if (!m.loadShader("out.shd"))
            std::abort();
        const boost::intrusive_ptr<IShader>& again = m.getShader(name.c_str());
        if (!again || again->getVertexAttributeMask() != mask)
            std::abort();
        m.forgetAll();
    }
    return 0;
}

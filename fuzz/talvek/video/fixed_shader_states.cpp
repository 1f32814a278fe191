// Fixed-function shader states of any bytes, and ".shd" files of any bytes read into a
// fixed-function shader. The first 72 bytes are a vertex word and a fragment state: the manager
// makes a shader of them exactly when every enumeration field is listed, and what it derives
// addresses only existing units, lights and clip planes. The rest is a ".shd" file: reading it
// always ends, and a shader read from it has states of listed values only.
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "ShaderFileFuzzSupport.h"
#include "talvek/video/gl/CFixedGLShader.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"

namespace {

using namespace talvek::video;
using fuzzsupport::check;

constexpr std::size_t kStateBytes = 72;

void checkDerivation(const CFixedGLShader& shader)
{
    for (std::uint16_t i = 0; i < shader.getParameterCount(0); ++i) {
        const SShaderParameterDef* def = shader.getParameterDef(0, i);
        check(def != nullptr);
        switch (def->getType()) {
        case ESPT_TEXTURE:
        case ESPT_TEXTURE_MATRIX:
        case ESPT_TEXTURE_ENV_COLOR:
            check(def->SubID < SFixedGLShaderFragmentState::UNIT_COUNT);
            break;
        case ESPT_CLIP_PLANE:
            check(def->SubID < SFixedGLShaderFragmentState::CLIP_PLANE_COUNT);
            break;
        case ESPT_LIGHT_POSITION:
            check(def->SubID < 8);
            break;
        default:
            break;
        }
    }
    for (unsigned n = 0; n < CFixedGLShader::SLOT_COUNT; ++n) {
        const std::uint8_t unit = shader.getSlotUnit(n);
        check(unit == CFixedGLShader::NO_UNIT || unit < SFixedGLShaderFragmentState::UNIT_COUNT);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CNullDriver& driver = fuzzsupport::shaderFuzzDriver();
    if (size >= kStateBytes) {
        // A manager per input: interned states live as long as their manager.
        CFixedGLShaderManager manager;
        manager.init(&driver, false);
        SFixedGLShaderVertexState v;
        SFixedGLShaderFragmentState f;
        std::memcpy(&v, data, sizeof(v));
        std::memcpy(&f, data + sizeof(v), sizeof(f));
        const bool valid = validateFixedGLShaderStates(v, f, "fuzz");
        const boost::intrusive_ptr<IShader> shader = manager.createShader("", v, f);
        check((shader != nullptr) == valid);
        if (shader)
            checkDerivation(static_cast<const CFixedGLShader&>(*shader));
        data += kStateBytes;
        size -= kStateBytes;
    }

    fuzzsupport::writeShaderFile("in.shd", data, size);
    CFixedGLShaderManager manager;
    manager.init(&driver, true);
    if (manager.loadShader("in.shd")) {
        const boost::intrusive_ptr<IShader> shader = manager.getShader(std::uint16_t(0));
        check(shader != nullptr);
        const CFixedGLShader& fixed = static_cast<const CFixedGLShader&>(*shader);
        check(
            validateFixedGLShaderStates(fixed.getVertexState(), fixed.getFragmentState(), "fuzz"));
    }
    return 0;
}

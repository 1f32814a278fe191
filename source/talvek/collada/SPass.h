// One pass of an effect technique as the effect data stores it, read in place: the pass's full
// render-state record (from which the material renderer's pass block is made), what makes its
// shader and the bindings of effect parameters to that shader's parameters.
//
// The fixed-function profile (OpenGL ES 1.1, also read by the null driver) stores 160-byte
// passes: 0 unread, 4 the vertex state, 8 the fragment state (68 bytes), 76 the render state,
// 152 the bindings. The programmable profile stores 116-byte passes: 0 unread, 4 the vertex
// program's file name, 12 the text put before it, 16 the fragment program's file name, 24 the
// text put before it, 28 the render state, 108 the bindings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ResFile/Ref.h"
#include "talvek/video/SRenderState.h"
#include "talvek/video/gl/SFixedGLShaderStates.h"

namespace talvek {
namespace collada {

// A fixed-function binding names the shader parameter by type and occurrence.
struct SFixedBinding {
    // E_SHADER_PARAMETER_TYPE; 0xFF: none.
    std::uint16_t ShaderParameterType = 0xFF;
    // The k-th parameter of that type in the stage.
    std::uint16_t Occurrence = 0;
    // The index of the effect parameter in its profile.
    std::uint16_t Parameter = 0;
    std::uint16_t Stage = 0;
};

// A programmable binding names the shader parameter by its symbol.
struct SShaderBinding {
    res::String Symbol{};
    std::uint16_t Unread4 = 0;
    std::uint16_t Parameter = 0;
    std::uint32_t Stage = 0;
};

struct SRenderStatesGLES {
    using Binding = SFixedBinding;

    std::uint32_t Unread0 = 0;
    video::SFixedGLShaderVertexState VertexState;
    video::SFixedGLShaderFragmentState FragmentState;
    video::SRenderState RenderState;
    res::vector<SFixedBinding> Bindings{};
};

struct SRenderStatesProgrammable {
    using Binding = SShaderBinding;

    std::uint32_t Unread0 = 0;
    // Relative to the document's folder.
    res::String VertexShader{};
    std::uint32_t Unread8 = 0;
    res::String VertexHeader{};
    res::String FragmentShader{};
    std::uint32_t Unread20 = 0;
    res::String FragmentHeader{};
    video::SRenderState RenderState;
    std::uint32_t Unread104 = 0;
    res::vector<SShaderBinding> Bindings{};
};

template <typename States> struct SPass : States {
};

static_assert(sizeof(SFixedBinding) == 8 && sizeof(SShaderBinding) == 12 &&
                  sizeof(SPass<SRenderStatesGLES>) == 160 &&
                  sizeof(SPass<SRenderStatesProgrammable>) == 116,
              "passes keep the effect data's layout");
static_assert(offsetof(SRenderStatesGLES, VertexState) == 4 &&
                  offsetof(SRenderStatesGLES, FragmentState) == 8 &&
                  offsetof(SRenderStatesGLES, RenderState) == 76 &&
                  offsetof(SRenderStatesGLES, Bindings) == 152 &&
                  offsetof(SRenderStatesProgrammable, VertexHeader) == 12 &&
                  offsetof(SRenderStatesProgrammable, FragmentShader) == 16 &&
                  offsetof(SRenderStatesProgrammable, FragmentHeader) == 24 &&
                  offsetof(SRenderStatesProgrammable, RenderState) == 28 &&
                  offsetof(SRenderStatesProgrammable, Bindings) == 108 &&
                  offsetof(SShaderBinding, Parameter) == 6 && offsetof(SShaderBinding, Stage) == 8,
              "pass fields at the effect data's offsets");

}  // namespace collada
}  // namespace talvek

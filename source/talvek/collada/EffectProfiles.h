// Material renderers from the profiles of an effect, one set of traits per driver family: the
// fixed-function profile for OpenGL ES 1.1, the programmable profile for OpenGL ES 2.0, and the
// fixed-function profile's structure with unnamed null shaders for the null driver. The traits
// say which profile is read, how a pass makes its shader and how a binding finds its shader
// parameter; createMaterialRendererForProfile drives the material system's builder with them.
//
// Effect parameters and material settings take their values through setParameterFromData, which
// checks the element count and the kind against the target's value type (one log line and no
// value otherwise) and registers image-file-list bindings and light URLs with the root.
//
// Records are read in place in their file; every count is bounded by the file's block, so what
// does not fit is skipped with a log line. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/SCollada.h"
#include "talvek/collada/SPass.h"

namespace talvek {
namespace video {
class CMaterial;
class CMaterialRenderer;
class IShader;
class IShaderManager;
class IVideoDriver;
}  // namespace video

namespace collada {

class CColladaDatabase;
class CRootSceneNode;

// The per-type search start of fixed-function bindings for one renderer build: a binding of
// occurrence k takes the k-th parameter of its type after the first one at or after the start.
// The start begins at 0 and becomes the first index found for that type.
class CFixedBindingCursor {
public:
    std::uint16_t find(const video::IShader& shader, const SFixedBinding& binding);

private:
    std::uint16_t m_start[256] = {};
};

struct SProfileGLES1Traits {
    using Pass = SPass<SRenderStatesGLES>;
    using Lookup = CFixedBindingCursor;
    static constexpr SEffect::E_PROFILE PROFILE = SEffect::EP_FIXED_FUNCTION;

    // The fixed-function shader of the pass's vertex and fragment states.
    static boost::intrusive_ptr<video::IShader> createShader(video::IShaderManager* manager,
                                                             const Pass& pass);
};

struct SProfileGLES2Traits {
    using Pass = SPass<SRenderStatesProgrammable>;
    // Finds the shader parameter of the binding's symbol.
    struct SLookup {
        std::uint16_t find(const video::IShader& shader, const SShaderBinding& binding) const;
    };
    using Lookup = SLookup;
    static constexpr SEffect::E_PROFILE PROFILE = SEffect::EP_PROGRAMMABLE;

    // The GLSL shader of the pass's program files, opened through the device's file system; its
    // name is the vertex file name, the vertex header, the fragment file name and the fragment
    // header, concatenated, so that the same name gives the registered shader without reading
    // the files again. Null (logged) when a file does not open.
    static boost::intrusive_ptr<video::IShader> createShader(video::IShaderManager* manager,
                                                             const Pass& pass);
};

struct SProfileNullTraits {
    using Pass = SPass<SRenderStatesGLES>;
    // Finds the first shader parameter of the binding's type.
    struct SLookup {
        std::uint16_t find(const video::IShader& shader, const SFixedBinding& binding) const;
    };
    using Lookup = SLookup;
    static constexpr SEffect::E_PROFILE PROFILE = SEffect::EP_FIXED_FUNCTION;

    // A null shader named after a process-wide counter, incremented per pass (at most six
    // digits).
    static boost::intrusive_ptr<video::IShader> createShader(video::IShaderManager* manager,
                                                             const Pass& pass);
};

// The renderer of the effect built from the traits' profile and registered under the effect's
// id, with its parameters' defaults; the existing renderer of that name, defaults untouched,
// when there is one. Null (logged) when nothing could be made.
template <typename Traits>
boost::intrusive_ptr<video::CMaterialRenderer>
createMaterialRendererForProfile(const CColladaDatabase& database, video::IVideoDriver* driver,
                                 const SEffect& effect, CRootSceneNode* root);

// Sets parameter `id` of the renderer (its default) or of the material from a value of `kind`
// stored in the file (`count` and `value` are the record's own fields). Image-file-list textures
// of a material are bound through root->addIFLAnimation, light URLs through
// root->addURLToResolve; without a root neither is registered.
void setParameterFromData(const CColladaDatabase& database, CRootSceneNode* root,
                          const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                          std::uint16_t id, std::uint32_t kind,
                          const res::Ref<std::uint32_t>& count,
                          const res::Ref<std::uint8_t>& value);
void setParameterFromData(const CColladaDatabase& database, CRootSceneNode* root,
                          const boost::intrusive_ptr<video::CMaterial>& material, std::uint16_t id,
                          std::uint32_t kind, const res::Ref<std::uint32_t>& count,
                          const res::Ref<std::uint8_t>& value);

}  // namespace collada
}  // namespace talvek

// What the three GPU skin techniques share: the influences stay in the skin's buffer, which the
// vertex shader reads as SkinIndices and SkinWeights; the technique only sets the palette and the
// weight mask as material parameters just before the buffer is drawn, so it needs no output
// buffer. Renderer thread only.
#pragma once

#include "talvek/collada/detail/IColladaSkinTechnique.h"
#include "talvek/video/EShaderParameterType.h"

namespace talvek {
namespace video {
class CMaterial;
class CMaterialRenderer;
class IShader;
struct SShaderParameterDef;
}  // namespace video

namespace collada {
namespace detail {

class CColladaHardwareSkinTechnique : public IColladaSkinTechnique {
public:
    using IColladaSkinTechnique::IColladaSkinTechnique;

    bool needOutputBuffer() const override { return false; }
    // Builds the proxy and moves the influences to static usage; the buffer is never prepared
    // ahead of its draw.
    bool init(SSkinBuffer& buffer, scene::CMeshBuffer* source, video::IVideoDriver* driver,
              bool flag) override;
    // The technique's own static test; when it passes, the influences move to static usage.
    bool checkAvailability(const video::STechnique& technique) override;
    // Sets the parameters right before the draw.
    unsigned onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                         SSkinBuffer& buffer, scene::CMeshBuffer* source) override;

    // Whether every pass of the technique reads SkinWeights and SkinIndices; the shader of its
    // first pass when so, else null.
    static const video::IShader* skinningShader(const video::STechnique& technique);
    // The shader's first parameter of that type after `after` (from the first when null), the
    // vertex stage's before the fragment stage's; null when none.
    static const video::SShaderParameterDef*
    findParameter(const video::IShader& shader, video::E_SHADER_PARAMETER_TYPE type,
                  const video::SShaderParameterDef* after = nullptr);

protected:
    // The test of the technique's own parameters.
    virtual bool checkAvailabilityStatic(const video::STechnique& technique) const = 0;
    // Brings the palette up to date for skin(); the renderer of the buffer's material, null when
    // there is nothing to set the parameters on.
    const video::CMaterialRenderer* prepareToSkin(SSkinBuffer& buffer);
    // The weight mask into the material's parameter; nothing when the id is absent.
    void setWeightMask(video::CMaterial& material, std::uint16_t id) const;
};

}  // namespace detail
}  // namespace collada
}  // namespace talvek

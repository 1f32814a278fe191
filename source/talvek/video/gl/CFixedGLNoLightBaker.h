// The batch baker of unlit fixed-function shaders: the world transform, the texture matrices and
// the diffuse colour are folded into the copied vertices, so draws that differ only in these
// share one batch, drawn with the baker's one-technique renderer ("ZeTechnique"). Made by
// CFixedGLShader::initBatchBaker with one reference. Renderer thread only.
#pragma once

#include "talvek/video/gl/CFixedGLBaker.h"

namespace talvek {
namespace video {

class CFixedGLNoLightBaker : public CFixedGLBaker {
public:
    explicit CFixedGLNoLightBaker(const CFixedGLShader& shader) : CFixedGLBaker(shader) {}

    // The batch material, its pass following the material's pass state and its parameters the
    // material's, but a white diffuse colour and identity texture matrices.
    boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial* material,
                                                     unsigned char technique) const override;
    bool isCompatible(const CMaterial* material, unsigned char technique) const override;

private:
    void initParameters(const CMaterial& material, std::uint8_t technique) const;
    bool checkParameters(const CMaterial& material, std::uint8_t technique) const;
};

}  // namespace video
}  // namespace talvek

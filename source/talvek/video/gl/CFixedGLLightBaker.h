// The batch baker of lit fixed-function shaders: the world transform and the texture matrices
// are folded into the copied vertices. Its renderer has two techniques, "NoColorMaterial" and
// "ColorMaterial", over the shader and its twin with colour material inverted; a material whose
// ambient colour equals its diffuse colour can join a colour-material batch, the colour then
// coming from the vertices. Made by CFixedGLShader::initBatchBaker with one reference. Renderer
// thread only.
#pragma once

#include "talvek/video/gl/CFixedGLBaker.h"

namespace talvek {
namespace video {

class CFixedGLLightBaker : public CFixedGLBaker {
public:
    explicit CFixedGLLightBaker(const CFixedGLShader& shader) : CFixedGLBaker(shader) {}

    // The batch material with the technique that suits the material (1 for colour material or
    // equal ambient and diffuse colours, else 0) and the material's parameters.
    boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial* material,
                                                     unsigned char technique) const override;
    bool isCompatible(const CMaterial* material, unsigned char technique) const override;

    // The shader itself when its colour-material setting is `colorMaterial`, else its twin
    // (made on first use, held by the baker). Null when the manager is gone.
    boost::intrusive_ptr<IShader> getShaderVariant(bool colorMaterial) const;
    void forgetManager() override;

private:
    void initParameters(const CMaterial& material, std::uint8_t technique) const;
    bool checkParameters(const CMaterial& material, std::uint8_t technique,
                         bool compareColors) const;

    mutable boost::intrusive_ptr<IShader> m_variant;
};

}  // namespace video
}  // namespace talvek

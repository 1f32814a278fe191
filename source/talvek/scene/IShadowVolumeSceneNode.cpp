/*
 * Builds and shares one stencil shadow material through static members, counted by use.
 * setupMaterials takes a use and, while there is no material, has buildMaterial load the effect
 * and look up its five technique ids; it then fits the stencil reference to the driver's buffer.
 * unSetupMaterials gives a use back, and the last one releases the material. Calls must pair up,
 * since the count alone decides the lifetime.
 */
#include "talvek/scene/IShadowVolumeSceneNode.h"

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

boost::intrusive_ptr<video::CMaterial> IShadowVolumeSceneNode::Material;
std::uint32_t IShadowVolumeSceneNode::MaterialCount = 0;
std::uint8_t IShadowVolumeSceneNode::TechniqueZPass[2] = {0, 0};
std::uint8_t IShadowVolumeSceneNode::TechniqueZFail[2] = {0, 0};
std::uint8_t IShadowVolumeSceneNode::TechniqueDraw = 0;

namespace {

constexpr const char* SETUP = "IShadowVolumeSceneNode::setupMaterials";

struct STechniqueName {
    const char* Name;
    std::uint8_t* Id;
};

// The material of the file's effect, with its technique ids; null (logged) when anything is
// missing, so that a half-found material is never drawn with technique 0 in place of a pass.
boost::intrusive_ptr<video::CMaterial> buildMaterial(video::IVideoDriver* driver)
{
    const collada::CColladaDatabase database(IShadowVolumeSceneNode::MaterialFile,
                                             &collada::CColladaDatabase::DefaultFactory);
    if (!database.hasData()) {
        os::logFailure(SETUP, "%s does not load", IShadowVolumeSceneNode::MaterialFile);
        return nullptr;
    }
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        database.constructEffect(driver, IShadowVolumeSceneNode::EffectName);
    if (!renderer) {
        os::logFailure(SETUP, "%s has no effect %s", IShadowVolumeSceneNode::MaterialFile,
                       IShadowVolumeSceneNode::EffectName);
        return nullptr;
    }
    // Ids are gathered here and copied to the static arrays only after the last step that can
    // fail, so a failed build leaves those arrays as they were.
    std::uint8_t ids[5];
    const STechniqueName names[5] = {{"DepthPassFirstPass", &ids[0]},
                                     {"DepthPassSecondPass", &ids[1]},
                                     {"DepthFailFirstPass", &ids[2]},
                                     {"DepthFailSecondPass", &ids[3]},
                                     {"DrawShadowZone", &ids[4]}};
    for (const STechniqueName& name : names) {
        *name.Id = renderer->getTechniqueID(name.Name);
        if (*name.Id == video::CMaterialRenderer::NO_TECHNIQUE) {
            os::logFailure(SETUP, "effect %s has no technique %s",
                           IShadowVolumeSceneNode::EffectName, name.Name);
            return nullptr;
        }
    }
    boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer);
    if (!material) {
        os::logFailure(SETUP, "no memory for the material");
        return nullptr;
    }
    IShadowVolumeSceneNode::TechniqueZPass[0] = ids[0];
    IShadowVolumeSceneNode::TechniqueZPass[1] = ids[1];
    IShadowVolumeSceneNode::TechniqueZFail[0] = ids[2];
    IShadowVolumeSceneNode::TechniqueZFail[1] = ids[3];
    IShadowVolumeSceneNode::TechniqueDraw = ids[4];
    return material;
}

// A stencil of fewer than 8 bits cannot hold the reference the techniques were written for:
// every pass takes the largest count below the buffer's top bit instead.
void fitStencilReference(video::CMaterialRenderer& renderer, unsigned bits)
{
    if (bits == 0 || bits >= 8)
        return;
    // With 4 bits this is (1 << 3) - 1 = 7; with 1 bit it is 0.
    const std::uint8_t reference = static_cast<std::uint8_t>((1u << (bits - 1)) - 1);
    for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
        for (std::uint8_t p = 0; p < renderer.getTechnique(t).PassCount; ++p) {
            // Changes one field of a copy and sets the whole state back, so the pass keeps its
            // other render states.
            video::detail::renderpass::SRenderState state =
                renderer.getRenderPass(t, p).RenderState;
            state.setStencilFuncRef(reference);
            renderer.setRenderState(t, p, state);
        }
}

}  // namespace

IShadowVolumeSceneNode::IShadowVolumeSceneNode(int id)
    : ISceneNode(id, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3d<float>(1, 1, 1))
{
}

bool IShadowVolumeSceneNode::setupMaterials(video::IVideoDriver* driver)
{
    // Counted before anything can fail: a call that returns false has still taken a use, and the
    // count returns to zero only if that use is dropped too. Material stays null then, so the next
    // call tries the build again.
    ++MaterialCount;
    if (!Material) {
        if (!driver)
            return os::logFailure(SETUP, "no driver");
        Material = buildMaterial(driver);
        if (!Material)
            return false;
    }
    // Also runs when the material already exists. The reference depends only on the bit count, so
    // repeating it for the same driver changes nothing.
    if (driver)
        if (video::CMaterialRenderer* renderer = Material->getMaterialRenderer().get())
            fitStencilReference(*renderer, driver->getStencilBits());
    return true;
}

void IShadowVolumeSceneNode::unSetupMaterials()
{
    // Without this check a surplus call would wrap the unsigned count to its maximum, and the
    // material would not be released.
    if (MaterialCount == 0)
        return;
    // The technique ids keep their last values after the release, so they mean something only
    // while Material is set.
    if (--MaterialCount == 0)
        Material = nullptr;
}

}  // namespace scene
}  // namespace talvek

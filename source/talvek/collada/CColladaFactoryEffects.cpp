// The factory's effect and material operations: material renderers from effect profiles,
// materials from material records, attribute maps from instance materials.
#include "talvek/collada/CColladaFactory.h"

#include <vector>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/EffectProfiles.h"
#include "talvek/collada/IMesh.h"
#include "talvek/core/SProcessBufferAllocator.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

namespace {

// The vertex-input list of an instance material that drivers of the type read; none for a type
// of no family.
const res::vector<SVertexInputTechnique>* inputListFor(const SInstanceMaterial& instance,
                                                       unsigned driverType)
{
    // The masks share no bits and are tried in order, so a type with one bit set matches at most
    // one. Type 0x10 fails 0x7 and matches 0x18, giving the programmable list; 0 and 0x80 match
    // nothing. The returned pointer refers into the instance material and is valid only while that
    // lives.
    if (driverType & 0x7)
        return &instance.VertexInputs[SInstanceMaterial::EF_FIXED_FUNCTION];
    if (driverType & 0x18)
        return &instance.VertexInputs[SInstanceMaterial::EF_PROGRAMMABLE];
    if (driverType & 0x60)
        return &instance.VertexInputs[SInstanceMaterial::EF_DRIVER_BITS_5_6];
    if (driverType & 0x300)
        return &instance.VertexInputs[SInstanceMaterial::EF_DRIVER_BITS_8_9];
    return nullptr;
}

// The map of one pass's inputs over the streams: each listed attribute fed by the stream of that
// attribute. Null when the inputs do not lie in the file or one names no vertex attribute.
boost::intrusive_ptr<video::CVertexAttributeMap> inputMapOf(const SVertexInputPass& inputs,
                                                            const video::CVertexStreams* streams)
{
    // A pass with no inputs is legal: the range is not requested, and an empty list goes on to the
    // map. Null counts as failure only when Count is above zero.
    const std::uint8_t* attributes = inputs.Count ? inputs.Attributes.get(inputs.Count) : nullptr;
    if (inputs.Count && !attributes)
        return nullptr;
    std::vector<std::uint8_t, core::SProcessBufferAllocator<std::uint8_t>> pairs;
    pairs.reserve(std::size_t{inputs.Count} * 2);
    for (std::uint32_t i = 0; i < inputs.Count; ++i) {
        // One attribute out of range rejects the whole pass, not just that entry. The caller then
        // leaves the slot empty and its fallback fills it.
        if (attributes[i] >= video::EVA_COUNT)
            return nullptr;
        // Each attribute is written twice, once as the attribute and once as its stream, so {0, 3}
        // becomes {0, 0, 3, 3}.
        pairs.push_back(attributes[i]);
        pairs.push_back(attributes[i]);
    }
    // The count passed is the number of pairs, half the length of the array: 2 for the four bytes
    // of {0, 0, 3, 3}.
    return new video::CVertexAttributeMap(streams, inputs.Count, pairs.data(), false);
}

}  // namespace

boost::intrusive_ptr<video::CMaterialRenderer>
CColladaFactory::createMaterialRenderer(const CColladaDatabase& database,
                                        video::IVideoDriver* driver, const SEffect* effect,
                                        CRootSceneNode* root)
{
    // The driver is tested before the effect because even the null effect's renderer comes from
    // the driver's manager.
    if (!driver)
        return nullptr;
    if (!effect)
        return driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer(
            "Mateiral PinkWireFrame");
    // The first two masks match those in inputListFor, so GLES1 profiles go with the
    // fixed-function inputs and GLES2 profiles with the programmable ones; change them together.
    // The null driver is compared as a whole value, and a type that fits no branch gets no
    // renderer.
    const unsigned type = driver->getDriverType();
    if (type & 0x7)
        return createMaterialRendererForProfile<SProfileGLES1Traits>(database, driver, *effect,
                                                                     root);
    if (type & 0x18)
        return createMaterialRendererForProfile<SProfileGLES2Traits>(database, driver, *effect,
                                                                     root);
    if (type == video::EDT_NULL)
        return createMaterialRendererForProfile<SProfileNullTraits>(database, driver, *effect,
                                                                    root);
    return nullptr;
}

boost::intrusive_ptr<video::CMaterial>
CColladaFactory::createMaterial(const CColladaDatabase& database, video::IVideoDriver* driver,
                                const SMaterial* material, CRootSceneNode* root)
{
    if (!material || !driver)
        return nullptr;
    const SEffect* effect = database.getMaterialEffect(*material);
    video::CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    boost::intrusive_ptr<video::CMaterialRenderer> renderer;
    // Materials naming the same effect share one renderer, found by the effect's id. An effect
    // without an id cannot be looked up, so a renderer is requested anew; a null effect takes the
    // same path and ends with the pink wireframe.
    const std::uint16_t existing = effect && effect->Id.c_str()
                                       ? manager->getRendererId(effect->Id.c_str())
                                       : video::CMaterialRendererManager::INVALID_ID;
    if (existing != video::CMaterialRendererManager::INVALID_ID)
        renderer = manager->getRenderer(existing);
    else
        renderer = createMaterialRenderer(database, driver, effect, root);

    const char* id = material->Id.c_str();
    // The cache is consulted before the renderer is tested, so a cached material is returned even
    // when no renderer could be made. A material without an id skips the cache.
    if (root && id)
        if (boost::intrusive_ptr<video::CMaterial> cached = root->hasMaterial(id))
            return cached;
    if (!renderer)
        return nullptr;

    boost::intrusive_ptr<video::CMaterial> made = video::CMaterial::allocate(renderer, id);
    if (!made)
        return nullptr;
    // Setting names are resolved through the renderer. A parameter match wins, even for a
    // technique setting; an unmatched setting is used only if it selects a technique and is
    // otherwise skipped.
    for (const SParameterSetting& setting : material->InstanceEffect.Settings) {
        const char* name = setting.Name.c_str();
        const std::uint16_t parameter =
            name ? renderer->getParameterID(name) : video::CMaterialRenderer::NO_PARAMETER;
        if (parameter != video::CMaterialRenderer::NO_PARAMETER) {
            setParameterFromData(database, root, made, parameter, setting.Kind,
                                 setting.ElementCount, setting.Value);
            continue;
        }
        if (setting.Kind != SParam::ET_TECHNIQUE)
            continue;
        const STechniqueSelection* selection = setting.Value.as<STechniqueSelection>().get();
        const char* technique = selection ? selection->Technique.c_str() : nullptr;
        // An unknown or absent technique name leaves the base technique as it was. If several
        // settings select one, the last that resolves wins.
        const std::uint8_t chosen = technique ? renderer->getTechniqueID(technique)
                                              : video::CMaterialRenderer::NO_TECHNIQUE;
        if (chosen != video::CMaterialRenderer::NO_TECHNIQUE)
            made->setBaseTechnique(chosen);
    }
    return made;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CColladaFactory::createMaterialVertexAttributeMap(
    const CColladaDatabase& database, const SInstanceMaterial* instanceMaterial,
    const boost::intrusive_ptr<IMesh>& mesh, const boost::intrusive_ptr<video::CMaterial>& material,
    unsigned buffer, bool replace)
{
    CResFile* file = database.getResFile().get();
    if (!instanceMaterial || !material || !file)
        return nullptr;
    // The lookup key is the instance material alone. A second call for another buffer or material
    // therefore gets the first map back, and needs `replace` to have one built from its own
    // arguments.
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> kept =
        file->getVertexAttributeMap(instanceMaterial);
    if (kept && !replace)
        return kept;
    const boost::intrusive_ptr<video::CMaterialRenderer>& renderer =
        material->getMaterialRenderer();
    const video::IVideoDriver* driver = renderer->getDriver();
    const res::vector<SVertexInputTechnique>* inputs =
        driver ? inputListFor(*instanceMaterial, driver->getDriverType()) : nullptr;
    // A driver type of no family ends here, before anything is allocated or stored in the file.
    if (!inputs)
        return nullptr;

    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> made =
        video::CMaterialVertexAttributeMap::allocate(renderer);
    if (!made)
        return nullptr;
    // Only the first map is stored; one made with `replace` while another is kept goes to the
    // caller alone. Storing before filling works because the file and this method refer to the
    // same object, so the entries set below appear in both.
    if (!kept)
        file->setVertexAttributeMap(instanceMaterial, made);

    // A null mesh or a buffer index past the end is tolerated: streams stays null and the maps are
    // still created over it.
    const boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer =
        mesh && buffer < mesh->getMeshBufferCount() ? mesh->getMeshBuffer(buffer) : nullptr;
    const video::CVertexStreams* streams =
        meshBuffer ? meshBuffer->getVertexStreams().get() : nullptr;
    for (const SVertexInputTechnique& entry : *inputs) {
        const char* name = entry.Technique.c_str();
        const std::uint8_t technique =
            name ? renderer->getTechniqueID(name) : video::CMaterialRenderer::NO_TECHNIQUE;
        const SVertexInputPass* passes =
            entry.PassCount ? entry.Passes.get(entry.PassCount) : nullptr;
        if (technique == video::CMaterialRenderer::NO_TECHNIQUE || !passes)
            continue;
        // Both counts bound the loop. If the document lists 3 passes and the renderer's technique
        // has 2, only passes 0 and 1 are set. A pass whose inputs are rejected keeps its slot
        // empty for the loop below.
        const std::uint32_t passCount = renderer->getTechnique(technique).PassCount;
        for (std::uint32_t p = 0; p < entry.PassCount && p < passCount; ++p)
            if (boost::intrusive_ptr<video::CVertexAttributeMap> map =
                    inputMapOf(passes[p], streams))
                made->set(technique, static_cast<std::uint8_t>(p), map);
    }

    // Gives each slot still empty a map built from the streams alone, so every pass of every
    // technique has one on return. It is created on first need and shared by all those slots, so
    // changing it through one would change the others. This must follow the loop above, since it
    // fills only what that left empty.
    boost::intrusive_ptr<video::CVertexAttributeMap> shared;
    for (std::uint8_t t = 0; t < renderer->getTechniqueCount(); ++t)
        for (std::uint8_t p = 0; p < renderer->getTechnique(t).PassCount; ++p)
            if (!made->get(t, p)) {
                if (!shared)
                    shared = new video::CVertexAttributeMap(streams);
                made->set(t, p, shared);
            }
    return made;
}

}  // namespace collada
}  // namespace talvek

// What the modular skinned mesh tests share: kit documents of skin controllers over small
// geometries, offered as the modules of a modular skin instance; a factory that makes the
// engine's skinned meshes of them, or for controllers whose id starts with "gpu" a stand-in
// skinned on the GPU (the null driver's shaders have no bone parameters for the hardware skin
// techniques; ModularGpuModulesTest has the real ones on Mesa); and reads of a mesh buffer's
// indices and streams; a hero document of such modules and a fixture that
// builds its modular mesh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../ConstructionTestSupport.h"
#include "databuild/layout.h"
#include "talvek/collada/CColladaFactory.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CModularSkinnedMesh.h"
#include "talvek/collada/SInstanceModularSkin.h"
#include "talvek/collada/SSkin.h"
#include "talvek/core/vector3d.h"
#include "talvek/scene/CMeshBuffer.h"

namespace modulartest {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using boost::intrusive_ptr;
using namespace talvek;

// A skinned mesh that skins on the GPU (no output buffer) or, when not, writes its source's
// positions moved by `shift` along x into its proxy buffer's position stream, wherever that
// stream points.
class CShiftSkin : public collada::ISkinnedMesh {
public:
    CShiftSkin(const collada::CColladaDatabase& database,
               const intrusive_ptr<collada::IMesh>& source, float shift, bool gpu)
        : ISkinnedMesh(database), m_source(source), m_shift(shift), m_gpu(gpu)
    {
        for (unsigned i = 0; i < source->getMeshBufferCount(); ++i) {
            const intrusive_ptr<scene::CMeshBuffer> buffer = source->getMeshBuffer(i);
            m_proxies.push_back(buffer ? buffer->clone() : nullptr);
        }
        m_materials.resize(m_proxies.size());
        m_maps.resize(m_proxies.size());
    }

    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    unsigned getMeshBufferCount() const override { return unsigned(m_proxies.size()); }
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(unsigned i) const override
    {
        return i < m_proxies.size() ? m_proxies[i] : nullptr;
    }
    intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override
    {
        return i < m_materials.size() ? m_materials[i] : nullptr;
    }
    intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned i) const override
    {
        return i < m_maps.size() ? m_maps[i] : nullptr;
    }
    void setMaterial(unsigned i, const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override
    {
        if (i < m_materials.size()) {
            m_materials[i] = material;
            m_maps[i] = map;
        }
    }
    const core::aabbox3d<float>& getBoundingBox() const override
    {
        return m_source->getBoundingBox();
    }
    void setBoundingBox(const core::aabbox3d<float>&) override {}
    collada::E_MESH_TYPE getType() const override { return collada::EMT_SKINNED_MESH; }
    void onAnimate(unsigned) override { ++animations; }
    unsigned updateTechnique(unsigned) override
    {
        ++techniqueUpdates;
        return 0;
    }
    void skin(unsigned buffer) override
    {
        ++skins;
        if (m_gpu || buffer >= m_proxies.size() || !m_proxies[buffer])
            return;
        const video::CVertexStreams& from = *m_source->getMeshBuffer(buffer)->getVertexStreams();
        video::CVertexStreams& to = *m_proxies[buffer]->getVertexStreams();
        const video::CPrimitiveStream& range = m_proxies[buffer]->getPrimitiveStream();
        video::SVertexStream::SMapBuffer<const core::vector3d<float>> in(
            *from.getStream(video::EVA_POSITION), video::EBRMA_CLIENT);
        video::SVertexStream::SMapBuffer<core::vector3d<float>> out(
            *to.getStream(video::EVA_POSITION), video::EBMA_WRITE);
        for (unsigned v = range.VertexStart; v < range.VertexEnd; ++v)
            out[v] = in[v] + core::vector3d<float>(m_shift, 0, 0);
    }
    bool needOutputBuffer() const override { return !m_gpu; }
    void setIsSkinningEnabled(bool on) override { m_skinningEnabled = on; }
    core::CMatrix4<float> getTransform(const core::CMatrix4<float>&) const override
    {
        return core::CMatrix4<float>();
    }

    int animations = 0;
    int techniqueUpdates = 0;
    int skins = 0;

private:
    intrusive_ptr<collada::IMesh> m_source;
    float m_shift;
    bool m_gpu;
    std::vector<intrusive_ptr<scene::CMeshBuffer>> m_proxies;
    std::vector<intrusive_ptr<video::CMaterial>> m_materials;
    std::vector<intrusive_ptr<video::CMaterialVertexAttributeMap>> m_maps;
};

// Skin controllers whose id starts with "gpu" become GPU-skinned CShiftSkins over their source
// geometry (shift 0), the others the engine's skinned meshes.
class CModuleFactory : public collada::CColladaFactory {
public:
    intrusive_ptr<collada::IMesh> createSkin(const collada::CColladaDatabase& database,
                                             video::IVideoDriver* driver,
                                             const collada::SController* controller,
                                             collada::CRootSceneNode* root) override
    {
        const std::string id = controller && controller->Id.c_str() ? controller->Id.c_str() : "";
        built.push_back(id);
        if (id.rfind("gpu", 0) != 0)
            return CColladaFactory::createSkin(database, driver, controller, root);
        const auto* skin = reinterpret_cast<const collada::SSkin*>(controller->Record.get());
        const char* source = skin ? skin->Source.c_str() : nullptr;
        const intrusive_ptr<collada::IMesh> mesh =
            source && *source ? database.constructGeometry(driver, source + 1) : nullptr;
        return mesh ? new CShiftSkin(database, mesh, 0, true) : nullptr;
    }

    // The ids of the skins asked for, in order.
    std::vector<std::string> built;
};

// A geometry of `vertices` interleaved vertices, each a float position (vertex v at (v, 2v, 0))
// and a colour (v's bytes), one buffer of these indices over [first, last].
inline bdae::Geometry strip(const std::string& id, unsigned vertices, std::vector<uint32_t> indices,
                            unsigned first = 0, unsigned last = ~0u)
{
    bdae::Geometry g;
    g.id = id;
    g.interleaved = true;
    g.vertexCount = vertices;
    g.stride = 16;
    bdae::Attribute colour;
    colour.attribute = 6;
    colour.offset = 12;
    colour.type = L::U8;
    colour.components = 4;
    g.attributes = {bdae::Attribute{}, colour};
    for (unsigned v = 0; v < vertices; ++v) {
        for (float value : {float(v), float(2 * v), 0.0f}) {
            std::uint8_t bytes[4];
            std::memcpy(bytes, &value, 4);
            g.vertices.insert(g.vertices.end(), bytes, bytes + 4);
        }
        g.vertices.insert(g.vertices.end(),
                          {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), 255});
    }
    bdae::MeshBuffer b;
    b.sources[0] = 0;
    b.sources[6] = 0;
    b.firstVertex = first;
    b.lastVertex = last == ~0u ? vertices - 1 : last;
    b.indices = std::move(indices);
    g.buffers = {b};
    g.box = {0, 0, 0, float(vertices), float(2 * vertices), 0};
    return g;
}

// A skin controller over a geometry, every vertex wholly bound to the one joint "bone" with an
// inverse bind matrix that moves by `shift` along x.
inline bdae::Controller skinOf(const std::string& id, const std::string& geometry, float shift,
                               unsigned vertices)
{
    bdae::Controller c;
    c.kind = L::controller::kSkin;
    c.id = id;
    c.skin.source = "#" + geometry;
    c.skin.joints = {"bone"};
    c.skin.inverseBinds = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, shift, 0, 0, 1}};
    c.skin.influences.assign(vertices, bdae::Influence{{0, 0, 0, 0}, {1.0f}});
    return c;
}

// A module: an instance of the controller with the material of that index for its buffer 0.
inline bdae::Instance moduleOf(const std::string& controller, int material)
{
    bdae::Instance i;
    i.kind = L::scene::kController;
    i.url = "#" + controller;
    if (material >= 0)
        i.materials = {{std::nullopt, "#m" + std::to_string(material), material}};
    return i;
}

// Effects: 0 plain, 1 blending; materials m0 and m1 of effect 0 (equal materials), m2 of effect 1.
inline void addMaterials(bdae::Document& d)
{
    bdae::Pass plain;
    bdae::Pass blending;
    blending.renderState.flag(L::effect::kBlendBit, true);
    bdae::Effect a;
    a.id = "plain";
    a.profiles[0].techniques = {{"fixed", {plain}}};
    a.profiles[1].techniques = {{"shaded", {plain}}};
    bdae::Effect b = a;
    b.id = "glass";
    b.profiles[0].techniques = {{"fixed", {blending}}};
    b.profiles[1].techniques = {{"shaded", {blending}}};
    d.effects = {a, b};
    for (int m = 0; m < 3; ++m) {
        bdae::Material material;
        material.id = "m" + std::to_string(m);
        material.effectUrl = m < 2 ? "#plain" : "#glass";
        material.effect = m < 2 ? 0 : 1;
        d.materials.push_back(material);
    }
}

// The indices of a mesh buffer, read from its mapped index buffer.
inline std::vector<unsigned> indicesOf(const scene::CMeshBuffer& buffer)
{
    const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
    std::vector<unsigned> out;
    if (primitives.IndexType == video::EIT_16BIT) {
        video::CPrimitiveStream::SMapBuffer<const std::uint16_t> in(primitives,
                                                                    video::EBRMA_CLIENT);
        for (unsigned k = 0; in.get() && k < primitives.IndexCount; ++k)
            out.push_back(in[k]);
    } else if (primitives.IndexType == video::EIT_32BIT) {
        video::CPrimitiveStream::SMapBuffer<const std::uint32_t> in(primitives,
                                                                    video::EBRMA_CLIENT);
        for (unsigned k = 0; in.get() && k < primitives.IndexCount; ++k)
            out.push_back(in[k]);
    }
    return out;
}

// The first colour byte (the kit's red) of vertices [0, count) of a mesh buffer's Color0 stream.
inline std::vector<unsigned> coloursOf(const scene::CMeshBuffer& buffer, unsigned count)
{
    const video::SVertexStream* stream = buffer.getVertexStreams()->getStream(video::EVA_COLOR0);
    std::vector<unsigned> out;
    if (stream == buffer.getVertexStreams()->end() || !stream->Buffer)
        return out;
    struct SBytes {
        std::uint8_t Values[4];
    };
    video::SVertexStream::SMapBuffer<const SBytes> in(*stream, video::EBRMA_CLIENT);
    for (unsigned v = 0; in.getData() && v < count; ++v)
        out.push_back(in[v].Values[0]);
    return out;
}

// The x of vertices [0, count) of a mesh buffer's positions.
inline std::vector<float> xsOf(const scene::CMeshBuffer& buffer, unsigned count)
{
    const video::SVertexStream* stream = buffer.getVertexStreams()->getStream(video::EVA_POSITION);
    std::vector<float> out;
    if (stream == buffer.getVertexStreams()->end() || !stream->Buffer)
        return out;
    video::SVertexStream::SMapBuffer<const core::vector3d<float>> in(*stream, video::EBRMA_CLIENT);
    for (unsigned v = 0; in.getData() && v < count; ++v)
        out.push_back(in[v].X);
    return out;
}

// Controllers 0 torso, 1 legs, 2 cape (CPU), 3 gpuHead, 4 gpuHat (GPU), 5 cloak (CPU, the cape's
// geometry), bound to the node "bone" at x = 10 with inverse binds moving by 1, 2, 3, 0, 0, 6
// along x; the legs use vertices [1, 5) of their geometry. Categories: body {torso m0, cloak
// m2}, legs {legs m1}, back {cape m2}, head {gpuHead m0, gpuHat m0}, each showing its first
// module.
inline bdae::Document heroDocument()
{
    bdae::Node bone = constructtest::node("bone");
    bone.scopeId = "bone";
    bone.position = {10, 0, 0};
    bdae::Document d = constructtest::sceneDocument({constructtest::node("hero"), bone});
    d.geometries = {strip("torso", 3, {0, 1, 2}), strip("legs", 6, {1, 2, 3, 3, 2, 4}, 1, 4),
                    strip("cape", 3, {0, 2, 1}), strip("head", 3, {2, 1, 0})};
    d.controllers = {skinOf("torso", "torso", 1, 3), skinOf("legs", "legs", 2, 6),
                     skinOf("cape", "cape", 3, 3),   skinOf("gpuHead", "head", 0, 3),
                     skinOf("gpuHat", "head", 0, 3), skinOf("cloak", "cape", 6, 3)};
    addMaterials(d);
    bdae::Instance modular;
    modular.kind = L::scene::kModularSkin;
    modular.modular.categories = {
        {"body", "#torso", {moduleOf("torso", 0), moduleOf("cloak", 2)}},
        {"legs", "#legs", {moduleOf("legs", 1)}},
        {"back", "#cape", {moduleOf("cape", 2)}},
        {"head", "#gpuHead", {moduleOf("gpuHead", 0), moduleOf("gpuHat", 0)}}};
    d.visualScenes[0].nodes[0].instances = {modular};
    return d;
}

class ModularSkinnedMesh : public constructtest::ConstructionTest {
protected:
    // The modular mesh of the hero node's instance, built as construction builds it.
    // The modular mesh of the hero node, by construction of the whole scene (its skins attached
    // to the joint).
    intrusive_ptr<collada::CModularSkinnedMesh> construct(const bdae::Document& d)
    {
        const std::string name = "hero" + std::to_string(files++) + ".bdae";
        database = std::make_unique<collada::CColladaDatabase>(open(name, d, &factory));
        sceneRoot = testsupport::adopt(database->constructScene(driver()));
        EXPECT_TRUE(sceneRoot);
        if (!sceneRoot || sceneRoot->getChildren().empty())
            return nullptr;
        const scene::ISceneNode& hero = sceneRoot->getChildren().front();
        if (hero.getChildren().empty())
            return nullptr;
        const scene::ISceneNode& node = hero.getChildren().front();
        EXPECT_EQ(node.getType(), collada::ESNT_COLLADA_MODULAR_SKINNED_MESH);
        return static_cast<collada::CModularSkinnedMesh*>(
            static_cast<const collada::CMeshSceneNode&>(node).getMesh().get());
    }

    intrusive_ptr<collada::CModularSkinnedMesh> build(const bdae::Document& d,
                                                      const bdae::Hooks& hooks = {})
    {
        // A file name of its own: the manager keeps what it opened.
        const std::string name = "hero" + std::to_string(files++) + ".bdae";
        database = std::make_unique<collada::CColladaDatabase>(open(name, d, &factory, hooks));
        sceneRoot = testsupport::adopt(factory.createScene(*database));
        const collada::SNode* hero = database->getNode("hero");
        EXPECT_TRUE(hero);
        const auto* record =
            hero ? hero->Instances.data()[0].Record.as<collada::SInstanceModularSkin>().get()
                 : nullptr;
        const intrusive_ptr<collada::IMesh> mesh =
            factory.createModularSkin(*database, record, sceneRoot.get());
        EXPECT_TRUE(mesh);
        EXPECT_EQ(mesh->getType(), collada::EMT_MODULAR_SKINNED_MESH);
        return static_cast<collada::CModularSkinnedMesh*>(mesh.get());
    }

    // A GPU module's stand-in.
    static CShiftSkin& moduleAt(const collada::CModularSkinnedMesh& mesh, int slot)
    {
        return static_cast<CShiftSkin&>(*mesh.getModule(slot));
    }

    CModuleFactory factory;
    int files = 0;
    std::unique_ptr<collada::CColladaDatabase> database;
    intrusive_ptr<collada::CRootSceneNode> sceneRoot;
};

}  // namespace modulartest

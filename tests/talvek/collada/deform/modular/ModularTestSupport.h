// What the modular skinned mesh tests share: kit documents of skin controllers over small
// geometries, offered as the modules of a modular skin instance; a factory whose skins move
// their source's positions along x by a fixed shift, skinned on the CPU (into an output buffer)
// or, for controllers whose id starts with "gpu", on the GPU (shader parameters only); and reads
// of a mesh buffer's indices and streams; a hero document of such modules and a fixture that
// builds its modular mesh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../ConstructionTestSupport.h"
#include "databuild/layout.h"
#include "talvek/collada/CColladaFactory.h"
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

// A skinned mesh whose skinning writes its source's positions moved by `Shift` along x into its
// proxy buffer's position stream, wherever that stream points.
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

// Skins as CShiftSkin over their source geometry, shifted by the controller's index + 1.
class CShiftSkinFactory : public collada::CColladaFactory {
public:
    intrusive_ptr<collada::IMesh> createSkin(const collada::CColladaDatabase& database,
                                             video::IVideoDriver* driver,
                                             const collada::SController* controller,
                                             collada::CRootSceneNode*) override
    {
        const auto* skin = reinterpret_cast<const collada::SSkin*>(
            controller ? controller->Record.get() : nullptr);
        const char* source = skin ? skin->Source.c_str() : nullptr;
        const intrusive_ptr<collada::IMesh> mesh =
            source && *source ? database.constructGeometry(driver, source + 1) : nullptr;
        if (!mesh)
            return nullptr;
        const std::string id = controller->Id.c_str();
        built.push_back(id);
        return new CShiftSkin(database, mesh, shiftOf(database, controller),
                              id.rfind("gpu", 0) == 0);
    }

    static float shiftOf(const collada::CColladaDatabase& database,
                         const collada::SController* controller)
    {
        for (int i = 0;; ++i) {
            if (database.getController(i) == controller)
                return float(i + 1);
        }
    }

    // The ids of the skins built, in order.
    std::vector<std::string> built;
};

// A geometry of `vertices` vertices in one separate stream each of positions (vertex v at (v, 2v,
// 0)) and colours (v's bytes), one buffer of these indices over [first, last].
inline bdae::Geometry strip(const std::string& id, unsigned vertices, std::vector<uint32_t> indices,
                            unsigned first = 0, unsigned last = ~0u)
{
    bdae::Geometry g;
    g.id = id;
    bdae::Values positions{L::Float, 3, {}};
    bdae::Values colours{L::U8, 4, {}};
    for (unsigned v = 0; v < vertices; ++v) {
        positions.values.insert(positions.values.end(), {double(v), double(2 * v), 0});
        colours.values.insert(colours.values.end(), {double(v & 0xFF), double(v >> 8 & 0xFF),
                                                     double(v >> 16 & 0xFF), 255});
    }
    g.streams = {positions, colours};
    bdae::MeshBuffer b;
    b.sources[0] = 0;
    b.sources[6] = 1;
    b.firstVertex = first;
    b.lastVertex = last == ~0u ? vertices - 1 : last;
    b.indices = std::move(indices);
    g.buffers = {b};
    g.box = {0, 0, 0, float(vertices), float(2 * vertices), 0};
    return g;
}

// A skin controller of one joint over a geometry; its influences are never read here.
inline bdae::Controller skinOf(const std::string& id, const std::string& geometry)
{
    bdae::Controller c;
    c.kind = L::controller::kSkin;
    c.id = id;
    c.skin.source = "#" + geometry;
    c.skin.joints = {"bone"};
    c.skin.inverseBinds = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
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
// geometry); the legs use vertices [1, 5) of their geometry. Categories: body {torso m0, cloak
// m2}, legs {legs m1}, back {cape m2}, head {gpuHead m0, gpuHat m0}, each showing its first
// module.
inline bdae::Document heroDocument()
{
    bdae::Document d = constructtest::sceneDocument({constructtest::node("hero")});
    d.geometries = {strip("torso", 3, {0, 1, 2}), strip("legs", 6, {1, 2, 3, 3, 2, 4}, 1, 4),
                    strip("cape", 3, {0, 2, 1}), strip("head", 3, {2, 1, 0})};
    d.controllers = {skinOf("torso", "torso"),  skinOf("legs", "legs"),   skinOf("cape", "cape"),
                     skinOf("gpuHead", "head"), skinOf("gpuHat", "head"), skinOf("cloak", "cape")};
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

    static CShiftSkin& moduleAt(const collada::CModularSkinnedMesh& mesh, int slot)
    {
        return static_cast<CShiftSkin&>(*mesh.getModule(slot));
    }

    CShiftSkinFactory factory;
    int files = 0;
    std::unique_ptr<collada::CColladaDatabase> database;
    intrusive_ptr<collada::CRootSceneNode> sceneRoot;
};

}  // namespace modulartest

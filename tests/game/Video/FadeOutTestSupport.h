// What the fade-out tests share: a screen on Mesa's GL ES 2.0 driver whose data root holds the
// special-effect materials, the effect manager built from them, and Collada mesh nodes ("daem";
// "daes", "daeM" and a morphing "daem" built from kit documents) showing a quad textured by a
// picture that ImageMagick draws, seen without a camera (identity transforms, so the quad's
// coordinates are clip coordinates). The fade manager is destroyed with the scene.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Video/EffectManager.h"
#include "Video/FadeOutManager.h"
#include "databuild/Bdae.h"
#include "databuild/DefaultEffects.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/SMeshRecords.h"
#include "talvek/core/vector4d.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/EMaterialType.h"
#include "testsupport/Tools.h"

namespace fadetest {

using namespace talvek;
using boost::intrusive_ptr;

// The picture: four texels in a row, the third half transparent, "rgba(r,g,b,a)" as ImageMagick
// reads colours (a in 0 to 1).
constexpr const char* kTexels[4] = {"rgba(200,40,90,1)", "rgba(30,180,250,1)",
                                    "rgba(250,250,20,0.5)", "rgba(10,10,10,1)"};
// The quad covers [-kQuadHalf, kQuadHalf] in clip x and y.
constexpr float kQuadHalf = 0.8f;

// A Collada mesh node of one quad at depth 0, texture coordinates (0, 0) to (1, 1) across it,
// drawn with the material (which may be null: no material).
class CQuadNode {
public:
    CQuadNode(video::IVideoDriver& driver, const char* name,
              const intrusive_ptr<video::CMaterial>& material)
        : m_positions{-kQuadHalf, -kQuadHalf, 0, kQuadHalf,  -kQuadHalf, 0,
                      kQuadHalf,  kQuadHalf,  0, -kQuadHalf, kQuadHalf,  0},
          m_coords{0, 0, 1, 0, 1, 1, 0, 1}, m_indices{0, 1, 2, 0, 2, 3}
    {
        m_mesh.Sources.push_back(source(m_positions, 3, sizeof m_positions));
        m_mesh.Sources.push_back(source(m_coords, 2, sizeof m_coords));
        collada::SMeshBuffer buffer;
        buffer.Sources[collada::EMA_POSITION] = 0;
        buffer.Sources[collada::EMA_TEXCOORD0] = 1;
        buffer.LastVertex = 3;
        buffer.IndexCount = 6;
        buffer.IndexData = m_indices;
        buffer.IndexDataSize = sizeof m_indices;
        m_mesh.Buffers.push_back(buffer);
        m_mesh.BoundingBox =
            core::aabbox3d<float>(-kQuadHalf, -kQuadHalf, 0, kQuadHalf, kQuadHalf, 0);
        collada::SBufferConfig config;
        config.Usage = video::EBU_STATIC;
        config.BindNow = true;
        Mesh = new collada::CMesh(collada::CColladaDatabase(intrusive_ptr<collada::CResFile>()),
                                  &driver, name, m_mesh, config, config);
        Mesh->setMaterial(0, material, nullptr);
        Node = testsupport::adopt(
            new collada::CMeshSceneNode(Mesh, nullptr, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}));
    }
    CQuadNode(const CQuadNode&) = delete;
    CQuadNode& operator=(const CQuadNode&) = delete;

    intrusive_ptr<video::CMaterial> material() const { return Mesh->getMaterial(0); }

    intrusive_ptr<collada::CMesh> Mesh;
    intrusive_ptr<collada::CMeshSceneNode> Node;

private:
    static collada::SVertexSource source(const float* values, unsigned components,
                                         std::size_t bytes)
    {
        collada::SVertexSource s;
        s.ValueType = video::EVAVT_FLOAT;
        s.ComponentCount = components;
        s.ValueCount = static_cast<std::uint32_t>(bytes / sizeof(float));
        s.Data = values;
        s.DataSize = static_cast<std::uint32_t>(bytes);
        return s;
    }

    float m_positions[12];
    float m_coords[8];
    std::uint16_t m_indices[6];
    collada::SMesh m_mesh;
};

// The same quad in a kit document, built by the Collada database: as a skinned mesh (one joint
// at the origin, bound there, every vertex wholly its), as a modular skinned mesh of that skin
// as its one category's module, or as a morphing mesh (its own target at half weight, so that
// the blend shows the quad unchanged). The node of the mesh's kind carries the material given.
enum class EDeformedQuad { Skinned, Modular, Morphing };

class CDeformedQuadNode {
public:
    CDeformedQuadNode(game2dtest::Screen& screen, EDeformedQuad kind,
                      const intrusive_ptr<video::CMaterial>& material)
    {
        namespace bdae = databuild::bdae;
        const std::string name = "quad" + std::to_string(int(kind)) + ".bdae";
        const std::vector<std::uint8_t> bytes = bdae::write(document(kind));
        std::ofstream(screen.root() + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const collada::CColladaDatabase database(name.c_str(), nullptr);
        if (!database.hasData()) {
            ADD_FAILURE() << name << " does not load";
            return;
        }
        Root = testsupport::adopt(database.constructScene(&screen.driver()));
        if (!Root)
            return;
        const scene::E_SCENE_NODE_TYPE wanted =
            kind == EDeformedQuad::Skinned   ? collada::ESNT_COLLADA_SKINNED_MESH
            : kind == EDeformedQuad::Modular ? collada::ESNT_COLLADA_MODULAR_SKINNED_MESH
                                             : collada::ESNT_COLLADA_MESH;
        scene::walkSubtree(static_cast<scene::ISceneNode*>(Root.get()),
                           [&](scene::ISceneNode* each) {
                               if (!Node && each->getType() == wanted)
                                   Node = static_cast<collada::CMeshSceneNode*>(each);
                               return !Node;
                           });
        if (Node)
            Node->getMesh()->setMaterial(0, material, nullptr);
    }

    intrusive_ptr<video::CMaterial> material() const { return Node->getMesh()->getMaterial(0); }

    intrusive_ptr<collada::CRootSceneNode> Root;
    // Held by the root.
    collada::CMeshSceneNode* Node = nullptr;

private:
    static databuild::bdae::Document document(EDeformedQuad kind)
    {
        namespace bdae = databuild::bdae;
        namespace L = databuild::layout::bdae;
        bdae::Geometry quad;
        quad.id = "quad";
        const float h = kQuadHalf;
        quad.streams.push_back({L::Float, 3, {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0}});
        quad.streams.push_back({L::Float, 2, {0, 0, 1, 0, 1, 1, 0, 1}});
        bdae::MeshBuffer buffer;
        buffer.sources[collada::EMA_POSITION] = 0;
        buffer.sources[collada::EMA_TEXCOORD0] = 1;
        buffer.lastVertex = 3;
        buffer.indices = {0, 1, 2, 0, 2, 3};
        quad.buffers.push_back(buffer);
        quad.box = {-h, -h, 0, h, h, 0};
        bdae::Document d;
        d.geometries = {quad};
        bdae::Controller controller;
        controller.id = "deform";
        bdae::Node holder;
        holder.id = "holder";
        holder.name = "holder";
        bdae::Instance instance;
        instance.kind = L::scene::kController;
        instance.url = "#deform";
        if (kind == EDeformedQuad::Modular) {
            bdae::Instance modular;
            modular.kind = L::scene::kModularSkin;
            modular.modular.categories = {{"quad", "#deform", {instance}}};
            instance = modular;
        }
        holder.instances.push_back(instance);
        std::vector<bdae::Node> nodes;
        if (kind != EDeformedQuad::Morphing) {
            controller.kind = L::controller::kSkin;
            controller.skin.source = "#quad";
            controller.skin.joints = {"joint"};
            controller.skin.inverseBinds = {controller.skin.bindShape};
            for (int v = 0; v < 4; ++v)
                controller.skin.influences.push_back({{0, 0, 0, 0}, {1}});
            bdae::Node joint;
            joint.id = "joint-node";
            joint.name = "joint";
            joint.scopeId = "joint";
            nodes.push_back(joint);
        } else {
            controller.kind = L::controller::kMorph;
            controller.morph.source = "#quad";
            controller.morph.targets = {0};
            controller.morph.weights = {0.5f};
        }
        nodes.push_back(holder);
        d.controllers = {controller};
        d.visualScenes.push_back({"main", "Main", nodes});
        bdae::Instance scene;
        scene.kind = L::scene::kVisualScene;
        scene.url = "#main";
        d.scene = {scene};
        return d;
    }
};

// The effect manager on the screen's device with its special-effect materials, the picture as a
// texture, and a textured material of the engine's built-in kind for the quads.
class CFadeScene {
public:
    explicit CFadeScene(game2dtest::Screen& screen) : m_screen(screen)
    {
        EffectManager::DestroyInstance();
        FadeOutManager::DestroyInstance();
        std::string error;
        if (!databuild::writeCustomEffects(screen.root(), error)) {
            ADD_FAILURE() << error;
            return;
        }
        Effects = EffectManager::GetInstance(&screen.device());
        Effects->InitSpecialEffectMateiral();
        PicturePath = screen.root() + "/fade.png";
        std::string command = "convert";
        for (const char* texel : kTexels)
            command += std::string(" xc:'") + texel + "'";
        command += " +append PNG32:'" + PicturePath + "'";
        if (testsupport::runCommand(command) != 0)
            return;
        // The device reads names below the data root.
        Texture = screen.driver().getTextureManager()->getTexture("fade.png");
        screen.log.clear();
    }
    ~CFadeScene()
    {
        FadeOutManager::DestroyInstance();
        EffectManager::DestroyInstance();
    }
    CFadeScene(const CFadeScene&) = delete;
    CFadeScene& operator=(const CFadeScene&) = delete;

    bool ready() const { return Texture && Effects && Effects->QueryFXMaterial("fadeOut"); }

    // A new material of the built-in textured kind without depth or blending, showing the
    // picture; with `textured` false the same kind without a texture.
    intrusive_ptr<video::CMaterial> material(bool textured = true) const
    {
        const intrusive_ptr<video::CMaterial> made =
            m_screen.driver().getMaterialRendererManager()->createMaterialInstance(
                video::EMT_UNLIT_TEXTURED_NO_DEPTH);
        if (made && textured)
            made->setParameter(made->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE), 0,
                               Texture);
        return made;
    }

    scene::CSceneManager& manager() const { return *m_screen.device().getSceneManager(); }

    // Clears to the colour and draws the scene with identity transforms.
    void frame(video::SColor clear)
    {
        video::IVideoDriver& driver = m_screen.driver();
        driver.setClearColor(clear);
        driver.clearBuffers(3);
        driver.beginScene();
        for (const auto state : {video::ETS_PROJECTION, video::ETS_VIEW, video::ETS_WORLD})
            driver.setTransform(state, core::CMatrix4<float>());
        manager().drawAll();
        driver.endScene();
    }

    EffectManager* Effects = nullptr;
    std::string PicturePath;
    intrusive_ptr<video::ITexture> Texture;

private:
    game2dtest::Screen& m_screen;
};

// The "alphaColor" of a material as 8-bit ARGB, the way the fade's material keeps it; 0 without
// that parameter.
inline std::uint32_t alphaColorOf(const video::CMaterial& material)
{
    video::SColor value(0);
    material.getParameterCvt(material.getMaterialRenderer()->getParameterID("alphaColor"), 0,
                             value);
    return value.color;
}

// The colour (a, a, a, a) kept in 8 bits a channel: 255 x a, truncated.
inline std::uint32_t grey(float alpha)
{
    const std::uint32_t level = static_cast<std::uint32_t>(alpha * 255.0f);
    return level << 24 | level << 16 | level << 8 | level;
}

}  // namespace fadetest

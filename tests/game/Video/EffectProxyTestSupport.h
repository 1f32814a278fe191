// What the effect proxy tests share: a small scene on the game's 2D test screen, made of Collada
// mesh nodes ("daem") of one colour each, seen without a camera (identity view and projection,
// so a node's world coordinates are clip coordinates) and drawn without depth, so that what is
// drawn later lies on top; a node that counts how often the scene draws it; and a gameplay world
// whose game objects show some of the nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/testsupport/Game2DTestSupport.h"
#include "game/testsupport/GameObjectWithId.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/SceneObject.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/ColladaMeshTestSupport.h"
#include "talvek/scene/gl/SceneGlTestSupport.h"

namespace proxytest {

using namespace talvek;
using boost::intrusive_ptr;

// Colours as the screen reads them back, 0xRRGGBBAA.
constexpr std::uint32_t kClearPixel = 0xFFFFFFFF;
constexpr std::uint32_t kWallPixel = 0xFF0000FF;
constexpr std::uint32_t kObjectPixel = 0x00FF00FF;
constexpr std::uint32_t kBlackPixel = 0x000000FF;

// Where the nodes lie, in clip coordinates: the wall is a square of side 1.2 about the centre,
// the object a square of side 0.3 on the wall's centre.
struct SProbe {
    const char* Name;
    float X, Y;  // clip coordinates
};
constexpr SProbe kClearProbe = {"clear", -0.9f, -0.9f};
constexpr SProbe kWallProbe = {"wall", 0.4f, 0.4f};
constexpr SProbe kObjectProbe = {"object", 0.0f, 0.0f};

// The colour of a pixel as text, "RRGGBB": blending darkens the alpha the screen keeps as well.
inline std::string rgb(std::uint32_t pixel)
{
    return game2dtest::hex(pixel).substr(0, 6);
}

// Channel c of the picture under a black overlay of `alpha` (of 255), as blending gives it.
inline std::uint32_t darkened(std::uint32_t pixel, int alpha)
{
    std::uint32_t out = 0xFF;
    for (int shift = 8; shift < 32; shift += 8) {
        const float channel = float(pixel >> shift & 0xFF) * (1.0f - float(alpha) / 255.0f);
        out |= std::uint32_t(channel + 0.5f) << shift;
    }
    return out;
}

// A Collada mesh node showing a cube of one colour, drawn without depth.
class CColouredCube {
public:
    CColouredCube(video::IVideoDriver& driver, const char* name, float edge, video::SColor colour)
        : m_records(colladatest::LAYOUT_INTERLEAVED, {edge})
    {
        video::detail::renderpass::SRenderState state;
        state.setDepthTestEnable(false);
        state.setDepthMask(false);
        auto& gles2 = static_cast<video::COpenGLES2Driver&>(driver);
        const intrusive_ptr<video::CMaterial> material =
            scenegltest::colorMaterial(gles2, name, scenegltest::FLAT_VERTEX, colour, state);
        collada::SBufferConfig config;
        config.Usage = video::EBU_STATIC;
        config.BindNow = true;
        const intrusive_ptr<collada::CMesh> mesh(
            new collada::CMesh(collada::CColladaDatabase(intrusive_ptr<collada::CResFile>()),
                               &driver, name, m_records.Mesh, config, config));
        mesh->setMaterial(0, material, nullptr);
        Node = testsupport::adopt(
            new collada::CMeshSceneNode(mesh, nullptr, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}));
        Ready = material != nullptr;
    }
    CColouredCube(const CColouredCube&) = delete;
    CColouredCube& operator=(const CColouredCube&) = delete;

    intrusive_ptr<collada::CMeshSceneNode> Node;
    bool Ready = false;

private:
    colladatest::CCubeRecords m_records;
};

// The wall and the object under the scene manager's root, a node counting the scene's draws, and
// a world in which game object kObjectId shows the object node. The gameplay instance is this
// scene's until it goes.
class CProxyScene {
    game2dtest::Screen& m_screen;

public:
    static constexpr int kObjectId = 7;
    // A game object of the world that shows nothing.
    static constexpr int kNodelessId = 8;

    explicit CProxyScene(game2dtest::Screen& screen)
        : m_screen(screen), Wall(screen.driver(), "wall", 1.2f, video::SColor(255, 0, 0, 255)),
          Object(screen.driver(), "object", 0.3f, video::SColor(0, 255, 0, 255)),
          Counter(testsupport::adopt(new testsupport::scene::CTestNode(&Renders, "counter")))
    {
        scene::ISceneNode* root = manager().getRootSceneNode();
        Wall.Node->setPosition({0, 0, 0.5f});
        root->addChild(Wall.Node.get());
        Object.Node->setPosition({0, 0, -0.5f});
        root->addChild(Object.Node.get());
        root->addChild(Counter.get());
        manager().update(0, false);
        m_object = std::make_unique<gametest::WithId<>>(World, kObjectId);
        m_object->SetSceneObject(new SceneObject(Object.Node.get()));
        m_nodeless = std::make_unique<gametest::WithId<>>(World, kNodelessId);
        World.GetGameObjectManager()->Add(m_object.get());
        World.GetGameObjectManager()->Add(m_nodeless.get());
        m_previousGameplay = Gameplay::s_instance;
        Gameplay::s_instance = &Play;
        Play.SetWorld(&World);
    }
    ~CProxyScene()
    {
        Gameplay::s_instance = m_previousGameplay;
        // Held here, not by the world's list, which would delete them.
        World.GetGameObjectManager()->Remove(m_object.get());
        World.GetGameObjectManager()->Remove(m_nodeless.get());
        m_object.reset();
        m_nodeless.reset();
        Wall.Node->remove();
        Counter->remove();
    }
    CProxyScene(const CProxyScene&) = delete;
    CProxyScene& operator=(const CProxyScene&) = delete;

    bool ready() const { return Wall.Ready && Object.Ready; }
    scene::CSceneManager& manager() const { return *m_screen.device().getSceneManager(); }

    // Clears to white, sets the transforms a frame without camera starts with, and draws.
    template <class Draw> void frame(Draw draw)
    {
        video::IVideoDriver& driver = m_screen.driver();
        driver.setClearColor(video::SColor(255, 255, 255, 255));
        driver.clearBuffers(3);
        driver.beginScene();
        for (const auto state : {video::ETS_PROJECTION, video::ETS_VIEW, video::ETS_WORLD})
            driver.setTransform(state, core::CMatrix4<float>());
        draw();
        driver.endScene();
    }

    // The pixel under a point in clip coordinates.
    std::uint32_t pixel(const SProbe& probe) const
    {
        const int x = int((probe.X + 1) / 2 * float(m_screen.width()));
        const int y = int((1 - probe.Y) / 2 * float(m_screen.height()));
        return m_screen.pixel(x, y);
    }

    CColouredCube Wall;
    CColouredCube Object;
    testsupport::scene::CallLog Renders;
    intrusive_ptr<testsupport::scene::CTestNode> Counter;
    Gameplay Play;
    WorldManager World;

private:
    std::unique_ptr<GameObject> m_object;
    std::unique_ptr<GameObject> m_nodeless;
    Gameplay* m_previousGameplay = nullptr;
};

}  // namespace proxytest

// What the tests of the built-in nodes share: the engine running (streamtest::EngineTest), a
// scene manager over a null driver that records each draw with the pass it happens in, and
// materials whose renderer blends or not.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IShaderManager.h"
#include "talvek/video/ShaderTestSupport.h"
#include "talvek/video/StreamTestSupport.h"
#include "talvek/video/detail/renderpass/SRenderState.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace nodetest {

// Logs "<pass> <material name or null>" for every draw, with the manager's current pass.
class CPassDriver : public testsupport::scene::CLoggingDriver {
public:
    bool drawImpl(const boost::intrusive_ptr<talvek::video::CVertexStreams>&,
                  const talvek::video::CPrimitiveStream&, talvek::video::CDriverBinding**) override
    {
        const char* name = m_currentMaterial ? m_currentMaterial->getName().c_str() : nullptr;
        draws.push_back(std::to_string(manager ? manager->getSceneNodeRenderPass() : -1) + " " +
                        (name ? name : "null"));
        return true;
    }

    talvek::video::CMaterialRendererManager& renderers() const { return *m_rendererManager; }
    talvek::video::IShaderManager& shaders() const { return *m_shaderManager; }

    talvek::scene::CSceneManager* manager = nullptr;
    testsupport::scene::CallLog draws;
};

class NodeTest : public streamtest::EngineTest {
protected:
    NodeTest() { driver.manager = manager.get(); }

    // A material named `name` whose renderer's only pass blends or not.
    boost::intrusive_ptr<talvek::video::CMaterial> material(const char* name, bool blends)
    {
        if (!shader) {
            shader = testsupport::adopt(new shadertest::CTestShader(
                driver.shaders().getShaders().getNextId(), "flat", &driver));
            EXPECT_TRUE(driver.shaders().addShader("flat", shader));
        }
        talvek::video::CMaterialRendererManager& renderers = driver.renderers();
        talvek::video::detail::renderpass::SRenderState state;
        state.setBlendEnable(blends);
        EXPECT_TRUE(renderers.beginMaterialRenderer(name, true));
        EXPECT_TRUE(renderers.beginTechnique(nullptr));
        EXPECT_TRUE(renderers.addRenderPass(shader, state));
        renderers.endTechnique(true, 0);
        const std::uint16_t id = renderers.endMaterialRenderer();
        return talvek::video::CMaterial::allocate(renderers.getRenderer(id), name);
    }

    // The draws of one frame of the whole scene; `registrations` becomes how many entries were
    // registered.
    testsupport::scene::CallLog drawFrame()
    {
        driver.draws.clear();
        manager->drawAll();
        registrations = manager->getParameters().getInt("calls");
        return driver.draws;
    }

    using MakeNode = std::function<boost::intrusive_ptr<talvek::scene::ISceneNode>(
        const std::vector<boost::intrusive_ptr<talvek::video::CMaterial>>& materials)>;

    // A node of one buffer per material registers in the solid pass (4), the transparent pass
    // (6) or both, and each pass draws the buffers of its own blending.
    void expectEachPassDrawsTheBuffersOfItsOwnBlending(const MakeNode& makeNode)
    {
        using MaterialPtr = boost::intrusive_ptr<talvek::video::CMaterial>;
        const MaterialPtr opaque1 = material("opaque1", false);
        const MaterialPtr opaque2 = material("opaque2", false);
        const MaterialPtr blend1 = material("blend1", true);
        const MaterialPtr blend2 = material("blend2", true);
        const struct {
            const char* name;
            std::vector<MaterialPtr> materials;
            int registrations;
            testsupport::scene::CallLog draws;
        } cases[] = {
            {"all solid", {opaque1, opaque2}, 1, {"4 opaque1", "4 opaque2"}},
            {"all blending", {blend1, blend2}, 1, {"6 blend1", "6 blend2"}},
            {"mixed",
             {blend1, opaque1, opaque2, blend2},
             2,
             {"4 opaque1", "4 opaque2", "6 blend1", "6 blend2"}},
            {"without materials", {nullptr, nullptr}, 1, {"4 null", "4 null"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const boost::intrusive_ptr<talvek::scene::ISceneNode> node = makeNode(c.materials);
            manager->getRootSceneNode()->addChild(node.get());
            EXPECT_EQ(drawFrame(), c.draws);
            EXPECT_EQ(registrations, c.registrations);
            node->remove();
        }
    }

    CPassDriver driver;
    testsupport::CQuietNullDevice device{log};
    boost::intrusive_ptr<talvek::scene::CSceneManager> manager =
        testsupport::adopt(new talvek::scene::CSceneManager(&driver, device.getFileSystem(),
                                                            nullptr, nullptr, nullptr));
    boost::intrusive_ptr<shadertest::CTestShader> shader;
    int registrations = 0;
};

}  // namespace nodetest

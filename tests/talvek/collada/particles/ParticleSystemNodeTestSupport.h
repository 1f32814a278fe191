// What the Collada particle-system node tests share: a kit document with a camera looking down -z
// at the origin, an emitter instance on its own node drawn with a blended, vertex-coloured
// material whose diffuse colour is green, the engine's default effects beside it; a steady
// emitter whose particles are all alike (one born every 125 ms update, each living 0.95 s and
// moving at a fixed velocity); the parameters of a system read back by name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "databuild/Bdae.h"
#include "databuild/DefaultEffects.h"
#include "particlesystem/SParticle.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/ConstructionTestSupport.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector3d.h"

namespace particletest {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using talvek::collada::CParticleSystemSceneNode;
using talvek::collada::CRootSceneNode;
using Vector = talvek::core::vector3d<float>;

constexpr const char* kEmitter = "fire";
constexpr const char* kEmitterNode = "fire-node";
constexpr const char* kMaterial = "particles";
constexpr const char* kMaterialEffect = "Unlit Non Textured Blend Material Color";
constexpr const char* kCamera = "eye";
constexpr const char* kCameraNode = "camera";
constexpr const char* kTargetNode = "target";
// The effect's diffuse-colour parameter, which the material sets green.
constexpr const char* kDiffuseColor = "DiffuseColor";
constexpr int kStepMs = 125;

// One particle every 125 ms update (8 a second, exact in floats), each living 0.95 s (dying
// between two updates), born at the node's origin and moving at 2 units a second along
// (1, 0.5, 1).
inline bdae::Emitter steadyEmitter(const std::string& id = kEmitter)
{
    bdae::Emitter e(id);
    e.type = 0;
    e.shape = {0, 0, 0};
    e.maxParticles = 64;
    e.birthRate = 8;
    e.life = 0.95f;
    e.targetSize = 0.6f;
    e.speed = 2;
    e.directionType = 1;
    e.direction = {1, 0.5f, 1, 0};
    e.animScaleMultiplier = 1;
    return e;
}

inline bdae::Node placed(const std::string& id, std::array<float, 3> position,
                         std::vector<bdae::Instance> instances = {})
{
    bdae::Node n = constructtest::node(id, {}, std::move(instances));
    n.position = position;
    return n;
}

inline bdae::Instance emitterInstance(const std::string& emitter, bool withMaterial = true,
                                      std::vector<std::string> forces = {})
{
    bdae::Instance i = constructtest::instance(L::scene::kEmitter, "#" + emitter);
    if (withMaterial) {
        bdae::InstanceMaterial m;
        m.url = std::string("#") + kMaterial;
        m.index = 0;
        i.materials = {m};
    }
    i.forces = std::move(forces);
    return i;
}

// The camera at (0, 0, 10) looking at the target node at the origin, 800 x 480.
inline void addCamera(bdae::Document& d)
{
    d.cameras = {{kCamera, 0, 50, 800.0f / 480.0f, 0.5f, 100, std::string("#") + kTargetNode}};
    d.visualScenes[0].nodes.push_back(
        placed(kCameraNode, {0, 0, 10},
               {constructtest::instance(L::scene::kCamera, std::string("#") + kCamera)}));
    d.visualScenes[0].nodes.push_back(placed(kTargetNode, {0, 0, 0}));
}

// The emitters, the first one instanced on kEmitterNode at `position`, the camera, and the
// material on the default effect kMaterialEffect (effects of the document itself).
inline bdae::Document particleDocument(std::vector<bdae::Emitter> emitters,
                                       bdae::Instance instance = emitterInstance(kEmitter),
                                       std::array<float, 3> position = {0, 0, 0})
{
    bdae::Document d = constructtest::sceneDocument({placed(kEmitterNode, position, {instance})});
    d.emitters = std::move(emitters);
    d.effects = databuild::defaultEffects().effects;
    bdae::Material m;
    m.id = kMaterial;
    m.effectUrl = std::string("#") + kMaterialEffect;
    const auto found = std::find_if(d.effects.begin(), d.effects.end(),
                                    [](const bdae::Effect& e) { return e.id == kMaterialEffect; });
    m.effect = static_cast<std::int32_t>(found - d.effects.begin());
    bdae::Parameter green;
    green.name = kDiffuseColor;
    green.kind = 15;
    green.value = {0, 255, 0, 255};
    m.settings = {green};
    d.materials = {m};
    addCamera(d);
    return d;
}

// A parameter of the node's system by name, as its model stores it.
template <class T> T parameter(CParticleSystemSceneNode& node, const char* name)
{
    void* storage = node.getParticleSystem()->getParameter(name);
    EXPECT_TRUE(storage) << name << " is not registered";
    return storage ? *static_cast<T*>(storage) : T();
}

// The particle-system node of that UID below the root; null when none.
inline CParticleSystemSceneNode* systemOf(CRootSceneNode& root, const char* uid = kEmitter)
{
    return root.getParticleSystem(uid);
}

// The scene of kit documents on the null device, with the default effects' shaders beside them.
class ParticleSceneTest : public constructtest::ConstructionTest {
protected:
    ParticleSceneTest()
    {
        std::string error;
        EXPECT_TRUE(databuild::writeDefaultEffects(root.dir.path(), error)) << error;
    }

    boost::intrusive_ptr<CRootSceneNode> scene(const std::string& name, const bdae::Document& d,
                                               const bdae::Hooks& hooks = {},
                                               bool withAnimator = false)
    {
        const talvek::collada::CColladaDatabase database = open(name, d, nullptr, hooks);
        boost::intrusive_ptr<CRootSceneNode> built =
            testsupport::adopt(database.constructScene(driver(), withAnimator));
        EXPECT_TRUE(built);
        return built;
    }

    // The warnings logged since the last clear, in order.
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> out;
        for (const dbtest::SLine& line : levels.lines)
            if (line.level == talvek::ELL_WARNING)
                out.push_back(line.text);
        return out;
    }
};

}  // namespace particletest

// What the tests of the GPU skin techniques share: a kit document with a chain of joint nodes, a
// skin of a small geometry over them and one GLSL effect and material per technique (the test
// shaders of shaders/), loaded on Mesa's GL ES 2.0 driver; the skin record and the techniques
// made over it; and the answers of skin_palette_model.py.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../../ColladaTestSupport.h"
#include "databuild/Bdae.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CColladaFactory.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/collada/SSkin.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "testsupport/GlesContext.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/KitDocuments.h"

namespace skinhwtest {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using Matrix = core::CMatrix4<float>;

inline std::vector<std::uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

inline bdae::Parameter parameter(const std::string& name, std::uint32_t kind,
                                 video::E_SHADER_PARAMETER_TYPE type, std::vector<float> values,
                                 std::uint32_t elements = 1)
{
    bdae::Parameter p;
    p.name = name;
    p.kind = kind;
    p.shaderType = type;
    p.elements = elements;
    p.value = floatBytes(values);
    return p;
}

// Joints a skin of the tests has at most: the test shaders' arrays hold 8.
constexpr unsigned MAX_TEST_JOINTS = 8;

// The GLSL effects, one per technique, in this order, and their materials of the same names.
enum E_EFFECT { EFFECT_TEXTURE, EFFECT_MATRIX, EFFECT_QUATERNION, EFFECT_COUNT };
constexpr const char* const EFFECT_NAMES[EFFECT_COUNT] = {"texture", "matrix", "quaternion"};

inline bdae::Effect skinEffect(E_EFFECT which)
{
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<bdae::Parameter> params;
    std::vector<bdae::ShaderBinding> bindings;
    const char* file = nullptr;
    switch (which) {
    case EFFECT_TEXTURE:
        file = "shaders/skin_texture.vsh";
        params = {parameter("texelWidth", 4, video::ESPT_BONE_TEXTURE_PARAMS, {0})};
        bindings = {{"boneTextureParams", 0, 0}};
        break;
    case EFFECT_MATRIX: {
        std::vector<float> palette;
        for (unsigned j = 0; j < MAX_TEST_JOINTS; ++j)
            palette.insert(palette.end(), identity.begin(), identity.end());
        file = "shaders/skin_matrix.vsh";
        params = {parameter("palette", 10, video::ESPT_BONE_MATRICES, palette, MAX_TEST_JOINTS)};
        bindings = {{"boneMatrices[0]", 0, 0}};
        break;
    }
    case EFFECT_QUATERNION: {
        std::vector<float> real, dual(4 * MAX_TEST_JOINTS, 0.0f);
        for (unsigned j = 0; j < MAX_TEST_JOINTS; ++j)
            real.insert(real.end(), {0, 0, 0, 1});
        file = "shaders/skin_quat.vsh";
        params = {parameter("real", 7, video::ESPT_BONE_QUATERNIONS, real, MAX_TEST_JOINTS),
                  parameter("dual", 7, video::ESPT_BONE_QUATERNIONS, dual, MAX_TEST_JOINTS)};
        bindings = {{"boneQuat0[0]", 0, 0}, {"boneQuat1[0]", 1, 0}};
        break;
    }
    default:
        break;
    }
    params.push_back(parameter("mask", 7, video::ESPT_WEIGHT_MASK, {0, 0, 0, 0}));
    bindings.push_back({"weightMask", static_cast<std::uint16_t>(params.size() - 1), 0});
    bdae::Pass pass;
    pass.vertexFile = file;
    pass.fragmentFile = "shaders/skin.fsh";
    pass.shaderBindings = bindings;
    bdae::Effect effect;
    effect.id = EFFECT_NAMES[which];
    effect.profiles[L::effect::kProgrammableProfile].techniques = {{"skinned", {pass}}};
    effect.profiles[L::effect::kProgrammableProfile].params = params;
    return effect;
}

// The engine's affine matrices of a turn about z and a translation.
inline Matrix placement(float angle, float x, float y, float z)
{
    Matrix m;
    m.setRotationRadians(core::vector3d<float>(0, 0, angle));
    m.setTranslation(core::vector3d<float>(x, y, z));
    return m;
}

inline std::array<float, 16> arrayOf(const Matrix& m)
{
    std::array<float, 16> out;
    std::memcpy(out.data(), m.pointer(), sizeof(float) * 16);
    return out;
}

// Joints j0 .. j(n-1), each a node one unit along x from its parent and turned about z; a skin
// "skin" over the three-vertex geometry "arm", bound with a turned and moved bind shape, each
// vertex on joints k and k + 1 (modulo the joint count) with falling weights.
inline bdae::Document skinDocument(unsigned joints, std::uint8_t maxInfluences)
{
    bdae::Document d;
    for (unsigned e = 0; e < EFFECT_COUNT; ++e) {
        d.effects.push_back(skinEffect(static_cast<E_EFFECT>(e)));
        bdae::Material m;
        m.id = EFFECT_NAMES[e];
        m.effectUrl = std::string("#") + EFFECT_NAMES[e];
        m.effect = static_cast<std::int32_t>(e);
        d.materials.push_back(m);
    }
    bdae::Geometry arm;
    arm.id = "arm";
    arm.streams = {{L::Float, 3, {0, -0.25, 0, 2, 0, 0, 0, 0.25, 0}}};
    bdae::MeshBuffer buffer;
    buffer.sources[0] = 0;
    buffer.lastVertex = 2;
    buffer.indices = {0, 1, 2};
    arm.buffers = {buffer};
    arm.box = {0, -0.25f, 0, 2, 0.25f, 0};
    d.geometries = {arm};

    bdae::Controller controller;
    controller.kind = L::controller::kSkin;
    controller.id = "skin";
    bdae::Skin& skin = controller.skin;
    skin.source = "#arm";
    // Rigid, as dual quaternions need: a turn about x, then a move.
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    skin.bindShape = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0.1f, 0.2f, 0.3f, 1};
    skin.maxInfluences = maxInfluences;
    std::vector<bdae::Node>* level = nullptr;
    bdae::Node chain;
    for (unsigned j = 0; j < joints; ++j) {
        skin.joints.push_back("j" + std::to_string(j));
        skin.inverseBinds.push_back(arrayOf(placement(-0.2f * float(j), -float(j), 0.1f, 0)));
        bdae::Node node;
        node.id = "n" + std::to_string(j);
        node.scopeId = skin.joints.back();
        node.position = {j ? 1.0f : 0.0f, 0, 0};
        const float half = 0.15f * float(j + 1);
        node.rotation = {0, 0, std::sin(half), std::cos(half)};
        if (!level) {
            chain = node;
            level = &chain.children;
        } else {
            level->push_back(node);
            level = &level->back().children;
        }
    }
    for (unsigned v = 0; v < 3; ++v) {
        bdae::Influence influence;
        for (unsigned k = 0; k < maxInfluences; ++k) {
            influence.joints[k] = static_cast<std::uint8_t>((v + k) % joints);
            influence.weights.push_back(1.0f / float(k + 2));
        }
        skin.influences.push_back(influence);
    }
    d.controllers = {controller};
    d.visualScenes.push_back({"main", "Main", {chain}});
    bdae::Instance scene;
    scene.kind = L::scene::kVisualScene;
    scene.url = "#main";
    d.scene.push_back(scene);
    return d;
}

// An arm of two joints: a strip from x = 0 to 2, a quarter high, on j0 (at the origin) up to
// x = 1 and on j1 (one along x) from there, the vertices at x = 1 half on each; bound where it
// lies (identity bind shape). Its skin is instanced by the node "body" with the material of the
// effect.
inline bdae::Document armDocument(E_EFFECT effect)
{
    bdae::Document d = skinDocument(2, 2);
    bdae::Geometry& arm = d.geometries[0];
    arm.streams = {
        {L::Float, 3, {0, -0.25, 0, 0, 0.25, 0, 1, -0.25, 0, 1, 0.25, 0, 2, -0.25, 0, 2, 0.25, 0}}};
    arm.buffers[0].lastVertex = 5;
    arm.buffers[0].indices = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5};
    arm.box = {0, -0.25f, 0, 2, 0.25f, 0};
    bdae::Skin& skin = d.controllers[0].skin;
    skin.bindShape = arrayOf(Matrix());
    skin.inverseBinds = {arrayOf(Matrix()), arrayOf(placement(0, -1, 0, 0))};
    skin.influences.clear();
    for (unsigned v = 0; v < 6; ++v) {
        bdae::Influence influence;
        const unsigned column = v / 2;
        influence.joints = {static_cast<std::uint8_t>(column == 2 ? 1 : 0), 1, 0, 0};
        influence.weights =
            column == 1 ? std::vector<float>{0.5f, 0.5f} : std::vector<float>{1.0f, 0.0f};
        skin.influences.push_back(influence);
    }
    bdae::Node& j0 = d.visualScenes[0].nodes[0];
    j0.rotation = {0, 0, 0, 1};
    j0.children[0].rotation = {0, 0, 0, 1};
    bdae::InstanceMaterial material;
    material.url = std::string("#") + EFFECT_NAMES[effect];
    material.index = static_cast<std::int32_t>(effect);
    d.visualScenes[0].nodes.push_back(testsupport::controllerInstanceNode("#skin", {material}));
    return d;
}

// Adds the material "plain" (index EFFECT_COUNT), whose shader reads no bones: what it draws is
// skinned in software.
inline void addPlainMaterial(bdae::Document& d)
{
    bdae::Pass plain;
    plain.vertexFile = "shaders/plain.vsh";
    plain.fragmentFile = "shaders/skin.fsh";
    bdae::Effect effect;
    effect.id = "plain";
    effect.profiles[L::effect::kProgrammableProfile].techniques = {{"unskinned", {plain}}};
    d.effects.push_back(effect);
    bdae::Material unskinned;
    unskinned.id = "plain";
    unskinned.effectUrl = "#plain";
    unskinned.effect = EFFECT_COUNT;
    d.materials.push_back(unskinned);
}

// The palette model's answer for one joint: the four texel rows of P(j), then its dual
// quaternion (real x, y, z, w, dual x, y, z, w).
struct SPaletteAnswer {
    float Rows[16];
    float Real[4];
    float Dual[4];
};

inline std::string numbers(const float* values, int count)
{
    std::string out;
    char text[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, " %.9g", static_cast<double>(values[i]));
        out += text;
    }
    return out;
}

// For each joint, W its world matrix; the skin's inverse bind matrices and bind shape.
inline std::vector<SPaletteAnswer> paletteModel(const std::vector<Matrix>& worlds,
                                                const collada::SSkin& skin)
{
    const testsupport::TempDir dir;
    const collada::SMatrix* inverseBinds =
        skin.InverseBindMatrices.get(skin.InverseBindMatrixCount);
    std::string cases;
    for (std::size_t j = 0; j < worlds.size(); ++j)
        cases += "palette" + numbers(worlds[j].pointer(), 16) + numbers(inverseBinds[j].M, 16) +
                 numbers(skin.BindShapeMatrix.M, 16) + "\n";
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/deform/hw/skin_palette_model.py";
    std::istringstream lines(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
        testsupport::shellQuote(dir.write("cases.txt", cases))));
    std::vector<SPaletteAnswer> answers;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        SPaletteAnswer a;
        for (float& f : a.Rows)
            words >> f;
        for (float& f : a.Real)
            words >> f;
        for (float& f : a.Dual)
            words >> f;
        answers.push_back(a);
    }
    EXPECT_EQ(answers.size(), worlds.size()) << "skin_palette_model.py failed";
    return answers;
}

// Scenes of skinDocument on Mesa's GL ES 2.0 driver, the test shaders next to the documents. Made
// after the test's GL context is current and gone before it.
class CSkinScenes {
public:
    explicit CSkinScenes(testsupport::LogCapture& log) : m_log(log)
    {
        m_device.reset(new colladatest::CDataRootDevice(video::EDT_OGLES_BEST, log));
        EXPECT_TRUE(driver() && driver()->getDriverType() == video::EDT_OGLES2)
            << testing::PrintToString(log.texts());
        for (const char* shader :
             {"skin_texture.vsh", "skin_matrix.vsh", "skin_quat.vsh", "plain.vsh", "skin.fsh"}) {
            const std::string text = testsupport::readFile(
                testsupport::testSourceDir() + "/talvek/collada/deform/hw/shaders/" + shader);
            m_data.write(std::string("level/shaders/") + shader,
                         colladatest::Bytes(text.begin(), text.end()));
        }
    }
    ~CSkinScenes()
    {
        m_roots.clear();
        m_databases.clear();
        m_device.reset();
    }
    CSkinScenes(const CSkinScenes&) = delete;
    CSkinScenes& operator=(const CSkinScenes&) = delete;

    IDevice* device() const { return m_device.get(); }
    video::IVideoDriver* driver() const { return m_device->getVideoDriver(); }

    // The scene of a new document under the name, its joints placed; null when the document
    // does not load or no scene is built (the test has failed then).
    const collada::CColladaDatabase* open(const std::string& name, unsigned joints,
                                          std::uint8_t maxInfluences)
    {
        return open(name, skinDocument(joints, maxInfluences));
    }
    const collada::CColladaDatabase* open(const std::string& name, const bdae::Document& document)
    {
        m_data.write("level/" + name, document);
        collada::CResFile* file = m_device->files().get(("level/" + name).c_str(), true);
        EXPECT_TRUE(file) << testing::PrintToString(m_log.texts());
        if (!file)
            return nullptr;
        m_databases.emplace_back(
            new collada::CColladaDatabase(boost::intrusive_ptr<collada::CResFile>(file)));
        const collada::CColladaDatabase& database = *m_databases.back();
        m_roots.push_back(testsupport::adopt(database.constructScene(driver())));
        EXPECT_TRUE(m_roots.back());
        if (!m_roots.back())
            return nullptr;
        m_roots.back()->updateAbsolutePosition(true);
        return &database;
    }

    // The last scene's root.
    collada::CRootSceneNode* root() const { return m_roots.back().get(); }

    static const collada::SSkin& skinOf(const collada::CColladaDatabase& database)
    {
        const collada::SController* controller = database.getController("skin");
        return *reinterpret_cast<const collada::SSkin*>(
            controller->Record.get(sizeof(collada::SSkin)));
    }

    // The absolute transformation of each joint node of the last scene.
    std::vector<Matrix> jointWorlds(unsigned joints) const
    {
        std::vector<Matrix> worlds;
        for (unsigned j = 0; j < joints; ++j) {
            const scene::ISceneNode* node =
                root()->getSceneNodeFromScopeID(("j" + std::to_string(j)).c_str());
            EXPECT_TRUE(node) << j;
            worlds.push_back(node ? node->getAbsoluteTransformation() : Matrix());
        }
        return worlds;
    }

    // The last scene's material of the effect.
    boost::intrusive_ptr<video::CMaterial> material(E_EFFECT which) const
    {
        return root()->getMaterial(EFFECT_NAMES[which], driver());
    }

private:
    testsupport::LogCapture& m_log;
    colladatest::CDataFolder m_data;
    std::unique_ptr<colladatest::CDataRootDevice> m_device;
    std::vector<std::unique_ptr<collada::CColladaDatabase>> m_databases;
    std::vector<boost::intrusive_ptr<collada::CRootSceneNode>> m_roots;
};

}  // namespace skinhwtest

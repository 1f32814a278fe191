// What the skin tests share: kit documents of a skinned mesh (a geometry of random positions and
// normals, a skin of random matrices and influences, its joints as a tree of nodes with scope ids
// and a node instancing the skin), the skinned node and mesh of a constructed scene, joints moved
// by the node setters, and the numpy model of skin_model.py run on the same values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/CSkinnedMesh.h"
#include "talvek/collada/CSkinnedMeshSceneNode.h"
#include "talvek/core/quaternion.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/ISceneNode.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/KitDocuments.h"

namespace skintest {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using Matrix = std::array<float, 16>;

constexpr unsigned POSITION_SOURCE = 0;
constexpr unsigned NORMAL_SOURCE = 5;

struct SSkinCase {
    const char* name;
    unsigned joints;
    unsigned maxInfluences;
    unsigned vertices;
    bool boxes;
    bool normals;
    std::uint32_t seed;
};

inline std::ostream& operator<<(std::ostream& out, const SSkinCase& c)
{
    return out << c.name;
}

// A rotation of random axis and angle with a scale, and a translation, column-major.
inline Matrix randomAffine(std::mt19937& random, float translation, float minScale = 0.5f,
                           float maxScale = 1.5f)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_real_distribution<float> scale(minScale, maxScale);
    float q[4] = {unit(random), unit(random), unit(random), unit(random)};
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& c : q)
        c /= length > 0 ? length : 1;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float s = scale(random);
    Matrix m = {s * (1 - 2 * (y * y + z * z)), s * (2 * (x * y + z * w)),
                s * (2 * (x * z - y * w)),     0,
                s * (2 * (x * y - z * w)),     s * (1 - 2 * (x * x + z * z)),
                s * (2 * (y * z + x * w)),     0,
                s * (2 * (x * z + y * w)),     s * (2 * (y * z - x * w)),
                s * (1 - 2 * (x * x + y * y)), 0,
                translation * unit(random),    translation * unit(random),
                translation * unit(random),    1};
    return m;
}

inline std::string jointScope(unsigned j)
{
    return "joint" + std::to_string(j);
}

// Joint j hangs below joint (j - 1) / 2: a tree of some depth.
inline bdae::Node jointTree(unsigned j, unsigned count, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    bdae::Node node;
    node.id = node.name = "node-" + jointScope(j);
    node.scopeId = jointScope(j);
    node.position = {unit(random), unit(random), unit(random)};
    for (unsigned child = 2 * j + 1; child <= 2 * j + 2 && child < count; ++child)
        node.children.push_back(jointTree(child, count, random));
    return node;
}

// The skin "skin" over the geometry "mesh", its joints below the node "skeleton" and the node
// "body" instancing the skin with `materials`.
inline bdae::Document skinDocument(const SSkinCase& c,
                                   std::vector<bdae::InstanceMaterial> materials = {})
{
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_real_distribution<float> weight(0.1f, 1.0f);
    std::uniform_int_distribution<unsigned> joint(0, c.joints - 1);
    std::uniform_int_distribution<unsigned> influences(1, c.maxInfluences);

    bdae::Geometry g;
    g.id = "mesh";
    g.streams.push_back({L::Float, 3, {}});
    if (c.normals)
        g.streams.push_back({L::Float, 3, {}});
    for (unsigned v = 0; v < c.vertices; ++v) {
        for (int k = 0; k < 3; ++k)
            g.streams[0].values.push_back(2 * unit(random));
        if (c.normals) {
            float n[3] = {unit(random), unit(random), unit(random)};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float component : n)
                g.streams[1].values.push_back(component / (length > 0 ? length : 1));
        }
    }
    bdae::MeshBuffer buffer;
    buffer.sources[POSITION_SOURCE] = 0;
    if (c.normals)
        buffer.sources[NORMAL_SOURCE] = 1;
    buffer.lastVertex = c.vertices - 1;
    for (unsigned v = 0; v + 2 < c.vertices; ++v)
        buffer.indices.insert(buffer.indices.end(), {v, v + 1, v + 2});
    g.buffers = {buffer};
    g.box = {-2, -2, -2, 2, 2, 2};

    bdae::Controller controller;
    controller.kind = L::controller::kSkin;
    controller.id = "skin";
    bdae::Skin& skin = controller.skin;
    skin.source = "#mesh";
    skin.bindShape = randomAffine(random, 0.5f);
    skin.maxInfluences = static_cast<std::uint8_t>(c.maxInfluences);
    for (unsigned j = 0; j < c.joints; ++j) {
        skin.joints.push_back(jointScope(j));
        skin.inverseBinds.push_back(randomAffine(random, 1.0f));
        if (c.boxes)
            skin.boxes.push_back(
                {-0.1f * (1 + j % 3), -0.2f, -0.3f, 0.2f, 0.1f * (1 + j % 4), 0.3f});
    }
    for (unsigned v = 0; v < c.vertices; ++v) {
        bdae::Influence influence;
        // Index bytes after the last weight are never read: they name no joint.
        influence.joints = {255, 255, 255, 255};
        const unsigned count = influences(random);
        for (unsigned k = 0; k < count; ++k) {
            influence.joints[k] = static_cast<std::uint8_t>(joint(random));
            influence.weights.push_back(weight(random));
        }
        // Vertex 1 has no influence: it goes to the origin.
        if (v == 1)
            influence.weights[0] = 0;
        skin.influences.push_back(influence);
    }

    bdae::Document d;
    d.geometries = {g};
    d.controllers = {controller};
    bdae::Node skeleton;
    skeleton.id = skeleton.name = "skeleton";
    skeleton.children.push_back(jointTree(0, c.joints, random));
    testsupport::setMainScene(
        d, {skeleton, testsupport::controllerInstanceNode("#skin", std::move(materials))});
    return d;
}

// The first skinned mesh node below `node`; null when there is none.
inline talvek::collada::CSkinnedMeshSceneNode* skinNode(talvek::scene::ISceneNode& node)
{
    for (const talvek::scene::ISceneNode& constChild : node.getChildren()) {
        talvek::scene::ISceneNode& child = const_cast<talvek::scene::ISceneNode&>(constChild);
        if (child.getType() == talvek::collada::ESNT_COLLADA_SKINNED_MESH)
            return static_cast<talvek::collada::CSkinnedMeshSceneNode*>(&child);
        if (talvek::collada::CSkinnedMeshSceneNode* found = skinNode(child))
            return found;
    }
    return nullptr;
}

inline talvek::collada::CSkinnedMesh* skinnedMesh(talvek::scene::ISceneNode& root)
{
    talvek::collada::CSkinnedMeshSceneNode* node = skinNode(root);
    return node ? static_cast<talvek::collada::CSkinnedMesh*>(node->getMesh().get()) : nullptr;
}

// Moves and turns every joint node found below root; the tree's transformations are updated.
inline void moveJoints(talvek::scene::ISceneNode& root, unsigned joints, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    for (unsigned j = 0; j < joints; ++j) {
        talvek::scene::ISceneNode* node = root.getSceneNodeFromScopeID(jointScope(j).c_str());
        if (!node)
            continue;
        node->setPosition(talvek::core::vector3d<float>(unit(random), unit(random), unit(random)));
        talvek::core::quaternion q(unit(random), unit(random), unit(random), unit(random));
        q.normalize();
        node->setRotation(q);
        node->setScale(talvek::core::vector3d<float>(1 + 0.3f * unit(random), 1, 1));
    }
    root.updateAbsolutePosition(true);
}

inline void appendArray(std::ostringstream& out, const float* values, std::size_t count)
{
    out << '[';
    char text[32];
    for (std::size_t i = 0; i < count; ++i) {
        // Python's json reads these words for the values that are not finite.
        if (std::isnan(values[i]))
            std::snprintf(text, sizeof text, "NaN");
        else if (std::isinf(values[i]))
            std::snprintf(text, sizeof text, "%sInfinity", values[i] < 0 ? "-" : "");
        else
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(values[i]));
        out << (i ? "," : "") << text;
    }
    out << ']';
}

// What the model answers for one skinned vertex and for the box.
struct SModelAnswer {
    std::array<double, 6> Box;
    // Position, normal and light colour per vertex.
    std::vector<std::array<double, 10>> Vertices;
};

// Runs skin_model.py on the document's skin with the joints' current world matrices (null for a
// joint not in the scene) and a light (mode 1 direction, mode 2 position).
inline SModelAnswer runModel(const testsupport::TempDir& dir, const bdae::Document& document,
                             const std::vector<const talvek::core::CMatrix4<float>*>& world,
                             unsigned lightMode = 0, const float light[3] = nullptr)
{
    const bdae::Skin& skin = document.controllers[0].skin;
    const bdae::Geometry& g = document.geometries[0];
    std::ostringstream out;
    out << "{\"max\":" << unsigned{skin.maxInfluences} << ",\"lightMode\":" << lightMode
        << ",\"light\":";
    const float none[3] = {0, 0, 0};
    appendArray(out, light ? light : none, 3);
    out << ",\"bsm\":";
    appendArray(out, skin.bindShape.data(), 16);
    out << ",\"ibm\":[";
    for (std::size_t j = 0; j < skin.inverseBinds.size(); ++j) {
        out << (j ? "," : "");
        appendArray(out, skin.inverseBinds[j].data(), 16);
    }
    out << "],\"world\":[";
    for (std::size_t j = 0; j < world.size(); ++j) {
        out << (j ? "," : "");
        if (world[j])
            appendArray(out, world[j]->pointer(), 16);
        else
            out << "null";
    }
    out << "],\"boxes\":[";
    for (std::size_t j = 0; j < skin.boxes.size(); ++j) {
        out << (j ? "," : "");
        appendArray(out, skin.boxes[j].data(), 6);
    }
    const auto vectors = [&](const bdae::Values& values) {
        out << '[';
        for (std::size_t v = 0; v < values.elements(); ++v) {
            const float x[3] = {float(values.values[3 * v]), float(values.values[3 * v + 1]),
                                float(values.values[3 * v + 2])};
            out << (v ? "," : "");
            appendArray(out, x, 3);
        }
        out << ']';
    };
    out << "],\"positions\":";
    vectors(g.streams[0]);
    out << ",\"normals\":";
    if (g.streams.size() > 1)
        vectors(g.streams[1]);
    else
        out << "[]";
    out << ",\"influences\":[";
    for (std::size_t v = 0; v < skin.influences.size(); ++v) {
        const bdae::Influence& influence = skin.influences[v];
        out << (v ? "," : "") << "[[" << unsigned{influence.joints[0]} << ','
            << unsigned{influence.joints[1]} << ',' << unsigned{influence.joints[2]} << ','
            << unsigned{influence.joints[3]} << "],";
        std::vector<float> weights(skin.maxInfluences, 0.0f);
        for (std::size_t k = 0; k < influence.weights.size() && k < weights.size(); ++k)
            weights[k] = influence.weights[k];
        appendArray(out, weights.data(), weights.size());
        out << ']';
    }
    out << "]}";
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/deform/skin_model.py";
    std::istringstream lines(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
        testsupport::shellQuote(dir.write("skin.json", out.str()))));
    // strtod reads the words for values that are not finite ("nan", "inf").
    std::vector<double> numbers;
    for (std::string word; lines >> word;)
        numbers.push_back(std::strtod(word.c_str(), nullptr));
    SModelAnswer answer{};
    if (numbers.size() < answer.Box.size())
        return answer;
    std::copy(numbers.begin(), numbers.begin() + 6, answer.Box.begin());
    for (std::size_t at = 6; at + 10 <= numbers.size(); at += 10) {
        std::array<double, 10> vertex;
        std::copy(numbers.begin() + at, numbers.begin() + at + 10, vertex.begin());
        answer.Vertices.push_back(vertex);
    }
    return answer;
}

// The joints' world matrices as the skin finds them below the root.
inline std::vector<const talvek::core::CMatrix4<float>*>
jointWorlds(talvek::scene::ISceneNode& root, unsigned joints)
{
    std::vector<const talvek::core::CMatrix4<float>*> out;
    for (unsigned j = 0; j < joints; ++j) {
        const talvek::scene::ISceneNode* node = root.getSceneNodeFromScopeID(jointScope(j).c_str());
        out.push_back(node ? &node->getAbsoluteTransformation() : nullptr);
    }
    return out;
}

// Within a relative tolerance of float sums over a few matrix products.
inline bool near(double ours, double model)
{
    return std::fabs(ours - model) <= 2e-4 * (1 + std::fabs(model));
}

}  // namespace skintest

// Software skinning on the per-frame path, 20,000 vertices (positions and normals) of four
// influences each over 60 joints:
// - BM_SoftwareSkinning: one frame of a skinned mesh on the null driver: the palette of the moved
//   joints rebuilt (P = W x IBM x BSM) and every vertex skinned into the buffer's process buffer;
// - BM_SoftwareSkinning_peer_glm: the same palette products and weighted sums with glm over packed
//   arrays of positions, normals, indices and weights (counter ns_per_vertex on both).
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/InitSteps.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSkinnedMesh.h"
#include "talvek/collada/CSkinnedMeshSceneNode.h"
#include "talvek/video/CNullDriver.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

constexpr unsigned kVertices = 20000;
constexpr unsigned kJoints = 60;
constexpr unsigned kInfluences = 4;

using Matrix = std::array<float, 16>;

// Starts from the identity and moves each entry of the 3x3 part by at most 0.2. The diagonal stays
// at 0.8 or more while the other two entries of a row add up to at most 0.4, so the matrix remains
// invertible. Entries 12 to 14 hold the translation; 3, 7, 11 and 15 keep their identity values,
// which keeps the matrix affine.
Matrix affine(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    Matrix m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        m[i] += 0.2f * unit(random);
    for (int i : {12, 13, 14})
        m[i] = unit(random);
    return m;
}

// The skin's joint list and the nodes' scope ids both use this string, so the two must be built
// from the same function to match.
std::string jointScope(unsigned j)
{
    return "joint" + std::to_string(j);
}

bdae::Document skinned()
{
    // The fixed seed makes every call return the same document, so the engine's scene and the
    // packed arrays hold the same mesh and skin. All draws share this generator: adding or moving
    // one changes all the values after it.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1, 1);
    // No weight can be zero, so all four influences of a vertex count. They are not scaled to add
    // up to 1: a vertex's sum lies between 0.4 and 1.6.
    std::uniform_real_distribution<float> weight(0.1f, 0.4f);
    // Both bounds are inclusive, so the joints run from 0 to 59.
    std::uniform_int_distribution<unsigned> joint(0, kJoints - 1);
    bdae::Geometry g;
    g.id = "mesh";
    g.streams = {{L::Float, 3, {}}, {L::Float, 3, {}}};
    for (unsigned v = 0; v < kVertices; ++v)
        for (int k = 0; k < 3; ++k) {
            g.streams[0].values.push_back(unit(random));
            g.streams[1].values.push_back(unit(random));
        }
    bdae::MeshBuffer buffer;
    buffer.sources[0] = 0;
    buffer.sources[5] = 1;
    buffer.lastVertex = kVertices - 1;
    for (unsigned v = 0; v + 2 < kVertices; v += 3)
        buffer.indices.insert(buffer.indices.end(), {v, v + 1, v + 2});
    g.buffers = {buffer};
    g.box = {-1, -1, -1, 1, 1, 1};

    bdae::Controller controller;
    controller.kind = L::controller::kSkin;
    controller.id = "skin";
    bdae::Skin& skin = controller.skin;
    skin.source = "#mesh";
    skin.bindShape = affine(random);
    skin.maxInfluences = kInfluences;
    bdae::Node skeleton;
    skeleton.id = skeleton.name = "skeleton";
    for (unsigned j = 0; j < kJoints; ++j) {
        // The joint's name and its inverse bind matrix share index j, the number the influences
        // below refer to.
        skin.joints.push_back(jointScope(j));
        skin.inverseBinds.push_back(affine(random));
        bdae::Node node;
        // The id carries a prefix and so differs from the scope id: joint 3 has the id
        // "node-joint3" and the scope id "joint3". Only the latter equals the name in the skin's
        // list.
        node.id = node.name = "node-" + jointScope(j);
        node.scopeId = jointScope(j);
        node.position = {unit(random), unit(random), unit(random)};
        // All the joints hang directly under the skeleton node, so no joint's transform depends on
        // another joint's.
        skeleton.children.push_back(node);
    }
    for (unsigned v = 0; v < kVertices; ++v) {
        bdae::Influence influence;
        for (unsigned k = 0; k < kInfluences; ++k) {
            // The largest index, 59, fits the 8 bits. Each is drawn independently, so a vertex may
            // name the same joint twice, and both weights then count.
            influence.joints[k] = static_cast<std::uint8_t>(joint(random));
            influence.weights.push_back(weight(random));
        }
        skin.influences.push_back(influence);
    }

    bdae::Document d;
    d.geometries = {g};
    d.controllers = {controller};
    testsupport::setMainScene(d, {skeleton, testsupport::controllerInstanceNode("#skin")});
    return d;
}

struct SScene {
    SScene()
    {
        talvek::init();
        collada::CResFile* file = testsupport::loadDocument(manager, "skin.bdae", skinned());
        if (!file)
            std::abort();
        // The database member starts out on an empty file pointer and is replaced once the
        // document has loaded.
        database = collada::CColladaDatabase(boost::intrusive_ptr<collada::CResFile>(file));
        root = database.constructScene(&driver);
        if (!root)
            std::abort();
        // The skin's node takes the skin's name.
        const scene::ISceneNode* node = root->getSceneNodeFromUID("skin");
        // The mesh pointer stays null if the node is missing or of another type, and the check
        // below then stops the program.
        if (node && node->getType() == collada::ESNT_COLLADA_SKINNED_MESH)
            mesh = static_cast<collada::CSkinnedMesh*>(
                static_cast<const collada::CSkinnedMeshSceneNode*>(node)->getMesh().get());
        if (!mesh)
            std::abort();
    }
    // The body runs before any member is destroyed, so the root is released while the driver,
    // database and file manager still exist.
    ~SScene() { root->drop(); }

    collada::CResFileManager manager{nullptr};
    video::CNullDriver driver{static_cast<IDevice*>(nullptr)};
    collada::CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>()};
    collada::CRootSceneNode* root = nullptr;
    // A plain pointer that holds no reference: it is for use only while the root, and with it the
    // skin's node, is alive.
    collada::CSkinnedMesh* mesh = nullptr;
};

SScene& skinScene()
{
    // Built at the first call and kept, because the library may run a benchmark function several
    // times while it settles the iteration count.
    static SScene made;
    return made;
}

void setVertexCounter(benchmark::State& state)
{
    state.counters["ns_per_vertex"] =
        benchmark::Counter(static_cast<double>(kVertices) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SoftwareSkinning(benchmark::State& state)
{
    SScene& scene = skinScene();
    unsigned time = 0;
    for (auto _ : state) {
        // Every palette stale, as after the joints moved.
        scene.mesh->onAnimate(time += 16);
        benchmark::DoNotOptimize(
            scene.mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, &scene.driver, 0));
        benchmark::ClobberMemory();
    }
    setVertexCounter(state);
}
BENCHMARK(BM_SoftwareSkinning)->Unit(benchmark::kMicrosecond);

// The same skin as packed arrays.
struct SPacked {
    SPacked()
    {
        const bdae::Document d = skinned();
        const bdae::Skin& skin = d.controllers[0].skin;
        // Copies the 16 floats unchanged. glm stores matrices column by column, so entries 12 to
        // 14 land in the last column, where glm expects the translation.
        const auto matrix = [](const Matrix& m) {
            glm::mat4 out;
            std::memcpy(&out[0][0], m.data(), sizeof(float) * 16);
            return out;
        };
        bindShape = matrix(skin.bindShape);
        // The joints' world matrices are drawn here rather than taken from the scene's nodes, so
        // the results differ from the engine's in value while the number of joints, vertices and
        // influences is the same.
        std::mt19937 random(6);
        for (unsigned j = 0; j < kJoints; ++j) {
            inverseBinds.push_back(matrix(skin.inverseBinds[j]));
            worlds.push_back(matrix(affine(random)));
        }
        for (unsigned v = 0; v < kVertices; ++v) {
            positions.emplace_back(d.geometries[0].streams[0].values[3 * v],
                                   d.geometries[0].streams[0].values[3 * v + 1],
                                   d.geometries[0].streams[0].values[3 * v + 2]);
            normals.emplace_back(d.geometries[0].streams[1].values[3 * v],
                                 d.geometries[0].streams[1].values[3 * v + 1],
                                 d.geometries[0].streams[1].values[3 * v + 2]);
            for (unsigned k = 0; k < kInfluences; ++k) {
                // Indices and weights lie flat, four to a vertex: influence k of vertex v is at 4
                // * v + k, so vertex 10 starts at 40.
                indices.push_back(skin.influences[v].joints[k]);
                weights.push_back(skin.influences[v].weights[k]);
            }
        }
        // Sized before the timing starts, so the loop below only overwrites elements and never
        // allocates.
        outPositions.resize(kVertices);
        outNormals.resize(kVertices);
        palette.resize(kJoints);
    }

    glm::mat4 bindShape;
    std::vector<glm::mat4> inverseBinds, worlds, palette;
    std::vector<glm::vec3> positions, normals, outPositions, outNormals;
    std::vector<std::uint8_t> indices;
    std::vector<float> weights;
};

void BM_SoftwareSkinning_peer_glm(benchmark::State& state)
{
    static SPacked packed;
    for (auto _ : state) {
        // Read from right to left: the bind shape acts on the vertex first, then the joint's
        // inverse bind, then its world matrix. Every palette entry is ready before the first
        // vertex uses one.
        for (unsigned j = 0; j < kJoints; ++j)
            packed.palette[j] = packed.worlds[j] * packed.inverseBinds[j] * packed.bindShape;
        for (unsigned v = 0; v < kVertices; ++v) {
            glm::vec3 position(0), normal(0);
            for (unsigned k = 0; k < kInfluences; ++k) {
                const float w = packed.weights[kInfluences * v + k];
                // Ends a vertex's list at its first zero weight. With weights of at least 0.1 this
                // does not happen here, so all four influences are summed.
                if (w == 0)
                    break;
                const glm::mat4& m = packed.palette[packed.indices[kInfluences * v + k]];
                // The fourth component 1 lets the translation act on the position. The normal goes
                // through the 3x3 part alone, so it is turned and scaled but not moved, and it is
                // not brought back to unit length.
                position += w * glm::vec3(m * glm::vec4(packed.positions[v], 1));
                normal += w * (glm::mat3(m) * packed.normals[v]);
            }
            packed.outPositions[v] = position;
            packed.outNormals[v] = normal;
        }
        benchmark::ClobberMemory();
    }
    setVertexCounter(state);
}
BENCHMARK(BM_SoftwareSkinning_peer_glm)->Unit(benchmark::kMicrosecond);

}  // namespace

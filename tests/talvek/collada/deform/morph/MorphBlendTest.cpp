// The blend of morphing meshes on the null driver against the numpy model in morph_model.py:
// both methods over a base and targets of which one has no normals, one fewer vertices and one no
// mesh, in a buffer at the start of the vertices and one past it; scratch buffers blended at
// every draw and persistent ones once, one pending bit per buffer up to 64; the root's list of
// morphing meshes; sources that build nothing or lead back to themselves. (Frames drawn with a
// real shader are in MorphGles2Test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../ConstructionTestSupport.h"
#include "MorphTestSupport.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/collada/CRootSceneNode.h"

namespace morphtest {
namespace {

using boost::intrusive_ptr;
using collada::CColladaDatabase;
using collada::CMorphingMesh;
using collada::CRootSceneNode;
using collada::IMesh;
namespace S = L::scene;

// Three floats a vertex, vertex v of geometry g distinct from every other value.
std::vector<float> values(unsigned vertices, float g, float scale)
{
    // The result holds 3 * vertices floats in x, y, z order. For v = 1, c = 2, g = 3 and scale 1
    // the sum is 0.37 - 0.58 + 0.339 + 0.05 = 0.179.
    std::vector<float> out;
    for (unsigned v = 0; v < vertices; ++v)
        for (unsigned c = 0; c < 3; ++c)
            out.push_back(scale * (0.37f * float(v) - 0.29f * float(c) + 0.113f * g + 0.05f));
    return out;
}

// Buffer 0 draws vertices 0-3, buffer 1 vertices 2-5.
const std::vector<SBufferRange> kTwoBuffers = {{0, 3, {0, 1, 2, 0, 2, 3}},
                                               {2, 5, {2, 3, 4, 2, 4, 5}}};

// The base and its targets: 1 like the base, 2 without normals, 3 with four vertices only (its
// second buffer draws those), 4 without a geometry.
struct SEntries {
    // Index 0 is the base and 1 to 3 are the targets with a mesh. The fourth target has no array
    // here, so code that walks the targets must stop reading at index 3.
    std::vector<float> Positions[4] = {values(6, 0, 1), values(6, 1, -2), values(6, 2, 3),
                                       values(4, 3, 0.5f)};
    // The empty third array marks target 2 as having no normals: modelCase() tests for it with
    // empty(), while document() passes std::nullopt for the same geometry. The two have to change
    // together, or the model and the mesh answer different questions.
    std::vector<float> Normals[4] = {
        values(6, 4, 0.1f), values(6, 5, -0.2f), {}, values(4, 6, 0.3f)};

    bdae::Document document(std::uint32_t method, std::vector<float> weights) const
    {
        bdae::Document d;
        d.geometries = {
            vectorGeometry("base", Positions[0], Normals[0], kTwoBuffers),
            vectorGeometry("t1", Positions[1], Normals[1], kTwoBuffers),
            vectorGeometry("t2", Positions[2], std::nullopt, kTwoBuffers),
            vectorGeometry("t3", Positions[3], Normals[3],
                           {{0, 3, {0, 1, 2, 0, 2, 3}}, {0, 3, {0, 1, 2}}}),
        };
        // The target list holds indices into d.geometries, and -1 names none of them. That gives
        // the built mesh five entries: the base as entry 0, then targets 1 to 4, the last with a
        // null mesh.
        d.controllers = {morphController("morph", "#base", method, {1, 2, 3, -1}, weights)};
        return d;
    }

    // The model's question for buffer j of the mesh at these target weights.
    SModelCase modelCase(std::uint32_t method, unsigned buffer,
                         const std::vector<float>& weights) const
    {
        // The vertex range is half-open, so the vertices 2 to 5 of buffer 1 are written as 2 and
        // 6. The flag is true where the base has normals; the 66-buffer test, whose meshes have
        // none, passes false.
        SModelCase c{method, buffer == 0 ? 0u : 2u, buffer == 0 ? 4u : 6u, true, {}};
        c.Entries.push_back({1.0f, Positions[0], Normals[0]});
        // Weights are read without a bounds check, so the caller must pass four. Weight t belongs
        // to entry t + 1, since the base takes entry 0; the fourth target keeps both streams at
        // nullopt and still carries its weight to the model.
        for (unsigned t = 0; t < 4; ++t) {
            SModelCase::SEntry entry{weights[t], std::nullopt, std::nullopt};
            if (t < 3) {
                entry.Positions = Positions[t + 1];
                if (!Normals[t + 1].empty())
                    entry.Normals = Normals[t + 1];
            }
            c.Entries.push_back(entry);
        }
        return c;
    }
};

class MorphBlend : public constructtest::ConstructionTest {
protected:
    // The document's morph, built without a root and initialised with the flag.
    intrusive_ptr<CMorphingMesh> build(const bdae::Document& document, bool flag)
    {
        // The counter gives each call within a test its own file name. The database is a local, so
        // the returned mesh has to stay usable after this object is gone.
        const CColladaDatabase database =
            open("morph" + std::to_string(files++) + ".bdae", document);
        const intrusive_ptr<IMesh> mesh = database.constructController(driver(), "morph", nullptr);
        // ASSERT macros need a function that returns void, so the check is made twice here: the
        // EXPECT reports the failure and the if leaves with null, which callers must test before
        // using the mesh.
        EXPECT_TRUE(mesh && mesh->getType() == collada::EMT_MORPHING_MESH);
        if (!mesh || mesh->getType() != collada::EMT_MORPHING_MESH)
            return nullptr;
        // The flag picks the mode: true leaves the buffers without storage until a draw asks for a
        // scratch one, false gives them persistent outputs that are blended once.
        mesh->init(driver(), flag);
        // The type check above makes the downcast valid. The returned pointer takes its own
        // reference before the local one is dropped, so the mesh survives the return.
        return static_cast<CMorphingMesh*>(mesh.get());
    }

    void setWeights(CMorphingMesh& mesh, const std::vector<float>& weights)
    {
        // Target t is addressed without counting the base, so weight 0 is that of entry 1. A
        // failed ASSERT leaves just this helper; the calling test goes on.
        for (unsigned t = 0; t < weights.size(); ++t) {
            float* weight = mesh.getTargetWeight(t);
            ASSERT_TRUE(weight);
            *weight = weights[t];
        }
    }

    // Blends buffer j into a scratch buffer as a draw does; its answer, then gives it back.
    std::string drawScratch(CMorphingMesh& mesh, unsigned buffer)
    {
        // A render preparation takes a scratch buffer from the process-buffer heap and has to be
        // paired with releaseProcessBuffer() for the same index, as is done below.
        const unsigned result =
            mesh.onPrepareBufferForRendering(collada::EPBS_RENDER, driver(), buffer);
        EXPECT_EQ(result, unsigned(video::EDAR_ATTACHED));
        EXPECT_TRUE(mesh.isBufferPrepared(buffer));
        // The answer must be read before the release: afterwards the output's position stream has
        // no values left, as the last check shows.
        const std::string answer = answerOf(mesh, buffer);
        mesh.releaseProcessBuffer(driver(), buffer);
        EXPECT_FALSE(mesh.isBufferPrepared(buffer));
        EXPECT_TRUE(outputValues(*mesh.getMeshBuffer(buffer), video::EVA_POSITION).empty());
        return answer;
    }

    // Shared by build() and the test of bad sources, so that their file names do not repeat within
    // a test.
    int files = 0;
};

TEST_F(MorphBlend, EachMethodAndWeightingBlendsAsTheModelSays)
{
    struct SCase {
        const char* Name;
        std::uint32_t Method;
        std::vector<float> Weights;  // targets 1 to 4
    };
    // With the normalized method the base weighs 1 minus the sum of the targets, so 0.25 leaves it
    // 0.75 and two halves leave it 0. In float, 1 - 1e-7f rounds to 1 - 2^-23, so there the base
    // weighs about 1.19e-7 instead of exactly 0. Target 3 has vertices 0 to 3, enough for buffer 0
    // but not for vertices 4 and 5 of buffer 1, which is why one case gives a copy in the first
    // and zeros in the second.
    const SCase cases[] = {
        {"normalized, one target at 0.25", 0, {0.25f, 0, 0, 0}},
        {"relative, one target at 0.5", 1, {0.5f, 0, 0, 0}},
        {"normalized, one target at 1: the base weighs 0, the target is copied", 0, {1, 0, 0, 0}},
        {"normalized, the base at about 1e-7: the target leads, the base adds nothing",
         0,
         {1 - 1e-7f, 0, 0, 0}},
        {"normalized, halves: the base weighs exactly 0 and the first half leads",
         0,
         {0.5f, 0.5f, 0, 0}},
        {"relative, every target at 0: the base alone", 1, {0, 0, 0, 0}},
        {"normalized, every target at 0: the base alone", 0, {0, 0, 0, 0}},
        {"relative, negative and tiny weights are added", 1, {-0.5f, 5e-7f, 0.25f, 0}},
        {"the lead has no normals: normals are summed from zero", 0, {0, 0.5f, 0.5f, 0}},
        {"the lead has too few vertices for buffer 1: it has no lead and is zero", 0, {0, 0, 1, 0}},
        {"only a target without a mesh weighs in: zeros", 0, {0, 0, 0, 1}},
        {"relative, a target without a mesh adds nothing", 1, {0, 0, 0, 3}},
    };
    const SEntries entries;
    // The questions go to the model in one call, two for each of the twelve cases. Their order,
    // case first and then buffer, must match the loops below, which read the answers with a
    // running index.
    std::vector<SModelCase> questions;
    for (const SCase& c : cases)
        for (unsigned buffer = 0; buffer < 2; ++buffer)
            questions.push_back(entries.modelCase(c.Method, buffer, c.Weights));
    const std::vector<std::string> expected = modelAnswers(questions);
    ASSERT_EQ(expected.size(), questions.size());

    // Case i and buffer j sit at index 2 * i + j; case 2, buffer 1 is answer 5. The index is
    // advanced inside the comparison, so a buffer that is skipped would shift the answers after
    // it.
    std::size_t question = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The document's weights are the initial ones; set again by the animation's way.
        const intrusive_ptr<CMorphingMesh> mesh =
            build(entries.document(c.Method, {9, 9, 9, 9}), true);
        // Had the blend kept the 9s that the document holds, no case would match; the answers
        // therefore also show that the weights are read at the draw.
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->getTargets().size(), 5u);
        // A target without a mesh keeps its place in the list, so the weight indices of its
        // neighbours do not shift.
        EXPECT_FALSE(mesh->getTargets()[4].Mesh);
        setWeights(*mesh, c.Weights);
        for (unsigned buffer = 0; buffer < 2; ++buffer) {
            SCOPED_TRACE(testing::Message() << "buffer " << buffer);
            EXPECT_EQ(drawScratch(*mesh, buffer), expected[question++]);
        }
    }
}

TEST_F(MorphBlend, InitNamesEveryEntryABufferBlendsWithout)
{
    // The lines come buffer by buffer and, within a buffer, in entry order. They appear although
    // every weight is 0, so they depend on the meshes and not on the weights. Entry 3 is missing
    // from buffer 0's lines because its four vertices cover the range 0 to 3, and entry 2 is not
    // named at all, as lacking normals does not exclude it.
    const SEntries entries;
    const intrusive_ptr<CMorphingMesh> mesh = build(entries.document(0, {0, 0, 0, 0}), true);
    ASSERT_TRUE(mesh);
    const char* const prefix = "CMorphingMesh::init: morph: entry ";
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            std::string(prefix) + "4 has no mesh; buffer 0 blends without it",
                            std::string(prefix) +
                                "3 has no three-float positions over the base's vertices; buffer "
                                "1 blends without it",
                            std::string(prefix) + "4 has no mesh; buffer 1 blends without it",
                        }));
    // The initial weights are the document's; the output keeps every other stream of the base.
    for (unsigned t = 0; t < 4; ++t)
        EXPECT_EQ(*mesh->getTargetWeight(t), 0.0f);
    // There are four target weights, 0 to 3, and the base has none of its own; an index past the
    // last gives null instead of a pointer to write through.
    EXPECT_FALSE(mesh->getTargetWeight(4));
    EXPECT_EQ(mesh->getMeshBufferCount(), 2u);
    EXPECT_FALSE(mesh->getMeshBuffer(2));
    EXPECT_TRUE(mesh->getMeshBuffer(1)->getFlag());
    // The output keeps the base's vertex numbering: buffer 1 still starts at vertex 2, so the
    // base's indices 2 to 5 can be used without rebasing.
    EXPECT_EQ(mesh->getMeshBuffer(1)->getPrimitiveStream().VertexStart, 2u);
    EXPECT_EQ(mesh->getMeshBuffer(1)->getPrimitiveStream().IndexCount, 6u);
    EXPECT_EQ(mesh->getMeshBuffer(1)->getPrimitiveStream().IndexBuffer,
              mesh->getTargets()[0].Mesh->getMeshBuffer(1)->getPrimitiveStream().IndexBuffer);
    // The addresses are compared: the morph hands out the base's own box, not one computed from
    // the blended positions.
    EXPECT_EQ(&mesh->getBoundingBox(), &mesh->getTargets()[0].Mesh->getBoundingBox());
    EXPECT_FALSE(mesh->clone());
}

TEST_F(MorphBlend, ScratchBuffersBlendAtEveryDrawAndPersistentOnesOnceEach)
{
    const SEntries entries;
    const std::vector<float> first = {0.25f, 0, 0, 0}, second = {0, 0.75f, 0, 0};
    // The answers are ordered by weighting and then by buffer: 0 and 1 belong to the first
    // weights, 2 and 3 to the second.
    const std::vector<std::string> expected =
        modelAnswers({entries.modelCase(0, 0, first), entries.modelCase(0, 1, first),
                      entries.modelCase(0, 0, second), entries.modelCase(0, 1, second)});
    ASSERT_EQ(expected.size(), 4u);

    {
        SCOPED_TRACE("scratch (flag true)");
        const intrusive_ptr<CMorphingMesh> mesh = build(entries.document(0, first), true);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getPreparedBuffers(), 0u);
        // Registration only forwards: nothing is blended before the draw asks.
        EXPECT_EQ(mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0),
                  IMesh::PREPARE_DRAW);
        EXPECT_TRUE(outputValues(*mesh->getMeshBuffer(0), video::EVA_POSITION).empty());
        EXPECT_EQ(drawScratch(*mesh, 0), expected[0]);
        EXPECT_EQ(drawScratch(*mesh, 1), expected[1]);
        // No new init follows the change of weights: a scratch blend reads them at the draw, so
        // the next two answers move from the first weighting to the second.
        setWeights(*mesh, second);
        EXPECT_EQ(drawScratch(*mesh, 0), expected[2]);
        EXPECT_EQ(drawScratch(*mesh, 1), expected[3]);
    }
    {
        SCOPED_TRACE("persistent (flag false)");
        const intrusive_ptr<CMorphingMesh> mesh = build(entries.document(0, first), false);
        ASSERT_TRUE(mesh);
        // The value 3 is the bits of buffers 0 and 1, set as soon as init returns. Buffer 1 is
        // nevertheless blended later, with the second weights, so a prepared bit tells that a
        // buffer has its persistent output and not that it has been blended.
        EXPECT_EQ(mesh->getPreparedBuffers(), 3u);
        EXPECT_EQ(mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0),
                  IMesh::PREPARE_DRAW);
        EXPECT_EQ(answerOf(*mesh, 0), expected[0]);
        // Buffer 0 is not blended again; buffer 1 has its own pending bit.
        setWeights(*mesh, second);
        mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0);
        // The first eight characters are the leading float of the answer, the base weight, which
        // goes from 0.75 to 0.25 with the new weights. The comparison starts after it, as just the
        // vertex values must have stayed.
        EXPECT_EQ(answerOf(*mesh, 0).substr(8), expected[0].substr(8));
        mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 1);
        // Buffer 1 is registered for the first time after the change, so its one blend uses the
        // second weights although buffer 0 still holds the first.
        EXPECT_EQ(answerOf(*mesh, 1), expected[3]);
        mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 1);
        EXPECT_EQ(answerOf(*mesh, 1), expected[3]);
        EXPECT_EQ(mesh->getPreparedBuffers(), 3u);
        // A new init keeps the blended buffers; one with the flag set blends at every draw.
        mesh->init(driver(), false);
        EXPECT_EQ(answerOf(*mesh, 1), expected[3]);
        mesh->init(driver(), true);
        // Switching to the scratch mode gives the persistent outputs up. Buffer 0, which held the
        // first weighting until now, therefore shows the second at its next draw.
        EXPECT_EQ(mesh->getPreparedBuffers(), 0u);
        EXPECT_EQ(drawScratch(*mesh, 0), expected[2]);
    }
}

TEST_F(MorphBlend, EveryBufferUpTo64HasItsOwnPendingBitAndLaterOnesBlendAtEachDraw)
{
    // The mask has 64 bits, so buffers 64 and 65 lie past it.
    constexpr unsigned kBuffers = 66;
    // Each buffer draws one triangle of its own: buffer 32 has vertices 96 to 98 and buffer 64 has
    // 192 to 194. No two share a vertex, so an answer cannot come from a neighbour's range.
    std::vector<SBufferRange> ranges;
    for (std::uint32_t j = 0; j < kBuffers; ++j)
        ranges.push_back({3 * j, 3 * j + 2, {3 * j, 3 * j + 1, 3 * j + 2}});
    const std::vector<float> base = values(3 * kBuffers, 0, 1),
                             target = values(3 * kBuffers, 1, -1);
    bdae::Document d;
    d.geometries = {vectorGeometry("base", base, std::nullopt, ranges),
                    vectorGeometry("target", target, std::nullopt, ranges)};
    d.controllers = {morphController("morph", "#base", 0, {1}, {0.25f})};
    const intrusive_ptr<CMorphingMesh> mesh = build(d, false);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getPreparedBuffers(), ~std::uint64_t{0});
    // Shifting a 64-bit value by 64 is undefined in C++ and often acts as a shift by 0, which
    // would find the bit of buffer 0 set. Buffer 64 must be reported as not prepared.
    EXPECT_FALSE(mesh->isBufferPrepared(64));

    auto question = [&](unsigned j, float weight) {
        return SModelCase{
            0, 3 * j, 3 * j + 3, false, {{1, base, std::nullopt}, {weight, target, std::nullopt}}};
    };
    // Buffer 0 is asked at 0.25 because it is registered before the weight changes; the other
    // three are blended after it, at 0.75, where the base weighs 0.25.
    const std::vector<std::string> expected = modelAnswers(
        {question(0, 0.25f), question(32, 0.75f), question(63, 0.75f), question(64, 0.75f)});
    ASSERT_EQ(expected.size(), 4u);
    mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 0);
    EXPECT_EQ(answerOf(*mesh, 0), expected[0]);
    *mesh->getTargetWeight(0) = 0.75f;
    // If buffer 32 shared a bit with buffer 0, as it would in 32-bit arithmetic, it would count as
    // blended already and miss the new weight. Buffer 63 uses the last bit of the mask.
    for (unsigned j : {32u, 63u}) {
        mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), j);
        EXPECT_EQ(answerOf(*mesh, j), expected[j == 32 ? 1 : 2]) << "buffer " << j;
    }
    // Past the mask: no persistent buffer, a scratch one at every draw.
    mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), 64);
    EXPECT_TRUE(outputValues(*mesh->getMeshBuffer(64), video::EVA_POSITION).empty());
    EXPECT_EQ(mesh->onPrepareBufferForRendering(collada::EPBS_RENDER, driver(), 64),
              unsigned(video::EDAR_ATTACHED));
    EXPECT_EQ(answerOf(*mesh, 64), expected[3]);
    mesh->releaseProcessBuffer(driver(), 64);
}

TEST_F(MorphBlend, AMorphOfAMorphBlendsTheInnerOutputAndGivesBothScratchBuffersBack)
{
    const SEntries entries;
    const std::vector<float> inner = {0.25f, 0, 0.5f, 0};
    bdae::Document d = entries.document(0, inner);
    // The outer morph is relative: its base is the output of the inner one, taken at full weight,
    // and geometry 1 is added at 0.5.
    d.controllers.push_back(morphController("outer", "#morph", 1, {1}, {0.5f}));
    const CColladaDatabase database = open("outer.bdae", d);
    const intrusive_ptr<IMesh> built = database.constructController(driver(), "outer", nullptr);
    ASSERT_TRUE(built && built->getType() == collada::EMT_MORPHING_MESH);
    CMorphingMesh& outer = static_cast<CMorphingMesh&>(*built);
    ASSERT_EQ(outer.getTargets().size(), 2u);
    ASSERT_EQ(outer.getTargets()[0].Mesh->getType(), collada::EMT_MORPHING_MESH);
    const CMorphingMesh& base = static_cast<const CMorphingMesh&>(*outer.getTargets()[0].Mesh);
    // Lines logged while opening and constructing are dropped, so that the count below covers init
    // alone. Initialising the outer morph initialises the inner one too, which is where its three
    // lines come from.
    levels.lines.clear();
    outer.init(driver(), true);
    // The inner morph's output gets its buffer at the draw: only the inner morph's own skipped
    // entries are named.
    EXPECT_EQ(errors().size(), 3u);

    for (unsigned j = 0; j < 2; ++j) {
        SCOPED_TRACE(testing::Message() << "buffer " << j);
        const std::vector<std::string> innerAnswer = modelAnswers({entries.modelCase(0, j, inner)});
        ASSERT_EQ(innerAnswer.size(), 1u);
        // The inner output as the outer morph's base: its vertices of the range, zeros around.
        const std::vector<float> values = floatsOf(innerAnswer[0]);
        const unsigned first = j == 0 ? 0 : 2;
        std::vector<float> positions(18, 0.0f), normals(18, 0.0f);
        // The inner answer has 25 floats: the base weight, then twelve for the positions of four
        // vertices, then twelve for their normals. For buffer 1 they are placed from float 3 * 2 =
        // 6 up to the end of the 18.
        std::copy(values.begin() + 1, values.begin() + 13, positions.begin() + 3 * first);
        std::copy(values.begin() + 13, values.end(), normals.begin() + 3 * first);
        const std::vector<std::string> outerAnswer = modelAnswers(
            {{1,
              first,
              first + 4,
              true,
              {{1, positions, normals}, {0.5f, entries.Positions[1], entries.Normals[1]}}}});
        ASSERT_EQ(outerAnswer.size(), 1u);

        // A morph over plain meshes answers EDAR_ATTACHED here; with a morph as its base the
        // answer is RELEASE_AFTER_DRAW, as the base holds a scratch buffer as well.
        EXPECT_EQ(outer.onPrepareBufferForRendering(collada::EPBS_RENDER, driver(), j),
                  IMesh::RELEASE_AFTER_DRAW);
        // Both outputs are read while their buffers are held; the single release on the outer
        // morph below also gives back the inner one's.
        EXPECT_EQ(answerOf(base, j), innerAnswer[0]);
        EXPECT_EQ(answerOf(outer, j), outerAnswer[0]);
        outer.releaseProcessBuffer(driver(), j);
        EXPECT_EQ(outer.getPreparedBuffers(), 0u);
        EXPECT_EQ(base.getPreparedBuffers(), 0u);
        EXPECT_TRUE(outputValues(*base.getMeshBuffer(j), video::EVA_POSITION).empty());
    }
}

TEST_F(MorphBlend, SourcesThatBuildNothingGiveNoMeshAndALine)
{
    // The triangle keeps the file from being without geometry, but no controller below names it as
    // a source.
    const bdae::Geometry triangle = constructtest::triangle("tri");
    struct SCase {
        const char* Name;
        std::vector<bdae::Controller> Controllers;
        std::vector<std::string> Lines;
    };
    // The lines run from the innermost failure outwards. In the last case morph asks for other,
    // other asks for morph, which is already being built and is refused; then other reports its
    // source and finally morph reports its own.
    const SCase cases[] = {
        {"no source",
         {morphController("morph", "", 0, {}, {})},
         {"CMorphingMesh: controller morph: source \"\" builds no mesh"}},
        {"an unknown id",
         {morphController("morph", "#nothing", 0, {}, {})},
         {"CMorphingMesh: controller morph: source \"#nothing\" builds no mesh"}},
        {"itself",
         {morphController("morph", "#morph", 0, {}, {})},
         {"CMorphingMesh: controller morph leads back to itself through its sources",
          "CMorphingMesh: controller morph: source \"#morph\" builds no mesh"}},
        {"a cycle through another morph",
         {morphController("morph", "#other", 0, {}, {}),
          morphController("other", "#morph", 0, {}, {})},
         {"CMorphingMesh: controller morph leads back to itself through its sources",
          "CMorphingMesh: controller other: source \"#morph\" builds no mesh",
          "CMorphingMesh: controller morph: source \"#other\" builds no mesh"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bdae::Document d;
        d.geometries = {triangle};
        d.controllers = c.Controllers;
        const CColladaDatabase database = open("bad" + std::to_string(files++) + ".bdae", d);
        levels.lines.clear();
        EXPECT_FALSE(database.constructController(driver(), "morph", nullptr));
        EXPECT_EQ(errors(), c.Lines);
    }
}

TEST_F(MorphBlend, MorphsOfMorphsNestUpTo64Deep)
{
    // Morph m0 has m1 as its source, and so on until the last one takes the triangle. With 64 the
    // last is m63; with 65 it is m64, the first past the limit.
    for (const unsigned depth : {64u, 65u}) {
        SCOPED_TRACE(testing::Message() << depth << " morphs");
        bdae::Document d;
        d.geometries = {constructtest::triangle("tri")};
        for (unsigned m = 0; m < depth; ++m)
            d.controllers.push_back(morphController(
                "m" + std::to_string(m),
                m + 1 < depth ? "#m" + std::to_string(m + 1) : std::string("#tri"), 1, {}, {}));
        const CColladaDatabase database = open("deep" + std::to_string(depth) + ".bdae", d);
        levels.lines.clear();
        const intrusive_ptr<IMesh> mesh = database.constructController(driver(), "m0", nullptr);
        EXPECT_EQ(bool(mesh), depth == 64);
        const std::vector<std::string> lines = errors();
        if (depth == 64) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
        } else {
            // The refusal of m64 gives one line, and the 64 morphs m63 to m0 each add that their
            // source builds no mesh, which makes 65.
            ASSERT_EQ(lines.size(), depth);
            EXPECT_EQ(lines[0],
                      "CMorphingMesh: controller m64: sources nest deeper than 64 controllers");
        }
    }
}

TEST_F(MorphBlend, TargetsOutsideTheFileOrWithoutWeightsAreLogged)
{
    const SEntries entries;
    {
        SCOPED_TRACE("no targets, normalized: the base alone");
        bdae::Document d = entries.document(0, {});
        d.controllers = {morphController("morph", "#base", 0, {}, {})};
        levels.lines.clear();
        const intrusive_ptr<CMorphingMesh> mesh = build(d, true);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getTargets().size(), 1u);
        EXPECT_TRUE(errors().empty());
        SModelCase alone = entries.modelCase(0, 1, {0, 0, 0, 0});
        // Cutting the entries to one leaves the base, which is the same question as a mesh without
        // targets.
        alone.Entries.resize(1);
        const std::vector<std::string> expected = modelAnswers({alone});
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(drawScratch(*mesh, 1), expected[0]);
    }
    {
        SCOPED_TRACE("a target count past the array");
        bdae::Hooks hooks;
        // The hook overwrites the stored target count after the document is laid out, so the file
        // claims 100000 targets while its arrays hold four.
        hooks.words[{"controllers[0].morph", L::controller::kMorphTargetCount}] = 100000;
        const CColladaDatabase database =
            open("count.bdae", entries.document(0, {0, 0, 0, 0}), nullptr, hooks);
        levels.lines.clear();
        const intrusive_ptr<IMesh> mesh = database.constructController(driver(), "morph", nullptr);
        ASSERT_TRUE(mesh);
        // The targets are dropped as a whole and not cut to the four that exist: the one entry
        // left is the base, and the mesh is still built.
        EXPECT_EQ(static_cast<CMorphingMesh&>(*mesh).getTargets().size(), 1u);
        EXPECT_EQ(errors(), std::vector<std::string>{
                                "CMorphingMesh: controller morph: the 100000 targets lie outside "
                                "the file"});
    }
    {
        SCOPED_TRACE("no weights");
        bdae::Document d = entries.document(0, {});
        const CColladaDatabase database = open("weights.bdae", d);
        levels.lines.clear();
        const intrusive_ptr<IMesh> mesh = database.constructController(driver(), "morph", nullptr);
        ASSERT_TRUE(mesh);
        CMorphingMesh& morph = static_cast<CMorphingMesh&>(*mesh);
        // Unlike a count outside the file, missing weights do not cost the targets: the four stay
        // beside the base. The line is logged because there are targets to weigh; the first block,
        // with neither targets nor weights, logs none.
        ASSERT_EQ(morph.getTargets().size(), 5u);
        for (unsigned t = 0; t < 4; ++t)
            EXPECT_EQ(*morph.getTargetWeight(t), 0.0f);
        EXPECT_EQ(
            errors(),
            std::vector<std::string>{
                "CMorphingMesh: controller morph: no initial weights, the targets start at 0"});
    }
}

TEST_F(MorphBlend, TheRootListsItsMorphsByNameUntilTheyGo)
{
    const SEntries entries;
    bdae::Document d = entries.document(1, {0.5f, 0, 0, 0});
    d.controllers.push_back(morphController("second", "#base", 1, {1}, {0.5f}));
    // Nodes a and c instantiate the same controller, so the names in the list are not unique.
    d.visualScenes = {
        {"main",
         "Main",
         {constructtest::node("a", {}, {constructtest::instance(S::kController, "#morph")}),
          constructtest::node("b", {}, {constructtest::instance(S::kController, "#second")}),
          constructtest::node("c", {}, {constructtest::instance(S::kController, "#morph")})}}};
    d.scene = {constructtest::instance(S::kVisualScene, "#main")};
    const CColladaDatabase database = open("scene.bdae", d);
    intrusive_ptr<CRootSceneNode> root = testsupport::adopt(database.constructScene(driver()));
    ASSERT_TRUE(root);
    // There are three meshes for two controllers: each instance builds its own, with its own
    // weights.
    ASSERT_EQ(root->getMorphingMeshes().size(), 3u);
    CMorphingMesh* first = root->getMorphingMesh("morph");
    ASSERT_TRUE(first);
    // Of two meshes with the same name the lookup gives the first in list order, here the one of
    // node a.
    EXPECT_EQ(first, root->getMorphingMeshes()[0]);
    EXPECT_STREQ(first->getName(), "morph");
    EXPECT_EQ(root->getMorphingMesh("second"), root->getMorphingMeshes()[1]);
    // A name must match in case and in full length, and a null name is answered with null.
    EXPECT_FALSE(root->getMorphingMesh("MORPH"));
    EXPECT_FALSE(root->getMorphingMesh("morp"));
    EXPECT_FALSE(root->getMorphingMesh(nullptr));

    // A mesh goes from the list with its node; the next of that name is found.
    scene::ISceneNode* a = root->getSceneNodeFromUID("a");
    ASSERT_TRUE(a);
    a->remove();
    ASSERT_EQ(root->getMorphingMeshes().size(), 2u);
    CMorphingMesh* next = root->getMorphingMesh("morph");
    ASSERT_TRUE(next);
    // The removal may have destroyed the first mesh, so its pointer is just compared and not
    // followed. Both meshes existed at the same time, so they cannot have had the same address.
    EXPECT_NE(next, first);

    // One held past the root forgets it.
    const intrusive_ptr<CMorphingMesh> kept(next);
    // Locals are destroyed in reverse order, so without this reset the mesh would go before the
    // root. Here the root goes first, and the mesh must neither need it below nor reach for its
    // list when it is released at the end of the test.
    root = nullptr;
    EXPECT_EQ(kept->getMeshBufferCount(), 2u);
}

}  // namespace
}  // namespace morphtest

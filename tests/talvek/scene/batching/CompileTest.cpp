// Compiling mesh nodes into a batch node on the null driver: where batches end (an incompatible
// material, a full append buffer, the end), the segments and the baked world-space geometry, the
// primitive and index types that are batched or skipped, draws that fit no batch, draws without
// a baker, dynamic sources, user callbacks, and the batch driver's own buffer life.
#include "CompileTestSupport.h"

#include <algorithm>
#include <string>

namespace {

using namespace compiletest;
using scene::CBatchMesh;

// stone2 and stone are separate materials of one renderer, and wood has a renderer of its own, so
// the three nodes must give one batch of two segments and one batch of one.
TEST_F(CompileTest, CompatibleDrawsShareABatchAndAnotherRendererStartsOne)
{
    SGeometry triangle;
    triangle.addTriangle(V3(0, 0, 0));
    // A second material object over stone's renderer: sharing a batch with it shows that the
    // renderer decides, not the material instance.
    const auto stone2 = video::CMaterial::allocate(stone->getMaterialRenderer());
    addNode(triangle, stone, V3(10, 0, 0));
    addNode(triangle, stone2, V3(20, 0, 0));
    addNode(triangle, wood, V3(30, 0, 0));

    const auto batch = compile();
    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getBatchCount(), 2u);
    std::vector<unsigned> counts = segmentsPerBatch(mesh);
    // Sorted because the test fixes the sizes of the batches and not which comes first.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<unsigned>{1, 2}));
    for (unsigned b = 0; b < 2; ++b) {
        const scene::SBatch& entry = *mesh.getBatch(b);
        // Each batch draws with a material of a renderer of its own.
        ASSERT_TRUE(entry.Material);
        // Compiling makes a renderer for the batch, so the batch's material must come from neither
        // source renderer.
        EXPECT_NE(entry.Material->getMaterialRenderer(), stone->getMaterialRenderer());
        EXPECT_NE(entry.Material->getMaterialRenderer(), wood->getMaterialRenderer());
        const std::vector<V3> positions = positionsOf(mesh, b);
        // Each node is one triangle, so a batch holds three positions a segment; the loop below
        // indexes by that.
        ASSERT_EQ(positions.size(), 3u * entry.getSegmentCount());
        // Baked in world space, segment after segment from vertex 0 and index 0.
        for (unsigned s = 0; s < entry.getSegmentCount(); ++s) {
            const scene::SSegment& segment = *mesh.getSegment(b, s);
            EXPECT_EQ(segment.VertexStart, 3 * s);
            EXPECT_EQ(segment.VertexEnd, 3 * s + 3);
            EXPECT_EQ(segment.IndexStart, 3 * s);
            EXPECT_EQ(segment.IndexEnd, 3 * s + 3);
            EXPECT_EQ(segment.SourceBuffer, nullptr);
            // addTriangle puts its first vertex a quarter left of the centre. The node at x 10
            // therefore bakes it to 9.75, and adding 0.25 gives back 10; these values are exact in
            // a float, so == is fine.
            const float x = positions[3 * s].X + 0.25f;
            EXPECT_TRUE(x == 10 || x == 20 || x == 30) << x;
        }
        // Each source triangle has indices 0, 1, 2. They are moved up by the vertices already in
        // the batch, so a second segment gets 3, 4, 5 and the whole list counts up from 0.
        const std::vector<std::uint16_t> indices = indicesOf(mesh, b);
        for (unsigned i = 0; i < indices.size(); ++i)
            EXPECT_EQ(indices[i], i);
    }
}

// Equal draws are added until one no longer fits; that draw must open the next batch whole,
// without being split.
TEST_F(CompileTest, AFullAppendBufferEndsTheBatch)
{
    // Vertices: two draws of 30,000 fit and a third would make 90,000; twice 32,767 is 65,534 and
    // fits, twice 32,768 is 65,536, one too many. Indices take 6 bytes a triangle: 54,613
    // triangles are 327,678 bytes, and two such draws fill 655,356 of 655,360; with 54,614 two
    // draws need 655,368 and part.
    struct SCase {
        unsigned Vertices;
        unsigned Triangles;
        unsigned Draws;
        std::vector<unsigned> SegmentsPerBatch;
    };
    // 65,535 vertices or 655,360 index bytes a batch.
    const SCase cases[] = {
        {30000, 1, 3, {2, 1}}, {32767, 1, 2, {2}},    {32768, 1, 2, {1, 1}},
        {4, 54613, 3, {2, 1}}, {4, 54614, 2, {1, 1}},
    };
    for (const SCase& c : cases) {
        // The scene is emptied so that a case compiles its own nodes and none of the case before.
        manager->getRootSceneNode()->removeAll();
        SGeometry geometry;
        for (unsigned v = 0; v < c.Vertices; ++v)
            geometry.addVertex(V3(float(v), 0, 0));
        // The triangles all reuse vertices 0, 1 and 2, so the index bytes grow while the vertex
        // count stays put and each limit is reached alone.
        for (unsigned t = 0; t < c.Triangles; ++t)
            geometry.Indices.insert(geometry.Indices.end(), {0, 1, 2});
        for (unsigned d = 0; d < c.Draws; ++d)
            addNode(geometry, stone);
        const auto batch = compile();
        EXPECT_EQ(segmentsPerBatch(*batch->getBatchMesh()), c.SegmentsPerBatch)
            << c.Vertices << " vertices, " << c.Triangles << " triangles";
    }
}

// One node is compiled for each pair of primitive and index type. Triangle lists, strips and fans
// with 16-bit indices are batched, the rest leave the mesh empty.
TEST_F(CompileTest, PrimitiveAndIndexTypes)
{
    // BatchedIndices is the count after conversion to a triangle list: a strip or fan of six
    // indices has 6 - 2 = 4 triangles, hence 12 indices, while a list keeps its 6.
    struct SCase {
        video::E_PRIMITIVE_TYPE Primitive;
        video::E_INDEX_TYPE IndexType;
        // 0: skipped.
        unsigned BatchedIndices;
    };
    // Six indices over six vertices.
    const SCase cases[] = {
        {video::EPT_POINTS, video::EIT_16BIT, 0},
        {video::EPT_LINE_STRIP, video::EIT_16BIT, 0},
        {video::EPT_LINE_LOOP, video::EIT_16BIT, 0},
        {video::EPT_LINES, video::EIT_16BIT, 0},
        {video::EPT_TRIANGLE_STRIP, video::EIT_16BIT, 12},
        {video::EPT_TRIANGLE_FAN, video::EIT_16BIT, 12},
        {video::EPT_TRIANGLES, video::EIT_16BIT, 6},
        {video::EPT_QUAD_STRIP, video::EIT_16BIT, 0},
        {video::EPT_QUADS, video::EIT_16BIT, 0},
        {video::EPT_TRIANGLES, video::EIT_8BIT, 0},
        {video::EPT_TRIANGLES, video::EIT_32BIT, 0},
        {video::EPT_TRIANGLE_STRIP, video::EIT_32BIT, 0},
    };
    for (const SCase& c : cases) {
        manager->getRootSceneNode()->removeAll();
        SGeometry geometry;
        for (unsigned v = 0; v < 6; ++v)
            geometry.addVertex(V3(float(v), float(v % 2), 0));
        geometry.Indices = {0, 1, 2, 3, 4, 5};
        geometry.Primitive = c.Primitive;
        geometry.IndexType = c.IndexType;
        addNode(geometry, stone);
        const auto batch = compile();
        const CBatchMesh& mesh = *batch->getBatchMesh();
        SCOPED_TRACE(testing::Message()
                     << "primitive " << c.Primitive << ", index type " << c.IndexType);
        // A skipped draw must leave no empty batch behind, so both counts are checked.
        if (c.BatchedIndices == 0) {
            EXPECT_EQ(mesh.getBatchCount(), 0u);
            EXPECT_EQ(mesh.getSegmentCount(), 0u);
            continue;
        }
        ASSERT_EQ(mesh.getSegmentCount(), 1u);
        // The only segment starts at index 0, so its end is also the index count of the whole
        // batch.
        EXPECT_EQ(mesh.getSegment(0u)->IndexEnd, c.BatchedIndices);
        EXPECT_EQ(mesh.getBatch(0)->MeshBuffer->getPrimitiveStream().IndexCount, c.BatchedIndices);
    }
    // Skipped quietly: only draws that fit nowhere are reported.
    EXPECT_FALSE(log.containsFragment("CBatchDriver"));
}

// Unlike a draw that merely finds the batch full, these draws exceed what an empty batch can hold,
// so starting a new batch would not help. The cases sit on both sides of each limit.
TEST_F(CompileTest, ADrawNoEmptyBatchHoldsIsRefusedWithALine)
{
    struct SCase {
        unsigned Vertices;
        unsigned Triangles;
        bool Refused;
    };
    // The index limit falls between the last two cases: 109,226 triangles take 655,356 bytes,
    // within the 655,360, and 109,227 take 655,362. The 524,288 vertices pass the vertex count
    // and, at 12 bytes each, also the 5,242,880 bytes of the vertex buffer.
    const SCase cases[] = {
        {65535, 1, false},
        {65536, 1, true},
        // 6 MB of positions.
        {524288, 1, true},
        {4, 109226, false},
        {4, 109227, true},
    };
    for (const SCase& c : cases) {
        manager->getRootSceneNode()->removeAll();
        // Without this, a line logged for an earlier case could be taken for this one's.
        log.clear();
        SGeometry geometry;
        // The positions are filled with zeros directly, as only their number matters here.
        geometry.Positions.assign(std::size_t(c.Vertices) * 3, 0.0f);
        for (unsigned t = 0; t < c.Triangles; ++t)
            geometry.Indices.insert(geometry.Indices.end(), {0, 1, 2});
        addNode(geometry, stone);
        // A small draw follows the large one to show that a refusal does not stop the compile.
        SGeometry small;
        small.addTriangle(V3(0, 0, 0));
        addNode(small, stone);
        const auto batch = compile();
        // Segments are counted over the mesh and not in one batch: a draw that just fits, such as
        // 65,535 vertices, leaves no room for the small triangle's three, which then go into a
        // second batch.
        const CBatchMesh& mesh = *batch->getBatchMesh();
        SCOPED_TRACE(testing::Message()
                     << c.Vertices << " vertices, " << c.Triangles << " triangles");
        const std::string line = "CBatchDriver: a draw of " + std::to_string(c.Vertices) +
                                 " vertices and " + std::to_string(c.Triangles * 3) +
                                 " indices fits no batch";
        // Checked both ways: the line must be there for a refused draw and absent for one that
        // fits.
        EXPECT_EQ(log.contains(line), c.Refused);
        // The refused draw makes no segment; the next draw is batched as usual.
        EXPECT_EQ(mesh.getSegmentCount(), c.Refused ? 1u : 2u);
    }
}

// An index range that would be read beyond the end of its buffer makes no segment, whether or not
// the draw is to be cut into cells.
TEST_F(CompileTest, IndicesPastTheirBufferAreRefusedWithALine)
{
    // Two triangles give six 16-bit indices, 12 bytes; starting at byte 2 they would end at byte
    // 14.
    SGeometry geometry;
    geometry.addTriangle(V3(0, 0, 0));
    geometry.addTriangle(V3(1, 0, 0));
    auto buffer = geometry.meshBuffer();
    // Six indices from byte 2 of a buffer of twelve.
    buffer->getPrimitiveStream().Offset = 2;
    // The node is put together by hand because addNode makes its mesh buffers itself and leaves no
    // chance to move the offset.
    auto mesh = intrusive_ptr<scene::CMesh>(new scene::CMesh);
    mesh->addMeshBuffer(buffer, stone, nullptr);
    auto* node =
        new scene::CMeshSceneNode(mesh, 1, V3(0, 0, 0), core::quaternion(0, 0, 0, 1), V3(1, 1, 1));
    manager->getRootSceneNode()->addChild(node);
    node->drop();
    // The zero size is what compile uses by default; the size of 1 asks for cells, and that path
    // must refuse the range too.
    for (const V3& cellSize : {V3(0, 0, 0), V3(1, 1, 1)}) {
        // Cleared on each pass so that the second compile has to log the line itself.
        log.clear();
        const auto batch = compile(cellSize);
        EXPECT_EQ(batch->getBatchMesh()->getSegmentCount(), 0u);
        EXPECT_TRUE(
            log.contains("CBatchDriver: 6 indices from byte 2 pass an index buffer of 12 bytes"));
    }
}

// The two nodes without a material have no baker, and the stone node between the same root's
// children must still be batched.
TEST_F(CompileTest, DrawsWithoutBakerAreSkippedWithOneLineACompile)
{
    SGeometry triangle;
    triangle.addTriangle(V3(0, 0, 0));
    addNode(triangle, nullptr);
    addNode(triangle, nullptr, V3(1, 0, 0));
    addNode(triangle, stone, V3(2, 0, 0));
    const char line[] = "CBatchDriver: draws without a batch baker or batch material are skipped";
    // The skipped count starts anew with each compile and reads 2 both times. The log is not
    // cleared, so its lines add up: one after the first compile, two after the second, although
    // each compile skips two draws.
    for (int compileCount = 1; compileCount <= 2; ++compileCount) {
        const auto batch = compile();
        EXPECT_EQ(batch->getBatchMesh()->getSegmentCount(), 1u);
        EXPECT_EQ(manager->getBatchDriver()->getSkippedDrawCount(), 2u);
        unsigned lines = 0;
        for (const std::string& text : log.texts())
            lines += text == line;
        EXPECT_EQ(lines, unsigned(compileCount));
    }
}

// Counts the closed batches it is handed.
struct SCountingEndOfBatch : scene::IEndOfBatchCallback {
    // The used bytes are read during the call because the flush empties the buffer afterwards.
    void operator()(scene::CAppendMeshBuffer& buffer,
                    const intrusive_ptr<video::CMaterial>& material) override
    {
        ++calls;
        usedVertexBytes = buffer.getUsedVertexBytes();
        lastMaterial = material.get();
    }
    int calls = 0;
    unsigned usedVertexBytes = 0;
    // A plain pointer that holds no reference; it serves for comparison only.
    const video::CMaterial* lastMaterial = nullptr;
};

// Flushing is tried on an empty buffer, after a draw, and again at once. It returns true each
// time, but the callback must be called for the middle one only.
TEST_F(CompileTest, AFlushClosesOnlyABatchThatHoldsVertices)
{
    // A batch driver of the test's own, so that it can be flushed by hand without a scene or
    // manager.
    video::CBatchDriver batchDriver(&driver);
    SCountingEndOfBatch endOfBatch;
    batchDriver.setCompileCallbacks(nullptr, &endOfBatch);
    // The append buffer has to exist before anything is drawn or flushed.
    batchDriver.initBuffer();
    EXPECT_TRUE(batchDriver.flush());
    EXPECT_EQ(endOfBatch.calls, 0);

    SGeometry triangle;
    triangle.addTriangle(V3(0, 0, 0));
    batchDriver.setMaterial(stone);
    batchDriver.draw(triangle.streams(), triangle.primitives());
    EXPECT_TRUE(batchDriver.flush());
    EXPECT_EQ(endOfBatch.calls, 1);
    // Three vertices of three floats: 3 * 12 = 36 bytes.
    EXPECT_EQ(endOfBatch.usedVertexBytes, 36u);
    EXPECT_EQ(endOfBatch.lastMaterial, batchDriver.getBatchMaterial().get());
    // The flush leaves the buffer in place but empty, which is why the next flush has nothing to
    // hand over.
    EXPECT_EQ(batchDriver.getCurrentBatchBuffer()->getUsedVertexBytes(), 0u);
    EXPECT_TRUE(batchDriver.flush());
    EXPECT_EQ(endOfBatch.calls, 1);
    batchDriver.releaseBuffer();
}

// Follows the buffer and the material state from initBuffer to releaseBuffer, after which the
// allocations counted since the scope opened must be back to none.
TEST_F(CompileTest, ReleasingTheBufferFreesTheAppendBuffer)
{
    video::CBatchDriver batchDriver(&driver);
    // Opened after the batch driver is constructed, so the driver's own construction is not
    // counted.
    testsupport::TalvekAllocScope scope;
    batchDriver.initBuffer();
    ASSERT_NE(batchDriver.getCurrentBatchBuffer(), nullptr);
    // Both capacities are in bytes: 5,242,880 for vertices and 655,360 for indices.
    EXPECT_EQ(batchDriver.getCurrentBatchBuffer()->getVertexCapacity(), 0x500000u);
    EXPECT_EQ(batchDriver.getCurrentBatchBuffer()->getIndexCapacity(), 0xA0000u);
    // A lower bound, since the objects around the two blocks may take memory as well.
    EXPECT_GE(scope.leakedBytes(), 0x500000 + 0xA0000);
    // A second call keeps the buffer it has.
    scene::CAppendMeshBuffer* first = batchDriver.getCurrentBatchBuffer();
    batchDriver.initBuffer();
    EXPECT_EQ(batchDriver.getCurrentBatchBuffer(), first);
    EXPECT_EQ(batchDriver.getBatchBuffers().size(), 1u);

    // Setting a material fills the baker, batch material, current and committed material, all of
    // which the release has to clear along with the buffer.
    batchDriver.setMaterial(stone);
    EXPECT_TRUE(batchDriver.getBatchBaker());
    EXPECT_NE(batchDriver.getCurrentMaterial(), nullptr);
    EXPECT_NE(batchDriver.getCommittedMaterial(), nullptr);
    batchDriver.releaseBuffer();
    EXPECT_EQ(batchDriver.getCurrentBatchBuffer(), nullptr);
    EXPECT_TRUE(batchDriver.getBatchBuffers().empty());
    EXPECT_FALSE(batchDriver.getBatchBaker());
    EXPECT_FALSE(batchDriver.getBatchMaterial());
    EXPECT_EQ(batchDriver.getCurrentMaterial(), nullptr);
    EXPECT_EQ(batchDriver.getCommittedMaterial(), nullptr);
    EXPECT_EQ(scope.leakedBytes(), 0);
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

// Of two nodes with the same triangle only the first is flagged dynamic, so exactly one segment
// may point back to its source.
TEST_F(CompileTest, DynamicSourcesKeepTheirBufferAndTheRenderedNodesBox)
{
    SGeometry triangle;
    triangle.addTriangle(V3(0, 0, 0));
    scene::CMeshSceneNode* node = addNode({{triangle, stone}}, V3(5, 0, 0), true);
    addNode(triangle, stone, V3(6, 0, 0));
    const auto batch = compile();
    const CBatchMesh& mesh = *batch->getBatchMesh();
    ASSERT_EQ(mesh.getSegmentCount(), 2u);
    unsigned dynamic = 0;
    // Both segments are looked at and told apart by SourceBuffer, so the order in which the nodes
    // were drawn does not matter.
    for (unsigned s = 0; s < 2; ++s) {
        const scene::SSegment& segment = *mesh.getSegment(s);
        if (!segment.SourceBuffer)
            continue;
        ++dynamic;
        EXPECT_EQ(segment.SourceBuffer, node->getMesh()->getMeshBuffer(0).get());
        // Addresses are compared, not values: the segment refers to the node's own box and sees it
        // change, so the node has to outlive any use of the segment's box.
        EXPECT_EQ(segment.Box, &node->getBoundingBox());
    }
    EXPECT_EQ(dynamic, 1u);
}

TEST_F(CompileTest, ADynamicSourceDrawnOutsideAFrameStaysStatic)
{
    // No node is being rendered: the segment has no box to follow.
    intrusive_ptr<scene::CBatchSceneNode> target =
        testsupport::adopt(new scene::CBatchSceneNode(-1));
    // The callback is set up by hand and the mesh buffer drawn directly, without the manager's
    // compile, so the flagged buffer reaches the callback with no node being rendered.
    scene::SDefaultSegmentCompileCallback segments(target.get(), manager.get(), nullptr);
    video::CBatchDriver& batchDriver = *manager->getBatchDriver();
    batchDriver.setCompileCallbacks(&segments, nullptr);
    batchDriver.initBuffer();
    SGeometry triangle;
    triangle.addTriangle(V3(0, 0, 0));
    const auto buffer = triangle.meshBuffer();
    // This flag would make the source dynamic if a node were being rendered.
    buffer->setFlag(true);
    batchDriver.setMaterial(stone);
    batchDriver.drawMeshBuffer(buffer.get());
    batchDriver.releaseBuffer();
    // The batch driver belongs to the manager and outlives this test body, while the callback is a
    // local; the pointer must be taken back before the local goes.
    batchDriver.setCompileCallbacks(nullptr, nullptr);

    ASSERT_EQ(target->getBatchMesh()->getSegmentCount(), 1u);
    EXPECT_EQ(target->getBatchMesh()->getSegment(0u)->SourceBuffer, nullptr);
    // No end-of-batch callback was set, so nothing has moved the batch number on from 0.
    EXPECT_EQ(segments.CurrentBatch, 0);
}

// One node with two buffers of different index counts gives two calls, which can be told apart by
// those counts.
TEST_F(CompileTest, AUserCallbackHearsOfEverySegmentWithTheSceneManager)
{
    SGeometry triangle;
    triangle.addTriangle(V3(0, 0, 0));
    SGeometry quad;
    for (const V3& p : {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(1, 1, 0)})
        quad.addVertex(p);
    // Two triangles that share the edge between vertices 1 and 2, six indices in all.
    quad.Indices = {0, 1, 2, 2, 1, 3};
    addNode({{triangle, stone}, {quad, stone}});
    SRecordingSegmentCallback callback;
    const auto batch = compile(V3(0, 0, 0), &callback);
    ASSERT_EQ(callback.calls.size(), 2u);
    std::vector<unsigned> indexCounts;
    for (unsigned i = 0; i < 2; ++i) {
        const SRecordingSegmentCallback::SCall& call = callback.calls[i];
        EXPECT_EQ(call.Mesh, batch->getBatchMesh().get());
        // Segments are numbered through the mesh in the order they are reported.
        EXPECT_EQ(call.Segment, i);
        EXPECT_EQ(call.Info.SceneManager, manager.get());
        ASSERT_TRUE(call.Info.MeshBuffer);
        EXPECT_EQ(call.Info.VertexStreams, call.Info.MeshBuffer->getVertexStreams());
        indexCounts.push_back(call.Primitives.IndexCount);
    }
    // Sorted so that the order of the two buffers does not matter; 3 is the triangle and 6 the
    // quad.
    std::sort(indexCounts.begin(), indexCounts.end());
    EXPECT_EQ(indexCounts, (std::vector<unsigned>{3, 6}));
    // The batch driver keeps the last piece's information, without the scene manager.
    EXPECT_EQ(manager->getBatchDriver()->getCompileInfo().SceneManager, nullptr);
    // The mesh buffer is still the one of the last call, so only the scene manager was taken out.
    EXPECT_EQ(manager->getBatchDriver()->getCompileInfo().MeshBuffer,
              callback.calls.back().Info.MeshBuffer);
}

// Compiles into a node the caller made, then checks what the compile filled in and what it put
// back.
TEST_F(CompileTest, TheTargetIsSetUpAndTheDriverRestored)
{
    SGeometry triangle;
    triangle.addTriangle(V3(0, 0, 0));
    addNode(triangle, stone);
    addNode(triangle, wood);
    auto target = testsupport::adopt(new scene::CBatchSceneNode(7));
    // The manager is called directly because the fixture's compile passes no target. The returned
    // pointer is the target itself, already owned above, so it must not be adopted again.
    scene::CBatchSceneNode* result =
        manager->compile(manager->getRootSceneNode(), target.get(), false, nullptr, V3(0, 0, 0));
    EXPECT_EQ(result, target.get());
    // Stone and wood have different renderers and make two batches, both of them solid, with one
    // material each.
    EXPECT_EQ(target->getSolidBatchCount(), 2);
    EXPECT_EQ(target->getMaterialCount(), 2u);
    EXPECT_EQ(manager->getRenderDriver(), &driver);
    EXPECT_FALSE(manager->isCompiling());
    const video::CBatchDriver& batchDriver = *manager->getBatchDriver();
    // The buffer and both callbacks are gone, so no pointer to an object of the finished compile
    // stays in the batch driver.
    EXPECT_EQ(batchDriver.getCurrentBatchBuffer(), nullptr);
    EXPECT_EQ(batchDriver.getSegmentCallback(), nullptr);
    EXPECT_EQ(batchDriver.getEndOfBatchCallback(), nullptr);
    // The batches' renderers are named "ZeTechnique" in their one technique.
    for (unsigned b = 0; b < 2; ++b) {
        const video::CMaterialRenderer& renderer =
            *target->getBatchMesh()->getBatch(b)->Material->getMaterialRenderer();
        // Only the length of the generated name is fixed, not its text.
        EXPECT_EQ(std::strlen(renderer.getName()), 20u);
        EXPECT_EQ(renderer.getTechniqueID("ZeTechnique"), 0);
        // The new renderer's pass still uses the very shader of the source materials.
        EXPECT_EQ(renderer.getRenderPass(0, 0).Shader, shader.get());
    }
}

}  // namespace

namespace {

using namespace compiletest;

TEST_F(CompileTest, TheGenericBakerKeepsMaterialsOfOneShaderAndStateInOneBatch)
{
    // No baker registered for this shader: it makes the generic one.
    const auto generic =
        testsupport::adopt(new shadertest::CTestShader(1, "generic", &driver, 9191));
    // Position is the shader's one attribute, matching the one stream that SGeometry provides.
    generic->setAttributes({{core::SSharedString("Vertex"), video::EVA_POSITION, 0}});
    video::detail::renderpass::SRenderState blended;
    // Blending is the only difference between glass and the other two, so it alone must part the
    // batches.
    blended.setBlendEnable(true);
    blended.setBlendFactorDest(video::EBF_ONE);
    // makeMaterial adds a renderer at each call, so first and second differ in renderer but agree
    // in shader and state. The fixture's baker would part them; the generic one must not.
    const auto first = makeMaterial("first", video::detail::renderpass::SRenderState(), generic);
    const auto second = makeMaterial("second", video::detail::renderpass::SRenderState(), generic);
    const auto glass = makeMaterial("glass", blended, generic);
    SGeometry triangle;
    triangle.addTriangle(V3(0, 0, 0));
    // One node draws its buffers in order.
    addNode({{triangle, first}, {triangle, second}, {triangle, glass}, {triangle, first}},
            V3(0, 3, 0));

    const auto batch = compile();
    const scene::CBatchMesh& mesh = *batch->getBatchMesh();
    // first and second share a batch and glass ends it. The last draw uses first again but does
    // not return to the closed batch, as that would change the drawing order around the blended
    // one: 2, 1, 1.
    EXPECT_EQ(segmentsPerBatch(mesh), (std::vector<unsigned>{2, 1, 1}));
    ASSERT_EQ(mesh.getBatchCount(), 3u);
    unsigned blending = 0;
    for (unsigned b = 0; b < 3; ++b) {
        const std::vector<V3> positions = positionsOf(mesh, b);
        ASSERT_FALSE(positions.empty());
        // The node stands at y 3 and the triangle's first corner lies at -0.25, -0.25 from its
        // centre, which bakes to -0.25, 2.75.
        EXPECT_EQ(positions[0], V3(-0.25f, 2.75f, 0));
        // The batch's renderer keeps the pass's state.
        const video::CMaterialRenderer& renderer =
            *mesh.getBatch(b)->Material->getMaterialRenderer();
        EXPECT_EQ(renderer.getRenderPass(0, 0).Shader, generic.get());
        if (renderer.getRenderPass(0, 0).RenderState.getBlendEnable()) {
            ++blending;
            EXPECT_EQ(mesh.getBatch(b)->getSegmentCount(), 1u);
        }
    }
    // Exactly one batch blends, so the state was neither lost nor spread to the others.
    EXPECT_EQ(blending, 1u);
}

}  // namespace

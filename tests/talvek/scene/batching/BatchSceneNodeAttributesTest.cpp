// The batch scene node's attributes written as XML by the attribute writer, checked by xmllint,
// read back by the attribute reader into another node: the culling mode (every value the culling
// names table can carry, and one past it), the two flags, and the counts written only.
#include <gtest/gtest.h>

#include <string>

#include "BatchSceneNodeTestSupport.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLAttributesWriter.h"
#include "talvek/io/IXMLWriter.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using namespace batchnodetest;

class BatchSceneNodeAttributes : public BatchNodeTest {
protected:
    // The node's attributes through an XML file (checked by xmllint) into a fresh set.
    intrusive_ptr<io::IAttributes> throughXml(const CBatchSceneNode& from)
    {
        // Names below the data root.
        const char* name = "attributes.xml";
        const std::string path = root.file(name);
        io::IFileSystem& files = *device.getFileSystem();
        const auto written = testsupport::adopt(files.createEmptyAttributes(&driver));
        from.serializeAttributes(written.get(), nullptr);
        {
            const auto writer = testsupport::adopt(files.createXMLWriter(name));
            EXPECT_NE(writer, nullptr);
            if (!writer)
                return nullptr;
            io::CXMLAttributesWriter(writer.get(), true).write(written.get());
        }
        if (testsupport::haveTool("xmllint")) {
            EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(path)),
                      0);
        }
        const auto reader = testsupport::adopt(files.createXMLReader(name));
        EXPECT_NE(reader, nullptr);
        auto read = testsupport::adopt(files.createEmptyAttributes(&driver));
        if (reader)
            io::CXMLAttributesReader(reader.get(), false).read(read.get());
        return read;
    }
};

TEST_F(BatchSceneNodeAttributes, WrittenAsXmlAndReadBack)
{
    build({{false, boxesInView(3)}, {true, boxesInView(2)}});
    const struct {
        int Mode;
        const char* Text;
    } modes[] = {
        {0, "false"},          {1, "box"}, {2, "frustum_box"}, {4, "frustum_box_3"}, {8, "8"},
        {3, "frustum_sphere"}, {-7, "-7"}};
    for (const auto& m : modes) {
        for (bool flags : {false, true}) {
            SCOPED_TRACE(::testing::Message() << m.Mode << (flags ? " flags on" : " flags off"));
            node->setSegmentCulling(static_cast<E_CULLING_TYPE>(m.Mode));
            node->setRegisterSolidBatchesOnce(flags);
            node->setVisibleIndexCache(flags);
            const intrusive_ptr<io::IAttributes> read = throughXml(*node);
            ASSERT_NE(read, nullptr);
            EXPECT_STREQ(read->getEnum("SegmentAutomaticCulling"), m.Text);
            EXPECT_EQ(read->getInt("Max index count (solid)"), 3 * int(QUAD_INDICES));
            EXPECT_EQ(read->getInt("Max index count (transparent)"), 2 * int(QUAD_INDICES));
            EXPECT_EQ(read->getInt("Solid batch count"), 1);
            EXPECT_EQ(read->getBool("RegisterSolidBatchesOnce"), flags);
            EXPECT_EQ(read->getBool("HasVisibleIndexCache"), flags);

            CBatchSceneNode copy(-1, mesh, manager.get(), !flags);
            copy.setVisibleIndexCache(!flags);
            copy.deserializeAttributes(read.get(), nullptr);
            EXPECT_EQ(copy.getSegmentCulling(), m.Mode);
            EXPECT_EQ(copy.getRegisterSolidBatchesOnce(), flags);
            EXPECT_EQ(copy.hasVisibleIndexCache(), flags);
            // The counts are the node's own, found by its set-up.
            EXPECT_EQ(copy.getSolidBatchCount(), -1);
            EXPECT_EQ(copy.getMaxSolidIndexCount(), 0u);
            // The base attributes came along.
            EXPECT_EQ(copy.getAutomaticCulling(), node->getAutomaticCulling());
        }
    }
}

TEST_F(BatchSceneNodeAttributes, TheCacheFlagFreesAndRebuildsTheCache)
{
    build({{false, boxesInView(4)}});
    frame();
    const auto set = testsupport::adopt(device.getFileSystem()->createEmptyAttributes(&driver));
    set->addBool("HasVisibleIndexCache", false);
    long before = allocations.leakedBlocks();
    node->deserializeAttributes(set.get(), nullptr);
    EXPECT_FALSE(node->hasVisibleIndexCache());
    EXPECT_EQ(allocations.leakedBlocks(), before - 1);
    // Turned on again: rebuilt, every solid batch drawn from fresh indices though the same
    // segments are seen.
    overwriteIndices(0, 0, 3 * QUAD_VERTICES);
    set->setAttribute("HasVisibleIndexCache", true);
    before = allocations.leakedBlocks();
    node->deserializeAttributes(set.get(), nullptr);
    EXPECT_TRUE(node->hasVisibleIndexCache());
    EXPECT_EQ(allocations.leakedBlocks(), before + 1);
    frame();
    ASSERT_EQ(driver.draws.size(), 1u);
    EXPECT_EQ(segmentsOf(driver.draws[0]).second, (std::vector<unsigned>{3, 1, 2, 3}));
    // A set without the flag leaves the cache as it is.
    const auto empty = testsupport::adopt(device.getFileSystem()->createEmptyAttributes(&driver));
    node->deserializeAttributes(empty.get(), nullptr);
    EXPECT_TRUE(node->hasVisibleIndexCache());
}

}  // namespace

/*
 * Takes XML through a file system made by the factory: a document written below a temporary data
 * root is read back by the wide and the UTF-8 reader, and sources or targets that cannot be opened
 * must give null. The fixture sets the data root before it creates the file system, and the tests
 * use names relative to that root.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "talvek/AppPath.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IXMLReader.h"
#include "talvek/io/IXMLWriter.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using namespace talvek;

namespace {

class FileSystemXml : public testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s", root.path().c_str());
        fileSystem = io::createFileSystem();
    }

    // Declared before fileSystem, so the folder outlives it: members are destroyed in reverse
    // order.
    testsupport::TempDir root;
    boost::intrusive_ptr<io::IFileSystem> fileSystem;
};

}  // namespace

TEST_F(FileSystemXml, WriterAndBothReadersMeetOverTheDataRoot)
{
    // Opened here and not in the fixture, because fileSystem is still alive when the count is
    // checked.
    testsupport::TalvekAllocScope allocations;
    {
        // The enclosing block ends the writer's life, which closes the file before a reader opens
        // it.
        const auto writer = testsupport::adopt(fileSystem->createXMLWriter("doc.xml"));
        ASSERT_NE(writer, nullptr);
        writer->writeXMLHeader();
        writer->writeElement(u"root", true, u"name", u"value");
    }
    for (bool wide : {true, false}) {
        if (wide) {
            const auto reader = testsupport::adopt(fileSystem->createXMLReader("doc.xml"));
            ASSERT_NE(reader, nullptr);
            bool sawRoot = false;
            // Other nodes, such as the header, may come before the element, so the loop runs to
            // the end and remembers a match.
            while (reader->read())
                sawRoot |= reader->getNodeType() == io::EXNT_ELEMENT &&
                           std::u16string(reader->getNodeName()) == u"root";
            EXPECT_TRUE(sawRoot);
        } else {
            const auto reader = testsupport::adopt(fileSystem->createXMLReaderUTF8("doc.xml"));
            ASSERT_NE(reader, nullptr);
            bool sawRoot = false;
            while (reader->read())
                sawRoot |= reader->getNodeType() == io::EXNT_ELEMENT &&
                           std::strcmp(reader->getNodeName(), "root") == 0;
            EXPECT_TRUE(sawRoot);
        }
    }
    EXPECT_EQ(allocations.leakedBlocks(), 0);
}

TEST_F(FileSystemXml, MissingFilesGiveNullAndAttributesStartEmpty)
{
    EXPECT_EQ(fileSystem->createXMLReader("missing.xml"), nullptr);
    EXPECT_EQ(fileSystem->createXMLReaderUTF8("missing.xml"), nullptr);
    // The cast picks the overload that takes a file; a bare nullptr would fit a name as well.
    EXPECT_EQ(fileSystem->createXMLReader(static_cast<io::IReadFile*>(nullptr)), nullptr);
    EXPECT_EQ(fileSystem->createXMLWriter("no/such/folder/doc.xml"), nullptr);
    EXPECT_EQ(fileSystem->createXMLWriter(static_cast<io::IWriteFile*>(nullptr)), nullptr);

    const auto attributes = testsupport::adopt(fileSystem->createEmptyAttributes(nullptr));
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->getAttributeCount(), 0);
}

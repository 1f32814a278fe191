// Readers made over engine files: disk and memory files, files that cannot give their text, and
// the reference the reader's source holds on its file.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "IoTestFixture.h"
#include "XmlReaderTestSupport.h"
#include "talvek/io/CXMLFileReadCallBack.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

using talvek::IReferenceCounted;
using talvek::io::createIXMLReader;
using talvek::io::createIXMLReaderUTF8;
using talvek::io::IReadFile;

namespace {

using Nodes = std::vector<std::string>;

const Nodes kNodes = {"ELEMENT r k=v", "TEXT x < y", "END r"};

class XmlReaderFiles : public iotest::DataRootTest {};

TEST_F(XmlReaderFiles, NullFileGivesNoReader)
{
    EXPECT_EQ(createIXMLReader(nullptr), nullptr);
    EXPECT_EQ(createIXMLReaderUTF8(nullptr), nullptr);
}

TEST_F(XmlReaderFiles, DiskFileInUtf16ReadsInBothWidthsAndIsNotKept)
{
    const std::string source = root.write("doc8.xml", "\xEF\xBB\xBF<r k='v'>x &lt; y</r>");
    ASSERT_EQ(testsupport::runCommand("iconv -f UTF-8 -t UTF-16BE " +
                                      testsupport::shellQuote(source) + " > " +
                                      testsupport::shellQuote(diskPath("doc.xml"))),
              0);
    auto file = testsupport::adopt(talvek::io::createReadFile("doc.xml"));
    ASSERT_NE(file, nullptr);

    auto wide = testsupport::adopt(createIXMLReader(file.get()));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(file->getReferenceCount(), 1);
    EXPECT_EQ(wide->getReferenceCount(), 1);
    EXPECT_EQ(wide->getSourceFormat(), talvek::io::EXTF_UTF16_BE);
    EXPECT_EQ(xmltest::readAll(*wide), kNodes);
    wide.reset();

    // The reader read from the file's position: rewind for the second one.
    ASSERT_TRUE(file->seek(0, false));
    auto narrow = testsupport::adopt(createIXMLReaderUTF8(file.get()));
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(xmltest::readAll(*narrow), kNodes);
    narrow.reset();
    file.reset();
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(XmlReaderFiles, MemoryFileReads)
{
    const std::string text = "<r k=\"v\">x &lt; y</r>";
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    const auto file = testsupport::adopt(
        talvek::io::createMemoryReadFile(data, static_cast<long>(text.size()), "mem.xml", true));
    const auto reader = testsupport::adopt(createIXMLReaderUTF8(file.get()));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(xmltest::readAll(*reader), kNodes);
}

TEST_F(XmlReaderFiles, EmptyFileGivesAReaderWithoutNodes)
{
    root.write("empty.xml", "");
    const auto file = testsupport::adopt(talvek::io::createReadFile("empty.xml"));
    ASSERT_NE(file, nullptr);
    auto reader = testsupport::adopt(createIXMLReader(file.get()));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->read());
    EXPECT_EQ(reader->getNodeType(), talvek::io::EXNT_NONE);
    reader.reset();
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"CXMLReaderImpl::readFile: the source gave no text"});
}

// Claims a size of its choice and reads nothing.
class CClaimingFile : public IReadFile {
public:
    explicit CClaimingFile(long size) : m_size(size) {}
    int read(void*, unsigned int) override { return 0; }
    bool seek(long, bool) override { return false; }
    IReadFile* clone() const override { return nullptr; }
    long getSize() const override { return m_size; }
    long getPos() const override { return 0; }
    const char* getFileName() const override { return "claiming"; }
    const char* getFullPath() const override { return "claiming"; }

private:
    long m_size;
};

TEST_F(XmlReaderFiles, FileTooLargeForTheSourceGivesNoText)
{
    // The source gives its size as an int, -1 when it has none. A negative size has none, and
    // where long is wider than int (x86_64) neither has one beyond the int range; where they are
    // as wide (armhf) the largest long is the largest int. The largest int reaches the reader,
    // which asks for that much memory (refused here: whether 2 GiB can be had depends on the
    // machine).
    struct SCase {
        long size;
        int given;
        const char* line;
    };
    std::vector<SCase> cases{
        {-5L, -1, "CXMLReaderImpl::readFile: the source has no size"},
        {INT_MAX, INT_MAX, "CXMLReaderImpl::readFile: out of memory for the text"}};
    if (LONG_MAX > INT_MAX)
        cases.push_back({LONG_MAX, -1, "CXMLReaderImpl::readFile: the source has no size"});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.size);
        log.clear();
        const auto file = testsupport::adopt(new CClaimingFile(c.size));
        {
            talvek::io::CXMLFileReadCallBack callback(file.get());
            EXPECT_EQ(callback.getSize(), c.given);
            EXPECT_EQ(file->getReferenceCount(), 2);
        }
        EXPECT_EQ(file->getReferenceCount(), 1);
        testsupport::failNextTalvekAllocs(1);
        auto reader = testsupport::adopt(createIXMLReaderUTF8(file.get()));
        testsupport::failNextTalvekAllocs(0);
        ASSERT_NE(reader, nullptr);
        EXPECT_FALSE(reader->read());
        reader.reset();
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
    }
}

TEST_F(XmlReaderFiles, TextThatFindsNoMemoryGivesAReaderWithoutNodes)
{
    xmltest::CStringSource source("<a/>");
    testsupport::failNextTalvekAllocs(1);
    xmltest::Reader<char16_t> reader(source);
    EXPECT_FALSE(reader.read());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"CXMLReaderImpl::readFile: out of memory for the text"});
}

}  // namespace

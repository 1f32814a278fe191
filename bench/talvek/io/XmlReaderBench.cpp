// Reading a 5 MB XML file with the engine's pull reader (8-bit and 16-bit, from 8-bit text and
// from UTF-16LE) against libxml2's pull reader on the same files, and the 8-bit reader against
// pugixml's in-place parser. Each iteration opens the file, reads it whole and visits every
// node's name, text and attributes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <libxml/xmlreader.h>
#include <pugixml.hpp>

#include "talvek/AppPath.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IXMLReader.h"
#include "testsupport/TempDir.h"
#include "testsupport/Utf16.h"

namespace {

// A scene-like document: nested nodes with attributes, texts, comments and CDATA.
std::string makeDocument(size_t minimumBytes)
{
    // The scene element opened here is closed only in the return below, so the document is well
    // formed whichever node the loop stops after.
    std::string text = "<?xml version=\"1.0\"?>\n<scene name=\"bench\">\n";
    char line[512];
    // The size is tested before a block is added, so the text runs past minimumBytes by at most
    // one block and the closing tag.
    for (int i = 0; text.size() < minimumBytes; ++i) {
        // With i = 123 the Position value reads "123.5, -2.25, 26" (123 % 97 = 26) and the Scale
        // value "1.3". snprintf cuts the block at 511 characters, which would lose the node's end
        // tag and break the document, so a longer template needs a larger array.
        std::snprintf(line, sizeof(line),
                      "\t<node type=\"mesh\" id=\"%d\" name=\"node_%d\" visible=\"true\">\n"
                      "\t\t<!-- node %d -->\n"
                      "\t\t<attributes>\n"
                      "\t\t\t<vector3d name=\"Position\" value=\"%d.5, -2.25, %d\" />\n"
                      "\t\t\t<float name=\"Scale\" value=\"1.%d\" />\n"
                      "\t\t\t<string name=\"Label\" value=\"a &amp; b &lt; c\" />\n"
                      "\t\t</attributes>\n"
                      "\t\t<text>Some text for node %d &amp; friends</text>\n"
                      "\t\t<![CDATA[raw <data> %d]]>\n"
                      "\t</node>\n",
                      i, i, i, i, i % 97, i % 10, i, i);
        text += line;
    }
    return text + "</scene>\n";
}

// One generated text stored in two encodings, with the byte count of each kept for the throughput
// figures.
struct SBenchFiles {
    testsupport::TempDir directory;
    static constexpr const char* kUtf8Name = "scene.xml";
    static constexpr const char* kUtf16Name = "scene16.xml";
    size_t utf8Bytes = 0;
    size_t utf16Bytes = 0;

    SBenchFiles()
    {
        // 5u << 20 is 5,242,880 bytes, the least the 8-bit file holds.
        const std::string text = makeDocument(5u << 20);
        // The leading bytes FF FE are the UTF-16LE byte order mark; the XML declaration names no
        // encoding, so the mark is what tells a parser. Copying each char into one char16_t is
        // right only while the document is plain ASCII: a multi-byte UTF-8 character would become
        // several wrong units.
        const std::string wide =
            "\xFF\xFE" + testsupport::utf16le(std::u16string(text.begin(), text.end()));
        directory.write(kUtf8Name, text);
        directory.write(kUtf16Name, wide);
        utf8Bytes = text.size();
        utf16Bytes = wide.size();
    }
};

const SBenchFiles& files()
{
    // Built on the first call, which the benchmarks make ahead of their timed loops, so generating
    // and writing the files is not measured.
    static const SBenchFiles instance;
    // The engine opens disk files below the data root, which the program's other benchmarks
    // point at their own folders when they run in between.
    std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", instance.directory.path().c_str());
    return instance;
}

// Picks the engine's factory by character type. The primary template has no body, so a type other
// than char or char16_t fails to link.
template <class char_type>
talvek::io::IXMLReader<char_type, talvek::IReferenceCounted>*
createReader(talvek::io::IReadFile* file);

template <>
talvek::io::IXMLReader<char, talvek::IReferenceCounted>*
createReader<char>(talvek::io::IReadFile* file)
{
    return talvek::io::createIXMLReaderUTF8(file);
}

template <>
talvek::io::IXMLReader<char16_t, talvek::IReferenceCounted>*
createReader<char16_t>(talvek::io::IReadFile* file)
{
    return talvek::io::createIXMLReader(file);
}

// Times the whole life of a reader: opening the file, creating the reader, visiting each node and
// releasing it. char_type sets the width of the strings handed out, wideFile the encoding on disk,
// and the two are independent.
template <class char_type> void talvekReader(benchmark::State& state, bool wideFile)
{
    const SBenchFiles& bench = files();
    const char* name = wideFile ? SBenchFiles::kUtf16Name : SBenchFiles::kUtf8Name;
    size_t nodes = 0;
    for (auto _ : state) {
        // The bare name works because files() has pointed the data root at the folder; without
        // that call above, the file would be looked for elsewhere.
        talvek::io::IReadFile* file = talvek::io::createReadFile(name);
        if (!file) {
            state.SkipWithError("cannot open the bench file");
            return;
        }
        auto* reader = createReader<char_type>(file);
        file->drop();
        // Reset on each pass, so the counter reports the nodes of one reading rather than a sum
        // over the iterations.
        nodes = 0;
        while (reader->read()) {
            // DoNotOptimize makes the compiler treat each result as used, so the calls cannot be
            // dropped from the timing.
            benchmark::DoNotOptimize(reader->getNodeName());
            for (int i = 0; i < reader->getAttributeCount(); ++i) {
                benchmark::DoNotOptimize(reader->getAttributeName(i));
                benchmark::DoNotOptimize(reader->getAttributeValue(i));
            }
            ++nodes;
        }
        reader->drop();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    // Bytes are those on disk. The UTF-16 file takes two bytes per character, so the same document
    // per second shows as about twice the byte rate; compare rates only between runs on the same
    // file.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(wideFile ? bench.utf16Bytes : bench.utf8Bytes));
}

void libxml2Reader(benchmark::State& state, bool wideFile)
{
    const SBenchFiles& bench = files();
    // libxml2 opens files by itself and knows nothing of the engine's data root, so it needs the
    // full path.
    const std::string path =
        bench.directory.file(wideFile ? SBenchFiles::kUtf16Name : SBenchFiles::kUtf8Name);
    size_t nodes = 0;
    for (auto _ : state) {
        // A null encoding leaves libxml2 to detect it, by the byte order mark in the UTF-16 file.
        xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, 0);
        if (!reader) {
            state.SkipWithError("libxml2 cannot open the bench file");
            return;
        }
        nodes = 0;
        int status;
        // xmlTextReaderRead returns 1 for a node, 0 at the end of the document and -1 on an error,
        // so the last status is kept for the check after the loop.
        while ((status = xmlTextReaderRead(reader)) == 1) {
            benchmark::DoNotOptimize(xmlTextReaderConstName(reader));
            benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
            // Moving to an attribute makes it the reader's current node, so the same two calls
            // then give the attribute's name and value; the next read goes on from the element.
            while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                benchmark::DoNotOptimize(xmlTextReaderConstName(reader));
                benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
            }
            ++nodes;
        }
        // Freed before the status is looked at, so the error path releases the reader too. A
        // document that failed halfway would otherwise be reported as a fast run.
        xmlFreeTextReader(reader);
        if (status != 0) {
            state.SkipWithError("libxml2 failed on the bench file");
            return;
        }
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(wideFile ? bench.utf16Bytes : bench.utf8Bytes));
}

// Visits every node below `node` as the engine's reader reports them: name, value, attributes;
// an element with children counts once more, for the end the engine's reader reports apart.
size_t visitPugiNodes(const pugi::xml_node& node)
{
    size_t nodes = node.first_child() && node.type() == pugi::node_element ? 1 : 0;
    for (const pugi::xml_node child : node.children()) {
        benchmark::DoNotOptimize(child.name());
        benchmark::DoNotOptimize(child.value());
        for (const pugi::xml_attribute attribute : child.attributes()) {
            benchmark::DoNotOptimize(attribute.name());
            benchmark::DoNotOptimize(attribute.value());
        }
        nodes += 1 + visitPugiNodes(child);
    }
    return nodes;
}

// pugixml's fewest options plus what the engine's reader does too: entities decoded, comments,
// CDATA sections and whitespace between elements kept as nodes.
void pugixmlReader(benchmark::State& state)
{
    const SBenchFiles& bench = files();
    const std::string path = bench.directory.file(SBenchFiles::kUtf8Name);
    const unsigned options = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_comments |
                             pugi::parse_cdata | pugi::parse_ws_pcdata;
    size_t nodes = 0;
    for (auto _ : state) {
        // Declared inside the loop, so building the tree and freeing it again are both part of
        // each iteration's time.
        pugi::xml_document document;
        // Naming the encoding spares pugixml its detection step; the file is known to be 8-bit.
        if (!document.load_file(path.c_str(), options, pugi::encoding_utf8)) {
            state.SkipWithError("pugixml failed on the bench file");
            return;
        }
        nodes = visitPugiNodes(document);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bench.utf8Bytes));
}

void BM_XmlRead8(benchmark::State& state, bool wideFile)
{
    talvekReader<char>(state, wideFile);
}

void BM_XmlRead16(benchmark::State& state, bool wideFile)
{
    talvekReader<char16_t>(state, wideFile);
}

void BM_XmlRead8_peer_libxml2(benchmark::State& state, bool wideFile)
{
    libxml2Reader(state, wideFile);
}

// The flag is unused, as only the 8-bit file is read here; it is there so that the function takes
// the argument BENCHMARK_CAPTURE passes.
void BM_XmlRead8_peer_pugixml(benchmark::State& state, bool)
{
    pugixmlReader(state);
}

// libxml2 hands out UTF-8 whatever the file's encoding, so this peer converts the 16-bit text
// down, while the engine's reader beside it returns char16_t strings.
void BM_XmlRead16_peer_libxml2(benchmark::State& state, bool wideFile)
{
    libxml2Reader(state, wideFile);
}

// The capture name follows the function's name in the report, as in BM_XmlRead8/from8bit, and the
// last argument is wideFile. It must agree with the name, since nothing checks one against the
// other.
BENCHMARK_CAPTURE(BM_XmlRead8, from8bit, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRead8_peer_libxml2, from8bit, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRead8_peer_pugixml, from8bit, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRead16, from8bit, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRead16, fromUtf16le, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlRead16_peer_libxml2, fromUtf16le, true)->Unit(benchmark::kMillisecond);

}  // namespace

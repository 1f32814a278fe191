// What the archive tests share: member contents, archives made by the real tools (Info-ZIP zip,
// Python's zipfile, our PACK writer) from a folder of files below the data root, and readers over
// exact-size memory copies of archive bytes (so that ASan sees any read past them).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "IoTestFixture.h"
#include "talvek/io/IFileArchive.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace iotest {

// Where long has 32 bits (armhf) file positions stop at 2 GiB: an archive offset or member end
// from there on is refused as no position at all, before it is compared with the file.
constexpr bool kPositionsStopAtTwoGiB = sizeof(long) == 4;

// Text that deflate shrinks well: words picked at random.
inline std::string compressibleText(size_t size, unsigned seed)
{
    static const char* const words[] = {"stone ", "river ", "lantern ", "gate ", "ash\n", "key "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += words[random() % 6];
    text.resize(size);
    return text;
}

// Bytes deflate cannot shrink.
inline std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The members the interoperability tests pack: empty, tiny, compressible, incompressible, in
// folders, in mixed case.
inline const std::map<std::string, std::string>& sampleMembers()
{
    static const std::map<std::string, std::string> members = {
        {"empty.txt", ""},
        {"small.txt", "hello, archive\n"},
        {"dir/text.txt", compressibleText(200000, 1)},
        {"dir/sub/random.bin", randomBytes(70000, 2)},
        {"Upper/MixedCase.DAT", compressibleText(3000, 3)},
    };
    return members;
}

// A memory file over an exact-size copy of bytes; the file owns the copy.
inline boost::intrusive_ptr<talvek::io::IReadFile> memoryFile(const std::string& bytes,
                                                              const char* name = "archive")
{
    char* copy = new char[bytes.size()];
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return testsupport::adopt(
        talvek::io::createMemoryReadFile(copy, static_cast<long>(bytes.size()), name, true));
}

// The whole member, or nothing when it does not open.
inline std::optional<std::string> readMember(talvek::io::IFileArchive& archive, const char* name)
{
    const auto file = testsupport::adopt(archive.openFile(name));
    if (!file)
        return std::nullopt;
    std::string content = readAll(file.get(), 65536);
    return content;
}

// A data root test with the tools at hand.
class ArchiveToolsTest : public DataRootTest {
protected:
    // Writes the members below folder (inside the data root); returns the folder's disk path.
    std::string writeTree(const std::string& folder,
                          const std::map<std::string, std::string>& members) const
    {
        for (const auto& member : members)
            root.write(folder + "/" + member.first, member.second);
        return root.file(folder);
    }

    // Runs a shell command in folder (a disk path); the test fails when it does.
    static void runIn(const std::string& folder, const std::string& command)
    {
        ASSERT_EQ(
            testsupport::runCommand("cd " + testsupport::shellQuote(folder) + " && " + command), 0)
            << command;
    }

    // Info-ZIP zip with its options over the given members of folder; returns the archive's
    // disk path (archive is a name below the data root).
    std::string infoZip(const std::string& options, const std::string& folder,
                        const std::vector<std::string>& names, const std::string& archive) const
    {
        std::string command =
            "zip -q " + options + " " + testsupport::shellQuote(root.file(archive));
        for (const std::string& name : names)
            command += " " + testsupport::shellQuote(name);
        runIn(root.file(folder), command);
        return root.file(archive);
    }

    // Python's zipfile over every file of folder, with compression "stored" or "deflated";
    // streamed writes go to an unseekable output, so every member carries a data descriptor.
    std::string pythonZip(const std::string& compression, bool streamed, const std::string& folder,
                          const std::string& archive) const
    {
        runIn(root.file(folder), std::string(testsupport::kPython) + " " +
                                     testsupport::shellQuote(testsupport::testSourceDir() +
                                                             "/talvek/io/ZipWriter.py") +
                                     " " + compression + (streamed ? " --streamed " : " ") +
                                     testsupport::shellQuote(root.file(archive)) + " .");
        return root.file(archive);
    }

    // Our PACK writer; arguments as PakWriter.py takes them after the output.
    std::string pak(const std::string& archive, const std::string& arguments) const
    {
        runIn(root.path(), std::string(testsupport::kPython) + " " +
                               testsupport::shellQuote(testsupport::testSourceDir() +
                                                       "/talvek/io/PakWriter.py") +
                               " " + testsupport::shellQuote(root.file(archive)) + " " + arguments);
        return root.file(archive);
    }

    // What unzip lists and extracts.
    static std::vector<std::string> unzipNames(const std::string& archive)
    {
        const std::string listing =
            testsupport::commandOutput("unzip -Z1 " + testsupport::shellQuote(archive));
        std::vector<std::string> names;
        for (size_t start = 0, end; start < listing.size(); start = end + 1) {
            end = listing.find('\n', start);
            names.push_back(listing.substr(start, end - start));
        }
        return names;
    }

    static std::string unzipMember(const std::string& archive, const std::string& name)
    {
        return testsupport::commandOutput("unzip -p " + testsupport::shellQuote(archive) + " " +
                                          testsupport::shellQuote(name));
    }
};

}  // namespace iotest

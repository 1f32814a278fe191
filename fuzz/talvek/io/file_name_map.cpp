// The file system's obfuscated-name map and its disk names: any map file (the first byte is the
// key, the rest the scrambled file), and the raw input as a name. The data root is an empty
// folder, so a disk file that opens at all was reached outside it: whatever a map holds, no name
// may get there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "talvek/AppPath.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/io/IFileArchive.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/TempDir.h"

namespace {

using talvek::io::CFileSystem;

// Serves the fuzz input as the one member "fuzz.map".
class CInputArchive : public talvek::io::IFileArchive {
public:
    CInputArchive(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    talvek::io::IReadFile* openFile(const char* name) override
    {
        if (std::string(name) != "fuzz.map")
            return nullptr;
        return talvek::io::createMemoryReadFile(const_cast<uint8_t*>(m_data),
                                                static_cast<long>(m_size), name, false);
    }
    int findFile(const char* name) override { return std::string(name) == "fuzz.map" ? 0 : -1; }
    const char* getArchiveName() const override { return "input"; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void setEmptyDataRoot()
{
    static const testsupport::TempDir root;
    std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str());
}

void expectNoFile(const char* name)
{
    if (CFileSystem::open(name, "rb"))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    setEmptyDataRoot();
    const std::string name(reinterpret_cast<const char*>(data), size);
    expectNoFile(name.c_str());

    CInputArchive* archive = new CInputArchive(data + 1, size - 1);
    {
        CFileSystem fileSystem;
        fileSystem.addFileArchive(talvek::io::EFAT_ZIP, archive);
        fileSystem.addObfuscationFileMap("fuzz.map", data[0]);
        for (const auto& entry : CFileSystem::ObfuscationMap) {
            expectNoFile(entry.first.c_str());
            expectNoFile(entry.second.c_str());
            if (fileSystem.existFile(entry.first.c_str()) != (entry.first == "fuzz.map"))
                std::abort();
        }
        expectNoFile(name.c_str());
    }
    archive->drop();
    CFileSystem::ObfuscationMap.clear();
    return 0;
}

// What the resource-file tests share: a data root in a temporary folder, a file system over it
// that keeps a working directory of its own and gives canonical paths (so that relative names
// meet in one cache key), a quiet device of any driver type over that file system, kit documents,
// ZIPs made by `zip` and PNGs made by ImageMagick written below the root, and the table of ZIP
// member choices by driver type.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/AppPath.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/device/CAndroidDevice.h"
#include "talvek/device/CEngineFactory.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/io/CMemoryReadFile.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace colladatest {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Names below the data root, kept as "/folder/name" with "." and "folder/.." taken out; a ".."
// above the root stays, so the engine refuses the name. The working directory is the file
// system's own (the process's is left alone).
class CRootedFileSystem : public io::CFileSystem {
public:
    io::IReadFile* createAndOpenFile(const char* name) override
    {
        return name ? io::CFileSystem::createAndOpenFile(getAbsolutePath(name).c_str() + 1)
                    : nullptr;
    }
    const char* getWorkingDirectory() override { return m_directory.c_str(); }
    bool changeWorkingDirectoryTo(const char* path) override
    {
        if (!path)
            return false;
        m_directory = canonical(path);
        return true;
    }
    core::stringc getAbsolutePath(const core::stringc& path) const override
    {
        return canonical(!path.empty() && path[0] == '/' ? path : m_directory + "/" + path);
    }

    static core::stringc canonical(const core::stringc& path)
    {
        std::vector<core::stringc> parts;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == core::stringc::npos)
                end = path.size();
            const core::stringc part = path.substr(start, end - start);
            if (part == ".." && !parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!part.empty() && part != ".")
                parts.push_back(part);
            start = end + 1;
        }
        core::stringc result;
        for (const core::stringc& part : parts)
            result += "/" + part;
        return result.empty() ? core::stringc("/") : result;
    }

private:
    core::stringc m_directory = "/";
};

// The engine's data root set to a folder for the scope, and set back.
class SDataRoot {
public:
    explicit SDataRoot(const std::string& path)
    {
        std::memcpy(m_previous, m_gAppPath, sizeof m_previous);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s", path.c_str());
    }
    ~SDataRoot() { std::memcpy(m_gAppPath, m_previous, sizeof m_previous); }
    SDataRoot(const SDataRoot&) = delete;
    SDataRoot& operator=(const SDataRoot&) = delete;

private:
    char m_previous[APP_PATH_SIZE];
};

// Every device of the test program reads through a CRootedFileSystem (its texture manager takes
// the device's file system when the driver is made).
class CRootedEngineFactory : public CEngineFactory {
public:
    boost::intrusive_ptr<io::IFileSystem> createFileSystem() override
    {
        return new CRootedFileSystem();
    }
};
inline CRootedEngineFactory rootedEngineFactory;

// A device of the driver type, its start-up lines kept out of the log. A GL type needs a current
// GL ES context.
class CDataRootDevice : private testsupport::detail::SQuietLogScope, public CAndroidDevice {
public:
    CDataRootDevice(video::E_DRIVER_TYPE type, testsupport::LogCapture& log)
        : CAndroidDevice(parameters(type))
    {
        restore();
        log.clear();
    }

    collada::CResFileManager& files() const { return *getResFileManager(); }

private:
    static SCreationParameters parameters(video::E_DRIVER_TYPE type)
    {
        SCreationParameters p = testsupport::CQuietNullDevice::parameters();
        p.driverType = type;
        // The size of a default test context: GL drivers draw into all of it.
        p.windowSize = core::dimension2d<int>(800, 480);
        return p;
    }
};

// A folder of files for the tests, the data root while it lives.
class CDataFolder {
public:
    CDataFolder() : m_root(m_folder.path()) {}

    const std::string& path() const { return m_folder.path(); }

    std::string write(const std::string& name, const Bytes& bytes) const
    {
        return m_folder.write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    // A kit document written under the name; returns its bytes.
    Bytes write(const std::string& name, const bdae::Document& document,
                const bdae::Hooks& hooks = {}) const
    {
        const Bytes bytes = bdae::write(document, hooks);
        write(name, bytes);
        return bytes;
    }
    // A ZIP of the members (name, bytes) made by `zip`, stored under the name.
    void zip(const std::string& name,
             const std::vector<std::pair<std::string, Bytes>>& members) const
    {
        const testsupport::TempDir staging;
        std::string command = "cd " + testsupport::shellQuote(staging.path()) + " && zip -q -X " +
                              testsupport::shellQuote(m_folder.file(name));
        for (const auto& member : members) {
            staging.write(member.first,
                          std::vector<unsigned char>(member.second.begin(), member.second.end()));
            command += " " + testsupport::shellQuote(member.first);
        }
        ASSERT_EQ(testsupport::runCommand(command), 0) << command;
    }
    // A PNG of one colour ("#rrggbb") made by ImageMagick, stored under the name.
    void png(const std::string& name, const std::string& colour, int width = 2,
             int height = 2) const
    {
        const std::string path = m_folder.file(name);
        const std::string folder = path.substr(0, path.find_last_of('/'));
        const std::string command = "mkdir -p " + testsupport::shellQuote(folder) +
                                    " && convert -size " + std::to_string(width) + "x" +
                                    std::to_string(height) + " " +
                                    testsupport::shellQuote("xc:" + colour) + " " +
                                    testsupport::shellQuote("PNG24:" + path);
        ASSERT_EQ(testsupport::runCommand(command), 0) << command;
    }
    Bytes read(const std::string& name) const
    {
        const std::string text = testsupport::readFile(m_folder.file(name));
        return Bytes(text.begin(), text.end());
    }

private:
    testsupport::TempDir m_folder;
    SDataRoot m_root;
};

// An open file over bytes the caller keeps, named as a file of the data root.
inline boost::intrusive_ptr<io::IReadFile> memoryFile(Bytes& bytes, const char* name)
{
    return testsupport::adopt<io::IReadFile>(
        new io::CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), name, false));
}

// A document whose one effect is named after the variant it stands for.
inline bdae::Document markedDocument(const std::string& mark)
{
    bdae::Document document;
    bdae::Effect effect;
    effect.id = mark;
    document.effects.push_back(effect);
    return document;
}

// The id of effect 0 of a loaded file ("" for none).
inline std::string mark(const collada::CResFile* file)
{
    const collada::SCollada* root = file ? file->getRoot() : nullptr;
    const collada::SEffect* effect = root ? root->Effects[0] : nullptr;
    const char* id = effect ? effect->Id.c_str() : nullptr;
    return id ? id : "";
}

constexpr const char* QUANTIZED = "little_endian_quantized.bdae";
constexpr const char* NOT_QUANTIZED = "little_endian_not_quantized.bdae";

// Which member a ZIP of these members gives under each kind of driver: "" when none loads.
struct SZipCase {
    const char* Name;
    bool Quantized;
    bool NotQuantized;
    const char* FixedFunction;  // ES 1.1
    const char* Other;          // no driver, the null driver, ES 2.0
};

inline std::vector<SZipCase> zipCases()
{
    return {{"both", true, true, "quantized", "not quantized"},
            {"quantized only", true, false, "quantized", ""},
            {"not quantized only", false, true, "not quantized", "not quantized"},
            {"neither", false, false, "", ""}};
}

// Writes each case's ZIP as "<case>.zip" (an unrelated member keeps the "neither" ZIP valid).
inline void writeZipCases(const CDataFolder& folder)
{
    const Bytes quantized = bdae::write(markedDocument("quantized"));
    const Bytes plain = bdae::write(markedDocument("not quantized"));
    for (const SZipCase& c : zipCases()) {
        std::vector<std::pair<std::string, Bytes>> members = {{"readme.txt", Bytes{'h', 'i'}}};
        if (c.Quantized)
            members.push_back({QUANTIZED, quantized});
        if (c.NotQuantized)
            members.push_back({NOT_QUANTIZED, plain});
        folder.zip(std::string(c.Name) + ".zip", members);
    }
}

// Loads every ZIP case through the manager and checks the member taken and the line of a ZIP
// without either.
inline void expectZipChoices(collada::CResFileManager& files, testsupport::LogCapture& log,
                             bool fixedFunction)
{
    for (const SZipCase& c : zipCases()) {
        SCOPED_TRACE(c.Name);
        log.clear();
        const std::string name = std::string(c.Name) + ".zip";
        const collada::CResFile* file = files.get(name.c_str(), true);
        const std::string expected = fixedFunction ? c.FixedFunction : c.Other;
        EXPECT_EQ(mark(file), expected);
        if (expected.empty()) {
            EXPECT_EQ(file, nullptr);
            EXPECT_TRUE(log.contains("CResFile: /" + name + " holds neither " + QUANTIZED +
                                     " nor " + NOT_QUANTIZED))
                << testing::PrintToString(log.texts());
        }
        files.unloadAll();
    }
    EXPECT_TRUE(files.getLoadedFiles().empty());
}

}  // namespace colladatest

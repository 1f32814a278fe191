// What the database tests share: the engine's logger with every line's level recorded, kit
// documents loaded into a manager without a device, and a data root with a device for handles
// that open files by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/AppPath.h"
#include "talvek/IEventReceiver.h"
#include "talvek/SEvent.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/io/CFileSystem.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace dbtest {

namespace bdae = databuild::bdae;
using talvek::collada::CColladaDatabase;
using talvek::collada::CResFile;
using talvek::collada::CResFileManager;

struct SLine {
    std::string text;
    talvek::ELOG_LEVEL level;

    bool operator==(const SLine& other) const { return text == other.text && level == other.level; }
};

inline std::ostream& operator<<(std::ostream& out, const SLine& line)
{
    return out << "{\"" << line.text << "\", " << line.level << "}";
}

// Sees every engine log line with its level before the Android log does.
class CLevelRecorder : public talvek::IEventReceiver {
public:
    bool onEvent(const talvek::SEvent& event) override
    {
        if (event.EventType == talvek::EET_LOG_TEXT_EVENT)
            lines.push_back({event.LogEvent.Text, event.LogEvent.Level});
        return false;
    }

    std::vector<SLine> lines;
};

// Documents loaded from memory into a manager of their own (no device, no file system: names are
// the cache keys as they are).
class KitTest : public ::testing::Test {
protected:
    CResFile* load(const std::string& name, const bdae::Document& document,
                   const bdae::Hooks& hooks = {})
    {
        if (hooks.words.empty() && hooks.references.empty() && hooks.dataBytes.empty())
            return testsupport::loadDocument(files, name, document);
        std::vector<std::uint8_t> bytes = bdae::write(document, hooks);
        talvek::io::CMemoryReadFile* file = new talvek::io::CMemoryReadFile(
            bytes.data(), static_cast<long>(bytes.size()), name.c_str(), false);
        CResFile* loaded = files.get(file, true, false);
        file->drop();
        return loaded;
    }

    // A handle on a loaded document; fails the test when it does not load.
    CColladaDatabase database(const std::string& name, const bdae::Document& document,
                              const bdae::Hooks& hooks = {})
    {
        CResFile* file = load(name, document, hooks);
        EXPECT_TRUE(file) << name << " does not load";
        return CColladaDatabase(boost::intrusive_ptr<CResFile>(file));
    }

    CLevelRecorder levels;
    testsupport::ScopedEngineLogger logger{&levels};
    testsupport::LogCapture log;
    CResFileManager files{nullptr};
};

// Sets the data root before the device starts and clears it after the device is gone.
class SDataRoot {
public:
    SDataRoot() { std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", dir.path().c_str()); }
    ~SDataRoot()
    {
        talvek::io::CFileSystem::WorkingDirectory[0] = '\0';
        m_gAppPath[0] = '\0';
    }

    // Writes a document below the data root.
    void write(const std::string& name, const bdae::Document& document,
               const bdae::Hooks& hooks = {}) const
    {
        const std::vector<std::uint8_t> bytes = bdae::write(document, hooks);
        dir.write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }

    testsupport::TempDir dir;
};

// A device on a data root of its own: its manager is CResFileManager::Inst and opens files by
// name below the root.
class DataRootTest : public ::testing::Test {
protected:
    // The device hands the logger its own (absent) receiver.
    DataRootTest() { logger.logger()->setReceiver(&levels); }

    CResFileManager& manager() const { return *device.getResFileManager(); }
    // The cached file of that name, or null.
    CResFile* cached(const char* name) const { return manager().get(name, false); }

    CLevelRecorder levels;
    testsupport::ScopedEngineLogger logger{&levels};
    testsupport::LogCapture log;
    SDataRoot root;
    testsupport::CQuietNullDevice device{log};
};

}  // namespace dbtest

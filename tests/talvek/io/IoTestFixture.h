// What the file tests share: a fresh data root (a temporary folder in m_gAppPath), the engine's
// logger installed so that LogCapture sees the engine's lines, a check that everything the engine
// allocated through its hooks is freed, and a small in-memory archive.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "talvek/AppPath.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/io/IFileArchive.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace iotest {

class DataRootTest : public ::testing::Test {
protected:
    DataRootTest() { std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str()); }

    ~DataRootTest() override
    {
        talvek::io::CFileSystem::ObfuscationMap.clear();
        talvek::io::CFileSystem::WorkingDirectory[0] = '\0';
        m_gAppPath[0] = '\0';
        EXPECT_EQ(allocations.leakedBlocks(), 0);
    }

    // The disk path of a name below the data root, as the file system builds it.
    std::string diskPath(const std::string& name) const { return m_gAppPath + ("/" + name); }

    testsupport::TalvekAllocScope allocations;
    testsupport::TempDir root;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
};

inline std::string readAll(talvek::io::IReadFile* file, unsigned int chunk = 7)
{
    std::string text;
    std::vector<char> buffer(chunk);
    for (int count; (count = file->read(buffer.data(), chunk)) > 0;)
        text.append(buffer.data(), count);
    return text;
}

// The whole of a file opened through a file system; "<none>" when it does not open.
inline std::string readThrough(talvek::io::IFileSystem& fileSystem, const char* name)
{
    const auto file = testsupport::adopt(fileSystem.createAndOpenFile(name));
    if (!file)
        return "<none>";
    const std::string text = readAll(file.get());
    return text;
}

// An archive over named byte strings; members open as memory files of their own. Counts how often
// it was asked, so that tests can see the order in which archives are searched.
class CTestArchive : public talvek::io::IFileArchive {
public:
    CTestArchive(std::string name, std::map<std::string, std::string> members)
        : m_name(std::move(name)), m_members(std::move(members))
    {
    }

    talvek::io::IReadFile* openFile(const char* name) override
    {
        ++openCalls;
        const auto found = m_members.find(name);
        if (found == m_members.end())
            return nullptr;
        char* data = new char[found->second.size()];
        std::memcpy(data, found->second.data(), found->second.size());
        return talvek::io::createMemoryReadFile(data, static_cast<long>(found->second.size()), name,
                                                true);
    }

    int findFile(const char* name) override
    {
        ++findCalls;
        const auto found = m_members.find(name);
        return found == m_members.end() ? -1
                                        : static_cast<int>(std::distance(m_members.begin(), found));
    }

    const char* getArchiveName() const override { return m_name.c_str(); }

    int openCalls = 0;
    int findCalls = 0;

private:
    std::string m_name;
    std::map<std::string, std::string> m_members;
};

}  // namespace iotest

// What the file-system tests share: the game's logged lines, and the data root set to a folder
// for a while.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/testsupport/GameLog.h"
#include "talvek/AppPath.h"
#include "testsupport/LogCapture.h"

namespace filesystemtest {

using gamelog::lines;

// The data root is the folder (with the trailing "/") while the instance lives.
class DataRoot {
public:
    explicit DataRoot(const std::string& folder)
    {
        memcpy(m_previous, m_gAppPath, sizeof m_previous);
        snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder.c_str());
    }
    ~DataRoot() { memcpy(m_gAppPath, m_previous, sizeof m_previous); }
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;

private:
    char m_previous[talvek::APP_PATH_SIZE];
};

}  // namespace filesystemtest

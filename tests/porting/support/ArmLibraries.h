// The 32-bit ARM libraries the ELF tests read: the game-like library of tests/porting/fixtures in
// each variant, built with Debian's cross compiler into a folder of the test's own, and the
// target's C library. The cross tools must be installed (scripts/install-deps); a test fails when
// they are not.
#pragma once

#include <string>
#include <vector>

#include "testsupport/TempDir.h"

namespace portingtest {

struct SArmLibrary {
    std::string variant;  // "thumb", "arm", "sysv", "both", "now", "short", or the file name
    std::string path;
};

class ArmLibraries {
public:
    ArmLibraries();
    bool built() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    const std::vector<SArmLibrary>& libraries() const { return m_libraries; }
    const std::string& path(const std::string& variant) const;

private:
    testsupport::TempDir m_dir;
    std::string m_error;
    std::vector<SArmLibrary> m_libraries;
};

// The cross binary tools' readelf.
constexpr const char* kReadelf = "arm-linux-gnueabihf-readelf";

}  // namespace portingtest

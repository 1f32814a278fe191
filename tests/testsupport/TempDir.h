// A fresh directory under $TMPDIR (or /tmp) for one test, removed with everything in it when the
// instance dies.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, without a trailing '/'.
    const std::string& path() const { return m_path; }
    // `name` joined to the directory.
    std::string file(const std::string& name) const;
    // Writes a file (making its folders); returns its full path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    // Makes a folder (and its parents); returns its full path.
    std::string makeDir(const std::string& name) const;

private:
    std::string m_path;
};

// The whole content of a file; throws when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace testsupport

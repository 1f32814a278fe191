// A test suite over a numpy model (e.g. talvek/video/color_reference.py). The model runs once for
// the suite into a fresh folder and writes a manifest, cases.txt, of lines "<kind> <fields...>",
// and the input and expected files those lines name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace videotest {

// Derive as `class Suite : public ReferenceModelTest<Suite>` with a static `kScript`, the model's
// path below the tests folder.
template <class Suite> class ReferenceModelTest : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    static void SetUpTestSuite()
    {
        state() = std::make_unique<SState>();
        const std::string script = testsupport::testSourceDir() + "/" + Suite::kScript;
        const int status = testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                                   testsupport::shellQuote(script) + " " +
                                                   testsupport::shellQuote(state()->dir.path()));
        ASSERT_EQ(status, 0) << "the reference model " << Suite::kScript << " failed";
        std::istringstream manifest(testsupport::readFile(state()->dir.file("cases.txt")));
        std::string line;
        while (std::getline(manifest, line)) {
            state()->cases.push_back(line);
        }
    }

    static void TearDownTestSuite() { state().reset(); }

    // The manifest lines that start with `kind`, without it.
    static std::vector<std::string> cases(const std::string& kind)
    {
        std::vector<std::string> found;
        for (const std::string& line : state()->cases) {
            if (line.compare(0, kind.size() + 1, kind + " ") == 0) {
                found.push_back(line.substr(kind.size() + 1));
            }
        }
        return found;
    }

    // A file the model wrote.
    static Bytes file(const std::string& name)
    {
        const std::string text = testsupport::readFile(state()->dir.file(name));
        return Bytes(text.begin(), text.end());
    }

private:
    struct SState {
        testsupport::TempDir dir;
        std::vector<std::string> cases;
    };

    static std::unique_ptr<SState>& state()
    {
        static std::unique_ptr<SState> s;
        return s;
    }
};

}  // namespace videotest

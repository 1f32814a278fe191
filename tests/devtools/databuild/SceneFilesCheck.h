// Scene files of the kit read back by its independent reader, each reading checked by a Python
// script that is given the scene's name and prints nothing when the scene holds what it should.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitSupport.h"
#include "databuild/ResArray.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace kitsupport {

inline void expectScenesPassCheck(const std::vector<databuild::RootFile>& files, const char* check)
{
    testsupport::TempDir dir;
    for (const databuild::RootFile& file : files) {
        const std::string base = file.entry.dvdName.substr(file.entry.dvdName.rfind('/') + 1);
        const std::string name = base.substr(0, base.size() - 5);
        dir.write(base, file.content);
        const std::string json = readBack("bdae", dir.path() + "/" + base);
        ASSERT_EQ(json.rfind("{", 0), 0u) << base << ": " << json;
        dir.write(name + ".json", json);
        const std::string out = testsupport::commandOutput(
            std::string(testsupport::kPython) + " -c " + testsupport::shellQuote(check) + " " +
            name + " < " + testsupport::shellQuote(dir.path() + "/" + name + ".json"));
        EXPECT_EQ(out, "") << base;
    }
}

}  // namespace kitsupport

// What the tests of the Collada scene nodes share: a scene manager over a null driver
// (nodetest::NodeTest), kit documents loaded into a resource-file manager of their own, and the
// answers of collada_nodes_model.py to lines of cases.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/scene/BuiltInNodeTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/KitDocuments.h"

namespace nodestest {

namespace bdae = databuild::bdae;

// A float as the model reads it back exactly.
inline std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

inline std::string numbers(const float* values, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " " + number(values[i]);
    return out;
}

inline std::string matrix(const talvek::core::CMatrix4<float>& m)
{
    return numbers(m.pointer(), 16);
}

// The model's answers to the cases, one a line, each split into its words.
inline std::vector<std::vector<std::string>> modelAnswers(const std::vector<std::string>& cases)
{
    return testsupport::modelAnswers("talvek/collada/collada_nodes_model.py", cases);
}

// Equal within a few units in the last place of single precision, infinities and NaN alike.
inline ::testing::AssertionResult close(float ours, const std::string& model)
{
    const float expected = std::strtof(model.c_str(), nullptr);
    if (std::isnan(expected)
            ? std::isnan(ours)
            : (ours == expected ||
               std::fabs(ours - expected) <= 2e-6f * std::fmax(1.0f, std::fabs(expected))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ours " << number(ours) << ", model " << model;
}

class ColladaNodeTest : public nodetest::NodeTest {
protected:
    // A handle on a kit document; fails the test when it does not load.
    talvek::collada::CColladaDatabase database(const std::string& name,
                                               const bdae::Document& document)
    {
        talvek::collada::CResFile* file = testsupport::loadDocument(files, name, document);
        EXPECT_TRUE(file) << name << " does not load";
        return talvek::collada::CColladaDatabase(
            boost::intrusive_ptr<talvek::collada::CResFile>(file));
    }

    talvek::collada::CResFileManager files{nullptr};
};

}  // namespace nodestest

// ".shd" files that are not well-formed shader descriptions: each load fails with one log line
// and registers nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "talvek/video/CNullShaderManager.h"

namespace {

using namespace talvek::video;

// A well-formed description, as the manager writes it (in UTF-8 here; the reader takes both).
const std::string Valid = R"(<?xml version="1.0"?>
<attributes>
	<string name="Name" value="lit" />
	<int name="VertexAttributeMask" value="262145" />
	<group name="Vertex Attributes">
		<group name="aPos">
			<enum name="Type" value="Position" />
			<int name="Index" value="0" />
		</group>
	</group>
	<group name="Stage 0">
		<int name="ParameterCount" value="1" />
		<group name="Parameters">
			<group name="uTex">
				<enum name="Type" value="Texture" />
				<enum name="ValueType" value="sampler2D" />
				<int name="SubID" value="0" />
				<int name="ArraySize" value="1" />
				<int name="Index" value="3" />
			</group>
		</group>
	</group>
	<group name="Stage 1">
		<int name="ParameterCount" value="0" />
		<group name="Parameters">
		</group>
	</group>
</attributes>
)";

// The valid text with the first occurrence of `from` replaced.
std::string replaced(const std::string& from, const std::string& to)
{
    // Works on a copy, so the shared template stays intact for the next case.
    std::string text = Valid;
    const std::size_t at = text.find(from);
    // A search text that no longer occurs in the template would leave the description valid and
    // the case without meaning. The failure here names that text.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The valid text with 25 vertex attribute groups.
std::string tooManyAttributes()
{
    // The added groups a0 to a24 go in front of the template's own aPos, which stays. Each is
    // valid by itself, so only their number can be at fault.
    std::string groups;
    for (int i = 0; i < 25; ++i)
        groups += "<group name=\"a" + std::to_string(i) +
                  "\"><enum name=\"Type\" value=\"Normal\" /><int name=\"Index\" value=\"0\" />"
                  "</group>";
    return replaced("<group name=\"Vertex Attributes\">",
                    "<group name=\"Vertex Attributes\">" + groups);
}

// One broken description: a label for the failure trace, the file's whole text, and the end of the
// log line that must follow the manager's prefix and the file name.
struct SBadFile {
    const char* what;
    std::string text;
    const char* fault;
    // The XML reader's own line, where it has one.
    const char* readerLine = nullptr;
};

// Gives each test a null manager on a test driver, with the working directory as a search
// directory so that files written to the root are found by their bare names.
class ShaderFileBadInput : public shadertest::EngineTest {
protected:
    void SetUp() override
    {
        // The engine has to be set up first, because init takes the working directory through the
        // driver.
        EngineTest::SetUp();
        manager->init(&driver, true);
    }
    void TearDown() override
    {
        // The manager and the shaders it registered must be gone before the engine is torn down.
        manager.reset();
        EngineTest::TearDown();
    }

    // Members are built in this order and destroyed in reverse: the driver holds the device's
    // address, so the device comes first.
    shadertest::CTestDevice device{log};
    shadertest::CTestDriver driver{&device};
    std::unique_ptr<CNullShaderManager> manager{new CNullShaderManager};
};

// The broken files are all measured against this template. If it failed to load by itself, the
// failures in the next test would prove nothing.
TEST_F(ShaderFileBadInput, TheTemplateItselfLoads)
{
    root.write("good.shd", Valid);
    ASSERT_TRUE(manager->loadShader("good.shd"));
    // 262145 is 2^18 + 1, so bits 0 and 18 are set.
    EXPECT_EQ(manager->getShader("lit")->getVertexAttributeMask(), 262145u);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(ShaderFileBadInput, EachFaultFailsWithALogLine)
{
    // Most cases change one place in the template, always the first match, so replacing the
    // parameter group hits Stage 0 and not Stage 1. The binary case passes its length, 16, because
    // the text starts with a NUL that would otherwise end it. The truncated case stops before
    // Stage 1 with its root still open, and is reported as a missing group. Numbers are tried just
    // past their range, such as 65536 for a 16-bit index and 256 for an 8-bit sub-ID.
    const std::vector<SBadFile> files = {
        {"empty file", "", "not an attribute XML document",
         "CXMLReaderImpl::readFile: the source gave no text"},
        {"no XML", "shader lit { }", "not an attribute XML document"},
        {"another root", "<scene><string name=\"Name\" value=\"lit\" /></scene>",
         "not an attribute XML document"},
        {"binary", std::string("\x00\xFF\xFE\x01<attributes>", 16),
         "not an attribute XML document"},
        {"no name", replaced("<string name=\"Name\" value=\"lit\" />", ""), "no shader name"},
        {"empty name", replaced("value=\"lit\"", "value=\"\""), "no shader name"},
        {"name of another kind", replaced("<string name=\"Name\"", "<int name=\"Name\""),
         "no shader name"},
        {"no mask", replaced("<int name=\"VertexAttributeMask\" value=\"262145\" />", ""),
         "no vertex attribute mask"},
        {"no attribute group", replaced("name=\"Vertex Attributes\"", "name=\"Attributes\""),
         "missing group Vertex Attributes"},
        {"no stage 1", replaced("name=\"Stage 1\"", "name=\"Stage 2\""), "missing group Stage 1"},
        {"no parameters", replaced("<group name=\"Parameters\">", "<group name=\"Params\">"),
         "missing group Parameters"},
        {"truncated", Valid.substr(0, Valid.find("<group name=\"Stage 1\">")),
         "missing group Stage 1"},
        {"unknown attribute type", replaced("value=\"Position\"", "value=\"Elbow\""),
         "unknown vertex attribute type in group aPos"},
        {"attribute type as a number",
         replaced("<enum name=\"Type\" value=\"Position\" />", "<int name=\"Type\" value=\"0\" />"),
         "unknown vertex attribute type in group aPos"},
        {"attribute index out of range",
         replaced("<int name=\"Index\" value=\"0\" />", "<int name=\"Index\" value=\"65536\" />"),
         "bad vertex attribute index in group aPos"},
        {"too many attributes", tooManyAttributes(), "more vertex attributes than exist"},
        {"unknown parameter type", replaced("value=\"Texture\"", "value=\"Textures\""),
         "unknown parameter type in group uTex"},
        {"type name in other case", replaced("value=\"Texture\"", "value=\"texture\""),
         "unknown parameter type in group uTex"},
        {"huge parameter count",
         replaced("name=\"ParameterCount\" value=\"1\"",
                  "name=\"ParameterCount\" value=\"4000000000\""),
         "bad parameter count in group Stage 0"},
        {"count beyond 16 bits",
         replaced("name=\"ParameterCount\" value=\"1\"", "name=\"ParameterCount\" value=\"65536\""),
         "bad parameter count in group Stage 0"},
        {"negative count",
         replaced("name=\"ParameterCount\" value=\"1\"", "name=\"ParameterCount\" value=\"-1\""),
         "bad parameter count in group Stage 0"},
        {"count larger than the parameters",
         replaced("name=\"ParameterCount\" value=\"1\"", "name=\"ParameterCount\" value=\"9\""),
         "parameter count does not match the parameters in group Stage 0"},
        {"sub-ID beyond 8 bits",
         replaced("name=\"SubID\" value=\"0\"", "name=\"SubID\" value=\"256\""),
         "bad sub-ID in group uTex"},
        {"no sub-ID", replaced("<int name=\"SubID\" value=\"0\" />", ""),
         "bad sub-ID in group uTex"},
    };
    for (const SBadFile& file : files) {
        SCOPED_TRACE(file.what);
        // Emptied for each file, so the comparison below sees the lines of this load only.
        log.clear();
        root.write("bad.shd", file.text);
        EXPECT_FALSE(manager->loadShader("bad.shd"));
        std::vector<std::string> lines;
        // The text is read before the manager judges it, so the reader's own line comes first.
        if (file.readerLine)
            lines.emplace_back(file.readerLine);
        lines.push_back(std::string("IShaderManager::loadShader: bad.shd: ") + file.fault);
        // Compares the whole log, so an extra line fails the case just as a missing one does.
        EXPECT_EQ(log.texts(), lines);
        // One manager serves all the files, so a shader left behind by a failed load would also be
        // seen in the cases after it.
        EXPECT_EQ(manager->getShaderCount(), 0);
    }
}

}  // namespace

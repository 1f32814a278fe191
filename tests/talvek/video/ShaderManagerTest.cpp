// Shader managers: registration, the null manager, and ".shd" files written and read through the
// driver's file system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "talvek/video/CNullShader.h"
#include "talvek/video/CNullShaderManager.h"
#include "testsupport/Tools.h"
#include "testsupport/Utf16.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek::video;
using shadertest::CTestShader;
using talvek::core::SSharedString;

// The null manager with its search directories and registry open to the tests.
class CTestShaderManager : public CNullShaderManager {
public:
    // Hands out the list itself, so tests can append directories directly, including one that does
    // not exist.
    DirectoryList& searchDirectories() { return m_searchDirectories; }
    // Empties the registry, so that one manager can load a file whose shader name it already had.
    void forgetAll() { m_shaders.removeAll(true); }
};

// Sets up a manager on a test driver whose working directory is a data root on disk. Shaders built
// by makeShader are not registered, so a test can save one and load it under the same name without
// a clash.
class ShaderManagerTest : public shadertest::EngineTest {
protected:
    void SetUp() override
    {
        // Must come before init, which asks the driver for the working directory.
        EngineTest::SetUp();
        manager.init(&driver, true);
    }
    // The manager and its shaders go before the engine stops.
    void TearDown() override
    {
        // The reference `manager` dangles from here on, so nothing later in the teardown may use
        // it.
        m_manager.reset();
        EngineTest::TearDown();
    }

    // A shader with definitions, as a GLSL or fixed-function manager would make.
    boost::intrusive_ptr<CTestShader> makeShader(const char* name)
    {
        // The shader is given id 3 by hand and the manager does not know it. The manager hands out
        // its own ids when the file is loaded.
        const boost::intrusive_ptr<CTestShader> shader =
            testsupport::adopt(new CTestShader(3, name, &driver));
        shader->setAttributes(
            {{SSharedString("aPos"), EVA_POSITION, 0}, {SSharedString("aColor"), EVA_COLOR0, 1}});
        // The mask is separate from the attribute list and must be kept in step with it by hand.
        shader->setMask((1u << EVA_POSITION) | (1u << EVA_COLOR0));
        // Only stage 0 gets parameters, so stage 1 exercises the empty case. The numbers are array
        // size, index and sub-ID. The first entry omits the sub-ID, which is then written as 255.
        shader->setParameters(
            0, {{SSharedString("uWvp"), ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4, 1, 0},
                {SSharedString("uLight1Pos"), ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 2, 1, 1}});
        return shader;
    }

    // Gives the path on disk for shell commands and direct reads, where the manager takes names
    // relative to the data root.
    std::string diskFile(const std::string& name) const { return root.file(name); }

    shadertest::CTestDevice device;
    shadertest::CTestDriver driver{&device};
    // Declared before the reference below, which is bound to the object it owns.
    std::unique_ptr<CTestShaderManager> m_manager{new CTestShaderManager};
    CTestShaderManager& manager = *m_manager;
};

TEST_F(ShaderManagerTest, InitUsesTheWorkingDirectory)
{
    EXPECT_EQ(manager.getDriver(), &driver);
    // The directory is stored with a slash at its end, ready to have a file name appended.
    EXPECT_EQ(manager.getShaderDirectory().c_str(), root.path() + "/");
    ASSERT_EQ(manager.getSearchDirectories().size(), 1u);
    EXPECT_EQ(manager.getSearchDirectories()[0].c_str(), root.path() + "/");
    // A second init adds the directory no second time; without the flag it adds nothing.
    manager.init(&driver, true);
    EXPECT_EQ(manager.getSearchDirectories().size(), 1u);
    CNullShaderManager other;
    // Before init the shader directory is the relative ".", and init replaces it whatever the flag
    // says. The flag only decides whether the directory is also searched.
    EXPECT_EQ(other.getShaderDirectory(), ".");
    other.init(&driver, false);
    EXPECT_EQ(other.getShaderDirectory().c_str(), root.path() + "/");
    EXPECT_TRUE(other.getSearchDirectories().empty());
}

// A second request for a name returns the shader already registered and uses up no id, so the next
// new name still gets id 1.
TEST_F(ShaderManagerTest, CreationByNameIsIdempotent)
{
    const boost::intrusive_ptr<IShader> a = manager.createShader("a");
    const boost::intrusive_ptr<IShader> b = manager.createShader("b");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(manager.createShader("a"), a);
    EXPECT_EQ(a->getID(), 0);
    EXPECT_EQ(b->getID(), 1);
    // The hash value of these shaders equals their id.
    EXPECT_EQ(a->getHashValue(), 0u);
    EXPECT_EQ(b->getHashValue(), 1u);
    EXPECT_EQ(a->getName(), "a");
    EXPECT_EQ(a->getDriver(), &driver);
    EXPECT_EQ(manager.getShaderCount(), 2);
    EXPECT_EQ(manager.getShader(1), b);
    EXPECT_EQ(manager.getShader("a"), a);
    EXPECT_EQ(manager.getId("b"), 1);
    // The registry and this test hold each.
    EXPECT_EQ(a->getReferenceCount(), 2);
    EXPECT_EQ(log.count(), 0u);
}

// A lookup by name that finds nothing is silent, so it can be used to ask whether a name exists. A
// lookup by an unknown id also gives null but writes a log line.
TEST_F(ShaderManagerTest, UnknownIdsAndNamesGiveNull)
{
    // The returned pointer is dropped, and the registry's own reference keeps the shader alive.
    manager.createShader("only");
    EXPECT_EQ(manager.getShader("other"), nullptr);
    EXPECT_EQ(manager.getId("other"), IShaderManager::INVALID_ID);
    EXPECT_EQ(manager.getShader(1), nullptr);
    EXPECT_EQ(manager.getShader(0xFFFF), nullptr);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"IShaderManager::getShader: no shader of id 1",
                                                     "IShaderManager::getShader: no shader of id "
                                                     "65535"}));
}

TEST_F(ShaderManagerTest, OneShaderUnderSeveralNames)
{
    const boost::intrusive_ptr<IShader> shader = manager.createShader("first");
    EXPECT_TRUE(manager.addShader("second", shader));
    EXPECT_EQ(manager.getShader("second"), shader);
    // The id belongs to the registration, not the shader: the second name gets id 1 while the
    // shader still reports 0. Code that goes from getID() back to a name finds only the first one.
    EXPECT_EQ(manager.getId("second"), 1);
    EXPECT_EQ(shader->getID(), 0);

    // A name in use, a null name and a null shader are each refused with a line of their own. A
    // null name is printed as "(no name)".
    EXPECT_FALSE(manager.addShader("second", shader));
    EXPECT_FALSE(manager.addShader(nullptr, shader));
    EXPECT_FALSE(manager.addShader("third", nullptr));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "IShaderManager::addShader: second: a shader of that name is registered already",
                  "IShaderManager::addShader: (no name): no name",
                  "IShaderManager::addShader: third: no shader"}));
}

// A shader counts as unused when only the registry holds it. The local pointer keeps "kept" alive,
// while "dropped" has no other owner.
TEST_F(ShaderManagerTest, RemovesOnlyUnusedShaders)
{
    const boost::intrusive_ptr<IShader> kept = manager.createShader("kept");
    manager.createShader("dropped");
    EXPECT_EQ(manager.removeUnusedShaders(), 1);
    EXPECT_EQ(manager.getShader("dropped"), nullptr);
    EXPECT_EQ(manager.getShader("kept"), kept);
    // The freed id is given again.
    EXPECT_EQ(manager.createShader("new")->getID(), 1);
}

// The manager walks registrations, not distinct shaders. The one under two names is released
// twice, so a shader's release must bear being called again.
TEST_F(ShaderManagerTest, ClearingDriverResourcesReachesEveryRegistration)
{
    const boost::intrusive_ptr<CTestShader> one =
        testsupport::adopt(new CTestShader(0, "one", &driver));
    const boost::intrusive_ptr<CTestShader> two =
        testsupport::adopt(new CTestShader(1, "two", &driver));
    manager.addShader("one", one);
    manager.addShader("two", two);
    manager.addShader("two again", two);
    manager.clearDriverSpecificResources();
    EXPECT_EQ(one->releases, 1);
    EXPECT_EQ(two->releases, 2);
}

// An empty shader is handed to the caller alone: the count of 1 is the caller's, the registry
// stays empty and the name passed in is not kept. Each such shader has id 0, so the id does not
// tell it from a registered one.
TEST_F(ShaderManagerTest, EmptyShadersAreUnregistered)
{
    const boost::intrusive_ptr<IShader> empty = manager.createEmptyShader("ignored");
    EXPECT_EQ(empty->getID(), 0);
    EXPECT_EQ(empty->getName(), "");
    EXPECT_EQ(empty->getReferenceCount(), 1);
    EXPECT_EQ(manager.getShaderCount(), 0);
}

TEST_F(ShaderManagerTest, SavesUnderTheNameWithTheExtensionOnce)
{
    const boost::intrusive_ptr<CTestShader> shader = makeShader("lit");
    ASSERT_TRUE(manager.serializeShader(shader.get(), "a"));
    const std::string first = testsupport::readFile(diskFile("a.shd"));
    ASSERT_TRUE(manager.serializeShader(shader.get(), "a.shd"));
    EXPECT_EQ(testsupport::readFile(diskFile("a.shd")), first);
    // `test -e` returns nonzero when the path does not exist, so this shows that the extension was
    // not appended a second time.
    EXPECT_NE(testsupport::runCommand("test -e " + testsupport::shellQuote(diskFile("a.shd.shd"))),
              0);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(ShaderManagerTest, TheFileIsAttributeXml)
{
    const boost::intrusive_ptr<CTestShader> shader = makeShader("lit");
    ASSERT_TRUE(manager.serializeShader(shader.get(), "lit"));
    const std::string file = testsupport::shellQuote(diskFile("lit.shd"));
    ASSERT_EQ(testsupport::runCommand("xmllint --noout " + file), 0);
    // The tree as xmllint reads it, without the blanks between elements. A group's attributes
    // come before its child groups.
    const std::string tree =
        testsupport::commandOutput("xmllint --noblanks --encode UTF-8 " + file + " | tail -n +2");
    // 262145 is bits 0 and 18, the position and first colour attributes. The 255 is the sub-ID
    // that uWvp was made without. The empty parameter group of stage 1 keeps its line break and
    // tabs.
    EXPECT_EQ(tree,
              "<attributes><string name=\"Name\" value=\"lit\"/>"
              "<int name=\"VertexAttributeMask\" value=\"262145\"/>"
              "<group name=\"Vertex Attributes\">"
              "<group name=\"aPos\"><enum name=\"Type\" value=\"Position\"/>"
              "<int name=\"Index\" value=\"0\"/></group>"
              "<group name=\"aColor\"><enum name=\"Type\" value=\"Color0\"/>"
              "<int name=\"Index\" value=\"1\"/></group></group>"
              "<group name=\"Stage 0\"><int name=\"ParameterCount\" value=\"2\"/>"
              "<group name=\"Parameters\">"
              "<group name=\"uWvp\"><enum name=\"Type\" value=\"Model View Projection Matrix\"/>"
              "<enum name=\"ValueType\" value=\"float4x4\"/><int name=\"SubID\" value=\"255\"/>"
              "<int name=\"ArraySize\" value=\"1\"/><int name=\"Index\" value=\"0\"/></group>"
              "<group name=\"uLight1Pos\"><enum name=\"Type\" value=\"Light Position\"/>"
              "<enum name=\"ValueType\" value=\"float4\"/><int name=\"SubID\" value=\"1\"/>"
              "<int name=\"ArraySize\" value=\"2\"/><int name=\"Index\" value=\"1\"/></group>"
              "</group></group>"
              "<group name=\"Stage 1\"><int name=\"ParameterCount\" value=\"0\"/>"
              "<group name=\"Parameters\">\n\t\t</group></group></attributes>\n");
}

// The file's attributes and parameters are checked while loading but not stored in the null
// shader, so the counts come back as 0. Saving a loaded shader again therefore loses its
// definitions.
TEST_F(ShaderManagerTest, SavedAndLoadedKeepsNameAndMaskButNoDefinitions)
{
    ASSERT_TRUE(manager.serializeShader(makeShader("lit").get(), "lit"));
    ASSERT_TRUE(manager.loadShader("lit.shd"));
    const boost::intrusive_ptr<IShader> loaded = manager.getShader("lit");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getName(), "lit");
    EXPECT_EQ(loaded->getVertexAttributeMask(), (1u << EVA_POSITION) | (1u << EVA_COLOR0));
    EXPECT_EQ(loaded->getVertexAttributeCount(), 0);
    EXPECT_EQ(loaded->getParameterCount(0), 0);
    EXPECT_EQ(loaded->getHashValue(), 0u);
    EXPECT_EQ(log.count(), 0u);

    // Its name is taken now.
    EXPECT_FALSE(manager.loadShader("lit.shd"));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "IShaderManager::addShader: lit: a shader of that name is registered already"}));
}

// Names narrow to their low bytes. A name that narrows whole loads, saves and loads again as
// the same shader; one with a unit whose low byte is 0 would be cut by the NUL it narrows to, and
// is refused as an empty name is.
TEST_F(ShaderManagerTest, ShaderNamesLoadSaveAndLoadAgainOrAreRefused)
{
    struct SName {
        const char* what;
        std::u16string text;
        // Empty when refused.
        std::string registered;
    };
    // U+0141 has the low byte 0x41, the letter A, so the name becomes "Ait". U+0100 and U+6C00
    // both have the low byte 0, which would end the name at that point.
    const SName names[] = {
        {"ASCII", u"lit", "lit"},
        {"Latin-1", u"caf\u00E9", "caf\xE9"},
        {"above 0xFF, low byte not 0", u"\u0141it", "Ait"},
        {"U+0100 first", u"\u0100lit", ""},
        {"U+0100 inside", u"li\u0100t", ""},
        {"U+6C00 first", u"\u6C00it", ""},
        {"U+6C00 inside", u"l\u6C00it", ""},
    };
    // A file as the manager writes it, with the name to be replaced.
    ASSERT_TRUE(manager.serializeShader(makeShader("placeholder").get(), "template"));
    const std::string templateBytes = testsupport::readFile(diskFile("template.shd"));
    // Searched for in the encoding the file uses. As plain ASCII the name would not be found.
    const std::string placeholder = testsupport::utf16le(u"placeholder");
    const std::size_t at = templateBytes.find(placeholder);
    ASSERT_NE(at, std::string::npos);
    const std::uint32_t mask = (1u << EVA_POSITION) | (1u << EVA_COLOR0);

    for (const SName& name : names) {
        SCOPED_TRACE(name.what);
        log.clear();
        // Each round starts from the untouched template, so the offset found above stays right
        // even though the names differ in length.
        std::string bytes = templateBytes;
        bytes.replace(at, placeholder.size(), testsupport::utf16le(name.text));
        root.write("in.shd", bytes);
        if (name.registered.empty()) {
            EXPECT_FALSE(manager.loadShader("in.shd"));
            EXPECT_EQ(log.texts(), (std::vector<std::string>{
                                       "IShaderManager::loadShader: in.shd: no shader name"}));
            EXPECT_EQ(manager.getShaderCount(), 0);
            continue;
        }
        ASSERT_TRUE(manager.loadShader("in.shd"));
        const boost::intrusive_ptr<IShader> loaded = manager.getShader(name.registered.c_str());
        ASSERT_NE(loaded, nullptr);
        // Built from pointer and length, so a NUL inside the name would show up and not silently
        // end the comparison.
        EXPECT_EQ(std::string(loaded->getName().c_str(), loaded->getName().size()),
                  name.registered);
        ASSERT_TRUE(manager.serializeShader(loaded.get(), "out"));
        // The saved file carries the same shader name, which would be refused while the first one
        // is registered. The local pointer keeps that shader alive for the comparison below.
        manager.forgetAll();
        ASSERT_TRUE(manager.loadShader("out.shd"));
        const boost::intrusive_ptr<IShader> again = manager.getShader(name.registered.c_str());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getName(), loaded->getName());
        EXPECT_EQ(again->getVertexAttributeMask(), mask);
        EXPECT_EQ(manager.getShaderCount(), 1);
        EXPECT_EQ(log.count(), 0u);
        // Leaves the registry empty for the next round, whose shader count is expected to be 0 or
        // 1.
        manager.forgetAll();
    }
}

// The file name only locates the description. Shaders must be looked up by the name written inside
// it.
TEST_F(ShaderManagerTest, TheShaderIsRegisteredUnderTheNameInTheFile)
{
    ASSERT_TRUE(manager.serializeShader(makeShader("inner").get(), "outer"));
    ASSERT_TRUE(manager.loadShader("outer.shd"));
    EXPECT_NE(manager.getShader("inner"), nullptr);
    EXPECT_EQ(manager.getShader("outer.shd"), nullptr);
}

// Three files share the name s.shd but hold different shader names, so the name that gets
// registered tells which file was read. The root was added by init and is searched as well, yet
// "two", added last, wins. The missing directory in between does not stop the search.
TEST_F(ShaderManagerTest, TheLastSearchDirectoryWithTheFileWins)
{
    root.makeDir("one");
    root.makeDir("two");
    manager.searchDirectories().push_back("one");
    manager.searchDirectories().push_back("missing");
    manager.searchDirectories().push_back("two");
    ASSERT_TRUE(manager.serializeShader(makeShader("top").get(), "s"));
    ASSERT_TRUE(manager.serializeShader(makeShader("first").get(), "one/s"));
    ASSERT_TRUE(manager.serializeShader(makeShader("second").get(), "two/s"));
    ASSERT_TRUE(manager.loadShader("s.shd"));
    EXPECT_NE(manager.getShader("second"), nullptr);
    EXPECT_EQ(manager.getShaderCount(), 1);
}

struct SRefusedName {
    const char* name;
    const char* line;
};

TEST_F(ShaderManagerTest, LoadingRefusesNamesOfOtherFilesAndOutsideTheDataRoot)
{
    // Every refused file exists, so only the name refuses it.
    root.write("a.xml", "<attributes/>");
    root.write("shd", "<attributes/>");
    root.write("ashd", "<attributes/>");
    const testsupport::TempDir outside;
    outside.write("x.shd", "<attributes/>");
    // Goes up one level and down into the other directory, so it is a relative path to an existing
    // file when both temporary directories have the same parent.
    const std::string upward =
        "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/x.shd";
    const std::vector<std::string> names = {
        "a.xml", "shd", "ashd", upward, outside.file("x.shd"), "", "sub/../../x.shd"};
    // In the same order as the names above. "shd" and "ashd" show that the dot is required, and
    // the last name shows that the path is followed as a whole: it goes down one level and then up
    // two.
    const std::vector<std::string> lines = {
        "IShaderManager::loadShader: a.xml: not a .shd file name",
        "IShaderManager::loadShader: shd: not a .shd file name",
        "IShaderManager::loadShader: ashd: not a .shd file name",
        "IShaderManager::loadShader: " + upward + ": name leaves the data root",
        "IShaderManager::loadShader: " + outside.file("x.shd") + ": absolute name refused",
        "IShaderManager::loadShader: : empty name",
        "IShaderManager::loadShader: sub/../../x.shd: name leaves the data root"};
    for (const std::string& name : names)
        EXPECT_FALSE(manager.loadShader(name.c_str())) << name;
    // A null name is handled like an empty one, but the log prints it as "(no name)" where the
    // empty one leaves a gap.
    EXPECT_FALSE(manager.loadShader(nullptr));
    std::vector<std::string> expected = lines;
    expected.push_back("IShaderManager::loadShader: (no name): empty name");
    EXPECT_EQ(log.texts(), expected);
    EXPECT_EQ(manager.getShaderCount(), 0);
}

// Saving applies the same path rules as loading. It also refuses a null shader and an overlong
// path, and does not create folders that are missing.
TEST_F(ShaderManagerTest, SavingRefusesNamesOutsideTheDataRoot)
{
    const boost::intrusive_ptr<CTestShader> shader = makeShader("s");
    EXPECT_FALSE(manager.serializeShader(shader.get(), "../escape"));
    EXPECT_FALSE(manager.serializeShader(shader.get(), "/tmp/escape"));
    EXPECT_FALSE(manager.serializeShader(nullptr, "x"));
    // The name alone is 300 characters, and it appears in the log uncut.
    EXPECT_FALSE(manager.serializeShader(shader.get(), std::string(300, 'n').c_str()));
    EXPECT_FALSE(manager.serializeShader(shader.get(), "no/such/folder/s"));
    const std::vector<std::string> expected = {
        "IShaderManager::serializeShader: ../escape: name leaves the data root",
        "IShaderManager::serializeShader: /tmp/escape: absolute name refused",
        "IShaderManager::serializeShader: x: no shader",
        "IShaderManager::serializeShader: " + std::string(300, 'n') + ": path too long",
        "IShaderManager::serializeShader: no/such/folder/s: the file cannot be created"};
    EXPECT_EQ(log.texts(), expected);
}

// The name passes the checks on its form, so the failure comes from the search, and it leaves
// exactly one log line.
TEST_F(ShaderManagerTest, AMissingFileIsAFailure)
{
    EXPECT_FALSE(manager.loadShader("nothing.shd"));
    EXPECT_EQ(
        log.texts(),
        (std::vector<std::string>{
            "IShaderManager::loadShader: nothing.shd: no such file in the search directories"}));
}

TEST_F(ShaderManagerTest, AManagerWithoutAFileSystemSavesAndLoadsNothing)
{
    // init is not called, so this manager has no driver to get a file system from. The shader has
    // one, but it is the manager's that counts.
    CNullShaderManager lone;
    const boost::intrusive_ptr<CTestShader> shader = makeShader("s");
    EXPECT_FALSE(lone.serializeShader(shader.get(), "s"));
    EXPECT_FALSE(lone.loadShader("s.shd"));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"IShaderManager::serializeShader: s: no file system",
                                        "IShaderManager::loadShader: s.shd: no file system"}));
}

}  // namespace

// Technique maps read from "TALVEKTECHNIQUEMAPS" files: declarations and uses, the wildcards,
// the escaped "\*", the default group, the stored block (pointer table, tables, names), every
// error line with its tag and detail and the skipping it causes, effect files named by "url"
// (through a factory that builds with the renderer builder), bad and cut files, and materials
// drawing through an active map.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MaterialTestSupport.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

using namespace materialtest;
using Tables = std::vector<std::vector<int>>;

// Loads technique maps from XML text into the renderer manager and compares the stored tables, the
// names and the log lines with what is expected. The fixture first builds renderer R with
// techniques a, b, c and renderer S with a, x, which gives tables of five entries: R's at 0 to 2
// and S's at 3 and 4. An entry holds the index, within its own renderer, of the technique to draw
// with, so a table without rules reads 0 1 2 0 1. A load lays out the renderers that exist when it
// starts, so the order of building and loading decides which of them can be mapped.
std::string fixture(const char* name)
{
    std::ifstream in(testsupport::testSourceDir() + "/talvek/video/techniquemaps/" + name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the effect it is asked for with the builder: one technique "only".
class CBuildingFactory : public collada::CColladaFactory {
public:
    explicit CBuildingFactory(const ShaderPtr& shader) : m_shader(shader) {}
    boost::intrusive_ptr<CMaterialRenderer>
    createMaterialRenderer(const collada::CColladaDatabase&, IVideoDriver* driver,
                           const collada::SEffect* effect, collada::CRootSceneNode*) override
    {
        // Counts the requests that reach the factory, so that a test can tell a renderer built now
        // from one found already built.
        ++built;
        // The renderer goes into the manager of the driver passed in, which is the same manager
        // that is busy loading the maps.
        Manager& manager = *driver->getMaterialRendererManager();
        // The effect's ID becomes the renderer's name, which is how the next load finds it without
        // asking the factory again.
        manager.beginMaterialRenderer(effect->Id.c_str(), true);
        manager.beginTechnique("only", true);
        manager.addRenderPass(m_shader, detail::renderpass::SRenderState());
        manager.endTechnique(true, 0);
        // Ending the renderer gives its ID, and the manager turns that into the pointer the loader
        // expects.
        return manager.getRenderer(manager.endMaterialRenderer());
    }
    int built = 0;

private:
    ShaderPtr m_shader;
};

class TechniqueMaps : public MaterialEngineTest {
protected:
    TechniqueMaps()
    {
        // The shader comes first because buildNamed puts it into the passes it adds.
        shader = addShader("s", {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4)});
        // R has to be built before S: the build order gives R offset 0 and S offset 3, and the
        // expected tables rest on that.
        r = renderer(buildNamed("R", {"a", "b", "c"}));
        s = renderer(buildNamed("S", {"a", "x"}));
    }

    // Builds a renderer with one single-pass technique for each name. A technique's index is its
    // position in the list, so in R the name c stands for 2. Returns the new renderer's ID.
    std::uint16_t buildNamed(const char* name, std::vector<const char*> techniques)
    {
        Manager& m = driver.renderers();
        EXPECT_TRUE(m.beginMaterialRenderer(name, true));
        for (const char* technique : techniques) {
            EXPECT_TRUE(m.beginTechnique(technique, true));
            EXPECT_TRUE(m.addRenderPass(shader, detail::renderpass::SRenderState()));
            EXPECT_TRUE(m.endTechnique(true, 0));
        }
        return m.endMaterialRenderer();
    }

    bool load(const std::string& text, collada::CColladaFactory* factory = nullptr)
    {
        // The file reads straight from the string's bytes, so the text has to outlive it. It does,
        // since the file is dropped before this function returns.
        io::IReadFile* file = io::createMemoryReadFile(
            const_cast<char*>(text.data()), static_cast<long>(text.size()), "maps.xml", false);
        const bool loaded = driver.renderers().loadMaterialTechniqueMaps(file, factory);
        // Gives up the reference that createMemoryReadFile returned. The result is kept first
        // because the load still needs the file.
        file->drop();
        return loaded;
    }
    // Puts the root element around the body, so that the cases can hold just the elements under
    // test.
    bool loadBody(const std::string& body, collada::CColladaFactory* factory = nullptr)
    {
        return load("<TALVEKTECHNIQUEMAPS>" + body + "</TALVEKTECHNIQUEMAPS>", factory);
    }

    // Every map's group tables, -1 standing for a null pointer entry and a row per (map, group).
    Tables tables() const
    {
        const Manager& m = driver.renderers();
        Tables result;
        for (std::uint32_t map = 0; map < m.getTechniqueMapCount(); ++map) {
            // A map's row has one table pointer for each group, and a pointer is null where the
            // map says nothing about that group.
            const unsigned char* const* row = m.getTechniqueMapRow(map);
            for (std::uint32_t group = 0; group < m.getTechniqueGroupCount(); ++group) {
                std::vector<int> table;
                // The test for null must come before the entries are read. A lone -1 cannot be
                // mistaken for a real table, whose entries are unsigned bytes.
                if (!row[group])
                    table.push_back(-1);
                else
                    for (std::uint32_t i = 0; i < m.getTechniqueTotal(); ++i)
                        table.push_back(row[group][i]);
                // Rows come out map by map: with three groups, map 1 and group 2 land at 1 * 3 + 2
                // = 5.
                result.push_back(table);
            }
        }
        return result;
    }

    ShaderPtr shader;
    RendererPtr r;
    RendererPtr s;
};

// The table with no rule applied: R's three techniques, then S's two, counted from 0 again because
// entries are local to their renderer.
const std::vector<int> Identity = {0, 1, 2, 0, 1};

TEST_F(TechniqueMaps, FixturesAreWellFormedXml)
{
    for (const char* name : {"basic.xml", "features.xml"}) {
        const std::string path =
            testsupport::testSourceDir() + "/talvek/video/techniquemaps/" + name;
        // Needs xmllint on the machine, as a command that cannot be run does not give 0 and fails
        // the test too.
        EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(path)), 0)
            << name;
    }
}

TEST_F(TechniqueMaps, ARuleRedirectsOneTechniqueOfOneKey)
{
    log.clear();
    ASSERT_TRUE(load(fixture("basic.xml")));
    // The streamed text is evaluated only when the check fails, and then there is at least one
    // line, so front is never called on an empty list.
    EXPECT_EQ(log.count(), 0u) << log.texts().front();
    const Manager& m = driver.renderers();
    EXPECT_EQ(m.getTechniqueTotal(), 5u);
    EXPECT_EQ(m.getTechniqueMapOffset(r->getID()), 0);
    EXPECT_EQ(m.getTechniqueMapOffset(s->getID()), 3);
    ASSERT_EQ(m.getTechniqueMapCount(), 1u);
    ASSERT_EQ(m.getTechniqueGroupCount(), 2u);
    // The first row is the default group, left alone. In the second, entry 0 (R's a) becomes 1
    // (b), while S's a at entry 3 stays 0 because the rule names one renderer.
    EXPECT_EQ(tables(), (Tables{Identity, {1, 1, 2, 0, 1}}));
    EXPECT_STREQ(m.getMapName(0), "m");
    EXPECT_STREQ(m.getGroupName(0), "default");
    EXPECT_STREQ(m.getGroupName(1), "g");
    // Maps and groups are numbered separately. The default group takes group 0, so the first group
    // the file names gets 1.
    EXPECT_EQ(m.getNameID("m", Manager::EMG_MAP), 0);
    EXPECT_EQ(m.getNameID("g", Manager::EMG_GROUP), 1);
    EXPECT_EQ(m.getNameID("never", Manager::EMG_GROUP), -1);
    // Asking for an unknown name must not create a shared string for it.
    EXPECT_EQ(core::SSharedString::SData::get("never", false), nullptr);
}

TEST_F(TechniqueMaps, WildcardsEscapesAndTheDefaultGroup)
{
    log.clear();
    ASSERT_TRUE(load(fixture("features.xml")));
    EXPECT_EQ(log.count(), 0u) << log.texts().front();
    const Manager& m = driver.renderers();
    ASSERT_EQ(m.getTechniqueMapCount(), 2u);
    ASSERT_EQ(m.getTechniqueGroupCount(), 3u);
    // The file names its own default group, which takes slot 0; the name "default" is then
    // unknown, as checked below.
    EXPECT_STREQ(m.getGroupName(0), "base");
    // This group is really called "*": it comes from the escaped form and is not the wildcard.
    EXPECT_STREQ(m.getGroupName(1), "*");
    EXPECT_STREQ(m.getGroupName(2), "g");
    EXPECT_STREQ(m.getMapName(0), "low");
    EXPECT_STREQ(m.getMapName(1), "high");
    EXPECT_EQ(m.getNameID("default", Manager::EMG_GROUP), -1);
    // Entry 3 is S's a, sent to 1 (x). R's entries keep their own indices.
    const std::vector<int> mapped = {0, 1, 2, 1, 1};
    // On top of that, R's three techniques all go to 2 (c).
    const std::vector<int> both = {2, 2, 2, 1, 1};
    // Three rows for "low", then the same three for "high". The -1 in the middle is the group "*",
    // for which neither map has a table.
    EXPECT_EQ(tables(), (Tables{mapped, {-1}, both, mapped, {-1}, both}));
}

TEST_F(TechniqueMaps, ErrorsNameTheirTagAndSkipTheirElement)
{
    // The document is loaded ahead of the cases so that urls naming fx.bdae find a file holding
    // effect R, while missing.bdae has none.
    collada::CResFileManager files(nullptr);
    ASSERT_TRUE(testsupport::loadDocument(files, "fx.bdae", testsupport::effectsDocument({"R"})));
    // Opens map m and group g for the cases whose error lies deeper. These still get a table, so
    // the case can check what the error left in it.
    const std::string scope = "<map id=\"m\"><group ref=\"g\">";
    const std::string end = "</group></map>";
    // One faulty body with the exact log lines it must give, in order. An empty table means that
    // the case leaves no (m, g) pair to look at.
    struct SCase {
        std::string body;
        std::vector<std::string> lines;
        // The table of (m, g) afterwards, when the case has one.
        std::vector<int> table = {};
    };
    // R's a redirected to b, which shows that the rule after a faulty element was still applied.
    const std::vector<int> redirected = {1, 1, 2, 0, 1};
    const std::vector<SCase> cases = {
        {"<map id=\"m\"/><default_group id=\"x\"/>", {"default_group: misplaced default_group"}},
        {"<default_group id=\"*\"/>", {"default_group: wildcard not allowed"}},
        {"<default_group id=\"a\"/><default_group id=\"b\"/>",
         {"default_group: misplaced default_group"}},
        {"<map/>", {"map: missing id attribute"}},
        {"<map id=\"\"/>", {"map: empty id attribute"}},
        {"<map id=\"m\"><group/></map>", {"group: missing ref attribute"}},
        {"<map id=\"m\"><group ref=\"\"/></map>", {"group: empty ref attribute"}},
        {"<map id=\"m\"><map ref=\"n\"/></map>", {"map: presence in wrong scope"}},
        {scope + "<rule from=\"a\" to=\"b\"/>" + end, {"rule: presence in wrong scope"}, Identity},
        {scope + "<renderer ref=\"nope\"><rule from=\"a\" to=\"b\"/></renderer>" + end,
         {"renderer: renderer not found:nope"},
         Identity},
        {scope + "<renderer/>" + end, {"renderer: missing url or ref attribute"}, Identity},
        // The inner renderer's end ends the renderer scope: the rule stands outside one.
        {scope + "<renderer ref=\"R\"><renderer ref=\"S\"/><rule from=\"a\" to=\"b\"/></renderer>" +
             end,
         {"renderer: presence in wrong scope", "rule: presence in wrong scope"},
         Identity},
        {scope + "<renderer ref=\"R\"><rule/><rule from=\"a\"/></renderer>" + end,
         {"rule: missing rule attribute:from", "rule: missing rule attribute:to"},
         Identity},
        {scope + "<renderer ref=\"R\"><rule from=\"zz\" to=\"b\"/></renderer>" + end,
         {"rule: unknown technique name:zz in renderer R"},
         Identity},
        // The resource-file manager reports the missing file first.
        {scope + "<renderer url=\"missing.bdae#Q\"/>" + end,
         {"- Error - File not found   -", "missing.bdae", "----------------------------",
          "renderer: effect file not found:missing.bdae"},
         Identity},
        {scope + "<renderer url=\"../fx.bdae#Q\"/>" + end,
         {"renderer: effect file name leaves the data root:../fx.bdae"},
         Identity},
        {scope + "<renderer url=\"fx.bdae\"/>" + end,
         {"renderer: renderer not found:fx.bdae"},
         Identity},
        {scope + "<renderer url=\"fx.bdae#Q\"/>" + end,
         {"renderer: renderer not found:Q"},
         Identity},
        // An error in a self-closing element ends with it; the next renderer is read.
        {scope + "<renderer ref=\"nope\"/><renderer url=\"fx.bdae#R\"><rule from=\"a\" to=\"b\"/>" +
             "</renderer>" + end,
         {"renderer: renderer not found:nope"},
         redirected},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.body);
        log.clear();
        // A faulty element is logged and skipped, but the load as a whole still succeeds.
        EXPECT_TRUE(loadBody(c.body));
        EXPECT_EQ(log.texts(), c.lines);
        if (!c.table.empty()) {
            const Manager& m = driver.renderers();
            // The IDs are looked up anew for each case, because every load replaces the names and
            // tables of the one before.
            const int map = m.getNameID("m", Manager::EMG_MAP);
            const int group = m.getNameID("g", Manager::EMG_GROUP);
            ASSERT_GE(map, 0);
            ASSERT_GE(group, 0);
            // The pointer leads to one byte per technique. It is checked for null first, since the
            // comparison below reads getTechniqueTotal() bytes from it.
            const unsigned char* table = m.getTechniqueMapRow(std::uint32_t(map))[group];
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(std::vector<int>(table, table + m.getTechniqueTotal()), c.table);
        }
    }
}

TEST_F(TechniqueMaps, EffectFilesAreBuiltThroughTheFactory)
{
    collada::CResFileManager files(nullptr);
    // Only the document is loaded here. No renderer called Fresh exists yet, so the first load has
    // to turn to the factory.
    ASSERT_TRUE(
        testsupport::loadDocument(files, "fx.bdae", testsupport::effectsDocument({"Fresh"})));
    CBuildingFactory factory(shader);
    log.clear();
    EXPECT_TRUE(loadBody("<map id=\"m\"><group ref=\"g\"><renderer url=\"fx.bdae#Fresh\">"
                         "<rule from=\"only\" to=\"only\"/></renderer></group></map>",
                         &factory));
    EXPECT_EQ(factory.built, 1);
    const std::uint16_t fresh = driver.renderers().getRendererId("Fresh");
    // 0xFFFF is the answer for an unknown name. The test stops on it, because the ID is used to
    // ask for an offset below.
    ASSERT_NE(fresh, 0xFFFF);
    // Made while the tables were being filled, it has no place in them.
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "renderer: renderer made while loading has no technique map:Fresh"});
    EXPECT_EQ(driver.renderers().getTechniqueMapOffset(fresh), -1);

    // The next load finds it built and lays it out.
    log.clear();
    EXPECT_TRUE(loadBody("<map id=\"m\"><group ref=\"g\"><renderer url=\"fx.bdae#Fresh\">"
                         "<rule from=\"only\" to=\"only\"/></renderer></group></map>",
                         &factory));
    // Still one: the renderer is now found by name, so the factory is not asked a second time.
    EXPECT_EQ(factory.built, 1);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_GE(driver.renderers().getTechniqueMapOffset(fresh), 0);
}

TEST_F(TechniqueMaps, OnlyTheRootMakesAFileAndARootAloneClearsTheNames)
{
    // Something has to be stored first, so that the check after the refused loads can tell kept
    // maps from cleared ones.
    ASSERT_TRUE(load(fixture("basic.xml")));
    log.clear();
    EXPECT_FALSE(load(""));
    EXPECT_FALSE(load("<?xml version=\"1.0\"?><!-- nothing -->"));
    EXPECT_FALSE(load("<attributes/>"));
    EXPECT_FALSE(
        driver.renderers().loadMaterialTechniqueMaps(static_cast<io::IReadFile*>(nullptr)));
    // The empty text gives the first two lines, the file with only a comment the third and the
    // wrong root the fourth. The null file is refused without a line.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"CXMLReaderImpl::readFile: the source gave no "
                                                     "text",
                                                     "empty document", "empty document",
                                                     "not a Talvek Technique Maps file"}));
    // A failed load keeps what was stored.
    EXPECT_EQ(driver.renderers().getTechniqueMapCount(), 1u);

    // An empty root is a valid file with no maps, so unlike a refused load it replaces what was
    // stored, and even the default group's name is gone.
    EXPECT_TRUE(load("<TALVEKTECHNIQUEMAPS/>"));
    EXPECT_EQ(driver.renderers().getTechniqueMapCount(), 0u);
    EXPECT_EQ(driver.renderers().getNameID("default", Manager::EMG_GROUP), -1);
    // A root written as a start and an end tag must act like the self-closing one.
    EXPECT_TRUE(load("<TALVEKTECHNIQUEMAPS></TALVEKTECHNIQUEMAPS>"));
    EXPECT_EQ(driver.renderers().getNameID("default", Manager::EMG_GROUP), -1);
}

TEST_F(TechniqueMaps, CutAndOversizedFilesStillEndWell)
{
    const std::string text = fixture("features.xml");
    // Tries every prefix, from no text up to and including the whole file. The results are not
    // checked, since a cut may fall before or after the root; what counts is that each load
    // returns.
    for (std::size_t length = 0; length <= text.size(); ++length)
        load(text.substr(0, length));
    // A name of 1316 characters, used for the map, the group and the renderer alike.
    const std::string longName(1016 + 300, 'n');
    log.clear();
    EXPECT_TRUE(loadBody("<map id=\"" + longName + "\"><group ref=\"" + longName +
                         "\"><renderer ref=\"" + longName + "\"/></group></map>"));
    // The name must appear in the line at its full length, not cut short.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"renderer: renderer not found:" + longName});
    // The map was declared before the faulty renderer, so it keeps its place and its long name can
    // be looked up.
    EXPECT_EQ(driver.renderers().getNameID(longName.c_str(), Manager::EMG_MAP), 0);
}

TEST_F(TechniqueMaps, MaterialsDrawWithTheActiveMap)
{
    ASSERT_TRUE(load(fixture("features.xml")));
    // Built after the load on purpose: the tables have no entries for this renderer.
    const RendererPtr later = renderer(buildNamed("Later", {"p", "q"}));
    const MaterialPtr material = CMaterial::allocate(r);
    const MaterialPtr unmapped = CMaterial::allocate(later);
    // Base technique 1 is q. A value other than 0 shows that the material keeps its own choice and
    // is not simply reset.
    unmapped->setBaseTechnique(1);
    const Manager& m = driver.renderers();
    // No map is active yet, so the material answers with its base technique, a.
    EXPECT_EQ(material->getTechnique(), 0);
    // Row 1 is the map "high". From here on, a material's group picks the table within that row.
    driver.setActiveTechniqueMap(&m, m.getTechniqueMapRow(1));
    EXPECT_EQ(material->getTechnique(), 0);  // group "base": a stays a
    material->setTechniqueMapGroup(2);
    EXPECT_EQ(material->getTechnique(), 2);  // group "g": everything to c
    material->setTechniqueMapGroup(1);
    EXPECT_EQ(material->getTechnique(), 0);  // "*" has no table in "high"
    material->setTechniqueMapGroup(200);
    EXPECT_EQ(material->getTechnique(), 0);  // past the groups
    EXPECT_EQ(unmapped->getTechnique(), 1);  // made after the load
    // A new load deactivates the map.
    ASSERT_TRUE(load(fixture("basic.xml")));
    // The active row belonged to the maps this load replaced, so the driver must not go on
    // pointing at it.
    EXPECT_EQ(driver.getActiveTechniqueMap().Table, nullptr);
}

}  // namespace

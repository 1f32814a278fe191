// The menu stack against stack_model.py (written from the engine's rules, not from our code):
// pushes that hide or keep the lower menus, refused pushes of the same name and past 16 levels,
// pops that show lower menus down to the first one hidden by its upper push, switches. Also:
// only the top menu updates, every visible level draws bottom first, a popped menu whose widget
// is running is destroyed after the update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudEngineTestSupport.h"
#include "databuild/HudRes.h"
#include "devtools/databuild/KitSupport.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/LevelFixture.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudStructs.h"
#include "menus/Hud/HudWidget.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace databuild;

// Resource number of menu A. The tests push kFirstMenu + k, so the numbers here and in menuFiles()
// must move together.
constexpr int kFirstMenu = 4100;
// The number of different menu names. There is one more resource than that.
constexpr int kMenus = 6;

std::string menuName(int k)
{
    return std::string("Menu_") + static_cast<char>('A' + k);
}

// Menus A to F at 4100 to 4105, each a root with one button; menu A again at 4106.
std::vector<RootFile> menuFiles()
{
    // The loop runs up to and including kMenus: at k = 6 the remainder is 0, which gives the
    // second resource named Menu_A. With it a push can bring a known name under another resource
    // number.
    std::vector<RootFile> files;
    for (int k = 0; k <= kMenus; ++k) {
        HudNode root = hudSampleNode(0, "root");
        // Set directly and not through hudSampleNode(), which would append the type code. The root
        // is therefore "Menu_A", while its button becomes "button_Menu_A_0".
        root.common.name = menuName(k % kMenus);
        root.children.push_back(hudSampleNode(0, "button_" + menuName(k % kMenus)));
        files.push_back(gameplaytest::resource(kFirstMenu + k, writeHudNode(root)));
    }
    return files;
}

// Writes the stack as JSON, bottom level first, each level as name, visible, hides the lower ones,
// for example ["Menu_B",true,false]. The result is compared with the model's output as text, so
// the spelling and the absence of spaces matter. Names are not escaped, which the menu names here
// do not need.
std::string levelsOf(const HudEngine& engine)
{
    std::string out = "[";
    for (int level = 0; level < engine.Size(); ++level) {
        const HudWidget* root = engine.GetLevel(level);
        out += std::string(level ? "," : "") + "[\"" + root->GetName() + "\"," +
               (root->IsVisible() ? "true" : "false") + "," +
               (engine.HidesLower(level) ? "true" : "false") + "]";
    }
    return out + "]";
}

// One step for the engine and the model alike. The flag `keep` counts for a push and a switch
// only.
struct Operation {
    const char* kind;
    int menu;  // index of the menu, -1 none
    bool keep;
};

// Turns the steps into the model's input. {"push", 6, true} becomes ["push","Menu_A",true] and
// {"pop", -1, false} becomes ["pop"]. The model is given names, not resource numbers, so index 6
// is folded back to menu A.
std::string modelJson(const std::vector<Operation>& operations)
{
    std::string out = "[";
    for (size_t k = 0; k < operations.size(); ++k) {
        const Operation& op = operations[k];
        out += k ? "," : "";
        out += "[\"" + std::string(op.kind) + "\"";
        if (op.menu >= 0)
            out += ",\"" + menuName(op.menu % kMenus) + "\"," + (op.keep ? "true" : "false");
        out += "]";
    }
    return out + "]";
}

// Gives every test its own level data with the menu resources added. GoogleTest creates a new
// fixture object for each test, so nothing is carried over from one to the next.
class HudEngineStack : public ::testing::Test {
protected:
    // The check stands here and not in a constructor because a fatal assertion has to return from
    // a void function. When it fails, GoogleTest does not run the test body.
    void SetUp() override { ASSERT_TRUE(root.ok()) << root.error(); }

    gameplaytest::LevelRoot root{testLevel(), menuFiles()};
};

// The model runs once over the whole list, then the engine takes the same steps. After each step
// the result and the complete stack are written down, so a wrong flag on a lower level shows even
// when the top is right.
TEST_F(HudEngineStack, PushesPopsAndSwitchesLeaveWhatTheModelLeaves)
{
    // The 19 pushes in a row from {"push", 6, true} on are more than the 16 levels, so the last of
    // them must be refused. Neighbours in that run have different names, which leaves the limit as
    // the reason. Near the end a pop meets the stack that popall has just emptied, and a push then
    // starts it again.
    const std::vector<Operation> operations = {
        {"push", 0, false},  {"push", 0, true},    {"push", 1, true},     {"push", 2, false},
        {"push", 3, true},   {"pop", -1, false},   {"pop", -1, false},    {"pop", -1, false},
        {"push", 1, false},  {"push", 2, true},    {"push", 3, true},     {"pop", -1, false},
        {"switch", 4, true}, {"switch", 4, false}, {"push", 5, false},    {"popunder", -1, false},
        {"pop", -1, false},  {"pop", -1, false},   {"push", 6, true},     {"push", 1, false},
        {"push", 2, true},   {"push", 3, false},   {"push", 4, true},     {"push", 5, true},
        {"push", 0, false},  {"push", 1, true},    {"push", 2, true},     {"push", 3, false},
        {"push", 4, true},   {"push", 5, false},   {"push", 0, true},     {"push", 1, true},
        {"push", 2, false},  {"push", 3, true},    {"push", 4, true},     {"push", 5, true},
        {"push", 0, true},   {"pop", -1, false},   {"pop", -1, false},    {"pop", -1, false},
        {"pop", -1, false},  {"switch", 2, true},  {"popall", -1, false}, {"pop", -1, false},
        {"push", 3, true}};
    // The JSON goes to Python as one command line argument. It holds quotes and brackets, so it
    // must be quoted for the shell.
    const std::string model = testsupport::commandOutput(
        std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(TEST_SOURCE_DIR "/game/menus/Hud/engine/stack_model.py") + " " +
        testsupport::shellQuote(modelJson(operations)));

    HudEngine engine;
    std::string ours = "[";
    for (size_t k = 0; k < operations.size(); ++k) {
        const Operation& op = operations[k];
        // A std::string, so that the comparisons below look at the text and not at the pointers.
        const std::string kind = op.kind;
        // Steps that return nothing are recorded as null. Push and Switch overwrite this with
        // their number.
        std::string result = "null";
        if (kind == "push")
            result = std::to_string(engine.Push(kFirstMenu + op.menu, op.keep, 0));
        else if (kind == "switch")
            result = std::to_string(engine.Switch(kFirstMenu + op.menu, op.keep, 0));
        else if (kind == "pop")
            engine.Pop();
        else if (kind == "popall")
            engine.PopAll();
        else
            engine.PopAllUnderRoot();
        ours += std::string(k ? "," : "") + "{\"result\":" + result +
                ",\"levels\":" + levelsOf(engine) + "}";
    }
    // The model's output ends in a newline, and the comparison is exact.
    ours += "]\n";
    EXPECT_EQ(ours, model);
}

TEST_F(HudEngineStack, ASeventeenthPushIsRefusedWithALine)
{
    HudEngine engine;
    // Menus A and B take turns, so no push meets its own name on top. Sixteen pushes end with
    // level 15, an odd one, which puts Menu_B on top.
    for (int level = 0; level < HudEngine::kMaxStack; ++level)
        ASSERT_EQ(engine.Push(kFirstMenu + level % 2, true, 0), 1) << level;
    testsupport::LogCapture log;
    // Menu C differs from the Menu_B on top, so only the full stack can be the reason for the
    // refusal.
    EXPECT_EQ(engine.Push(kFirstMenu + 2, true, 0), 0);
    EXPECT_EQ(engine.Size(), HudEngine::kMaxStack);
    // The refused push must leave the old top where it was, not just the old size.
    EXPECT_STREQ(engine.GetRoot()->GetName(), "Menu_B");
    EXPECT_EQ(gamelog::lines(log),
              std::vector<std::string>{"HudEngine::Push: the menu stack holds 16 levels; "
                                       "resource 4102 not pushed"});
}

TEST_F(HudEngineStack, EmptyStackAnswersWithNothing)
{
    HudEngine engine;
    EXPECT_TRUE(engine.IsEmpty());
    EXPECT_EQ(engine.GetRoot(), nullptr);
    EXPECT_EQ(engine.FindWidgetByName("button_Menu_A_0"), nullptr);
    // From here on the calls have no result to check. They must simply get through without a root
    // and leave the size at 0.
    engine.Pop();
    engine.PopAllUnderRoot();
    engine.Update(16);
    engine.Render();
    EXPECT_EQ(engine.Size(), 0);
}

TEST_F(HudEngineStack, AMissingResourceBuildsNothingWithALine)
{
    HudEngine engine;
    testsupport::LogCapture log;
    // No menu is stored under 4999. The stream reports that first and the builder second, and the
    // push returns 0 without adding a level.
    EXPECT_EQ(engine.Push(4999, false, 0), 0);
    EXPECT_TRUE(engine.IsEmpty());
    EXPECT_EQ(gamelog::lines(log),
              (std::vector<std::string>{"ResStream: no resource 4999",
                                        "HudEngine::CreateAndLoadWidget: resource 4999 is missing "
                                        "or empty"}));
}

// A root that counts its updates and draws, and can pop its own menu from inside its update.
class CountingRoot : public HudWidget {
public:
    // Fills the widget the way a built one is filled: the kit writes a node of type code 0, the
    // game's descriptor reader reads it, and Load() takes it over. `destroyed` may be null when a
    // test does not care about the destruction.
    CountingRoot(HudEngine* engine, const char* name, int* destroyed)
        : HudWidget(0, engine), m_destroyed(destroyed)
    {
        HudNode node = hudSampleNode(0);
        node.common.name = name;
        std::vector<uint8_t> bytes = writeHudNode(node);
        // The buffer is handed a pointer into `bytes`, so `bytes` has to live until the descriptor
        // has been read.
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        Structs::HudWidgetPure descriptor;
        descriptor.Read(stream);
        Load(descriptor);
    }
    ~CountingRoot() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    void Update(int dt) override
    {
        // Counted before the pop, so the update in which the widget removes its own menu is
        // included.
        ++updates;
        if (popSelf) {
            m_engine->Pop();
            // Still alive here: the engine holds the tree until its update is over.
            aliveAfterPop = m_destroyed && *m_destroyed == 0;
        }
        // Runs on this same object after the pop. If Pop() destroyed the tree at once, this call
        // would use freed memory, which is what the engine's deferred destruction prevents.
        HudWidget::Update(dt);
    }
    void Render() override
    {
        // Recorded before the base class draws, so a parent stands in the list ahead of anything
        // drawn below it.
        renderOrder.push_back(GetName());
        HudWidget::Render();
    }

    int updates = 0;
    bool popSelf = false;
    // Outlives the widget: read after the engine destroyed it.
    static bool aliveAfterPop;
    // Shared by all roots, since the order between levels is what counts. It keeps its names from
    // test to test and has to be cleared before use.
    static std::vector<std::string> renderOrder;

private:
    // Belongs to the test and must stay valid until this widget is destroyed.
    int* m_destroyed;
};
std::vector<std::string> CountingRoot::renderOrder;
bool CountingRoot::aliveAfterPop = false;

TEST_F(HudEngineStack, OnlyTheTopUpdatesAndEveryVisibleLevelDrawsBottomFirst)
{
    HudEngine engine;
    // The roots are created with new and handed to the engine, which destroys them, so the test
    // deletes none of them.
    auto* bottom = new CountingRoot(&engine, "bottom", nullptr);
    auto* middle = new CountingRoot(&engine, "middle", nullptr);
    auto* top = new CountingRoot(&engine, "top", nullptr);
    ASSERT_EQ(engine.Push(bottom, false), 1);
    ASSERT_EQ(engine.Push(middle, false), 1);  // hides the bottom
    ASSERT_EQ(engine.Push(top, true), 1);      // keeps the middle visible
    CountingRoot::renderOrder.clear();
    for (int frame = 0; frame < 3; ++frame) {
        engine.Update(16);
        engine.Render();
    }
    // Three frames give three updates for the top and none for the middle, although the middle is
    // visible: being drawn and being updated are separate matters.
    EXPECT_EQ(top->updates, 3);
    EXPECT_EQ(middle->updates, 0);
    EXPECT_EQ(bottom->updates, 0);
    // Each frame adds "middle" and then "top". The bottom was hidden by the push of the middle,
    // and pushing the top with keep does not bring it back.
    EXPECT_EQ(CountingRoot::renderOrder,
              (std::vector<std::string>{"middle", "top", "middle", "top", "middle", "top"}));
}

TEST_F(HudEngineStack, AMenuPoppedByItsOwnWidgetGoesAtOnceAndIsDestroyedAfterTheUpdate)
{
    HudEngine engine;
    int destroyed = 0;
    auto* lower = new CountingRoot(&engine, "lower", nullptr);
    auto* upper = new CountingRoot(&engine, "upper", &destroyed);
    engine.Push(lower, false);
    engine.Push(upper, false);
    upper->popSelf = true;
    // A static that an earlier run may have left true, so it is reset before the update that sets
    // it.
    CountingRoot::aliveAfterPop = false;
    engine.Update(16);
    EXPECT_TRUE(CountingRoot::aliveAfterPop);
    // Destroyed once, and by the time Update() returns. `upper` must not be used from here on.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(engine.Size(), 1);
    EXPECT_EQ(engine.GetRoot(), lower);
    // The upper menu's push had hidden the lower one, so its pop has to show it again.
    EXPECT_TRUE(lower->IsVisible());
    // The lower menu is on top when the update ends, but it gets its first update only with the
    // next call.
    EXPECT_EQ(lower->updates, 0);
}

// The hold can be nested: Update() opens and closes one of its own inside the test's. The popped
// tree is destroyed when the outermost hold ends, not at the first end that comes along.
TEST_F(HudEngineStack, ADeferredPopOutsideTheUpdateDestroysAtTheOutermostEnd)
{
    HudEngine engine;
    int destroyed = 0;
    engine.Push(new CountingRoot(&engine, "lower", nullptr), false);
    engine.Push(new CountingRoot(&engine, "upper", &destroyed), false);
    engine.BeginDeferDestroy();
    engine.Pop();
    // The level leaves the stack at once. Only the destruction of its tree waits.
    EXPECT_EQ(engine.Size(), 1);
    engine.Update(16);  // nested inside the hold: the tree stays
    EXPECT_EQ(destroyed, 0);
    engine.EndDeferDestroy();
    EXPECT_EQ(destroyed, 1);
    // Unbalanced ends change nothing.
    engine.EndDeferDestroy();
    // Shows that the surplus end did no harm: a normal pop still empties the stack.
    engine.Pop();
    EXPECT_TRUE(engine.IsEmpty());
}

TEST_F(HudEngineStack, FindsSearchTheTopTreeOnly)
{
    HudEngine engine;
    engine.Push(kFirstMenu, false, 0);
    // Pushed with keep, so menu A remains visible. It is still not searched, because finds look at
    // the top level and not at what is on screen.
    engine.Push(kFirstMenu + 1, true, 0);
    EXPECT_NE(engine.FindWidgetByName("button_Menu_B_0"), nullptr);
    EXPECT_EQ(engine.FindWidgetByName("button_Menu_A_0"), nullptr);
    EXPECT_EQ(engine.FindWidgetByName(nullptr), nullptr);
    // The search begins with the root itself. The button has type code 0 too, but the root comes
    // first.
    EXPECT_EQ(engine.FindWidgetByType(0), engine.GetRoot());
    EXPECT_EQ(engine.FindWidgetByType(5), nullptr);
}

TEST_F(HudEngineStack, PrintAllStackLogsEveryLevelFromTheTopDown)
{
    HudEngine engine;
    engine.Push(kFirstMenu, false, 0);
    // Capturing starts after the push, so only the printout is compared.
    testsupport::LogCapture log;
    engine.PrintAllStack();
    std::vector<std::string> expected = {"Print All Widget Start"};
    // One menu fills level 0, so levels 15 down to 1 are reported as empty. With the opening and
    // closing lines and the two for level 0 that makes 19 lines.
    for (int level = HudEngine::kMaxStack - 1; level >= 1; --level)
        expected.push_back("Stack is NULL    " + std::to_string(level));
    expected.push_back("  Widget Stack Start   0");
    expected.push_back("  Widget Stack Finish   0");
    expected.push_back("Print All Widget Finish");
    EXPECT_EQ(gamelog::lines(log), expected);
}

}  // namespace

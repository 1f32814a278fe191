// The kit's state graphs against the independent reader (read_data.py graph): fields, owner
// tails, and the hooks that break a graph (counts, lengths, cuts), which the reader refuses.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "databuild/StateGraph.h"
#include "databuild/layout.h"
#include "devtools/databuild/KitSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace databuild;

// Each inner vector becomes one int list of the state. No hook (a written count or length) is set
// here, so the writer takes those numbers from the data itself.
GraphState record(int32_t type, int32_t sub, const std::string& name,
                  std::vector<std::vector<int32_t>> lists, std::vector<uint8_t> tail = {})
{
    GraphState s;
    s.type = type;
    s.subAutomat = sub;
    s.name = name;
    for (auto& ints : lists) {
        s.lists.push_back({ints, {}});
    }
    s.tail = std::move(tail);
    return s;
}

// The file lives in the folder of dir, which therefore stays in scope until the reader has run.
// The options are extra words for the reader's graph command, such as tail=8.
std::string readGraph(const std::vector<uint8_t>& bytes, const std::string& options = "")
{
    testsupport::TempDir dir;
    const std::string path = dir.write("graph.bin", std::string(bytes.begin(), bytes.end()));
    return kitsupport::readBack("graph", path, options);
}

// Whether the reader refuses the file (it exits with its one error line).
bool refused(const std::vector<uint8_t>& bytes, const std::string& options = "")
{
    testsupport::TempDir dir;
    const std::string path = dir.write("graph.bin", std::string(bytes.begin(), bytes.end()));
    // Only the exit code is judged, so the error line is thrown away. The path is quoted, but the
    // options stay bare so that the shell splits them into words.
    return testsupport::runCommand(
               std::string(testsupport::kPython) + " " + testsupport::shellQuote(DATABUILD_READER) +
               " graph " + testsupport::shellQuote(path) + " " + options + " 2>/dev/null") != 0;
}

TEST(StateGraphKit, RecordsReadBack)
{
    // The edge cases: negative subs, an empty name (read back as null), a state without lists, an
    // empty list, the limits of a 32-bit int and a name byte above 0x7f.
    const StateGraph graph({record(5, -1, "Splash", {{19, 3, 1}, {15, 0}}), record(2, 3210, "", {}),
                            record(7, -3, "Menu\xe9", {{}, {-1, INT_MIN, INT_MAX}})});
    const std::vector<uint8_t> bytes = writeStateGraph(graph);
    // The count takes 4 bytes. A record takes 16 fixed bytes, its name without a terminator, and
    // for each list a 4-byte length and 4 bytes an int: 4 + 50 + 16 + 41 = 111.
    EXPECT_EQ(bytes.size(), 4 + (16 + 6 + 4 + 12 + 4 + 8) + 16 + (16 + 5 + 4 + 4 + 12));
    EXPECT_EQ(readGraph(bytes),
              "{\"states\":[{\"type\":5,\"sub\":-1,\"name\":\"Splash\",\"lists\":[[19,3,1],[15,0]],"
              "\"tail\":\"\"},{\"type\":2,\"sub\":3210,\"name\":null,\"lists\":[],\"tail\":\"\"},"
              "{\"type\":7,\"sub\":-3,\"name\":\"Menu\\u00e9\",\"lists\":[[],[-1,-2147483648,"
              "2147483647]],\"tail\":\"\"}]}\n");
    // The fields lie where the layout says.
    EXPECT_EQ(bytes[layout::stategraph::kCount], 3);
    EXPECT_EQ(bytes[layout::stategraph::kRecords + layout::stategraph::kType], 5);
    EXPECT_EQ(bytes[layout::stategraph::kRecords + layout::stategraph::kNameLength], 6);
    EXPECT_EQ(bytes[layout::stategraph::kRecords + layout::stategraph::kName], 'S');
}

TEST(StateGraphKit, OwnerTailsAreRawBytes)
{
    const StateGraph graph({record(30, -1, "w", {{15, 0}}, {1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff}),
                            record(30, -1, "v", {}, {'a', 'b', 'c', 'd', 0, 0, 0, 0})});
    // The file does not say how long a tail is, so the reader has to be told; both states carry 8
    // bytes.
    EXPECT_EQ(
        readGraph(writeStateGraph(graph), "tail=8"),
        "{\"states\":[{\"type\":30,\"sub\":-1,\"name\":\"w\",\"lists\":[[15,0]],\"tail\":"
        "\"\\u0001\\u0000\\u0000\\u0000\\u00fe\\u00ff\\u00ff\\u00ff\"},{\"type\":30,\"sub\":-1,"
        "\"name\":\"v\",\"lists\":[],\"tail\":\"abcd\\u0000\\u0000\\u0000\\u0000\"}]}\n");
    // Read without its tails, the graph has bytes left over.
    EXPECT_TRUE(refused(writeStateGraph(graph)));
}

TEST(StateGraphKit, HooksBreakTheGraph)
{
    // A record here is 16 + 1 + 4 + 8 = 29 bytes, so the file has 4 + 58 = 62 and the second
    // record starts at byte 33. A cut at 30 ends inside the first record, a cut at 1 inside the
    // count.
    const StateGraph good({record(1, -1, "a", {{15, 1}}), record(1, -1, "b", {{15, 0}})});
    const size_t size = writeStateGraph(good).size();
    const struct {
        const char* what;
        void (*hook)(StateGraph&);
        size_t size;  // of the written file
    } cases[] = {
        {"count -1", [](StateGraph& g) { g.writtenCount = -1; }, size},
        {"count 3", [](StateGraph& g) { g.writtenCount = 3; }, size},
        {"count INT_MAX", [](StateGraph& g) { g.writtenCount = INT_MAX; }, size},
        {"name length 5", [](StateGraph& g) { g.states[1].writtenNameLength = 5; }, size},
        {"list count 2", [](StateGraph& g) { g.states[0].writtenListCount = 2; }, size},
        {"list length -1", [](StateGraph& g) { g.states[1].lists[0].writtenLength = -1; }, size},
        {"list length 3", [](StateGraph& g) { g.states[1].lists[0].writtenLength = 3; }, size},
        {"cut at 30", [](StateGraph& g) { g.cutAt = 30; }, 30},
        {"cut at 1", [](StateGraph& g) { g.cutAt = 1; }, 1},
    };
    for (const auto& c : cases) {
        StateGraph broken = good;
        c.hook(broken);
        const std::vector<uint8_t> bytes = writeStateGraph(broken);
        // A false count or length replaces only the number written, never the data, so the file
        // keeps its size; only a cut shortens it.
        EXPECT_EQ(bytes.size(), c.size) << c.what;
        EXPECT_TRUE(refused(bytes)) << c.what;
    }
    // A cut past the end writes the whole graph.
    StateGraph whole = good;
    whole.cutAt = size + 10;
    EXPECT_EQ(writeStateGraph(whole), writeStateGraph(good));
}

}  // namespace

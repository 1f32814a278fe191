// The kit scene's clip and events track: read back by read_data.py as the scene's constants say,
// and reported by a manager over the loaded document in order, once each, over one pass of the
// clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventsTestSupport.h"
#include "databuild/KitScene.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace eventstest {
namespace {

TEST(KitSceneEvents, TheClipAndTheEventsAreTheScenesConstants)
{
    const bdae::Document scene = databuild::kitScene();
    // Holds both the written bytes and the loaded file, so the reader and the manager below are
    // checked against the same document. Its destructor unloads the file, so it is declared before
    // the manager that uses its track.
    const LoadedTrack loaded(scene);
    ASSERT_TRUE(loaded.track());

    // Joined without spaces because the search below matches the reader's JSON text exactly: times
    // 100 and 200 would give keys "100,200", with one single-name list per key.
    std::string keys, lists;
    for (const databuild::KitSceneEvent& event : databuild::kKitSceneEvents) {
        keys += (keys.empty() ? "" : ",") + std::to_string(event.time);
        lists += std::string(lists.empty() ? "" : ",") + "[\"" + event.name + "\"]";
    }
    const testsupport::TempDir dir;
    const std::string json = testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(DATABUILD_READER) +
        " bdae " +
        testsupport::shellQuote(
            dir.write("scene.bdae",
                      std::vector<unsigned char>(loaded.bytes().begin(), loaded.bytes().end()))));
    EXPECT_NE(json.find("\"events_track\":{\"type\":4,\"keys\":[" + keys + "],\"lists\":[" + lists +
                        "]}"),
              std::string::npos)
        << json.substr(0, 400);
    EXPECT_NE(json.find("\"clips\":[{\"id\":\"" + std::string(databuild::kKitSceneClip) +
                        "\",\"start\":0,\"end\":" +
                        std::to_string(databuild::kKitSceneAnimationLength) + "}]"),
              std::string::npos);

    Recorder recorder;
    const auto manager = recordingManager(*loaded.track(), recorder);
    const int length = databuild::kKitSceneAnimationLength;
    manager->onUpdate(0, length / 4, 0, length);
    manager->onUpdate(length / 4, length, 0, length);
    // An empty step at the end of the clip; the expected list has nothing extra for it, so an
    // event at the last time must not be reported again.
    manager->onUpdate(length, length, 0, length);
    std::vector<std::string> expected;
    for (const databuild::KitSceneEvent& event : databuild::kKitSceneEvents) {
        // The first update whose end reaches the event reports it, with the offset being how far
        // that end lies past it. With a length of 1000, an event at 250 gives "@0" and one at 300
        // gives "@700".
        const int now = event.time <= length / 4 ? length / 4 : length;
        expected.push_back(std::string(event.name) + "@" + std::to_string(now - event.time));
        EXPECT_EQ(manager->getEventTimeFromEventName(event.name), event.time) << event.name;
    }
    EXPECT_EQ(recorder.take(), expected);
}

}  // namespace
}  // namespace eventstest

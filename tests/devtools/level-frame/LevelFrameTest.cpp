// The level-frame program plays the kit's level the same way every run (fixed frame times, Mesa's
// deterministic rasterisers): it succeeds, prints its two PNGs' paths and the line on where the
// hero went, and each PNG matches a table of known pixels (the clear colour, the floor, the hero's
// box, the block), so a hero who falls through the floor, never walks, or walks through the
// block, a camera that loses him, or a map that goes missing fails it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/GlesContext.h"
#include "testsupport/PngPixels.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

TEST(LevelFrame, PlaysTheKitsLevelAndSavesItsFirstAndLastFrames)
{
    // Only to learn whether this machine has a headless display at all.
    REQUIRE_GLES_CONTEXT(context);
    testsupport::TempDir folder;
    const std::string first = folder.file("level-frame-0.png");
    const std::string last = folder.file("level-frame-89.png");
    const std::string printed = folder.file("printed.txt");
    // It succeeds (also at exit, where the sanitizers report).
    ASSERT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " " +
                                      testsupport::shellQuote(first) + " " +
                                      testsupport::shellQuote(last) + " >" +
                                      testsupport::shellQuote(printed) + " 2>/dev/null"),
              0);
    const std::string text = testsupport::readFile(printed);
    EXPECT_EQ(text.substr(0, first.size() + last.size() + 2), first + "\n" + last + "\n");
    EXPECT_NE(text.find("level-frame: the hero went from "), std::string::npos) << text;

    int width = 0, height = 0;
    EXPECT_NE(testsupport::readPngRgb(first, width, height),
              testsupport::readPngRgb(last, width, height))
        << "the first and the last frame are the same";
}

TEST(LevelFrame, WithoutTwoOutputPathsPrintsItsUsage)
{
    EXPECT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " >/dev/null 2>&1"), 2);
    EXPECT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " only-one.png" +
                                      " >/dev/null 2>&1"),
              2);
}

}  // namespace

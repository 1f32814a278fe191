/*
 * Checks the video mode list through its public calls: modes go in with addMode in no particular
 * order and are read back by index, sorted and without repeats. The desktop mode is set and read
 * apart from those entries. The tests share no state, as each builds its own list.
 */
#include <gtest/gtest.h>

#include "talvek/video/CVideoModeList.h"

namespace {

using talvek::core::dimension2d;
using talvek::video::CVideoModeList;

TEST(VideoModeList, StartsEmptyWithOneReference)
{
    // Made with new because the test ends by dropping the one reference it starts with instead of
    // deleting the list.
    CVideoModeList* list = new CVideoModeList;
    EXPECT_EQ(list->getReferenceCount(), 1);
    EXPECT_EQ(list->getVideoModeCount(), 0);
    EXPECT_EQ(list->getDesktopResolution(), dimension2d<int>(0, 0));
    EXPECT_EQ(list->getDesktopDepth(), 0);
    EXPECT_EQ(list->getVideoModeResolution(0), dimension2d<int>(0, 0));
    EXPECT_TRUE(list->drop());
}

TEST(VideoModeList, DuplicatesAreNotAdded)
{
    CVideoModeList list;
    list.addMode(dimension2d<int>(800, 480), 16);
    list.addMode(dimension2d<int>(480, 320), 16);
    // Repeats the first mode in size and depth, with another mode added between them, so the count
    // stays at 2.
    list.addMode(dimension2d<int>(800, 480), 16);
    ASSERT_EQ(list.getVideoModeCount(), 2);
    EXPECT_EQ(list.getVideoModeResolution(0), dimension2d<int>(480, 320));
    EXPECT_EQ(list.getVideoModeResolution(1), dimension2d<int>(800, 480));
}

TEST(VideoModeList, SortedByWidthThenHeightThenDepth)
{
    CVideoModeList list;
    list.addMode(dimension2d<int>(800, 480), 32);
    list.addMode(dimension2d<int>(800, 480), 16);
    list.addMode(dimension2d<int>(800, 400), 32);
    // Smallest in area but widest, so it must come last; 640x960 comes first although it is the
    // tallest.
    list.addMode(dimension2d<int>(1024, 100), 8);
    list.addMode(dimension2d<int>(640, 960), 24);
    const int expected[][3] = {
        {640, 960, 24}, {800, 400, 32}, {800, 480, 16}, {800, 480, 32}, {1024, 100, 8}};
    ASSERT_EQ(list.getVideoModeCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.getVideoModeResolution(i), dimension2d<int>(expected[i][0], expected[i][1]));
        EXPECT_EQ(list.getVideoModeDepth(i), expected[i][2]);
    }
}

TEST(VideoModeList, IndicesOutsideTheListGiveZero)
{
    CVideoModeList list;
    list.addMode(dimension2d<int>(800, 480), 16);
    // One below the first index, one equal to the count, and the largest 32-bit int.
    const int outside[] = {-1, 1, 2147483647};
    for (int index : outside) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.getVideoModeResolution(index), dimension2d<int>(0, 0));
        EXPECT_EQ(list.getVideoModeDepth(index), 0);
    }
}

TEST(VideoModeList, DesktopMode)
{
    CVideoModeList list;
    list.setDesktop(24, dimension2d<int>(1280, 720));
    EXPECT_EQ(list.getDesktopDepth(), 24);
    EXPECT_EQ(list.getDesktopResolution(), dimension2d<int>(1280, 720));
    // The desktop mode does not become an entry of the list.
    EXPECT_EQ(list.getVideoModeCount(), 0);
}

}  // namespace

// The 2D tests' screen: the application sees the asked viewport on either driver, the resource
// manager reads the files the test added, pixels come back with the top row first, and what the
// screen set process-wide is set back when it goes.
#include "game/testsupport/Game2DTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using game2dtest::Driver;

TEST(Game2DScreen, TheApplicationSeesTheViewportAndTheResourcesOfItsRoot)
{
    // The viewports run on both drivers, so the set-up is also checked where there is no GL
    // context.
    struct Case {
        int width, height;
        Driver driver;
    } const cases[] = {{800, 480, Driver::Gles2}, {854, 480, Driver::Gles2},
                       {960, 640, Driver::Gles2}, {1280, 720, Driver::Gles2},
                       {800, 480, Driver::Null},  {1280, 720, Driver::Null}};
    // Taken before any screen exists, as the state each round has to return to.
    Application* const before = Application::s_instance;
    const std::string rootBefore = m_gAppPath;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.driver == Driver::Null ? " null" : " GL ES 2.0"));
        {
            // The screen lives in an inner block so that the checks behind it see what its
            // destructor put back. The file asks for id 7 although it is the only one, and the
            // lookup and the load must honour that id.
            REQUIRE_GAME_2D(screen, c.width, c.height, c.driver,
                            {{{"data/a.bin", 7, std::nullopt}, "alpha"}});
            EXPECT_EQ(Application::s_instance, &screen.application());
            EXPECT_EQ(screen.application().GetViewPortWidth(), c.width);
            EXPECT_EQ(screen.application().GetViewPortHeight(), c.height);
            EXPECT_EQ(screen.context() != nullptr, c.driver == Driver::Gles2);
            EXPECT_EQ(std::string(screen.application().GetResourcePath("data/a.bin")),
                      screen.root() + "//data/a.bin");
            ASSERT_NE(FileManager::s_mgr, nullptr);
            EXPECT_EQ(FileManager::s_mgr->_GetId("a_bin"), 7);
            int size = 0;
            const void* block = FileManager::s_mgr->_Load(7, &size);
            ASSERT_NE(block, nullptr);
            // The string is built with the reported size, so the check does not lean on a closing
            // zero behind the content.
            EXPECT_EQ(std::string(static_cast<const char*>(block), size), "alpha");
            FileManager::s_mgr->_Unload(7);
            // Neither the set-up nor a successful load may log anything.
            EXPECT_TRUE(screen.log.texts().empty());

            // A root the test wrote itself is read once asked.
            ASSERT_TRUE(screen.index({{{"data/b.bin", 2, std::nullopt}, "beta"}}))
                << screen.error();
            // The new index takes the place of the old one and is not added to it, so the first
            // file's name is gone.
            EXPECT_EQ(FileManager::s_mgr->_GetId("a_bin"), -1);
            EXPECT_EQ(FileManager::s_mgr->_GetId("b_bin"), 2);
        }
        EXPECT_EQ(Application::s_instance, before);
        EXPECT_EQ(std::string(m_gAppPath), rootBefore);
        // No manager may outlive the screen, or the next round would look up its files in the old
        // index.
        EXPECT_EQ(FileManager::s_mgr, nullptr);
    }
}

TEST(Game2DScreen, PixelsComeBackTopRowFirst)
{
    REQUIRE_GAME_2D(screen, 854, 480);
    using Scissor = void (*)(int, int, int, int);
    using Enable = void (*)(unsigned);
    // The GL functions are fetched from the context at run time, so the test needs a driver that
    // has one.
    const auto scissor = reinterpret_cast<Scissor>(screen.context()->proc("glScissor"));
    const auto enable = reinterpret_cast<Enable>(screen.context()->proc("glEnable"));
    const auto disable = reinterpret_cast<Enable>(screen.context()->proc("glDisable"));
    ASSERT_TRUE(scissor && enable && disable);
    constexpr unsigned kScissorTest = 0x0C11;
    screen.frame(talvek::video::SColor(0, 0, 255, 255), [&] {
        // A red square in the upper-left corner: GL counts its rows from the bottom.
        enable(kScissorTest);
        // The square starts at row 476 from the bottom and covers rows 476 to 479, which are rows
        // 0 to 3 once the top row comes first.
        scissor(0, 480 - 4, 4, 4);
        screen.driver().setClearColor(talvek::video::SColor(255, 0, 0, 255));
        // A clear obeys the scissor, so only the square turns red and the rest keeps the blue of
        // the frame.
        screen.driver().clearBuffers(3);
        // The scissor test is state of the context; left on, it would confine later drawing to the
        // square.
        disable(kScissorTest);
    });
    EXPECT_EQ(game2dtest::hex(screen.pixel(0, 0)), "FF0000FF");
    // (3, 3) is the last red pixel, and (4, 0) and (0, 4) are the first blue ones beside and below
    // it, so a shift by one pixel or a flipped picture fails.
    EXPECT_EQ(game2dtest::hex(screen.pixel(3, 3)), "FF0000FF");
    EXPECT_EQ(game2dtest::hex(screen.pixel(4, 0)), "0000FFFF");
    EXPECT_EQ(game2dtest::hex(screen.pixel(0, 4)), "0000FFFF");
    EXPECT_EQ(game2dtest::hex(screen.pixel(0, 479)), "0000FFFF");
    const std::vector<std::uint8_t> rgba = screen.pixels();
    ASSERT_EQ(rgba.size(), 854u * 480u * 4u);
    const std::uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    EXPECT_EQ(std::memcmp(&rgba[0], red, 4), 0);
    // Pixel (x, y) starts at byte (y * 854 + x) * 4, here 2565 * 4 = 10260.
    EXPECT_EQ(std::memcmp(&rgba[(3 * 854 + 3) * 4], red, 4), 0);
    EXPECT_EQ(std::memcmp(&rgba[(479 * 854) * 4], blue, 4), 0);
}

}  // namespace

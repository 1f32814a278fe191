/*
 * Checks the helpers on the real file system and shell: nested writes and clean-up, then quoting,
 * output capture and tool lookup.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

using namespace testsupport;

TEST(TempDir, WritesNestedFilesAndRemovesEverythingAtTheEnd)
{
    std::string root;
    {
        TempDir dir;
        root = dir.path();
        // The explicit length 3 keeps the bytes from the NUL on, which a plain literal would lose.
        const std::string path = dir.write("data/sub/a.bin", std::string("a\0b", 3));
        EXPECT_EQ(path, root + "/data/sub/a.bin");
        EXPECT_EQ(readFile(path), std::string("a\0b", 3));
        dir.makeDir("empty/folder");
        struct stat info;
        EXPECT_EQ(stat(dir.file("empty/folder").c_str(), &info), 0);
    }
    // dir is destroyed by now, so the lookup needs the path copied out earlier.
    struct stat info;
    EXPECT_NE(stat(root.c_str(), &info), 0);
}

TEST(Tools, RunsRealToolsWithQuotedArguments)
{
    TempDir dir;
    // Unquoted, the space would split this name and the apostrophe would open a quote.
    const std::string name = dir.file("it's here.txt");
    ASSERT_EQ(runCommand("printf 'x' > " + shellQuote(name)), 0);
    EXPECT_EQ(commandOutput("cat " + shellQuote(name)), "x");
    EXPECT_TRUE(haveTool("sh"));
    EXPECT_FALSE(haveTool("no-such-tool-anywhere"));
    EXPECT_EQ(commandOutput(std::string(kPython) + " -c 'import numpy, PIL; print(1)'"), "1\n");
}

// The texture manager over the recording driver and the engine's file system on a temporary data
// root: loading by content and extension, zipped textures, unique names, placeholders, unloading,
// writing images, hashed names, bad files, and textures that outlive their driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TextureManagerTestSupport.h"
#include "talvek/os/Printer.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using testsupport::CRecordingDriver;
using texturetest::TextureManager;

// The second request is answered from the registry, so the counters of opened files and of
// textures made both stay at 1.
TEST_F(TextureManager, AFileAskedForTwiceIsOpenedOnce)
{
    image("a.png");
    const auto first = manager().getTexture("a.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getName(), "a.png");
    EXPECT_EQ(first->getSize(), core::dimension2d<int>(3, 2));
    EXPECT_EQ(manager().getTexture("a.png"), first);
    EXPECT_EQ(files->opens, 1);
    EXPECT_EQ(driver.texturesMade, 1);
    EXPECT_TRUE(log.contains("Loaded texture: a.png"));
    // The path is kept apart from the name, since the two can differ and a reload opens the path.
    EXPECT_EQ(manager().getTextures().getProperties(first->getID()).FileName, "a.png");
    EXPECT_EQ(manager().findTexture("a.png"), first);
}

TEST_F(TextureManager, ContentDecidesBeforeTheExtension)
{
    // Writes PNG data under a .tga name, so loading it by extension alone would pick the wrong
    // loader.
    image("x.tga", "4x4", "png");
    const auto png = manager().getTexture("x.tga");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->getSize(), core::dimension2d<int>(4, 4));

    // Bytes no loader recognises go to the TGA loader by their extension, which refuses them.
    root.write("y.tga", std::string("nothing of an image"));
    log.clear();
    // A failed load must leave no entry behind, or later requests would find a texture that has no
    // content.
    EXPECT_FALSE(manager().getTexture("y.tga"));
    EXPECT_TRUE(log.contains("Could not load texture: y.tga"));
    EXPECT_FALSE(manager().findTexture("y.tga"));
}

TEST_F(TextureManager, AZippedTextureLoadsItsMember)
{
    ASSERT_TRUE(testsupport::haveTool("zip"));
    zippedImage("z.png", "5x1");
    const auto texture = manager().getTexture("z.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getSize(), core::dimension2d<int>(5, 1));
    EXPECT_EQ(manager().getTextures().getProperties(texture->getID()).FileName, "z.png");

    // An archive without a member of its own name loads nothing and registers nothing.
    ASSERT_EQ(testsupport::runCommand("cd " + testsupport::shellQuote(root.file("inner")) +
                                      " && zip -q ../w.png z.png"),
              0);
    log.clear();
    EXPECT_FALSE(manager().getTexture("w.png"));
    EXPECT_TRUE(log.contains("Could not load texture: w.png"));
    // Only z.png from the first half is registered.
    EXPECT_EQ(manager().getTextures().size(), 1u);

    // A cut archive is no texture either.
    const std::string bytes = testsupport::readFile(root.file("z.png"));
    // A zip archive keeps its directory at the end, so the first 40 bytes have lost it.
    root.write("cut.png", bytes.substr(0, 40));
    EXPECT_FALSE(manager().getTexture("cut.png"));
}

// The suffixes in the order the manager tries them: A-Z, then AA-AZ, BAA-BAZ, BBAA-BBAZ, ...:
// every carry turns the suffix into one more letter.
std::vector<std::string> suffixModel(unsigned count)
{
    // Block 0 has no prefix, block 1 has "A", block 2 "BA" and block 3 "BBA". For 120 names, four
    // full blocks give 104 and the fifth, with prefix "BBBA", gives the other 16, ending at
    // "BBBAP".
    std::vector<std::string> names;
    for (unsigned block = 0; names.size() < count; ++block) {
        // Block 0 needs its own branch: block is unsigned, so block - 1 would wrap to a huge
        // length for the string.
        const std::string prefix = block == 0 ? "" : std::string(block - 1, 'B') + "A";
        for (char c = 'A'; c <= 'Z' && names.size() < count; ++c)
            names.push_back(prefix + c);
    }
    return names;
}

TEST_F(TextureManager, TakenNamesGetTheNextFreeSuffix)
{
    const auto pixels = manager().createImage(ECF_R8G8B8A8, core::dimension2d<int>(1, 1));
    const std::vector<std::string> model = suffixModel(120);
    // The first texture takes the plain name, so the suffixes start with the second.
    ASSERT_TRUE(manager().addTexture("img", pixels, false));
    for (const std::string& suffix : model) {
        const auto texture = manager().addTexture("img", pixels, false);
        ASSERT_TRUE(texture);
        ASSERT_EQ(texture->getName().c_str(), "img" + suffix);
        EXPECT_EQ(manager().findTexture(("img" + suffix).c_str()), texture);
    }
    // One plain name and 120 suffixed ones.
    EXPECT_EQ(manager().getTextures().size(), 121u);

    log.clear();
    const auto existing = manager().findTexture("img");
    // With true as the last argument a taken name is not suffixed: the call returns the texture
    // already registered and logs a message.
    EXPECT_EQ(manager().addTexture("img", pixels, true), existing);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Texture name exists already: img"});
}

TEST_F(TextureManager, ANameTooLongForAnotherSuffixFails)
{
    const auto pixels = manager().createImage(ECF_R8G8B8A8, core::dimension2d<int>(1, 1));
    // 1014 letters leave room for one suffix letter only.
    const std::string name(1014, 'n');
    ASSERT_TRUE(manager().addTexture(name.c_str(), pixels, false));
    // Uses up the single letters, each making a name of 1015. The next suffix, "AA", would need
    // 1016, which is too long.
    for (char c = 'A'; c <= 'Z'; ++c)
        ASSERT_EQ(manager().addTexture(name.c_str(), pixels, false)->getName().c_str(), name + c);
    log.clear();
    // When no suffix fits, the call still returns a texture, under the plain name, and reports the
    // failure in the log.
    EXPECT_EQ(manager().addTexture(name.c_str(), pixels, false)->getName().c_str(), name);
    EXPECT_TRUE(log.contains("Could not generate a unique name: " + name));

    // At 1015 letters not even a single suffix letter fits, so the second texture of that name
    // already fails.
    const std::string longer(1015, 'm');
    ASSERT_TRUE(manager().addTexture(longer.c_str(), pixels, false));
    log.clear();
    EXPECT_EQ(manager().addTexture(longer.c_str(), pixels, false)->getName().c_str(), longer);
    EXPECT_TRUE(log.contains("Could not generate a unique name: " + longer));
}

TEST_F(TextureManager, PlaceholdersAreMadeOnceAndSilently)
{
    // The level is set to something other than the one used at the end of the test, so that the
    // check below notices if making the placeholders leaves it changed.
    os::Printer::setLogLevel(ELL_WARNING);
    const auto missing = manager().getMissingTexturePlaceHolder();
    const auto unbound = manager().getUnboundTexturePlaceHolder();
    ASSERT_TRUE(missing);
    ASSERT_TRUE(unbound);
    EXPECT_EQ(os::Printer::getLogLevel(), ELL_WARNING);
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(manager().getMissingTexturePlaceHolder(), missing);
    EXPECT_EQ(manager().getUnboundTexturePlaceHolder(), unbound);
    EXPECT_EQ(missing->getName(), "talvek:texture-not-found");
    EXPECT_EQ(unbound->getName(), "talvek:texture-not-bound");
    ASSERT_TRUE(missing->getImage());
    const auto* pixel = static_cast<const unsigned char*>(missing->getImage()->getData());
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{255, 0, 128, 255}));
    pixel = static_cast<const unsigned char*>(unbound->getImage()->getData());
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{55, 215, 55, 255}));
    // Two textures for four requests: the repeated ones return the placeholders made before.
    EXPECT_EQ(driver.texturesMade, 2);
    // The level is static in the printer and would otherwise carry over into later tests.
    os::Printer::setLogLevel(ELL_INFORMATION);
}

TEST_F(TextureManager, UnloadingDropsEveryGLName)
{
    image("a.png");
    image("b.png");
    const auto a = manager().getTexture("a.png");
    const auto b = manager().getTexture("b.png");
    ASSERT_TRUE(a && b);
    EXPECT_NE(recorded(a)->getGLName(), 0u);
    // The return value counts the textures unloaded. Both objects stay alive through the pointers
    // held here, with a GL name of 0, which is the state a reload starts from.
    EXPECT_EQ(manager().unloadAllTexture(), 2u);
    EXPECT_EQ(recorded(a)->getGLName(), 0u);
    EXPECT_EQ(recorded(b)->getGLName(), 0u);
}

TEST_F(TextureManager, ImagesAreWrittenByTheirExtension)
{
    const auto pixels = manager().createImage(ECF_R8G8B8A8, core::dimension2d<int>(4, 3));
    // Pitch times the 3 rows fills the whole image, including any padding at the row ends.
    std::memset(pixels->getData(), 0x80, pixels->getPitch() * 3);
    for (const char* name : {"out.png", "out.tga", "out.jpg"}) {
        ASSERT_TRUE(manager().writeImageToFile(pixels, name)) << name;
        // ImageMagick reads the files back, so the writers are not judged by the engine's own
        // loaders.
        EXPECT_EQ(testsupport::commandOutput("identify -format %wx%h " +
                                             testsupport::shellQuote(root.file(name))),
                  "4x3")
            << name;
    }
    EXPECT_FALSE(manager().writeImageToFile(pixels, "out.xyz"));
}

TEST_F(TextureManager, HashedNamesFollowTheFileSystem)
{
    files->baseNames = true;
    root.makeDir("sub");
    image("sub/c.png");
    const auto texture = manager().getTexture("sub/c.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getName(), "c.png");
    // Both paths reduce to c.png, so the registry answers before any file is opened. No directory
    // "elsewhere" was made, and the count of opened files stays at 1.
    EXPECT_EQ(manager().getTexture("elsewhere/c.png"), texture);
    EXPECT_EQ(files->opens, 1);
    // With hashing off a path is its own name, even though the file system would still shorten it.
    manager().setUseHashedNames(false);
    EXPECT_EQ(manager().getHashName("sub/c.png"), "sub/c.png");
}

TEST_F(TextureManager, BadFilesGiveNoTexture)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // These reach different points: bytes of no known kind, an empty file, and a DDS and a zip
    // file that end right after their magic.
    const Case cases[] = {
        {"plain.png", "not an image at all"},
        {"empty.png", ""},
        {"cut.dds", std::string("DDS ", 4)},
        {"zip.png", std::string("PK\x03\x04", 4)},
    };
    for (const Case& c : cases) {
        root.write(c.name, c.bytes);
        EXPECT_FALSE(manager().getTexture(c.name)) << c.name;
        EXPECT_FALSE(manager().findTexture(c.name)) << c.name;
    }
    // A file that does not exist has a message of its own, different from the one for a file that
    // could not be loaded.
    log.clear();
    EXPECT_FALSE(manager().getTexture("absent.png"));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Could not find texture file: absent.png"});
    // Native files go to the driver whatever follows the container's magic.
    root.write("native.btex", std::string("BTEXjunk"));
    // This shows only that a texture object was made. In the reload tests the same bytes under
    // a.png leave the GL name at 0.
    EXPECT_TRUE(manager().getTexture("native.btex"));
    EXPECT_EQ(driver.nativeTexturesMade, 1);
}

TEST_F(TextureManager, RenamingAndRemovingKeepTheRegistryInStep)
{
    const auto pixels = manager().createImage(ECF_R8G8B8A8, core::dimension2d<int>(1, 1));
    // This pointer is not const because removeTexture clears it, as the check after the removal
    // shows.
    auto first = manager().addTexture("one", pixels, false);
    const auto second = manager().addTexture("two", pixels, false);
    EXPECT_TRUE(manager().renameTexture(first, "three"));
    EXPECT_EQ(manager().findTexture("three"), first);
    // A rename to a taken name is refused and has to leave the old name in place.
    EXPECT_FALSE(manager().renameTexture(first, "two"));
    EXPECT_EQ(first->getName(), "three");
    manager().removeTexture(first);
    EXPECT_FALSE(first);
    EXPECT_FALSE(manager().findTexture("three"));
    // The texture called "two" is still held by second, so it does not count as unused and must
    // stay registered.
    manager().removeUnused();
    EXPECT_EQ(manager().findTexture("two"), second);
}

TEST_F(TextureManager, ATextureOutlivingItsDriverIsLetGo)
{
    image("a.png");
    // Declared outside the block so that it outlives the second driver, whose texture manager made
    // the texture.
    boost::intrusive_ptr<ITexture> kept;
    {
        CRecordingDriver other(&device);
        kept = other.getTextureManager()->getTexture("a.png");
        ASSERT_TRUE(kept);
    }
    // Once its driver is gone the texture holds this marker and no longer a GL name, so nothing
    // can take it for a live GL object.
    EXPECT_EQ(recorded(kept)->getGLName(), 0xFFFFFFFFu);
}

}  // namespace

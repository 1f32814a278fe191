// The texture manager carrying textures through a lost GL context, at the level of the driver's
// texture slots: every texture unloaded, then one reloaded per frame from the file it came from
// (decoded images, native PVR and DDS files, zipped textures), and what a reload does with files
// that are gone or have turned bad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextureManagerTestSupport.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using texturetest::TextureManager;

using Calls = std::vector<std::string>;

// The helpers put a test into the state that follows a lost context: the texture is still held and
// registered, its GL name is 0, and the lists of calls and messages are empty. What a test then
// finds in those lists comes from the reload.
class TextureReload : public TextureManager {
protected:
    // Loads the file, unloads every texture and forgets the calls so far.
    boost::intrusive_ptr<ITexture> loadedThenLost(const char* fileName, const char* name = nullptr)
    {
        boost::intrusive_ptr<ITexture> texture = manager().getTexture(fileName, name);
        EXPECT_TRUE(texture) << fileName;
        manager().unloadAllTexture();
        // A texture that failed to load counts as 1 here, which fails the check without
        // dereferencing a null pointer.
        EXPECT_EQ(texture ? recorded(texture)->getGLName() : 1u, 0u);
        driver.textureCalls.clear();
        log.clear();
        return texture;
    }
    // Gives the GL name in decimal, as it appears in the recorded calls. Call it after the reload,
    // since the new name is not known before.
    std::string glName(const boost::intrusive_ptr<ITexture>& texture) const
    {
        return std::to_string(recorded(texture)->getGLName());
    }
};

// The whole call list is compared, so the order counts as well: the name is generated, the image
// is uploaded as new, the filters are set, and the last unit's texture is bound again.
TEST_F(TextureReload, ADecodedImageIsUploadedToANewGLObject)
{
    image("a.png", "3x2");
    const auto texture = loadedThenLost("a.png");
    manager().loadTexture(texture.get());
    const std::string name = glName(texture);
    EXPECT_NE(name, "0");
    EXPECT_EQ(driver.textureCalls,
              (Calls{"generateTextureName " + name, "copyTexture " + name + " new",
                     "updateTextureParameters " + name + " min 5 mag 1",
                     "rebindLastUnitTexture " + name}));
    EXPECT_EQ(log.texts(), Calls{"Load texture file: a.png"});
    EXPECT_EQ(texture->getSize(), core::dimension2d<int>(3, 2));
    EXPECT_EQ(texture->getColorFormat(), ECF_R8G8B8A8);
    EXPECT_TRUE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
    EXPECT_EQ(texture->getMinFilter(), ITexture::FILTER_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(texture->getMagFilter(), ITexture::FILTER_LINEAR);
    // The parameters were already sent during the reload, so no change may be left pending.
    EXPECT_EQ(texture->getState() & ITexture::ETS_ALL_CHANGED, 0);
}

TEST_F(TextureReload, WithoutMipMapsTheFilterStaysLinearAndImagesMayGo)
{
    image("a.png", "3x2");
    const auto texture = loadedThenLost("a.png");
    // The option and the flags change between the loss and the reload, so the results below show
    // that a reload follows the settings of the moment and not those of the first load.
    driver.setOption(EDO_MIPMAPS, false);
    manager().setFlags(0);
    manager().loadTexture(texture.get());
    EXPECT_FALSE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
    EXPECT_EQ(texture->getMinFilter(), ITexture::FILTER_LINEAR);
    EXPECT_FALSE(texture->getImage());
    // The size has to outlast the image, which is no longer kept.
    EXPECT_EQ(texture->getSize(), core::dimension2d<int>(3, 2));
}

TEST_F(TextureReload, APVRTextureTakesNameSizeAndFormatsFromTheDriver)
{
    root.write("n.btex", texturetest::pvrFile(8, 4, 3));
    const auto texture = loadedThenLost("n.btex");
    manager().loadTexture(texture.get());
    const std::string name = glName(texture);
    EXPECT_NE(name, "0");
    // There is no generateTextureName or copyTexture here, unlike for a decoded image: the native
    // load supplies the GL object, and the texture takes over its name.
    EXPECT_EQ(driver.textureCalls, (Calls{"setActiveTexture 3", "loadPVRTexture 8",
                                          "updateTextureParameters " + name + " min 5 mag 1",
                                          "rebindLastUnitTexture 0"}));
    EXPECT_EQ(texture->getOriginalSize(), core::dimension2d<int>(8, 4));
    EXPECT_EQ(texture->getColorFormat(), ECF_R8G8B8A8);
    // An 8x4 texture has three levels below the base, 4x2, 2x1 and 1x1, matching the 3 given to
    // pvrFile.
    EXPECT_EQ(texture->getMaxMipLevel(), 3.0f);
    EXPECT_TRUE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
}

TEST_F(TextureReload, ASingleLevelNativeTextureLosesItsMipMaps)
{
    root.write("n.btex", texturetest::pvrFile(8, 4, 0));
    const auto texture = loadedThenLost("n.btex");
    // The first load sets the mipmap state even for this file. Without this check, the expectation
    // after the reload could pass because the state had never been set.
    ASSERT_TRUE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
    manager().loadTexture(texture.get());
    EXPECT_FALSE(texture->hasState(ITexture::ETS_HAS_MIPMAPS));
    // With no level below the base, a mipmap filter would have nothing further to read.
    EXPECT_EQ(texture->getMinFilter(), ITexture::FILTER_LINEAR);
    EXPECT_EQ(texture->getMaxMipLevel(), 0.0f);
}

TEST_F(TextureReload, ADDSTextureTakesOnlyItsGLName)
{
    root.write("c.dds", texturetest::ddsFile("ATC ", 8, 8, 4));
    const auto texture = loadedThenLost("c.dds");
    // Size and formats are noted before the reload, because afterwards there would be nothing to
    // compare them with. A PVR reload sets them anew, while a DDS reload must leave them alone.
    const core::dimension2d<int> size = texture->getOriginalSize();
    const std::vector<std::uint32_t> formats{recorded(texture)->getGLInternalFormat(),
                                             recorded(texture)->getGLFormat(),
                                             recorded(texture)->getGLDataType()};
    manager().loadTexture(texture.get());
    const std::string name = glName(texture);
    EXPECT_NE(name, "0");
    EXPECT_EQ(driver.textureCalls, (Calls{"setActiveTexture 3", "loadATCTexture",
                                          "updateTextureParameters " + name + " min 5 mag 1",
                                          "rebindLastUnitTexture 0"}));
    EXPECT_EQ(texture->getOriginalSize(), size);
    EXPECT_EQ(formats, (std::vector<std::uint32_t>{recorded(texture)->getGLInternalFormat(),
                                                   recorded(texture)->getGLFormat(),
                                                   recorded(texture)->getGLDataType()}));
    // Four levels, 8, 4, 2 and 1 pixels wide, make 3 the highest index. ddsFile counts the base
    // level, whereas pvrFile(8, 4, 3) leads to the same maximum with a 3.
    EXPECT_EQ(texture->getMaxMipLevel(), 3.0f);
}

TEST_F(TextureReload, ADDSKindTheDriverRefusesIsDecodedAsAtTheFirstLoad)
{
    // DXT4 has DXT5's blocks: the image loader reads it, the driver's native path does not.
    root.write("d.dds", texturetest::ddsFile("DXT4", 4, 4, 1));
    const auto texture = loadedThenLost("d.dds");
    manager().loadTexture(texture.get());
    const std::string name = glName(texture);
    EXPECT_NE(name, "0");
    // The native load is tried first and yields no texture, so the decoding path follows in the
    // same reload. From generateTextureName on, the calls are those of an ordinary decoded image.
    EXPECT_EQ(
        driver.textureCalls,
        (Calls{"setActiveTexture 3", "loadATCTexture", "generateTextureName " + name,
               "copyTexture " + name + " new", "updateTextureParameters " + name + " min 5 mag 1",
               "rebindLastUnitTexture " + name}));
    ASSERT_TRUE(texture->getImage());
    EXPECT_EQ(texture->getImage()->getColorFormat(), ECF_DXT5);
}

TEST_F(TextureReload, AZippedTextureReloadsItsMember)
{
    // A missing zip tool fails the test instead of skipping it.
    ASSERT_TRUE(testsupport::haveTool("zip"));
    zippedImage("z.png", "5x1");
    const auto texture = loadedThenLost("z.png");
    manager().loadTexture(texture.get());
    EXPECT_NE(recorded(texture)->getGLName(), 0u);
    EXPECT_EQ(texture->getSize(), core::dimension2d<int>(5, 1));
}

TEST_F(TextureReload, TheRecordedSourceIsOpenedWhateverTheTextureIsCalled)
{
    // The texture is registered as "hero", and no file has that name. Only the recorded source can
    // lead the reload to a.png, which the logged path confirms.
    image("a.png");
    const auto named = loadedThenLost("a.png", "hero");
    manager().loadTexture(named.get());
    EXPECT_NE(recorded(named)->getGLName(), 0u);
    EXPECT_EQ(log.texts(), Calls{"Load texture file: a.png"});

    // Hashed names register the base name; the reload still opens the path.
    files->baseNames = true;
    root.makeDir("sub");
    image("sub/c.png");
    const auto hashed = loadedThenLost("sub/c.png");
    // The case rests on name and path being different. A reload by name would look for c.png in
    // the data root, where only sub/c.png was written.
    ASSERT_EQ(hashed->getName(), "c.png");
    manager().loadTexture(hashed.get());
    EXPECT_NE(recorded(hashed)->getGLName(), 0u);
    EXPECT_EQ(log.texts(), Calls{"Load texture file: sub/c.png"});
}

TEST_F(TextureReload, ATextureWithoutFileFallsBackToItsName)
{
    // A texture added from an image has no source file, so the reload takes its name as the path.
    // At first nothing is there: the GL name stays 0 and the driver is not called.
    const auto texture = manager().addTexture(
        "img", manager().createImage(ECF_R8G8B8A8, core::dimension2d<int>(1, 1)), false);
    manager().unloadAllTexture();
    driver.textureCalls.clear();
    log.clear();
    manager().loadTexture(texture.get());
    EXPECT_EQ(recorded(texture)->getGLName(), 0u);
    EXPECT_TRUE(driver.textureCalls.empty());
    EXPECT_TRUE(log.contains("Load texture file: img"));

    // A file of that name is what the reload reads.
    image("img", "2x2");
    // The same texture can be tried again after a failed reload. It also takes the size of the
    // file, growing from 1x1 to 2x2.
    manager().loadTexture(texture.get());
    EXPECT_NE(recorded(texture)->getGLName(), 0u);
    EXPECT_EQ(texture->getSize(), core::dimension2d<int>(2, 2));
}

TEST_F(TextureReload, AFileGoneOrTurnedBadLeavesNoGLObject)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The explicit length of 12 keeps the zero bytes of the cut header, which a plain literal
    // would end at.
    const Case cases[] = {
        {"a container other than PVR", std::string("BTEXjunk")},
        {"a PVR container cut in its header", std::string("BTEXpvr\0\x34\0\0\0", 12)},
        {"a container cut after its magic", std::string("BTEX")},
        {"a DDS cut after its magic", std::string("DDS ")},
        {"no bytes", std::string()},
        {"no image", std::string("not an image at all")},
    };
    for (const Case& c : cases) {
        // Each round writes a good file again, because the round before left bad bytes under the
        // same name.
        image("a.png");
        const auto texture = loadedThenLost("a.png");
        root.write("a.png", c.bytes);
        manager().loadTexture(texture.get());
        EXPECT_EQ(recorded(texture)->getGLName(), 0u) << c.what;
        EXPECT_TRUE(log.contains("Load texture file: a.png")) << c.what;
        // Frees the name a.png. Otherwise the next round's getTexture would return this texture
        // and not load the file afresh.
        manager().removeTexture(texture.get());
    }

    image("a.png");
    const auto gone = loadedThenLost("a.png");
    ASSERT_EQ(std::remove(root.file("a.png").c_str()), 0);
    manager().loadTexture(gone.get());
    EXPECT_EQ(recorded(gone)->getGLName(), 0u);
    // A file that is gone ends the reload before the driver is touched, leaving just the one
    // message.
    EXPECT_TRUE(driver.textureCalls.empty());
    EXPECT_EQ(log.texts(), Calls{"Load texture file: a.png"});
}

TEST_F(TextureReload, TheCursorWalksOneTexturePerFrameAndEndsAtMinusOne)
{
    // One texture of every kind: decoded, native PVR, DDS and zipped.
    ASSERT_TRUE(testsupport::haveTool("zip"));
    image("a.png");
    root.write("n.btex", texturetest::pvrFile(4, 4, 2));
    root.write("c.dds", texturetest::ddsFile("DXT5", 4, 4, 1));
    zippedImage("z.png", "2x2");
    const char* const names[] = {"a.png", "c.dds", "n.btex", "z.png"};
    for (const char* name : names)
        ASSERT_TRUE(manager().getTexture(name)) << name;
    EXPECT_EQ(manager().unloadAllTexture(), 4u);
    int cursor = 0;
    std::vector<int> cursors;
    // The limit of 10 ends the loop should the cursor fail to reach -1.
    while (cursor != -1 && cursors.size() < 10) {
        manager().loadAllTexture(cursor);
        cursors.push_back(cursor);
    }
    // Four calls reload one texture each and move the cursor from 0 to 4. The fifth finds no
    // texture left and sets it to -1.
    EXPECT_EQ(cursors, (std::vector<int>{1, 2, 3, 4, -1}));
    for (const char* name : names)
        EXPECT_NE(recorded(manager().findTexture(name))->getGLName(), 0u) << name;

    driver.textureCalls.clear();
    // A finished cursor stays at -1, and one standing just past the last texture goes to -1.
    // Neither call may reach the driver.
    manager().loadAllTexture(cursor);
    EXPECT_EQ(cursor, -1);
    cursor = 4;
    manager().loadAllTexture(cursor);
    EXPECT_EQ(cursor, -1);
    EXPECT_TRUE(driver.textureCalls.empty());
}

TEST_F(TextureReload, OnlyGLTexturesOfALivingDriverAreReloaded)
{
    image("a.png");
    const auto texture = manager().getTexture("a.png");
    // A released texture carries RELEASED_GL_NAME and not the 0 of an unloaded one. The reload
    // must tell them apart and leave the released one alone, without even a message.
    texture->releaseDriverSpecificResources();
    driver.textureCalls.clear();
    log.clear();
    manager().loadTexture(texture.get());
    manager().loadTexture(nullptr);
    EXPECT_EQ(recorded(texture)->getGLName(), CGLTexture::RELEASED_GL_NAME);
    EXPECT_TRUE(driver.textureCalls.empty());
    EXPECT_TRUE(log.texts().empty());
}

}  // namespace

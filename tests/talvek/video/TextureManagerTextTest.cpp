// A texture's text form in attributes through the driver's texture manager: the recorded file, a
// semicolon and the name, and back (registered name first, else the file), with texts that name
// nothing and names longer than any scratch buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextureManagerTestSupport.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/io/CReferenceAttributes.h"
#include "talvek/io/textureText.h"
#include "testsupport/talvek/CTestTexture.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using testsupport::CRecordingDriver;
using texturetest::TextureManager;

using Lines = std::vector<std::string>;

class TextureText : public TextureManager {
protected:
    std::string text(const boost::intrusive_ptr<ITexture>& texture)
    {
        return io::toString(texture, &driver).c_str();
    }
};

TEST_F(TextureText, ATextIsTheRecordedFileAndTheName)
{
    image("a.png");
    EXPECT_EQ(text(manager().getTexture("a.png")), "a.png;a.png");
    EXPECT_EQ(text(manager().getTexture("a.png", "hero")), "a.png;hero");
    // A zipped texture records the member it read.
    ASSERT_TRUE(testsupport::haveTool("zip"));
    zippedImage("z.png", "2x2");
    EXPECT_EQ(text(manager().getTexture("z.png")), "z.png;z.png");
    // Made from an image, or never registered: no file.
    const auto pixels = manager().createImage(ECF_R8G8B8A8, core::dimension2d<int>(1, 1));
    EXPECT_EQ(text(manager().addTexture("img", pixels, false)), "<null>;img");
    EXPECT_EQ(text(new testsupport::CTestTexture("loose")), "<null>;loose");
    EXPECT_EQ(text(nullptr), "");
    EXPECT_EQ(io::toString(manager().findTexture("hero"), nullptr), "");
}

TEST_F(TextureText, ATextGivesTheRegisteredTextureElseLoadsTheFile)
{
    image("a.png");
    const auto hero = io::fromString("a.png;hero", &driver);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->getName(), "hero");
    EXPECT_EQ(files->opens, 1);
    EXPECT_EQ(io::fromString("elsewhere.png;hero", &driver), hero);
    EXPECT_EQ(files->opens, 1);
    // Without a semicolon the text is file and name.
    const auto plain = io::fromString("a.png", &driver);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getName(), "a.png");
    EXPECT_NE(plain, hero);
    // The round trip on another driver's manager loads the same file under the same name.
    CRecordingDriver other(&device);
    const auto again = io::fromString(text(hero).c_str(), &other);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getName(), "hero");
    EXPECT_EQ(again->getSize(), hero->getSize());
}

TEST_F(TextureText, TextsThatNameNothingGiveNull)
{
    const auto pixels = manager().createImage(ECF_R8G8B8A8, core::dimension2d<int>(1, 1));
    const auto x = manager().addTexture("x", pixels, false);
    EXPECT_EQ(io::fromString("<null>;x", &driver), x);
    log.clear();
    EXPECT_FALSE(io::fromString("<null>;y", &driver));
    EXPECT_EQ(log.texts(), Lines{"Could not find texture file: <null>"});
    log.clear();
    EXPECT_FALSE(io::fromString(";", &driver));
    EXPECT_EQ(log.texts(), Lines{"Could not find texture file: "});
    log.clear();
    EXPECT_FALSE(io::fromString("", &driver));
    EXPECT_FALSE(io::fromString("<null>;x", nullptr));
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(manager().getTextures().size(), 1u);
}

TEST_F(TextureText, AnAttributeCarriesItsTextureThroughText)
{
    image("a.png");
    const auto hero = manager().getTexture("a.png", "hero");
    const boost::intrusive_ptr<io::CTextureAttribute> written(
        new io::CTextureAttribute("skin", hero, &driver, false), false);
    EXPECT_EQ(written->getString(), "a.png;hero");
    CRecordingDriver other(&device);
    const boost::intrusive_ptr<io::CTextureAttribute> read(
        new io::CTextureAttribute("skin", nullptr, &other, false), false);
    read->setString(written->getString().c_str());
    ASSERT_TRUE(read->getTexture());
    EXPECT_EQ(read->getTexture()->getName(), "hero");
    EXPECT_EQ(other.getTextureManager()->findTexture("hero"), read->getTexture());
}

TEST_F(TextureText, NamesLongerThanTheScratchHeapRoundTrip)
{
    image("a.png");
    // Longer than the unique-name room and than the whole process-buffer heap.
    const std::string name(70000, 'n');
    for (const bool excess : {false, true}) {
        SCOPED_TRACE(excess ? "excess on" : "excess off");
        const core::SScopedEnableProcessBufferHeapExcess scope(excess);
        CRecordingDriver reader(&device);
        const boost::intrusive_ptr<io::CTextureAttribute> attribute(
            new io::CTextureAttribute(name.c_str(), nullptr, &reader, false), false);
        attribute->setString(("a.png;" + name).c_str());
        ASSERT_TRUE(attribute->getTexture());
        EXPECT_EQ(attribute->getTexture()->getName().size(), name.size());
        EXPECT_EQ(std::string(attribute->getString().c_str()), "a.png;" + name);
        EXPECT_EQ(std::string(attribute->getName()), name);
        // A second texture of that name gets no suffix: the name leaves no room for one.
        log.clear();
        EXPECT_EQ(reader.getTextureManager()->addTexture(
                      name.c_str(), attribute->getTexture()->getImage(), false),
                  attribute->getTexture());
        EXPECT_EQ(log.texts(), Lines{"Could not generate a unique name: " + name});
    }
}

}  // namespace

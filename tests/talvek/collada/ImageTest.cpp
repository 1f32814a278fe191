// CImage over the images of a kit document: its name, the texture of a plain image and of frame 0
// of an image file list (the file's slots set by hand), taking a changed slot again, and the
// document it keeps loaded.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "talvek/collada/CImage.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CTestTexture.h"

namespace dbtest {
namespace {

using talvek::collada::CImage;
using talvek::collada::SImage;
using talvek::video::ITexture;
// Textures start with no reference: the pointer takes the first.
using TexturePtr = boost::intrusive_ptr<ITexture>;

bdae::Document imageDocument()
{
    bdae::Document d;
    d.images.push_back({"plain", "plain.png", {}, {}});
    bdae::Image list;
    list.id = "list";
    list.frameTimes.values = {0, 10};
    list.frames = {"f0.png", "f1.png"};
    d.images.push_back(list);
    return d;
}

class Images : public KitTest {
protected:
    Images()
        : file(load("images.bdae", imageDocument())), plain(new testsupport::CTestTexture("plain")),
          frame0(new testsupport::CTestTexture("frame0")),
          frame1(new testsupport::CTestTexture("frame1"))
    {
    }

    const SImage& image(int index) const { return *file->getRoot()->Images[index]; }

    CResFile* file;
    TexturePtr plain;
    TexturePtr frame0;
    TexturePtr frame1;
};

TEST_F(Images, NameAndTextureOfAPlainImageAndOfAListsFirstFrame)
{
    ASSERT_TRUE(file);
    ASSERT_EQ(image(1).IsList, 1u);
    file->setTexture(&image(0), plain);
    file->setTexture(image(1).List.get(), 0, frame0);
    file->setTexture(image(1).List.get(), 1, frame1);
    const CColladaDatabase database{boost::intrusive_ptr<CResFile>(file)};
    const struct {
        int index;
        const char* name;
        const TexturePtr& texture;
    } cases[] = {{0, "plain", plain}, {1, "list", frame0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wrapped = testsupport::adopt(new CImage(database, image(c.index)));
        EXPECT_STREQ(wrapped->getName(), c.name);
        EXPECT_EQ(&wrapped->getImage(), &image(c.index));
        EXPECT_EQ(wrapped->getTexture(), c.texture);
        EXPECT_EQ(c.texture->getReferenceCount(), 3);  // ours, the file's slot, the image
    }
    EXPECT_EQ(plain->getReferenceCount(), 2);
    EXPECT_EQ(frame0->getReferenceCount(), 2);
}

TEST_F(Images, WithoutTexturesInTheSlotsThereIsNone)
{
    ASSERT_TRUE(file);
    const CColladaDatabase database{boost::intrusive_ptr<CResFile>(file)};
    for (int index : {0, 1}) {
        const auto wrapped = testsupport::adopt(new CImage(database, image(index)));
        EXPECT_EQ(wrapped->getTexture(), nullptr) << index;
    }
    // Only frame 1 set: frame 0 is what counts.
    file->setTexture(image(1).List.get(), 1, frame1);
    EXPECT_EQ(testsupport::adopt(new CImage(database, image(1)))->getTexture(), nullptr);
    // An empty handle has no slots.
    const CColladaDatabase none{boost::intrusive_ptr<CResFile>()};
    file->setTexture(&image(0), plain);
    EXPECT_EQ(testsupport::adopt(new CImage(none, image(0)))->getTexture(), nullptr);
}

TEST_F(Images, PrepareImageTakesTheSlotAsItIsNow)
{
    ASSERT_TRUE(file);
    const CColladaDatabase database{boost::intrusive_ptr<CResFile>(file)};
    file->setTexture(&image(0), plain);
    file->setTexture(image(1).List.get(), 0, frame0);
    const auto single = testsupport::adopt(new CImage(database, image(0)));
    const auto list = testsupport::adopt(new CImage(database, image(1)));

    const TexturePtr other(new testsupport::CTestTexture("other"));
    file->setTexture(&image(0), other);
    file->setTexture(image(1).List.get(), 0, frame1);
    EXPECT_EQ(single->getTexture(), plain);  // until asked
    single->prepareImage();
    list->prepareImage();
    EXPECT_EQ(single->getTexture(), other);
    EXPECT_EQ(list->getTexture(), frame1);
    EXPECT_EQ(plain->getReferenceCount(), 1);
    EXPECT_EQ(frame0->getReferenceCount(), 1);

    // The same texture again, and an emptied slot.
    single->prepareImage();
    EXPECT_EQ(other->getReferenceCount(), 3);
    file->setTexture(&image(0), nullptr);
    single->prepareImage();
    EXPECT_EQ(single->getTexture(), nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1);
}

TEST_F(Images, AnImageKeepsItsDocumentLoaded)
{
    ASSERT_TRUE(file);
    ASSERT_TRUE(files.getAutoUnload());
    file->setTexture(&image(0), plain);
    boost::intrusive_ptr<CImage> wrapped;
    {
        const CColladaDatabase database("images.bdae", nullptr);
        ASSERT_EQ(database.getResFile().get(), file);
        wrapped = testsupport::adopt(new CImage(database, image(0)));
        EXPECT_EQ(file->getReferenceCount(), 3);  // the cache, the handle, the image's handle
    }
    EXPECT_EQ(files.get("images.bdae", false), file);
    EXPECT_EQ(file->getReferenceCount(), 2);
    EXPECT_EQ(wrapped->getTexture(), plain);
    // The image's handle is the last: the document goes with it, and so does its slot.
    wrapped.reset();
    EXPECT_EQ(files.get("images.bdae", false), nullptr);
    EXPECT_EQ(plain->getReferenceCount(), 1);
}

}  // namespace
}  // namespace dbtest

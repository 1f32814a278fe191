// Resource files on devices with real GL ES drivers (Mesa): the ZIP member each driver type takes,
// textures made from ImageMagick PNGs by each route and released with the file, and the tail of a
// file freed once its mesh buffers are in video memory, the buffers still drawing.
#include <gtest/gtest.h>

#include "../../scene/gl/SceneGlTestSupport.h"
#include "../ColladaTestSupport.h"
#include "talvek/collada/SMeshRecords.h"
#include "talvek/video/gl/COpenGLES2Driver.h"

namespace colladatest {
namespace {

using boost::intrusive_ptr;

// A memory file that offers one more file's bytes by name.
class COfferingFile : public io::CMemoryReadFile {
public:
    // The base is handed the address of the caller's vector, and the non-const reference refuses a
    // temporary, so the vector should outlive this object. The name and the offered bytes are
    // moved into members of its own.
    COfferingFile(Bytes& bytes, std::string name, Bytes offered)
        : CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "offering.bdae", false),
          m_name(std::move(name)), m_offered(std::move(offered))
    {
    }
    // Answers on an exact match of the whole name only. The returned pointer leads into a member,
    // so it is good only while this object lives; on a mismatch the size is left untouched.
    const void* getExternalBuffer(const char* name, long* size) override
    {
        // Null is tested first because comparing a std::string with a null pointer is undefined.
        if (!name || m_name != name)
            return nullptr;
        *size = static_cast<long>(m_offered.size());
        return m_offered.data();
    }

private:
    std::string m_name;
    Bytes m_offered;
};

// A triangle over the lower left half of clip space.
bdae::Geometry clipTriangle()
{
    bdae::Geometry g;
    g.id = "half";
    // One position stream of three floats per vertex: (-1,-1), (1,-1) and (-1,1), all at z 0. The
    // slanted edge is x + y = 0, so a point is inside when its x and y sum to less than zero.
    g.streams = {{L::Float, 3, {-1, -1, 0, 1, -1, 0, -1, 1, 0}}};
    bdae::MeshBuffer b;
    b.sources[0] = 0;
    // The last vertex is inclusive: 2 stands for the three vertices 0 to 2, which the indices use
    // once each.
    b.lastVertex = 2;
    b.indices = {0, 1, 2};
    g.buffers = {b};
    g.box = {-1, -1, 0, 1, 1, 0};
    return g;
}

// A device of the best GL ES driver over the current context.
struct SGlDevice {
    // Members are initialised in the order they are declared, not in the order of use: both
    // references below are taken from Device, so it has to stay first.
    explicit SGlDevice(testsupport::LogCapture& log) : Device(video::EDT_OGLES_BEST, log) {}

    CDataRootDevice Device;
    collada::CResFileManager& Files = Device.files();
    video::IVideoDriver& Driver = *Device.getVideoDriver();
};

class ResFileOnGles : public ::testing::Test {
protected:
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDataFolder data;
};

// Runs the same archive cases once per GL ES version. The device asks for the best driver, so the
// context's version decides which driver it gets; that type is asserted before the choices are
// checked, or the wrong expectations could be applied.
TEST_F(ResFileOnGles, EachDriverTypeTakesItsZipMember)
{
    ASSERT_TRUE(testsupport::haveTool("zip"));
    writeZipCases(data);
    struct Case {
        testsupport::GlesVersion Version;
        video::E_DRIVER_TYPE Type;
    };
    for (const Case& c : {Case{testsupport::GlesVersion::ES1, video::EDT_OGLES1},
                          Case{testsupport::GlesVersion::ES2, video::EDT_OGLES2}}) {
        SCOPED_TRACE(c.Type);
        testsupport::GlesContextOptions options;
        options.version = c.Version;
        REQUIRE_GLES_CONTEXT(context, options);
        ASSERT_TRUE(context.makeCurrent());
        // Declared after the context, so each round destroys the device while its context still
        // exists.
        SGlDevice gl(log);
        ASSERT_EQ(gl.Driver.getDriverType(), c.Type);
        expectZipChoices(gl.Files, log, c.Type == video::EDT_OGLES1);
    }
}

TEST_F(ResFileOnGles, TexturesComeFromTheFolderTheNameAloneOrTheSourcesBuffer)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    SGlDevice gl(log);
    video::CTextureManager& textures = *gl.Driver.getTextureManager();
    // The same name in two folders with different colours lets the test tell which one the
    // document took; alone.png exists only at the root, so finding it needs the fallback to the
    // bare name.
    data.png("level/both.png", "#ff0000");
    data.png("both.png", "#00ff00");
    data.png("alone.png", "#0000ff");
    data.png("level/f0.png", "#101010");
    data.png("level/f1.png", "#202020");
    data.png("offered.png", "#303030");
    const Bytes offered = data.read("offered.png");
    // The bytes are already in memory; with the file gone from disk, only a source that offers
    // them can supply this image.
    testsupport::runCommand("rm " + testsupport::shellQuote(data.path() + "/offered.png"));

    bdae::Document document = markedDocument("textures");
    // The fourth image has no file name of its own but a list of two frames with the times 0 and
    // 10, hence two textures from one record.
    document.images = {{"both", "both.png", {}, {}},
                       {"alone", "alone.png", {}, {}},
                       {"offered", "offered.png", {}, {}},
                       {"frames", "", {L::U8, 1, {0, 10}}, {"f0.png", "f1.png"}}};
    data.write("level/textures.bdae", document);
    const std::size_t before = textures.getTextures().size();
    collada::CResFile* file = gl.Files.get("level/textures.bdae", true);
    ASSERT_NE(file, nullptr) << testing::PrintToString(log.texts());
    const collada::SCollada& root = *file->getRoot();
    const intrusive_ptr<video::ITexture> both = file->getTexture(root.Images[0]);
    const intrusive_ptr<video::ITexture> alone = file->getTexture(root.Images[1]);
    ASSERT_TRUE(both && alone);
    // The document's folder first.
    EXPECT_EQ(both, textures.getTexture("/level/both.png"));
    // The root's both.png must not have been taken in place of the folder's.
    EXPECT_NE(both, textures.findTexture(textures.getHashName("both.png").c_str()));
    EXPECT_EQ(alone, textures.getTexture("alone.png"));
    // Without a source at load, no buffer is offered.
    EXPECT_FALSE(file->getTexture(root.Images[2]));
    // One texture per frame.
    const collada::SImageIFL* list = root.Images[3]->List.get();
    ASSERT_NE(list, nullptr);
    const intrusive_ptr<video::ITexture> f0 = file->getTexture(list, 0);
    const intrusive_ptr<video::ITexture> f1 = file->getTexture(list, 1);
    ASSERT_TRUE(f0 && f1);
    EXPECT_NE(f0, f1);
    EXPECT_EQ(f0, textures.getTexture("/level/f0.png"));
    // Two frames have the indices 0 and 1; one past the end gives null.
    EXPECT_FALSE(file->getTexture(list, 2));
    // The four are both, alone, f0 and f1. The lookups by path above added none, and the
    // unresolved offered.png does not count.
    EXPECT_EQ(textures.getTextures().size(), before + 4);

    // Again with a source that offers the missing file; a null answer clears a slot.
    Bytes source = bdae::write(markedDocument("source"));
    COfferingFile offering(source, "offered.png", offered);
    // Resolves the file's images again: the empty slot is filled from the offered bytes, while the
    // slot that already had a texture keeps the same one.
    gl.Files.updateExternalResources(file, &offering);
    const intrusive_ptr<video::ITexture> fromBuffer = file->getTexture(root.Images[2]);
    ASSERT_TRUE(fromBuffer);
    EXPECT_EQ(fromBuffer->getSize(), (core::dimension2d<int>(2, 2)));
    EXPECT_EQ(file->getTexture(root.Images[0]), both);
    gl.Files.updateExternalResources(file, nullptr);
    EXPECT_EQ(file->getTexture(root.Images[2]), fromBuffer);  // registered now
    // The test still holds a reference, so the texture itself lives on; what empties the slot at
    // the next update is that the manager no longer knows it.
    textures.removeTexture(fromBuffer.get());
    gl.Files.updateExternalResources(file, nullptr);
    EXPECT_FALSE(file->getTexture(root.Images[2]));
}

TEST_F(ResFileOnGles, ReleasingTheFileRemovesTheTexturesOnlyItHeld)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    SGlDevice gl(log);
    video::CTextureManager& textures = *gl.Driver.getTextureManager();
    data.png("a.png", "#ff0000");
    data.png("b.png", "#00ff00");
    data.png("c.png", "#0000ff");
    bdae::Document document = markedDocument("release");
    document.images = {{"first", "a.png", {}, {}},
                       {"second", "b.png", {}, {}},
                       {"frames", "", {L::U8, 1, {0}}, {"c.png"}}};
    data.write("release.bdae", document);

    for (const bool autoUnload : {true, false}) {
        SCOPED_TRACE(autoUnload);
        for (const bool byId : {false, true}) {
            SCOPED_TRACE(byId);
            // Set before the load, since the textures are registered under their names while the
            // file loads.
            gl.Files.setUseImageIdAsTextureName(byId);
            const std::size_t before = textures.getTextures().size();
            collada::CResFile* file = gl.Files.get("release.bdae", true);
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(textures.getTextures().size(), before + 3);
            // This reference makes the second texture the one that is not held by the file alone.
            const intrusive_ptr<video::ITexture> kept =
                file->getTexture(file->getRoot()->Images[1]);
            ASSERT_TRUE(kept);
            if (byId) {
                EXPECT_EQ(textures.findTexture("first"),
                          file->getTexture(file->getRoot()->Images[0]));
                EXPECT_EQ(textures.findTexture("second"), kept);
            } else {
                EXPECT_FALSE(textures.findTexture("first"));
            }
            gl.Files.setAutoUnload(autoUnload);
            ASSERT_EQ(gl.Files.unload("release.bdae", false),
                      collada::CResFileManager::EUR_UNLOADED);
            // Under auto-unload the manager lets go of what only the file held.
            EXPECT_EQ(textures.getTextures().size(), autoUnload ? before + 1 : before + 3);
            EXPECT_EQ(kept->getReferenceCount(), 2);  // ours and the manager's
            // Each round must end with the manager back at its starting count, or the next round
            // would find textures left over and its sums would be off.
            textures.removeTexture(kept.get());
            EXPECT_EQ(kept->getReferenceCount(), 1);
            // With auto-unload the count is already back and the loop does not run. Without it two
            // textures, a and c, are still registered, and nothing but the manager holds them.
            while (textures.getTextures().size() > before)
                textures.removeUnused();
            gl.Files.setAutoUnload(true);
        }
    }
}

TEST_F(ResFileOnGles, BuffersInVideoMemorySurviveTheTailAndTheFile)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    SGlDevice gl(log);
    auto& driver = static_cast<video::COpenGLES2Driver&>(gl.Driver);
    const intrusive_ptr<video::CMaterial> red = scenegltest::colorMaterial(
        driver, "red", scenegltest::CLIP_SPACE_VERTEX, video::SColor(255, 0, 0, 255));
    ASSERT_TRUE(red);
    const int w = context.options().width;
    const int h = context.options().height;
    // Draws one frame and reads two pixels back. The pending batch is flushed before the read, as
    // the draw call alone may leave the triangle queued.
    const auto drawn = [&](scene::CMeshBuffer& buffer) {
        driver.setClearColor(video::SColor(0, 0, 0, 255));
        driver.clearBuffers(3);
        driver.setMaterial(red, 0, nullptr);
        driver.drawMeshBuffer(&buffer);
        driver.drawPendingBatch();
        // Inside the triangle, then outside it.
        return std::make_pair(context.pixel(w / 16, h / 16), context.pixel(w - 2, h - 2));
    };
    // Red is the highest byte and alpha the lowest: opaque red, then the black of the clear. The
    // first pixel lies at about -1 + 2/16 = -0.875 on both axes, a sum of -1.75 and so inside; the
    // second is close to (1, 1), outside.
    const auto expected = std::make_pair(0xFF0000FFu, 0x000000FFu);

    bdae::Document document = markedDocument("mesh");
    document.geometries = {clipTriangle()};
    data.write("mesh.bdae", document);
    // The same document under a second name gives each case a file of its own, since the first
    // case releases and unloads its one.
    data.write("client.bdae", document);

    struct Case {
        const char* Name;
        video::E_BUFFER_USAGE Usage;
        bool InVideoMemory;
    };
    for (const Case& c : {Case{"mesh.bdae", video::EBU_STATIC, true},
                          Case{"client.bdae", video::EBU_CLIENT, false}}) {
        SCOPED_TRACE(c.Name);
        collada::CResFile* file = gl.Files.get(c.Name, true);
        ASSERT_NE(file, nullptr);
        collada::SMesh* mesh = file->getMesh(file->getRoot()->Geometries[0]);
        ASSERT_NE(mesh, nullptr);
        collada::SBufferConfig config;
        config.Usage = c.Usage;
        // The false adopts the reference that new gives instead of adding another, which would
        // leak the mesh buffer.
        const intrusive_ptr<scene::CMeshBuffer> buffer(
            new scene::CMeshBuffer(&driver, *mesh, 0, config, config), false);
        EXPECT_EQ(drawn(*buffer), expected);
        const intrusive_ptr<video::IBuffer> vertices = mesh->Sources[0].Buffer;
        const intrusive_ptr<video::IBuffer> indices = mesh->Buffers[0].IndexBuffer;
        ASSERT_TRUE(vertices && indices);
        EXPECT_EQ((vertices->getStateFlags() & video::IBuffer::ESF_HAS_DRIVER_OBJECT) != 0,
                  c.InVideoMemory);
        // Kept as an address to compare with later; it must not be read through once the tail is
        // released.
        const void* tailData = mesh->Sources[0].Data;
        // In both cases the buffer points straight into the file's tail, without a copy, which is
        // why releasing the tail has to deal with the buffers too.
        EXPECT_EQ(vertices->getData(), tailData);

        log.clear();
        file->releaseRemovableBuffer(collada::ERBT_VERTEX_AND_INDEX);
        EXPECT_FALSE(file->getFile().hasTail());
        EXPECT_EQ(mesh->Sources[0].Data, nullptr);
        EXPECT_EQ(mesh->Buffers[0].IndexData, nullptr);
        // The records' references into the tail give null.
        const collada::SMeshRecord* record = file->getRoot()->Geometries[0]->Mesh.get();
        ASSERT_NE(record, nullptr);
        collada::SMesh again;
        // Either the read fails or it yields no data; the && keeps the source from being looked at
        // after a failed read.
        EXPECT_FALSE(record->read(again) && again.Sources[0].Data);
        if (c.InVideoMemory) {
            EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
            EXPECT_EQ(vertices->getData(), nullptr);
        } else {
            // One message for the vertex buffer and one for the index buffer. Having no driver
            // object to draw from, the client buffer gets memory of its own, at another address
            // than the tail.
            EXPECT_EQ(log.texts(),
                      (Lines{"Buffer released is not in VRAM", "Buffer released is not in VRAM"}));
            EXPECT_NE(vertices->getData(), nullptr);
            EXPECT_NE(vertices->getData(), tailData);
            EXPECT_TRUE(vertices->getStateFlags() & video::IBuffer::ESF_OWNS_DATA);
        }
        EXPECT_EQ(drawn(*buffer), expected);
        // A second release finds nothing left to free.
        log.clear();
        file->releaseRemovableBuffer(collada::ERBT_VERTEX_AND_INDEX);
        EXPECT_TRUE(log.texts().empty());

        // The file goes; the buffers held by the mesh buffer stay, pointing nowhere into it.
        const long references = vertices->getReferenceCount();
        // The raw mesh and record pointers come from the file and are not used past this point.
        // The count falls by one because the file's mesh held a reference to the vertex buffer,
        // besides this test's and the mesh buffer's.
        ASSERT_EQ(gl.Files.unload(c.Name, false), collada::CResFileManager::EUR_UNLOADED);
        EXPECT_EQ(vertices->getReferenceCount(), references - 1);
        if (c.InVideoMemory) {
            EXPECT_EQ(vertices->getData(), nullptr);
            EXPECT_EQ(drawn(*buffer), expected);
        } else {
            // A client buffer is emptied when its file goes, so unlike the static one it is not
            // drawn again here.
            EXPECT_EQ(vertices->getSize(), 0u);
        }
    }
}

}  // namespace
}  // namespace colladatest

// The billboard node drawn by the scene manager through the OpenGL ES 2.0 driver, read back from
// the pbuffer: a billboard textured with a picture ImageMagick draws (white left half, grey right
// half) covers the pixels billboard_model.py projects for its quad, within a pixel, and shows its
// top and bottom shades times the picture where the model says.
#include <gtest/gtest.h>

#include <algorithm>

#include "SceneGlTestSupport.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CBillboardSceneNode.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/image/CImage.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace scenegltest {
namespace {

// Texture times vertex colour.
constexpr const char* SHADED_VERTEX = "attribute vec4 position;\n"
                                      "attribute vec2 texcoord0;\n"
                                      "attribute vec4 color0;\n"
                                      "uniform mat4 WorldViewProjection;\n"
                                      "varying vec2 uv;\n"
                                      "varying vec4 shade;\n"
                                      "void main() {\n"
                                      "    uv = texcoord0;\n"
                                      "    shade = color0;\n"
                                      "    gl_Position = WorldViewProjection * position;\n"
                                      "}\n";
// The test looks the sampler up by its name, image, so renaming it here means renaming it there
// too.
constexpr const char* SHADED_FRAGMENT =
    "precision mediump float;\n"
    "uniform sampler2D image;\n"
    "varying vec2 uv;\n"
    "varying vec4 shade;\n"
    "void main() { gl_FragColor = texture2D(image, uv) * shade; }\n";

// View is the shared case type so that drawCoverageFrame and expectCoverage accept it. The model's
// line carries no orientation or cube size, so those two fields keep their default of 0.
struct SBillboardCase {
    SCoverageCase View;
    core::quaternion Rotation;
    core::dimension2d<float> Size;
};

// X and Y go straight to context.pixel; Rgb holds channels from 0 to 255.
struct SShade {
    int X, Y;
    int Rgb[3];
};

// Derives from ReferenceModelTest rather than ProjectionModel, so that cases() and file() here
// read the output of the script named in kScript.
class BillboardOnGles2 : public videotest::ReferenceModelTest<BillboardOnGles2> {
public:
    static constexpr const char* kScript = "talvek/scene/billboard/billboard_model.py";

    // Each line holds 21 words separated by blanks, in the order of the extraction below; the
    // quaternion comes as X, Y, Z, W. A change of order in the script must be made here as well.
    static std::vector<SBillboardCase> billboardCases()
    {
        std::vector<SBillboardCase> found;
        for (const std::string& line : cases("coverage")) {
            std::istringstream in(line);
            SBillboardCase b;
            SCoverageCase& c = b.View;
            in >> c.Id >> c.Width >> c.Height >> c.Fovy >> c.Near >> c.Far >> c.Camera.X >>
                c.Camera.Y >> c.Camera.Z >> c.Target.X >> c.Target.Y >> c.Target.Z >>
                c.NodePosition.X >> c.NodePosition.Y >> c.NodePosition.Z >> b.Rotation.X >>
                b.Rotation.Y >> b.Rotation.Z >> b.Rotation.W >> b.Size.Width >> b.Size.Height;
            // A line that is too short is reported but its case is still added, since a fatal
            // ASSERT cannot be used in a function that returns a value.
            EXPECT_FALSE(in.fail()) << line;
            // drawCoverageFrame applies NodeScale to the node, so it has to be 1 for the quad to
            // keep the extent given by Size.
            c.NodeScale = V3(1, 1, 1);
            found.push_back(b);
        }
        return found;
    }

    // Parses the shade lines of all cases and keeps those of the given id, in the model's order.
    static std::vector<SShade> shades(const std::string& id)
    {
        std::vector<SShade> found;
        for (const std::string& line : cases("shade")) {
            std::istringstream in(line);
            std::string caseId;
            SShade s;
            in >> caseId >> s.X >> s.Y >> s.Rgb[0] >> s.Rgb[1] >> s.Rgb[2];
            EXPECT_FALSE(in.fail()) << line;
            if (caseId == id)
                found.push_back(s);
        }
        return found;
    }
};

TEST_F(BillboardOnGles2, ATexturedBillboardCoversTheProjectedQuadWithItsTwoShades)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    // ImageMagick draws the picture and hands its pixels over as raw RGB.
    const testsupport::TempDir dir;
    const std::string raw = dir.file("halves.rgb");
    // +append sets the two 4x8 halves side by side, giving 8x8 pixels of three bytes without a
    // header, 192 bytes.
    ASSERT_EQ(testsupport::runCommand("convert -size 4x8 xc:white -size 4x8 xc:'#808080' "
                                      "+append -depth 8 rgb:" +
                                      testsupport::shellQuote(raw)),
              0);
    const std::string rgb = testsupport::readFile(raw);
    ASSERT_EQ(rgb.size(), 8u * 8u * 3u);
    const intrusive_ptr<video::CImage> image(new (memory::EMH_DEFAULT)
                                                 video::CImage(video::ECF_R8G8B8A8, {8, 8}));
    auto* texels = static_cast<std::uint8_t*>(image->getData());
    // Widens RGB to RGBA. Texel 5, in the grey half of the first row, takes bytes 15 to 17 (128
    // each) into 20 to 22, and byte 23 becomes the opaque alpha.
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        std::copy_n(&rgb[3 * i], 3, &texels[4 * i]);
        texels[4 * i + 3] = 255;
    }
    const intrusive_ptr<video::ITexture> texture = driver->createTexture(image, "halves", false);
    ASSERT_TRUE(texture);
    const intrusive_ptr<video::CMaterial> material =
        glslMaterial(*driver, "shaded", SHADED_VERTEX, SHADED_FRAGMENT);
    ASSERT_TRUE(material);
    ASSERT_TRUE(material->setParameter(material->getMaterialRenderer()->getParameterID("image"), 0,
                                       texture));
    const std::vector<SBillboardCase> cases = billboardCases();
    ASSERT_EQ(cases.size(), 3u);
    for (const SBillboardCase& b : cases) {
        SCOPED_TRACE(b.View.Id);
        // The mask has one byte per pixel and the samples are window pixels, so both hold only for
        // a frame of exactly this size.
        ASSERT_EQ(b.View.Width, context.options().width);
        ASSERT_EQ(b.View.Height, context.options().height);
        drawCoverageFrame(*driver, b.View, [&](scene::CSceneManager& manager) {
            // The position given here is replaced by drawCoverageFrame with the case's own. Red
            // and blue share no channel, so swapped shades would fail the samples.
            auto* node = new scene::CBillboardSceneNode(driver.get(), -1, {0, 0, 0}, b.Size,
                                                        video::SColor(255, 0, 0, 255),
                                                        video::SColor(0, 0, 255, 255));
            // drawCoverageFrame sets position and scale but not rotation, so it is set here.
            node->setRotation(b.Rotation);
            node->setMaterial(material);
            manager.getRootSceneNode()->addChild(node);
            // Gives up the creator's reference; the root keeps the node alive while
            // drawCoverageFrame uses the returned pointer.
            node->drop();
            return node;
        });
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        // The mask is passed explicitly because the overload without one would fetch the
        // projection model's.
        expectCoverage(context, b.View, file(b.View.Id + ".mask"));
        const std::vector<SShade> samples = shades(b.View.Id);
        // Without this count, an id that matches no shade line would skip the loop and pass.
        ASSERT_EQ(samples.size(), 6u);
        for (const SShade& s : samples) {
            SCOPED_TRACE(testing::Message() << s.X << ", " << s.Y);
            const std::uint32_t pixel = context.pixel(s.X, s.Y);
            // Red is in the top byte and alpha in the lowest: 0x800000FF gives 128, 0, 0.
            EXPECT_NEAR(int(pixel >> 24), s.Rgb[0], 4);
            EXPECT_NEAR(int(pixel >> 16 & 0xFF), s.Rgb[1], 4);
            EXPECT_NEAR(int(pixel >> 8 & 0xFF), s.Rgb[2], 4);
        }
    }
}

}  // namespace
}  // namespace scenegltest

// The pass that completes a new document once: the version lines, and the stored indices of
// samplers, materials, material settings, effect parameters of every profile and morph targets
// turned into references of their library or null (-1, -2, the count and INT_MAX), the processed
// flag set and kept, so that later requests convert nothing again.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ColladaTestSupport.h"

namespace colladatest {
namespace {

using collada::SCollada;

// Indices outside a library of `count` records.
std::vector<std::int32_t> outside(std::int32_t count)
{
    // The count itself is the first index past the last record, so it tells a check with <= from
    // one with <. For two images the list is -1, -2, 2 and INT_MAX.
    return {-1, -2, count, INT_MAX};
}

constexpr std::int32_t IMAGES = 2;
constexpr std::int32_t SOURCES = 3;
// The bad materials use one index for both their effect and their images. With more effects than
// images, index 2 would name a real effect and the null check on it would fail.
constexpr std::int32_t EFFECTS = IMAGES;
constexpr std::int32_t GEOMETRIES = 2;

// Builds the image-valued parameter that the effects' profiles and the materials' settings share.
// The element count is taken from the list, because imagesOf later reads as many references as the
// record's count says.
bdae::Parameter imageParameter(const std::vector<std::int32_t>& images)
{
    bdae::Parameter p;
    p.name = "texture";
    p.kind = 12;
    p.elements = static_cast<std::uint32_t>(images.size());
    p.images = images;
    return p;
}

// One record of each converted kind pointing in range (1, then 0), and one more of each per index
// outside its library.
bdae::Document indexedDocument()
{
    bdae::Document d;
    d.images = {{"a", "a.png", {}, {}}, {"b", "b.png", {}, {}}};

    bdae::Animation animation;
    animation.id = "move";
    // There must be exactly SOURCES entries here, so that index 3 is the first one outside.
    animation.sources = {{L::Float, 1, {0, 1}}, {L::Float, 1, {0, 2}}, {L::Float, 1, {0, 3}}};
    // The indices are input 0, output 1 and the optional pair 2 and 1. Source 1 is named twice, so
    // two fields must end up with the same reference.
    animation.samplers = {{1, 0, 1, {2, 1}}};
    // Each bad index fills all four fields of a sampler of its own, which makes five samplers with
    // the valid one.
    for (const std::int32_t bad : outside(SOURCES))
        animation.samplers.push_back({1, bad, bad, {bad, bad}});
    d.animations = {animation};

    for (int e = 0; e < EFFECTS; ++e) {
        bdae::Effect effect;
        effect.id = "effect" + std::to_string(e);
        for (bdae::Profile& profile : effect.profiles) {
            // The order is 1 before 0, so a conversion that went by position instead of by the
            // stored index would show. With the four bad indices each profile holds six images.
            std::vector<std::int32_t> images = {1, 0};
            for (const std::int32_t bad : outside(IMAGES))
                images.push_back(bad);
            profile.params = {imageParameter(images)};
        }
        d.effects.push_back(effect);
    }

    // The valid material comes first: the test reads it as material 0 and expects nulls in
    // materials 1 to 4.
    bdae::Material valid;
    valid.id = "valid";
    valid.effectUrl = "#effect1";
    valid.effect = 1;
    valid.settings = {imageParameter({1, 0})};
    valid.images = {1, 0};
    d.materials = {valid};
    for (const std::int32_t bad : outside(IMAGES)) {
        bdae::Material material;
        material.id = "bad" + std::to_string(bad);
        material.effect = bad;  // outside the effects too: as many as images
        material.settings = {imageParameter({bad, bad})};
        material.images = {bad, bad};
        d.materials.push_back(material);
    }

    for (int g = 0; g < GEOMETRIES; ++g) {
        bdae::Geometry geometry;
        geometry.id = "g" + std::to_string(g);
        d.geometries.push_back(geometry);
    }
    bdae::Controller morph;
    morph.id = "blend";
    morph.morph.source = "#g0";
    // Like the images, the targets are stored swapped, then followed by the four bad indices, six
    // in all.
    morph.morph.targets = {1, 0};
    for (const std::int32_t bad : outside(GEOMETRIES))
        morph.morph.targets.push_back(bad);
    // The weights are sized after the last target is added, so there is one for each target, the
    // bad ones included.
    morph.morph.weights.assign(morph.morph.targets.size(), 0.5f);
    d.controllers = {morph};
    return d;
}

// The image references an ElementCount/Value pair holds after the pass.
std::vector<const collada::SImage*> imagesOf(const res::Ref<std::uint32_t>& count,
                                             const res::Ref<std::uint8_t>& value)
{
    std::vector<const collada::SImage*> images;
    const std::uint32_t* n = count.get();
    // A missing count, or a value that yields no array of that length, gives an empty list. A
    // comparison with the expected images then fails without a null pointer being read.
    const res::Ref<collada::SImage>* refs =
        n ? value.as<res::Ref<collada::SImage>>().get(*n) : nullptr;
    // Null references are kept as null entries, so the positions in the result match the stored
    // indices.
    for (std::uint32_t k = 0; refs && k < *n; ++k)
        images.push_back(refs[k].get());
    return images;
}

// Every reference the pass wrote, in one list.
std::vector<const void*> converted(const SCollada& root)
{
    // Nulls go into the list too, so its length depends on the record counts alone and two lists
    // can be compared entry by entry. The function reads the first animation and controller
    // unchecked and so needs a document built like indexedDocument.
    std::vector<const void*> all;
    const collada::SAnimation& animation = *root.Animations[0];
    const collada::SAnimationSampler* samplers =
        animation.Samplers.get(static_cast<std::uint32_t>(animation.SamplerCount));
    for (std::int32_t s = 0; samplers && s < animation.SamplerCount; ++s)
        for (const auto* field : {&samplers[s].Input, &samplers[s].Output, &samplers[s].Optional[0],
                                  &samplers[s].Optional[1]})
            all.push_back(field->get());
    for (const collada::SMaterial& material : root.Materials) {
        all.push_back(material.InstanceEffect.Effect.get());
        for (const collada::SParameterSetting& setting : material.InstanceEffect.Settings)
            for (const collada::SImage* image : imagesOf(setting.ElementCount, setting.Value))
                all.push_back(image);
        all.push_back(material.Images[0].get());
        all.push_back(material.Images[1].get());
    }
    for (const collada::SEffect& effect : root.Effects)
        for (int p = 0; p < collada::SEffect::EP_COUNT; ++p)
            for (const collada::SNewParam& parameter :
                 effect.getProfile(static_cast<collada::SEffect::E_PROFILE>(p)).Parameters)
                for (const collada::SImage* image :
                     imagesOf(parameter.ElementCount, parameter.Value))
                    all.push_back(image);
    // The record is read as a morph without asking for its type, which holds because the
    // document's one controller is a morph.
    const auto* morph = root.Controllers[0]->Record.as<collada::SMorph>().get();
    const res::Ref<collada::SGeometry>* targets = morph->Targets.get(morph->TargetCount);
    for (std::uint32_t t = 0; targets && t < morph->TargetCount; ++t)
        all.push_back(targets[t].get());
    return all;
}

// The images' textures are the texture tests' concern.
class CNoTextures : public collada::CResFactory {
public:
    boost::intrusive_ptr<video::ITexture> getTexture(collada::CResFile*, const core::stringc&,
                                                     io::IReadFile*, video::CTextureManager*,
                                                     const collada::SImage*) override
    {
        return nullptr;
    }
};

class PostLoad : public ::testing::Test {
protected:
    // The factory is set before a test loads anything, so the images' names, for which no files
    // are written, need no texture behind them.
    PostLoad() { files.setResFactory(&noTextures); }
    ~PostLoad() override { files.setResFactory(nullptr); }

    // Members are destroyed in reverse order, so the factory, declared first, outlives the device
    // whose file manager was given its address.
    CNoTextures noTextures;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDataFolder data;
    // The device is built with the log, so the log has to be declared before it.
    CDataRootDevice device{video::EDT_NULL, log};
    // This refers into the device and has to stay below it.
    collada::CResFileManager& files = device.files();
};

TEST_F(PostLoad, AnotherVersionLogsSevenWarningLinesAndTheFileStillLoads)
{
    // Near misses of 0,0,0,721: another last or first number, a digit less, a digit more, and dots
    // in place of commas. A comparison of just a prefix would let some of them pass.
    for (const char* version :
         {"0,0,0,722", "1,0,0,721", "0,0,0,72", "0,0,0,7210", "0.0.0.721", ""}) {
        SCOPED_TRACE(version);
        bdae::Document document = markedDocument("versioned");
        document.version = version;
        data.write("old/v.bdae", document);
        log.clear();
        const collada::CResFile* file = files.get("old/v.bdae", true);
        EXPECT_EQ(mark(file), "versioned");
        // The list is compared whole, so an extra line fails as well. The path is logged with a
        // leading slash although it was requested without one, and the fourth line is the
        // document's own version.
        EXPECT_EQ(log.texts(), (Lines{"- Error - Collada binary version check failed -----",
                                      "- Expected versions : 0,0,0,721", "/old/v.bdae", version,
                                      "- The file will be loaded\t\t\t\t\t\t\t -",
                                      "- see CColladaDatabase::setVersionCheckBehavior(...) -",
                                      "------------------------------------------------------"}));
        // Without this the next request would find the document in the cache, and the silence
        // checked below would prove nothing about the log level.
        files.unloadAll();

        // Warnings: errors only keep them out.
        os::Printer::setLogLevel(ELL_ERROR);
        log.clear();
        EXPECT_EQ(mark(files.get("old/v.bdae", true)), "versioned");
        EXPECT_TRUE(log.texts().empty());
        // The level has to go back up before the next round, which expects the seven lines again.
        os::Printer::setLogLevel(ELL_INFORMATION);
        files.unloadAll();
    }
    // The counterpart: a document with the version markedDocument gives it loads without a line.
    data.write("now.bdae", markedDocument("now"));
    log.clear();
    EXPECT_EQ(mark(files.get("now.bdae", true)), "now");
    EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
}

TEST_F(PostLoad, StoredIndicesBecomeReferencesOrNull)
{
    data.write("indexed.bdae", indexedDocument());
    collada::CResFile* file = files.get("indexed.bdae", true);
    ASSERT_NE(file, nullptr) << testing::PrintToString(log.texts());
    // Indices outside their library are turned into null silently: the document holds many of them
    // and the log stays empty.
    EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
    const SCollada& root = *file->getRoot();
    EXPECT_EQ(root.Processed, 1u);
    const collada::SImage* a = root.Images[0];
    const collada::SImage* b = root.Images[1];

    // Samplers: in range, then one sampler per index outside.
    const collada::SAnimation& animation = *root.Animations[0];
    // One valid sampler and four bad ones.
    ASSERT_EQ(animation.SamplerCount, 5);
    const collada::SAnimationSampler* samplers = animation.Samplers.get(5);
    ASSERT_NE(samplers, nullptr);
    EXPECT_EQ(samplers[0].Input.get(), animation.Sources[0]);
    EXPECT_EQ(samplers[0].Output.get(), animation.Sources[1]);
    EXPECT_EQ(samplers[0].Optional[0].get(), animation.Sources[2]);
    EXPECT_EQ(samplers[0].Optional[1].get(), animation.Sources[1]);
    for (int s = 1; s < 5; ++s) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(samplers[s].Input.isNull());
        EXPECT_TRUE(samplers[s].Output.isNull());
        EXPECT_TRUE(samplers[s].Optional[0].isNull());
        EXPECT_TRUE(samplers[s].Optional[1].isNull());
    }

    // Materials: the effect, the kind-12 setting's images and the two images.
    ASSERT_EQ(root.Materials.size(), 5u);
    const collada::SMaterial& valid = *root.Materials[0];
    EXPECT_EQ(valid.InstanceEffect.Effect.get(), root.Effects[1]);
    const collada::SParameterSetting& setting = *valid.InstanceEffect.Settings[0];
    // The stored indices were 1 and 0, so image b comes before a.
    EXPECT_EQ(imagesOf(setting.ElementCount, setting.Value),
              (std::vector<const collada::SImage*>{b, a}));
    EXPECT_EQ(valid.Images[0].get(), b);
    EXPECT_EQ(valid.Images[1].get(), a);
    for (std::uint32_t m = 1; m < 5; ++m) {
        const collada::SMaterial& bad = *root.Materials[m];
        SCOPED_TRACE(bad.Id.c_str());
        EXPECT_TRUE(bad.InstanceEffect.Effect.isNull());
        const collada::SParameterSetting& badSetting = *bad.InstanceEffect.Settings[0];
        EXPECT_EQ(imagesOf(badSetting.ElementCount, badSetting.Value),
                  (std::vector<const collada::SImage*>{nullptr, nullptr}));
        EXPECT_TRUE(bad.Images[0].isNull());
        EXPECT_TRUE(bad.Images[1].isNull());
    }

    // Effects: every profile's kind-12 parameter.
    for (const collada::SEffect& effect : root.Effects) {
        for (int p = 0; p < collada::SEffect::EP_COUNT; ++p) {
            SCOPED_TRACE(p);
            const collada::SNewParam& parameter =
                *effect.getProfile(static_cast<collada::SEffect::E_PROFILE>(p)).Parameters[0];
            // The stored list 1, 0, -1, -2, 2, INT_MAX becomes b, a and four nulls; bad entries
            // are neither dropped nor do they shorten the list.
            EXPECT_EQ(
                imagesOf(parameter.ElementCount, parameter.Value),
                (std::vector<const collada::SImage*>{b, a, nullptr, nullptr, nullptr, nullptr}));
        }
    }

    // Morph targets.
    const auto* morph = root.Controllers[0]->Record.as<collada::SMorph>().get();
    ASSERT_NE(morph, nullptr);
    ASSERT_EQ(morph->TargetCount, 6u);
    const res::Ref<collada::SGeometry>* targets = morph->Targets.get(6);
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets[0].get(), root.Geometries[1]);
    EXPECT_EQ(targets[1].get(), root.Geometries[0]);
    for (int t = 2; t < 6; ++t)
        EXPECT_TRUE(targets[t].isNull()) << t;
}

TEST_F(PostLoad, AProcessedDocumentIsNotConvertedAgain)
{
    Bytes bytes = bdae::write(indexedDocument());
    data.write("indexed.bdae", bytes);
    collada::CResFile* file = files.get("indexed.bdae", true);
    ASSERT_NE(file, nullptr);
    const std::vector<const void*> first = converted(*file->getRoot());
    // Five samplers with 4 references, five materials with 5 (the effect, two setting images, two
    // images), two effects with 4 profiles of 6 images, and 6 morph targets: 20 + 25 + 48 + 6 =
    // 99. Without this check, two lists cut short by a missing array could compare equal.
    ASSERT_EQ(first.size(), 4u * 5 + 5 * 5 + 2 * 4 * 6 + 6);

    // A cache hit, the pass asked for again, and the image in memory opened twice.
    EXPECT_EQ(files.get("indexed.bdae", true), file);
    // The pass reports success on a processed document. The fields now hold references, so taking
    // them for indices once more would change the list compared next.
    EXPECT_EQ(files.postLoadProcess(file, nullptr), 0);
    EXPECT_EQ(converted(*file->getRoot()), first);

    collada::CResFile* inMemory = files.get(memoryFile(bytes, "memory.bdae").get(), true, true);
    ASSERT_NE(inMemory, nullptr);
    const std::vector<const void*> once = converted(*inMemory->getRoot());
    // The unload must really happen, or the next request would be a cache hit. The old pointer is
    // not used after this.
    ASSERT_EQ(files.unload("memory.bdae", false), collada::CResFileManager::EUR_UNLOADED);
    inMemory = files.get(memoryFile(bytes, "memory.bdae").get(), true, true);
    ASSERT_NE(inMemory, nullptr);
    // The entries are addresses, so this also requires the second opening to have the document at
    // the same place as the first.
    EXPECT_EQ(converted(*inMemory->getRoot()), once);
    EXPECT_EQ(inMemory->getRoot()->Processed, 1u);
    EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
}

}  // namespace
}  // namespace colladatest

// A ".bdae" resource file of any bytes loaded through the resource-file manager from memory, read
// as separate blocks and relocated in place, then the relocated image opened again. When it loads,
// every library is walked through the database lookups (by index, by the id of each record, find
// over every kind, getNode of each node) and the post-load references are read (sampler sources,
// material effects and images, sampler parameters, morph targets). The lookups must agree with
// the libraries, and the three loads must see the same document: each walk writes what it saw
// into a summary, and the summaries must be equal (separate blocks refuse an image marked as
// relocated, so that pair is compared only for images that are not; see below for the second
// opening).
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/io/CMemoryReadFile.h"

namespace {

using namespace talvek::collada;
using fuzzsupport::check;
using talvek::res::vector;

// Lookups by id scan their library: the walk stops after this many records of each.
constexpr std::uint32_t kWalked = 64;
constexpr std::uint16_t kRelocatedFlag = 0x8000;

class CWalk {
public:
    explicit CWalk(const CColladaDatabase& database)
        : m_database(database), m_root(*database.getRoot())
    {
    }

    std::string run()
    {
        text(m_database.getVersion());
        library(m_root.Animations, &CColladaDatabase::getAnimation, &CColladaDatabase::getAnimation,
                CColladaDatabase::EFK_ANIMATION);
        library(m_root.Clips, &CColladaDatabase::getAnimationClip,
                &CColladaDatabase::getAnimationClip, CColladaDatabase::EFK_ANIMATION_CLIP);
        library(m_root.Cameras, &CColladaDatabase::getCamera, &CColladaDatabase::getCamera, 0);
        library(m_root.Lights, &CColladaDatabase::getLight, &CColladaDatabase::getLight, 0);
        library(m_root.Images, &CColladaDatabase::getImage, &CColladaDatabase::getImage,
                CColladaDatabase::EFK_IMAGE);
        library(m_root.Effects, &CColladaDatabase::getEffect, &CColladaDatabase::getEffect,
                CColladaDatabase::EFK_EFFECT);
        library(m_root.Materials, &CColladaDatabase::getMaterial, &CColladaDatabase::getMaterial,
                CColladaDatabase::EFK_MATERIAL);
        library(m_root.Geometries, &CColladaDatabase::getGeometry, &CColladaDatabase::getGeometry,
                CColladaDatabase::EFK_GEOMETRY);
        library(m_root.Controllers, &CColladaDatabase::getController,
                &CColladaDatabase::getController, CColladaDatabase::EFK_CONTROLLER);
        library(m_root.Emitters, &CColladaDatabase::getEmitter, &CColladaDatabase::getEmitter, 0);
        library(m_root.Forces, &CColladaDatabase::getForce, &CColladaDatabase::getForce, 0);
        library(m_root.VisualScenes, &CColladaDatabase::getVisualScene,
                &CColladaDatabase::getVisualScene, CColladaDatabase::EFK_VISUAL_SCENE);
        nodes();
        animations();
        materials();
        effects();
        controllers();
        return m_summary;
    }

private:
    void number(std::uint64_t value) { m_summary += std::to_string(value) + ' '; }
    void text(const char* value)
    {
        m_summary += value ? "\"" + std::string(value) + "\" " : std::string("null ");
    }
    // Where a reference leads: null, the index of a record of `library`, or elsewhere.
    template <typename T> void place(const T* record, const vector<T>& library)
    {
        const T* begin = library.begin();
        if (!record)
            m_summary += "null ";
        else if (begin && record >= begin && record < library.end())
            number(static_cast<std::uint64_t>(record - begin));
        else
            m_summary += "elsewhere ";
    }

    template <typename T>
    void library(const vector<T>& records, const T* (CColladaDatabase::*byIndex)(int) const,
                 const T* (CColladaDatabase::*byId)(const char*) const, unsigned kind)
    {
        const std::uint32_t size = records.size();
        number(size);
        check((m_database.*byIndex)(-1) == nullptr);
        check((m_database.*byIndex)(static_cast<int>(size)) == nullptr || size > INT32_MAX);
        for (std::uint32_t i = 0; i < size && i < kWalked; ++i) {
            const T* record = (m_database.*byIndex)(static_cast<int>(i));
            check(record == records[i]);
            const char* id = record->Id.c_str();
            text(id);
            if (!id)
                continue;
            // The first record of that id: this one or one before it.
            const T* first = (m_database.*byId)(id);
            check(first && first <= record && std::strcmp(first->Id.c_str(), id) == 0);
            if (kind == 0)
                continue;
            // Every kind at once: the first kind, in find's order, that has the id.
            unsigned kinds = ~0u;
            const void* found = m_database.find(id, kinds);
            check(found && kinds != 0 && (kinds & (kinds - 1)) == 0 && kinds <= kind);
            check(kinds != kind || found == first);
        }
    }

    // Depth first through visual scene 0 as getNode goes, each node once.
    void nodes()
    {
        const SVisualScene* scene = m_root.VisualScenes[0];
        if (!scene)
            return;
        std::vector<const SNode*> pending;
        for (const SNode& node : scene->Nodes)
            pending.push_back(&node);
        std::set<const SNode*> met;
        std::uint32_t walked = 0;
        while (!pending.empty() && walked < kWalked) {
            const SNode* node = pending.back();
            pending.pop_back();
            if (!met.insert(node).second)
                continue;
            ++walked;
            const char* id = node->Id.c_str();
            text(id);
            text(node->Name.c_str());
            for (const SInstance& instance : node->Instances) {
                number(instance.Kind);
                const SInstanceRecord* record = instance.Record.get();
                text(record ? record->Url.c_str() : nullptr);
            }
            const SNode* found = id ? m_database.getNode(id) : nullptr;
            check(!id || (found && std::strcmp(found->Id.c_str(), id) == 0));
            for (const SNode& child : node->Children)
                pending.push_back(&child);
        }
    }

    void animations()
    {
        for (std::uint32_t a = 0; a < m_root.Animations.size() && a < kWalked; ++a) {
            const SAnimation& animation = *m_root.Animations[a];
            const std::uint32_t count =
                animation.SamplerCount > 0 ? static_cast<std::uint32_t>(animation.SamplerCount) : 0;
            const SAnimationSampler* samplers = count ? animation.Samplers.get(count) : nullptr;
            for (std::uint32_t s = 0; samplers && s < count && s < kWalked; ++s) {
                place(samplers[s].Input.get(), animation.Sources);
                place(samplers[s].Output.get(), animation.Sources);
                place(samplers[s].Optional[0].get(), animation.Sources);
                place(samplers[s].Optional[1].get(), animation.Sources);
            }
            // The load stored the track the selection gives, or none.
            check(m_database.getTrack(&animation) ==
                  CColladaDatabase::getAnimationTrackEx(&animation));
        }
    }

    // Image references that the post-load pass made of a sampler parameter's indices.
    void imageReferences(const talvek::res::Ref<std::uint32_t>& elementCount,
                         const talvek::res::Ref<std::uint8_t>& value)
    {
        const std::uint32_t* count = elementCount.get();
        const auto* images = count ? value.as<talvek::res::Ref<SImage>>().get(*count) : nullptr;
        for (std::uint32_t k = 0; images && k < *count && k < kWalked; ++k)
            place(images[k].get(), m_root.Images);
    }

    void materials()
    {
        for (std::uint32_t m = 0; m < m_root.Materials.size() && m < kWalked; ++m) {
            const SMaterial& material = *m_root.Materials[m];
            place(m_database.getMaterialEffect(material), m_root.Effects);
            for (const talvek::res::Ref<SImage>& image : material.Images)
                place(image.get(), m_root.Images);
            for (const SParameterSetting& setting : material.InstanceEffect.Settings)
                if (setting.Kind == SParam::ET_SAMPLER2D)
                    imageReferences(setting.ElementCount, setting.Value);
        }
    }

    void effects()
    {
        for (std::uint32_t e = 0; e < m_root.Effects.size() && e < kWalked; ++e)
            for (int p = 0; p < SEffect::EP_COUNT; ++p)
                for (const SNewParam& parameter :
                     m_root.Effects[e]->getProfile(static_cast<SEffect::E_PROFILE>(p)).Parameters)
                    if (parameter.Kind == SParam::ET_SAMPLER2D)
                        imageReferences(parameter.ElementCount, parameter.Value);
    }

    void controllers()
    {
        for (std::uint32_t c = 0; c < m_root.Controllers.size() && c < kWalked; ++c) {
            const SController& controller = *m_root.Controllers[c];
            const SMorph* morph = controller.Kind == SController::EK_MORPH
                                      ? controller.Record.as<SMorph>().get()
                                      : nullptr;
            const auto* targets = morph ? morph->Targets.get(morph->TargetCount) : nullptr;
            for (std::uint32_t t = 0; targets && t < morph->TargetCount && t < kWalked; ++t)
                place(targets[t].get(), m_root.Geometries);
        }
    }

    const CColladaDatabase& m_database;
    const SCollada& m_root;
    std::string m_summary;
};

// Loads the bytes (relocated where they lie when `useMemory`) into a manager of their own and
// walks the document; "not loaded" when it does not load.
std::string loadAndWalk(std::vector<std::uint8_t>& bytes, bool useMemory)
{
    CResFileManager manager(nullptr);
    auto* file = new talvek::io::CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()),
                                                 "fuzz.bdae", false);
    std::string summary = "not loaded";
    {
        const CColladaDatabase database(file, useMemory, nullptr);
        check(database.hasData() == (manager.getLoadedFiles().size() == 1));
        if (database.hasData())
            summary = CWalk(database).run();
    }
    file->drop();
    return summary;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::vector<std::uint8_t> blocks(data, data + size);
    std::vector<std::uint8_t> image(blocks);
    const bool markedRelocated = size >= 8 && (data[7] << 8 & kRelocatedFlag) != 0;
    const std::string separate = loadAndWalk(blocks, false);
    check(blocks == std::vector<std::uint8_t>(data, data + size));
    const std::string inPlace = loadAndWalk(image, true);
    check(markedRelocated || separate == inPlace);
    // The first load's writes (relocated values, the post-load pass) may fall on the dependency
    // record of a hostile image, which is read again: the second opening may fail then, but when
    // it loads it sees the same document.
    const std::string again = loadAndWalk(image, true);
    check(again == inPlace || again == "not loaded");
    return 0;
}

// The material renderer manager's technique maps: the stored block, the lookups the draw path
// uses, and the load state that builds them from a technique-map file.
#include <cstring>
#include <map>
#include <new>

#include "talvek/IDevice.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/SProcessBufferAllocator.h"
#include "talvek/core/SSharedProcessBuffer.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IMaterialTechniqueMapsReader.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/detail/materialTechniqueMapNames.h"

namespace talvek {
namespace video {

// Builds the stored maps while a file is read: one technique table per (map, group) key met,
// every renderer's techniques at its offset, identity until a rule redirects them.
class CMaterialTechniqueMapLoadState : public IMaterialTechniqueMapsReader {
public:
    explicit CMaterialTechniqueMapLoadState(CMaterialRendererManager& manager)
        : IMaterialTechniqueMapsReader(manager)
    {
    }

protected:
    using Table = core::SSharedProcessArray<unsigned char>;
    using TechniqueTables =
        std::map<SMapGroupKey, Table, std::less<SMapGroupKey>,
                 core::SProcessBufferAllocator<std::pair<const SMapGroupKey, Table>>>;

    detail::STechniqueMapNames::NameMap& names(E_MAP_GROUP kind)
    {
        return m_manager.m_names->Names[kind];
    }
    const detail::STechniqueMapNames::NameMap& names(E_MAP_GROUP kind) const
    {
        return m_manager.m_names->Names[kind];
    }

    int getIDCount(E_MAP_GROUP kind) const override { return static_cast<int>(names(kind).size()); }

    // Finds the id of a name, or gives a new name the count of names known so far. Ids of a kind
    // are therefore dense from 0: after "a" and "b" got 0 and 1, the next new name gets 2.
    // postLoad relies on this when it uses the ids as indices into arrays sized by the name count.
    int getID(E_MAP_GROUP kind, const char* name) override
    {
        detail::STechniqueMapNames::NameMap& known = names(kind);
        const auto found = known.find(name);
        if (found != known.end())
            return found->second;
        const int id = static_cast<int>(known.size());
        known.emplace(core::SSharedString(name), id);
        return id;
    }

    void clearIDs(E_MAP_GROUP kind) override { names(kind).clear(); }

    void clear() override
    {
        // The block goes before the offsets change, because its tables are laid out by the old
        // ones. The recount also sets the technique total by which insert sizes each new table, so
        // it has to come before the first insert.
        m_manager.clearTechniqueMaps();
        m_manager.recomputeTechniqueOffsets();
    }

    void insert(const SMapGroupKey& key) override
    {
        auto found = m_tables.find(key);
        if (found == m_tables.end()) {
            Table table;
            const std::uint32_t total = m_manager.getTechniqueTotal();
            // With no techniques at all the table stays empty, yet its key is still recorded. When
            // the allocation fails the key gets no table, its cell in the stored pointer table
            // stays null and getMappedTechnique returns the technique unchanged.
            if (total != 0 && !table.reset(static_cast<int>(total))) {
                os::logFailure("CMaterialRendererManager::loadMaterialTechniqueMaps",
                               "out of memory for a technique table");
                return;
            }
            writeIdentity(table);
            found = m_tables.emplace(key, table).first;
        }
        // Only the table of the current map and group becomes the direct target of rules. The
        // pointer stays valid while more tables are added, since a std::map does not move its
        // elements on insertion.
        if (key == SMapGroupKey{m_current[CMaterialRendererManager::EMG_MAP],
                                m_current[CMaterialRendererManager::EMG_GROUP]})
            m_entry = &found->second;
    }

    void endMapGroup(E_MAP_GROUP) override { m_entry = nullptr; }

    void processRule(const char* from, std::uint8_t fromId, const char* to,
                     std::uint8_t toId) override
    {
        // With an entry open the rule changes that table alone. Otherwise it goes to each table
        // already met whose map and group both match, a wildcard matching any. A table inserted
        // later starts from identity and does not receive earlier rules.
        if (m_entry) {
            assign(*m_entry, from, fromId, to, toId);
            return;
        }
        const bool allMaps = m_wildcard[CMaterialRendererManager::EMG_MAP];
        const bool allGroups = m_wildcard[CMaterialRendererManager::EMG_GROUP];
        for (auto& entry : m_tables) {
            const bool mapMatches =
                allMaps || entry.first.Map == m_current[CMaterialRendererManager::EMG_MAP];
            const bool groupMatches =
                allGroups || entry.first.Group == m_current[CMaterialRendererManager::EMG_GROUP];
            if (mapMatches && groupMatches)
                assign(entry.second, from, fromId, to, toId);
        }
    }

    // Builds the stored block from the tables met, in key order, and the two name arrays.
    void postLoad() override;

private:
    // Fills the table so that each technique maps to itself. Renderers with 3 and 2 techniques
    // have the offsets 0 and 3, which gives the five bytes 0 1 2 0 1: values are indices within
    // their renderer, not positions in the table.
    void writeIdentity(Table& table) const
    {
        for (auto it = m_manager.m_renderers.idBegin(); it != m_manager.m_renderers.idEnd(); ++it) {
            const std::int32_t offset = it->second.Properties.TechniqueMapOffset;
            if (offset < 0)
                continue;
            const CMaterialRenderer& renderer = *m_manager.m_renderers.get(it->second.Id);
            for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
                table[offset + t] = t;
        }
    }

    void assign(Table& table, const char* from, std::uint8_t fromId, const char* to,
                std::uint8_t toId)
    {
        // A rule set for one renderer comes with technique ids already resolved. Without a
        // renderer the names are looked up in every renderer, as the same name can have a
        // different index in each.
        if (m_renderer != CMaterialRendererManager::INVALID_ID) {
            assignMap(table, m_renderer, fromId, toId);
            return;
        }
        const bool anyFrom = std::strcmp(from, "*") == 0;
        for (auto it = m_manager.m_renderers.idBegin(); it != m_manager.m_renderers.idEnd(); ++it) {
            const CMaterialRenderer& renderer = *m_manager.m_renderers.get(it->second.Id);
            const std::uint8_t f =
                anyFrom ? CMaterialRenderer::NO_TECHNIQUE : renderer.getTechniqueID(from);
            const std::uint8_t t = renderer.getTechniqueID(to);
            // A missing source name must be skipped here, because assignMap takes NO_TECHNIQUE as
            // "every technique" and would redirect the whole renderer. A renderer that lacks the
            // target technique keeps its mapping.
            if ((!anyFrom && f == CMaterialRenderer::NO_TECHNIQUE) ||
                t == CMaterialRenderer::NO_TECHNIQUE)
                continue;
            assignMap(table, it->second.Id, f, t);
        }
    }

    void assignMap(Table& table, std::uint16_t id, std::uint8_t from, std::uint8_t to)
    {
        const std::int32_t offset = m_manager.getTechniqueMapOffset(id);
        if (offset < 0 || table.size() == 0)
            return;
        const CMaterialRenderer& renderer = *m_manager.getRenderer(id);
        // Slots are chosen by the source technique, not by their present value, so rules do not
        // chain: 0 to 1 followed by 1 to 2 leaves 0 mapped to 1. For the same source the later
        // rule wins.
        for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
            if (from == CMaterialRenderer::NO_TECHNIQUE || from == t)
                table[offset + t] = to;
    }

    TechniqueTables m_tables;
    Table* m_entry = nullptr;
};

void CMaterialTechniqueMapLoadState::postLoad()
{
    CMaterialRendererManager& m = m_manager;
    const TechniqueTables& tables = m_tables;
    const std::uint32_t maps =
        static_cast<std::uint32_t>(m.m_names->Names[CMaterialRendererManager::EMG_MAP].size());
    const std::uint32_t groups =
        static_cast<std::uint32_t>(m.m_names->Names[CMaterialRendererManager::EMG_GROUP].size());
    // Pointer table, the tables (padded so that the name pointers after them are aligned), the
    // map names, the group names.
    const unsigned long long pointers = 1ull * maps * groups;
    const unsigned long long tableBytes =
        (1ull * tables.size() * m.m_techniqueTotal + sizeof(char*) - 1) / sizeof(char*) *
        sizeof(char*);
    const unsigned long long size =
        pointers * sizeof(void*) + tableBytes + (1ull * maps + groups) * sizeof(char*);
    // An empty result still asks for one byte, so that a null block can only mean failure.
    void* block = size < SIZE_MAX / 2
                      ? TalvekAlloc(static_cast<std::size_t>(size ? size : 1), memory::EMH_DEFAULT)
                      : nullptr;
    if (!block) {
        os::logFailure("CMaterialRendererManager::loadMaterialTechniqueMaps",
                       "out of memory for the technique maps");
        return;
    }
    unsigned char* bytes = static_cast<unsigned char*>(block);
    const unsigned char** table = reinterpret_cast<const unsigned char**>(bytes);
    unsigned char* area = bytes + pointers * sizeof(void*);
    const char** mapNames = reinterpret_cast<const char**>(area + tableBytes);
    const char** groupNames = mapNames + maps;
    for (unsigned long long i = 0; i < pointers; ++i)
        table[i] = nullptr;
    // Pairs of map and group without a table keep their null pointer, which lookups read as "no
    // redirection".
    for (const auto& entry : tables) {
        const IMaterialTechniqueMapsReader::SMapGroupKey& key = entry.first;
        if (key.Map < 0 || key.Group < 0 || std::uint32_t(key.Map) >= maps ||
            std::uint32_t(key.Group) >= groups)
            continue;
        if (m.m_techniqueTotal != 0)
            std::memcpy(area, entry.second.get(), m.m_techniqueTotal);
        // One row per map, one column per group: with 3 groups, map 1 and group 2 land in cell 5.
        // getTechniqueMapRow(1) starts at cell 3, and its entry 2 is the same cell.
        table[std::size_t(key.Map) * groups + std::size_t(key.Group)] = area;
        area += m.m_techniqueTotal;
    }
    // The arrays borrow the characters of the strings held in the name maps, so those entries must
    // live as long as the block is in use.
    for (const auto& name : m.m_names->Names[CMaterialRendererManager::EMG_MAP])
        mapNames[name.second] = name.first.c_str();
    for (const auto& name : m.m_names->Names[CMaterialRendererManager::EMG_GROUP])
        groupNames[name.second] = name.first.c_str();
    // The manager's members change only now that the block is complete. The old block pointer is
    // overwritten without being freed, so clear() must have run before.
    m.m_techniqueMapBlock = bytes;
    m.m_techniqueMapTable = table;
    m.m_mapNames = mapNames;
    m.m_groupNames = groupNames;
    m.m_mapCount = maps;
    m.m_groupCount = groups;
}

void CMaterialRendererManager::clearTechniqueMaps()
{
    // The driver lets go of its active map first, since a row points into the block freed next.
    // The names and their ids are not touched here.
    m_driver->setActiveTechniqueMap(this, nullptr);
    TalvekFree(m_techniqueMapBlock);
    m_techniqueMapBlock = nullptr;
    m_techniqueMapTable = nullptr;
    m_mapNames = nullptr;
    m_groupNames = nullptr;
    m_mapCount = 0;
    m_groupCount = 0;
}

// Gives each renderer a run of slots as long as its technique count, in the order of the id
// iteration. Tables built with earlier offsets no longer fit afterwards.
void CMaterialRendererManager::recomputeTechniqueOffsets()
{
    std::uint32_t total = 0;
    for (auto it = m_renderers.idBegin(); it != m_renderers.idEnd(); ++it) {
        SProperties& properties = m_renderers.getProperties(it->second.Id);
        properties.TechniqueMapOffset = static_cast<std::int32_t>(total);
        total += m_renderers.get(it->second.Id)->getTechniqueCount();
    }
    m_techniqueTotal = total;
}

bool CMaterialRendererManager::loadMaterialTechniqueMaps(io::IReadFile* file,
                                                         collada::CColladaFactory* factory)
{
    // Declared first so that it is still in force while the state and its tables are built and
    // destroyed; the destructor ends it on every return.
    const core::SScopedEnableProcessBufferHeapExcess excess(true);
    void* storage =
        core::allocProcessBuffer(static_cast<int>(sizeof(CMaterialTechniqueMapLoadState)));
    if (!storage) {
        os::logFailure("CMaterialRendererManager::loadMaterialTechniqueMaps", "out of memory");
        return false;
    }
    CMaterialTechniqueMapLoadState* state = new (storage) CMaterialTechniqueMapLoadState(*this);
    const bool loaded = state->load(file, factory);
    // The state was made by placement new, so it is destroyed by hand. Its destructor gives up the
    // tables and must run before the storage under it is released.
    state->~CMaterialTechniqueMapLoadState();
    core::releaseProcessBuffer(storage);
    return loaded;
}

bool CMaterialRendererManager::loadMaterialTechniqueMaps(const char* path,
                                                         collada::CColladaFactory* factory)
{
    const IDevice* device = m_driver->getDevice();
    io::IFileSystem* fileSystem = device ? device->getFileSystem().get() : nullptr;
    // A missing device, file system or path counts as a file that cannot be opened: the result is
    // false and nothing already loaded is touched.
    io::IReadFile* file = fileSystem && path ? fileSystem->createAndOpenFile(path) : nullptr;
    if (!file)
        return false;
    const bool loaded = loadMaterialTechniqueMaps(file, factory);
    file->drop();
    return loaded;
}

int CMaterialRendererManager::getNameID(const char* name, E_MAP_GROUP kind) const
{
    // The kind is checked because it indexes the array of name maps.
    if (!name || (kind != EMG_MAP && kind != EMG_GROUP))
        return -1;
    const auto& known = m_names->Names[kind];
    const auto found = known.find(name);
    return found == known.end() ? -1 : found->second;
}

// The row points into the stored block and is valid only until clearTechniqueMaps frees it.
const unsigned char* const* CMaterialRendererManager::getTechniqueMapRow(std::uint32_t map) const
{
    return m_techniqueMapTable && map < m_mapCount
               ? m_techniqueMapTable + std::size_t(map) * m_groupCount
               : nullptr;
}

const char* CMaterialRendererManager::getMapName(std::uint32_t id) const
{
    return m_mapNames && id < m_mapCount ? m_mapNames[id] : nullptr;
}

const char* CMaterialRendererManager::getGroupName(std::uint32_t id) const
{
    return m_groupNames && id < m_groupCount ? m_groupNames[id] : nullptr;
}

std::int32_t CMaterialRendererManager::getTechniqueMapOffset(std::uint16_t id) const
{
    return m_renderers.get(id) ? m_renderers.getProperties(id).TechniqueMapOffset : -1;
}

std::uint8_t CMaterialRendererManager::getMappedTechnique(const unsigned char* const* row,
                                                          const CMaterialRenderer& renderer,
                                                          std::uint8_t group,
                                                          std::uint8_t technique) const
{
    const std::uint16_t id = renderer.getID();
    // Ids can pass to another renderer, so the one registered under this id must be this very
    // object before its offset may be used.
    if (!row || group >= m_groupCount || !row[group] || m_renderers.get(id).get() != &renderer)
        return technique;
    const std::int32_t offset = m_renderers.getProperties(id).TechniqueMapOffset;
    if (offset < 0 || std::uint32_t(offset) + technique >= m_techniqueTotal)
        return technique;
    // For a renderer at offset 3 with technique 1 redirected to 0, slot 4 holds 0 and the result
    // is 0. A stored index beyond the renderer's techniques is ignored in favour of the technique
    // asked for.
    const std::uint8_t mapped = row[group][offset + technique];
    return mapped < renderer.getTechniqueCount() ? mapped : technique;
}

}  // namespace video
}  // namespace talvek

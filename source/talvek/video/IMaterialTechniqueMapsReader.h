// The reader of technique-map files: XML whose root element is "TALVEKTECHNIQUEMAPS", holding
//   <default_group id="..."/>              renames group 0 (first, before any map)
//   <map id|ref="...">, <group id|ref="..."> scopes: an "id" declares, a "ref" uses
//   <renderer url="file#name" | ref="name"> a renderer scope
//   <rule from="technique" to="technique"/> redirects a technique of the scope's renderer(s)
// An "id" or "ref" of "*" stands for every map, group or renderer; "\*" for a name "*"; a "from"
// of "*" for every technique.
//
// The reader walks the document, keeps the scopes and checks them; what the rules mean is left
// to the abstract operations, which the material renderer manager's load state implements. An
// error is one line ("<tag>: <message>[: <detail>]") and skips the rest of its element; the load
// goes on. Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/core/stringc.h"
#include "talvek/video/CMaterialRendererManager.h"

namespace talvek {
namespace io {
template <class char_type, class super_class> class IXMLReader;
class IReadFile;
}  // namespace io
namespace collada {
class CColladaFactory;
}

namespace video {

class IMaterialTechniqueMapsReader {
public:
    using E_MAP_GROUP = CMaterialRendererManager::E_MAP_GROUP;
    enum E_ID_REF { EIR_ID = 0, EIR_REF = 1 };

    struct SMapGroupKey {
        std::int32_t Map;
        std::int32_t Group;
        bool operator<(const SMapGroupKey& other) const
        {
            return Map != other.Map ? Map < other.Map : Group < other.Group;
        }
        bool operator==(const SMapGroupKey& other) const
        {
            return Map == other.Map && Group == other.Group;
        }
    };

    explicit IMaterialTechniqueMapsReader(CMaterialRendererManager& manager) : m_manager(manager) {}
    virtual ~IMaterialTechniqueMapsReader() = default;
    IMaterialTechniqueMapsReader(const IMaterialTechniqueMapsReader&) = delete;
    IMaterialTechniqueMapsReader& operator=(const IMaterialTechniqueMapsReader&) = delete;

    // True when the root element was found (whatever errors followed); false for a null file,
    // an empty document or another root. The factory builds effects named by "url" (null: the
    // default one).
    bool load(io::IReadFile* file, collada::CColladaFactory* factory);

protected:
    virtual int getIDCount(E_MAP_GROUP kind) const = 0;
    // Registers a new name with the next id.
    virtual int getID(E_MAP_GROUP kind, const char* name) = 0;
    virtual void clearIDs(E_MAP_GROUP kind) = 0;
    virtual void clear() = 0;
    virtual void insert(const SMapGroupKey& key) = 0;
    virtual void endMapGroup(E_MAP_GROUP kind) = 0;
    // Technique ids 255 = any (from) or unknown without a current renderer.
    virtual void processRule(const char* from, std::uint8_t fromId, const char* to,
                             std::uint8_t toId) = 0;
    virtual void postLoad() = 0;
    virtual void printError(const char* message, const char* detail);

    CMaterialRendererManager& m_manager;
    std::int32_t m_current[2] = {-1, -1};
    bool m_wildcard[2] = {false, false};
    std::uint16_t m_renderer = CMaterialRendererManager::INVALID_ID;
    bool m_rendererWildcard = false;

private:
    using Reader = io::IXMLReader<char, IReferenceCounted>;

    void setError(const char* message, const char* detail = nullptr);
    // The value of "id" or "ref"; false when there is none to use (missing or empty: an error;
    // "*": the wildcard flag is set).
    bool getIdOrRef(Reader& reader, E_ID_REF which, bool& wildcard, core::stringc& value);
    void processMapGroup(E_MAP_GROUP kind, Reader& reader);
    void endScope(E_MAP_GROUP kind);
    void processDefaultGroup(Reader& reader);
    void processRenderer(Reader& reader, collada::CColladaFactory* factory);
    void processRule(Reader& reader);
    // Returns true at the end of the root.
    bool endElement(const char* name);

    bool m_error = false;
    const char* m_tag = "";
    bool m_defaultGroupSeen = false;
};

}  // namespace video
}  // namespace talvek

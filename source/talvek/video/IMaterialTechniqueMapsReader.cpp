/*
 * Turns a technique-map document into calls on the abstract operations, driven by one loop in
 * load(). Start elements open scopes by filling m_current, m_wildcard, m_renderer and
 * m_rendererWildcard; end elements clear them again, and a rule is judged by whatever scopes are
 * open when it is met. m_error and m_tag work as a pair: once an error is set, start elements are
 * passed over until the end element that matches m_tag clears it. Ids must be registered before
 * the rules that use them, so the tables are emptied and the default group is entered before the
 * first child element is read.
 */
#include "talvek/video/IMaterialTechniqueMapsReader.h"

#include <cstring>
#include <memory>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/io/DataRootNames.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IXMLReader.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterialRenderer.h"

namespace talvek {
namespace video {

namespace {

// m_tag is set to these same arrays, which is why some of the checks below compare addresses
// instead of text.
const char RootTag[] = "TALVEKTECHNIQUEMAPS";
// The element names, which are also the tags of the error lines.
const char* const KindTags[2] = {"map", "group"};
const char RendererTag[] = "renderer";
const char RuleTag[] = "rule";
const char DefaultGroupTag[] = "default_group";

// The XML reader is reference counted, so the unique_ptr gives its reference back with drop() on
// every return path of load() instead of deleting it.
struct SXmlReaderDrop {
    void operator()(io::IXMLReader<char, IReferenceCounted>* reader) const { reader->drop(); }
};

}  // namespace

// Message and detail are joined by a bare colon, as in "renderer not found:glow", and logged under
// the tag of the element being processed. Virtual, so a derived class can send the lines
// elsewhere.
void IMaterialTechniqueMapsReader::printError(const char* message, const char* detail)
{
    core::stringc text(message);
    if (detail) {
        text += ":";
        text += detail;
    }
    os::Printer::log(m_tag, text.c_str(), ELL_ERROR);
}

// Besides reporting, this starts the skipping in load(). m_tag must already name the current
// element, since its end element is what ends the skipping.
void IMaterialTechniqueMapsReader::setError(const char* message, const char* detail)
{
    m_error = true;
    printError(message, detail);
}

// False covers two cases the caller may need to tell apart: an error, which has been reported, and
// "*", which only sets the flag. In both, `value` is left untouched.
bool IMaterialTechniqueMapsReader::getIdOrRef(Reader& reader, E_ID_REF which, bool& wildcard,
                                              core::stringc& value)
{
    const char* const attribute = which == EIR_ID ? "id" : "ref";
    const char* text = reader.getAttributeValue(attribute);
    if (!text) {
        setError(which == EIR_ID ? "missing id attribute" : "missing ref attribute");
        return false;
    }
    if (!*text) {
        setError(which == EIR_ID ? "empty id attribute" : "empty ref attribute");
        return false;
    }
    if (std::strcmp(text, "*") == 0) {
        wildcard = true;
        return false;
    }
    // The escaped form lets a real name consist of a single asterisk: the two characters \* give
    // the name "*", while any other text is taken as it stands.
    value = std::strcmp(text, "\\*") == 0 ? "*" : text;
    return true;
}

bool IMaterialTechniqueMapsReader::load(io::IReadFile* file, collada::CColladaFactory* factory)
{
    if (!file)
        return false;
    std::unique_ptr<Reader, SXmlReaderDrop> reader(io::createIXMLReaderUTF8(file));
    if (!reader)
        return false;
    bool rooted = false;
    // Declarations, comments and whitespace ahead of the root are passed over; the first element
    // met decides whether the document is accepted.
    while (!rooted && reader->read()) {
        if (reader->getNodeType() != io::EXNT_ELEMENT)
            continue;
        if (std::strcmp(reader->getNodeName(), RootTag) != 0) {
            os::Printer::log("not a Talvek Technique Maps file", ELL_ERROR);
            return false;
        }
        rooted = true;
    }
    if (!rooted) {
        os::Printer::log("empty document", ELL_ERROR);
        return false;
    }
    // Emptied only now that the root has been recognised, so a null file, an empty document or a
    // foreign root leaves the earlier contents as they were.
    clearIDs(CMaterialRendererManager::EMG_MAP);
    clearIDs(CMaterialRendererManager::EMG_GROUP);
    clear();
    // Registers the group that map declarations refer to as group 0. It also makes the group count
    // 1, which processDefaultGroup takes as the sign that no other group has been declared yet.
    getID(CMaterialRendererManager::EMG_GROUP, "default");
    m_defaultGroupSeen = false;
    // A self-closing element is followed by its end element like any other, so an error in
    // one ends with it.
    bool ended = false;
    while (!ended && reader->read()) {
        const io::E_XML_NODE_TYPE type = reader->getNodeType();
        // Handled before the error check below, because an end element is the only thing in this
        // loop that can clear m_error.
        if (type == io::EXNT_ELEMENT_END) {
            ended = endElement(reader->getNodeName());
            continue;
        }
        if (type != io::EXNT_ELEMENT || m_error)
            continue;
        const char* name = reader->getNodeName();
        if (std::strcmp(name, KindTags[0]) == 0 || std::strcmp(name, KindTags[1]) == 0) {
            // Only "map" and "group" reach this point, so the first letter is enough. The kind
            // also indexes KindTags, m_current and m_wildcard, so the order of KindTags must match
            // the enum values.
            const E_MAP_GROUP kind = name[0] == 'm' ? CMaterialRendererManager::EMG_MAP
                                                    : CMaterialRendererManager::EMG_GROUP;
            m_tag = KindTags[kind];
            processMapGroup(kind, *reader);
        } else if (std::strcmp(name, RendererTag) == 0) {
            m_tag = RendererTag;
            processRenderer(*reader, factory);
        } else if (std::strcmp(name, RuleTag) == 0) {
            m_tag = RuleTag;
            processRule(*reader);
        } else if (std::strcmp(name, DefaultGroupTag) == 0) {
            m_tag = DefaultGroupTag;
            processDefaultGroup(*reader);
        }
    }
    // Without a single map there is nothing to finish, and the ids go too, as otherwise the
    // "default" group registered above would remain. The load still counts as successful.
    if (getIDCount(CMaterialRendererManager::EMG_MAP) > 0) {
        postLoad();
    } else {
        clearIDs(CMaterialRendererManager::EMG_MAP);
        clearIDs(CMaterialRendererManager::EMG_GROUP);
    }
    return true;
}

// Runs for skipped elements as well. The error is cleared only if m_tag names the closing element:
// after a failed map, the end of a renderer inside it leaves m_error set until the map closes.
bool IMaterialTechniqueMapsReader::endElement(const char* name)
{
    for (unsigned kind = 0; kind < 2; ++kind) {
        if (std::strcmp(name, KindTags[kind]) == 0) {
            endScope(E_MAP_GROUP(kind));
            return false;
        }
    }
    if (std::strcmp(name, RendererTag) == 0) {
        if (m_tag == RendererTag)
            m_error = false;
        m_renderer = CMaterialRendererManager::INVALID_ID;
        m_rendererWildcard = false;
    } else if (std::strcmp(name, RuleTag) == 0 || std::strcmp(name, DefaultGroupTag) == 0) {
        // These two elements open no scope, so the only thing to undo is an error of their own.
        if (m_error && std::strcmp(m_tag, name) == 0) {
            m_error = false;
            m_tag = "";
        }
    } else if (std::strcmp(name, RootTag) == 0) {
        return true;
    }
    return false;
}

void IMaterialTechniqueMapsReader::endScope(E_MAP_GROUP kind)
{
    if (m_tag == KindTags[kind])
        m_error = false;
    m_current[kind] = -1;
    m_wildcard[kind] = false;
    // Called last, so the implementation finds the id and wildcard of the closed scope already
    // cleared.
    endMapGroup(kind);
}

// At top level the element declares a name by "id"; inside a renderer or a scope of the other kind
// it uses one by "ref". Either kind may be the outer one.
void IMaterialTechniqueMapsReader::processMapGroup(E_MAP_GROUP kind, Reader& reader)
{
    const E_MAP_GROUP other = E_MAP_GROUP(1 - kind);
    if (m_current[kind] != -1) {
        setError("presence in wrong scope");
        return;
    }
    core::stringc name;
    if (m_current[other] == -1 && m_renderer == CMaterialRendererManager::INVALID_ID) {
        if (!getIdOrRef(reader, EIR_ID, m_wildcard[kind], name))
            return;
        m_current[kind] = getID(kind, name.c_str());
        // A declared map is paired with group 0 at once. With map id 2 the key is {2, 0}; a group
        // of id 1 nested in it later adds {2, 1}.
        if (kind == CMaterialRendererManager::EMG_MAP)
            insert(SMapGroupKey{m_current[kind], 0});
        return;
    }
    if (!getIdOrRef(reader, EIR_REF, m_wildcard[kind], name))
        return;
    m_current[kind] = getID(kind, name.c_str());
    if (m_current[other] != -1)
        insert(SMapGroupKey{m_current[CMaterialRendererManager::EMG_MAP],
                            m_current[CMaterialRendererManager::EMG_GROUP]});
}

void IMaterialTechniqueMapsReader::processDefaultGroup(Reader& reader)
{
    // Renaming replaces the whole group table, so it is accepted once and only while "default" is
    // the sole id registered; ids handed out earlier would otherwise lose their names.
    if (m_defaultGroupSeen || getIDCount(CMaterialRendererManager::EMG_MAP) != 0 ||
        getIDCount(CMaterialRendererManager::EMG_GROUP) != 1) {
        setError("misplaced default_group");
        return;
    }
    // A local flag keeps a "*" here from opening a wildcard group scope in m_wildcard.
    bool wildcard = false;
    core::stringc name;
    if (!getIdOrRef(reader, EIR_ID, wildcard, name)) {
        if (wildcard)
            setError("wildcard not allowed");
        return;
    }
    m_defaultGroupSeen = true;
    clearIDs(CMaterialRendererManager::EMG_GROUP);
    getID(CMaterialRendererManager::EMG_GROUP, name.c_str());
}

void IMaterialTechniqueMapsReader::processRenderer(Reader& reader,
                                                   collada::CColladaFactory* factory)
{
    if (m_renderer != CMaterialRendererManager::INVALID_ID || m_rendererWildcard) {
        setError("presence in wrong scope");
        return;
    }
    core::stringc name;
    // "url" wins over "ref". For "fx/glow.dae#glow" the part before the first # is the file and
    // "glow" is the renderer name; "#glow" has an empty file name and can only find a renderer
    // that already exists.
    if (const char* url = reader.getAttributeValue("url")) {
        const char* hash = std::strchr(url, '#');
        if (!hash) {
            setError("renderer not found", url);
            return;
        }
        const core::stringc fileName(url, static_cast<std::size_t>(hash - url));
        name = hash + 1;
        m_renderer = m_manager.getRendererId(name.c_str());
        // The file is opened only if the manager has no renderer of that name, so an existing one
        // takes precedence over the file's effect.
        if (m_renderer == CMaterialRendererManager::INVALID_ID && !fileName.empty()) {
            if (io::leavesDataRoot(fileName.c_str())) {
                setError("effect file name leaves the data root", fileName.c_str());
                return;
            }
            const collada::CColladaDatabase database(fileName.c_str(), factory);
            if (!database.hasData()) {
                setError("effect file not found", fileName.c_str());
                return;
            }
            const boost::intrusive_ptr<CMaterialRenderer> renderer =
                database.constructEffect(m_manager.getDriver(), name.c_str());
            if (renderer)
                m_renderer = renderer->getID();
        }
    } else {
        if (!reader.getAttributeValue("ref")) {
            setError("missing url or ref attribute");
            return;
        }
        // A wildcard returns here with m_renderer still INVALID_ID, which skips the lookup and its
        // "renderer not found" error.
        if (!getIdOrRef(reader, EIR_REF, m_rendererWildcard, name))
            return;
        m_renderer = m_manager.getRendererId(name.c_str());
    }
    if (m_renderer == CMaterialRendererManager::INVALID_ID) {
        setError("renderer not found", name.c_str());
        return;
    }
    if (m_manager.getTechniqueMapOffset(m_renderer) < 0) {
        // Made after the technique tables were laid out: it has no place in them.
        setError("renderer made while loading has no technique map", name.c_str());
        m_renderer = CMaterialRendererManager::INVALID_ID;
    }
}

void IMaterialTechniqueMapsReader::processRule(Reader& reader)
{
    const bool rendererScope =
        m_renderer != CMaterialRendererManager::INVALID_ID || m_rendererWildcard;
    // A wildcard of either kind is enough; otherwise both a map and a group must be open.
    const bool mapGroupScope =
        m_wildcard[0] || m_wildcard[1] || (m_current[0] != -1 && m_current[1] != -1);
    if (!rendererScope || !mapGroupScope) {
        setError("presence in wrong scope");
        return;
    }
    const char* from = reader.getAttributeValue("from");
    const char* to = reader.getAttributeValue("to");
    if (!from || !to) {
        setError("missing rule attribute", !from ? "from" : "to");
        return;
    }
    // Under a wildcard renderer there is no technique table to look in, so both ids stay
    // NO_TECHNIQUE and the implementation has to work from the names.
    std::uint8_t fromId = CMaterialRenderer::NO_TECHNIQUE;
    std::uint8_t toId = CMaterialRenderer::NO_TECHNIQUE;
    if (m_renderer != CMaterialRendererManager::INVALID_ID) {
        const CMaterialRenderer& renderer = *m_manager.getRenderer(m_renderer);
        const bool anyFrom = std::strcmp(from, "*") == 0;
        fromId = anyFrom ? CMaterialRenderer::NO_TECHNIQUE : renderer.getTechniqueID(from);
        toId = renderer.getTechniqueID(to);
        // NO_TECHNIQUE means "any" for a "from" of "*" but "unknown" otherwise, hence the anyFrom
        // test. "to" has no wildcard form and must name a technique of this renderer. If both are
        // unknown, "from" is reported.
        const char* unknown = !anyFrom && fromId == CMaterialRenderer::NO_TECHNIQUE ? from
                              : toId == CMaterialRenderer::NO_TECHNIQUE             ? to
                                                                                    : nullptr;
        if (unknown) {
            const core::stringc detail =
                core::stringc(unknown) + " in renderer " + renderer.getName();
            setError("unknown technique name", detail.c_str());
            return;
        }
    }
    processRule(from, fromId, to, toId);
}

}  // namespace video
}  // namespace talvek

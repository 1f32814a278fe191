/*
 * Registers shaders and carries them between memory and attribute XML documents on disk. Loading
 * vets the name, tries the search directories, parses the document into an attribute set and
 * checks the shape of that set before a fresh shader reads from it and is registered. Saving goes
 * the other way, from the shader through an attribute set to an XML writer. Both reach the file
 * system through the driver that init stores, so before init they fail with a logged reason.
 */
#include "talvek/video/IShaderManager.h"

#include <cstdio>
#include <cstring>

#include "talvek/IDevice.h"
#include "talvek/core/stringUtils.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLAttributesWriter.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IXMLReader.h"
#include "talvek/io/IXMLWriter.h"
#include "talvek/os/Printer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

namespace {

const char ShdExtension[] = ".shd";
// sizeof counts the terminating zero, so the length is 5 - 1 = 4.
constexpr std::size_t ShdExtensionLength = sizeof(ShdExtension) - 1;

// "<where>: <shader file name>: <reason>".
bool logFailure(const char* where, const char* name, const char* reason)
{
    return os::logFailure(where, "%s: %s", name ? name : "(no name)", reason);
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Why a name given for a ".shd" file is refused, or null. Such names come from data files on
// shared storage, so none may reach outside the data root.
const char* refuseName(const char* name)
{
    if (!name || !*name)
        return "empty name";
    if (isSeparator(name[0]))
        return "absolute name refused";
    // Walks the components between separators; the terminator ends one too, so a trailing ".." is
    // caught. In "a/../b" the second component starts at index 2 and ends at 4, two characters
    // that are both dots, and is refused; "a..b" is one component of four characters and passes.
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || isSeparator(*p)) {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return "name leaves the data root";
            if (*p == '\0')
                return nullptr;
            component = p + 1;
        }
    }
}

bool hasShdExtension(const char* name)
{
    const std::size_t length = std::strlen(name);
    // The length test comes first so that the subtraction cannot point before the start of the
    // name. The comparison is case-sensitive.
    return length >= ShdExtensionLength &&
           std::strcmp(name + length - ShdExtensionLength, ShdExtension) == 0;
}

// "<directory>/<name><extension>" in the path buffer; false when it does not fit.
bool joinPath(char (&path)[IShaderManager::PATH_SIZE], const char* directory, const char* name,
              const char* extension)
{
    // snprintf returns the length the whole text needs, not what it wrote, so 249 characters fit
    // the 250-byte buffer and 250 do not. After a false return the buffer may hold a cut path and
    // must not be used.
    const int length = std::snprintf(path, sizeof(path), "%s/%s%s", directory, name, extension);
    return length >= 0 && static_cast<std::size_t>(length) < sizeof(path);
}

// The file system joins every name to the data root itself, so a path that starts with the data
// root is handed over without it.
const char* relativeToDataRoot(const char* path, const char* root)
{
    // The result points into path, so it lives no longer than that buffer.
    const std::size_t length = root ? std::strlen(root) : 0;
    if (length == 0 || std::strncmp(path, root, length) != 0)
        return path;
    const char* rest = path + length;
    // The match must end at a component boundary. With root "data", "data/fx/a.shd" becomes
    // "fx/a.shd", but "database/a.shd" is returned unchanged because 'b' follows the match. A root
    // that ends in a separator already brings its boundary along.
    if (!isSeparator(root[length - 1]) && *rest != '\0' && !isSeparator(*rest))
        return path;
    while (isSeparator(*rest))
        ++rest;
    return rest;
}

// Fills the set from the document's outer element, which must be "attributes".
bool readAttributeDocument(io::IXMLReader<char16_t, IReferenceCounted>* reader,
                           io::IAttributes* set)
{
    // Nodes before the first element, such as the XML declaration or comments, are skipped; the
    // first element then decides the outcome. A document without an element gives false.
    while (reader->read()) {
        if (reader->getNodeType() != io::EXNT_ELEMENT)
            continue;
        if (core::stringw(reader->getNodeName()) != u"attributes")
            return false;
        // The reader already stands on the outer element here, so the attributes reader continues
        // from it.
        io::CXMLAttributesReader attributesReader(reader, true);
        return attributesReader.read(set);
    }
    return false;
}

// Checks that an attribute set read from a ".shd" file has the shape IShader::serializeAttributes
// writes, before any shader reads from it. Finds the first fault.
class CShaderFileCheck {
public:
    explicit CShaderFileCheck(io::IAttributes* set) : m_set(set) {}

    // Empty when the set is a well-formed shader description.
    core::stringc findFault()
    {
        core::stringc name;
        // The type is tested before the value is read. A name that does not narrow is a fault
        // because deserializeAttributes would keep the shader's old name, and loadShader would
        // then register it under a name the file does not hold.
        if (m_set->getAttributeType("Name") != io::EAK_STRING ||
            !core::narrowName(m_set->getStringW("Name").c_str(), name))
            return "no shader name";
        if (m_set->getAttributeType("VertexAttributeMask") != io::EAK_INT)
            return "no vertex attribute mask";
        if (!checkVertexAttributes())
            return m_fault;
        for (unsigned stage = 0; stage < IShader::STAGE_COUNT; ++stage)
            if (!checkStage(stage))
                return m_fault;
        return core::stringc();
    }

private:
    // Keeps the fault, naming the group it lies in when given one.
    bool fail(const char* what, const core::stringc& group = core::stringc())
    {
        // The result is false so that callers can write "condition || fail(...)" or assign it
        // straight to their ok flag.
        m_fault = what;
        if (!group.empty()) {
            m_fault += " in group ";
            m_fault += group;
        }
        return false;
    }

    // Makes the child group of that name current; false, with nothing changed, when missing.
    bool enterGroup(const char* name)
    {
        // A group's name can be read once the group is current, so the search steps into a child,
        // compares, and steps out again on a mismatch. After a true return the caller owes one
        // pop().
        for (int i = 0, count = m_set->getGroupsCount(); i < count; ++i) {
            m_set->setGroup(static_cast<unsigned>(i));
            if (m_set->getGroupName() == name)
                return true;
            m_set->pop();
        }
        m_fault = "missing group ";
        m_fault += name;
        return false;
    }

    // An integer attribute of the current group within [low, high].
    bool hasInt(const char* name, int low, int high) const
    {
        // An attribute stored as another type is refused here, whatever its value would convert
        // to.
        if (m_set->getAttributeType(name) != io::EAK_INT)
            return false;
        const int value = m_set->getInt(name);
        return value >= low && value <= high;
    }

    bool hasKnownEnum(const char* name, const char* const* literals) const
    {
        // getEnum looks the stored literal up in the list; a negative index means it is not there.
        return m_set->getAttributeType(name) == io::EAK_ENUM && m_set->getEnum(name, literals) >= 0;
    }

    bool checkVertexAttributes()
    {
        if (!enterGroup("Vertex Attributes"))
            return false;
        const int count = m_set->getGroupsCount();
        // With too many groups, ok is false from the start, so the loop is skipped and control
        // still reaches the final pop().
        bool ok = count <= EVA_COUNT || fail("more vertex attributes than exist");
        for (int i = 0; ok && i < count; ++i) {
            m_set->setGroup(static_cast<unsigned>(i));
            const core::stringc group = m_set->getGroupName();
            // The type of the pointer picks the overload that supplies the literals of that
            // enumeration.
            if (!hasKnownEnum("Type",
                              getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE*>(nullptr))))
                ok = fail("unknown vertex attribute type", group);
            else if (!hasInt("Index", 0, 0xFFFF))
                ok = fail("bad vertex attribute index", group);
            // Leaves the group after a fault as well. The pops must balance the entries, because
            // loadShader hands this same set to deserializeAttributes, which has to start from the
            // group the check started from.
            m_set->pop();
        }
        m_set->pop();
        return ok;
    }

    bool checkStage(unsigned stage)
    {
        const char* const stageName = IShader::STAGE_GROUP_NAMES[stage];
        if (!enterGroup(stageName))
            return false;
        // The upper bound is what the 16-bit parameter counts of IShader can hold.
        bool ok = hasInt("ParameterCount", 0, 0xFFFF) || fail("bad parameter count", stageName);
        if (ok) {
            // The declared count lies in the stage group, so it is read before "Parameters"
            // becomes current. A declared count of 3 with two parameter groups is a fault.
            const int declared = m_set->getInt("ParameterCount");
            ok = enterGroup("Parameters");
            if (ok) {
                const int count = m_set->getGroupsCount();
                if (count != declared)
                    ok = fail("parameter count does not match the parameters", stageName);
                for (int i = 0; ok && i < count; ++i)
                    ok = checkParameter(static_cast<unsigned>(i));
                // Leaves "Parameters", which is current just when enterGroup succeeded; the pop()
                // further down leaves the stage group on both paths.
                m_set->pop();
            }
        }
        m_set->pop();
        return ok;
    }

    bool checkParameter(unsigned index)
    {
        // Precondition: "Parameters" is the current group and index is below its group count. It
        // is current again on return.
        m_set->setGroup(index);
        const core::stringc group = m_set->getGroupName();
        bool ok = true;
        if (!hasKnownEnum("Type",
                          getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr))))
            ok = fail("unknown parameter type", group);
        else if (!hasInt("SubID", 0, 255))
            ok = fail("bad sub-ID", group);
        m_set->pop();
        return ok;
    }

    // Not counted: the set must outlive the check.
    io::IAttributes* m_set;
    core::stringc m_fault;
};

}  // namespace

void IShaderManager::init(IVideoDriver* driver, bool addToSearchDirectories)
{
    // Stored first because getFileSystem goes through m_driver. If no file system is found, the
    // driver stays set and the directories keep their earlier values.
    m_driver = driver;
    io::IFileSystem* fileSystem = getFileSystem();
    if (!fileSystem) {
        os::Printer::log("IShaderManager::init: the driver has no file system", ELL_ERROR);
        return;
    }
    m_shaderDirectory = fileSystem->getWorkingDirectory();
    if (!addToSearchDirectories)
        return;
    // Directories are compared as text. A directory added by a later init goes to the end of the
    // list, where loadShader gives it precedence.
    for (const core::stringc& directory : m_searchDirectories)
        if (directory == m_shaderDirectory)
            return;
    m_searchDirectories.push_back(m_shaderDirectory);
}

std::uint16_t IShaderManager::removeUnusedShaders()
{
    return m_shaders.removeUnused();
}

void IShaderManager::clearDriverSpecificResources()
{
    // The walk goes over the registered names, so a shader registered under two names has its
    // resources released twice in one pass. The shaders stay registered.
    for (auto it = m_shaders.idBegin(); it != m_shaders.idEnd(); ++it)
        m_shaders.get(it->second.Id)->releaseDriverSpecificResources();
}

bool IShaderManager::addShader(const char* name, const boost::intrusive_ptr<IShader>& shader)
{
    static const char* const where = "IShaderManager::addShader";
    if (!name)
        return logFailure(where, name, "no name");
    if (!shader)
        return logFailure(where, name, "no shader");
    // Looking the name up first keeps the existing entry untouched and lets an INVALID_ID from
    // insert be reported as a full registry.
    if (m_shaders.getId(name) != INVALID_ID)
        return logFailure(where, name, "a shader of that name is registered already");
    if (m_shaders.insert(name, shader, false) == INVALID_ID)
        return logFailure(where, name, "no free shader id");
    return true;
}

bool IShaderManager::loadShader(const char* name)
{
    static const char* const where = "IShaderManager::loadShader";
    if (const char* refusal = refuseName(name))
        return logFailure(where, name, refusal);
    if (!hasShdExtension(name))
        return logFailure(where, name, "not a .shd file name");
    io::IFileSystem* fileSystem = getFileSystem();
    if (!fileSystem)
        return logFailure(where, name, "no file system");

    // The last search directory that has the file wins.
    char path[PATH_SIZE];
    // An empty string means that no directory has had the file so far.
    char found[PATH_SIZE] = {};
    for (const core::stringc& directory : m_searchDirectories) {
        // A path that is too long costs just this directory; the search goes on with the next.
        if (!joinPath(path, directory.c_str(), name, "")) {
            logFailure(where, name, "path too long in a search directory");
            continue;
        }
        // fileName points into path, which the next round overwrites, so a hit is copied to found.
        // Both buffers have the same size, so the copy is not cut.
        const char* fileName = relativeToDataRoot(path, fileSystem->getWorkingDirectory());
        if (fileSystem->existFile(fileName))
            std::snprintf(found, sizeof(found), "%s", fileName);
    }
    if (!found[0])
        return logFailure(where, name, "no such file in the search directories");

    // The false makes the pointer take over the reference the create call returned; adding another
    // would keep the reader from being freed.
    const boost::intrusive_ptr<io::IXMLReader<char16_t, IReferenceCounted>> reader(
        fileSystem->createXMLReader(found), false);
    if (!reader)
        return logFailure(where, name, "the file does not open");
    const boost::intrusive_ptr<io::IAttributes> attributes(
        fileSystem->createEmptyAttributes(m_driver), false);
    if (!readAttributeDocument(reader.get(), attributes.get()))
        return logFailure(where, name, "not an attribute XML document");
    // The check comes before createEmptyShader, so a faulty file makes no shader. The fault is
    // returned by value and outlives the temporary checker.
    const core::stringc fault = CShaderFileCheck(attributes.get()).findFault();
    if (!fault.empty())
        return logFailure(where, name, fault.c_str());

    const boost::intrusive_ptr<IShader> shader = createEmptyShader(name);
    if (!shader)
        return logFailure(where, name, "no shader made");
    shader->deserializeAttributes(attributes.get());
    // Registration uses the name read from the file: "fx/glow.shd" holding the name "Glow" is
    // registered as "Glow".
    return addShader(shader->getName().c_str(), shader);
}

// Writes to the shader directory, while loadShader looks in the search directories; a saved shader
// can be loaded again by the same name, extension included, when the shader directory is one of
// those.
bool IShaderManager::serializeShader(const IShader* shader, const char* name)
{
    static const char* const where = "IShaderManager::serializeShader";
    if (!shader)
        return logFailure(where, name, "no shader");
    if (const char* refusal = refuseName(name))
        return logFailure(where, name, refusal);
    io::IFileSystem* fileSystem = getFileSystem();
    if (!fileSystem)
        return logFailure(where, name, "no file system");
    char path[PATH_SIZE];
    // Both "glow" and "glow.shd" end up as "glow.shd". The name and path tests come before the
    // writer is created, so a refused name leaves no file behind.
    if (!joinPath(path, m_shaderDirectory.c_str(), name, hasShdExtension(name) ? "" : ShdExtension))
        return logFailure(where, name, "path too long");

    const boost::intrusive_ptr<io::IXMLWriter> writer(
        fileSystem->createXMLWriter(relativeToDataRoot(path, fileSystem->getWorkingDirectory())),
        false);
    if (!writer)
        return logFailure(where, name, "the file cannot be created");
    const boost::intrusive_ptr<io::IAttributes> attributes(
        fileSystem->createEmptyAttributes(m_driver), false);
    shader->serializeAttributes(attributes.get());
    io::CXMLAttributesWriter(writer.get(), true).write(attributes.get());
    return true;
}

const boost::intrusive_ptr<IShader>& IShaderManager::getShader(std::uint16_t id) const
{
    const boost::intrusive_ptr<IShader>& shader = m_shaders.get(id);
    if (!shader) {
        os::logFailure("IShaderManager::getShader", "no shader of id %u", unsigned(id));
    }
    return shader;
}

const boost::intrusive_ptr<IShader>& IShaderManager::getShader(const char* name) const
{
    // An unregistered name gives INVALID_ID, for which the collection returns an empty pointer.
    // Nothing is logged, unlike the search by id, so this form suits asking whether a shader
    // exists.
    return m_shaders.get(m_shaders.getId(name));
}

io::IFileSystem* IShaderManager::getFileSystem() const
{
    const IDevice* device = m_driver ? m_driver->getDevice() : nullptr;
    // The raw pointer carries no reference of its own; callers use it within one call and do not
    // keep it.
    return device ? device->getFileSystem().get() : nullptr;
}

}  // namespace video
}  // namespace talvek

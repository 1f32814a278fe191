/*
 * Gives access to the records of one loaded document through a counted handle on its file.
 * Constructors get the file from the CResFileManager instance, and release() may have the manager
 * unload it when the last handle goes. Lookups by id, index or animation channel return pointers
 * into the file's own data, so a result is good only while something keeps that file loaded. A
 * handle without a file is legal: lookups on it answer null or 0. Default values of animated
 * properties are likewise found by searching for the channel's target and pointing into its
 * record.
 */
#include "talvek/collada/CColladaDatabase.h"

#include <cstring>
#include <set>
#include <strings.h>

#include "talvek/collada/CResFileManager.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace collada {

namespace {

// A missing string on either side is no match, not even with another missing one. The comparison
// is case-sensitive.
bool sameId(const res::String& recordId, const char* id)
{
    const char* text = recordId.c_str();
    return text && id && std::strcmp(text, id) == 0;
}

// The searches below judge an animation by its first channel alone; a target named by a later
// channel is not found.
const SChannel* firstChannel(const SAnimation& animation)
{
    return animation.ChannelCount > 0 ? animation.Channels.get() : nullptr;
}

// Decides whether a channel drives the property asked for. Positions form one group and the two
// rotation types another, so a query for ET_POSITION_Z accepts an ET_POSITION channel; within a
// group the parameter is not compared.
bool matchesType(std::uint32_t channelType, SChannel::Type query, std::uint32_t parameter,
                 unsigned char wanted)
{
    if (query >= SChannel::ET_POSITION && query <= SChannel::ET_POSITION_Z)
        return channelType >= SChannel::ET_POSITION && channelType <= SChannel::ET_POSITION_Z;
    if (query == SChannel::ET_ROTATION || query == SChannel::ET_ROTATION_ANGLE)
        return channelType == SChannel::ET_ROTATION || channelType == SChannel::ET_ROTATION_ANGLE;
    // Only the ANY query spans the texture types; a query for a single one, such as
    // ET_TEXTURE_SCALE_V, needs the exact type and parameter below.
    if (query == SChannel::ET_TEXTURE_TRANSFORM_ANY)
        return channelType >= SChannel::ET_TEXTURE_OFFSET_U &&
               channelType <= SChannel::ET_TEXTURE_SCALE_V;
    // Just the low byte of the channel's parameter counts: 0x0102 matches a wanted value of 2.
    return channelType == query && (parameter & 0xFF) == wanted;
}

// Turns a file without a root into null, so that the constructors using this end up with an empty
// handle instead of a file that has no document.
CResFile* loaded(CResFile* file)
{
    return file && file->getRoot() ? file : nullptr;
}

}  // namespace

CColladaFactory CColladaDatabase::DefaultFactory;

// Without a manager instance the handle stays empty, as it does when loading yields no usable
// file; a caller learns of it by finding no root.
CColladaDatabase::CColladaDatabase(const char* fileName, CColladaFactory* factory)
    : m_file(CResFileManager::Inst ? loaded(CResFileManager::Inst->load(fileName, false, nullptr))
                                   : nullptr),
      m_factory(factory)
{
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, CColladaFactory* factory)
    : CColladaDatabase(file, false, factory)
{
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, bool useMemory, CColladaFactory* factory)
    : m_file(CResFileManager::Inst
                 ? loaded(CResFileManager::Inst->load(file, false, nullptr, useMemory))
                 : nullptr),
      m_factory(factory)
{
}

// With a null relativeTo, the manager gets no base file to go with the name.
CColladaDatabase::CColladaDatabase(const CColladaDatabase* relativeTo, const char* fileName,
                                   CColladaFactory* factory)
    : m_file(CResFileManager::Inst
                 ? loaded(CResFileManager::Inst->get(
                       relativeTo ? relativeTo->m_file.get() : nullptr, fileName, true))
                 : nullptr),
      m_factory(factory)
{
}

// Takes the file as given, without the root check of the other constructors, and uses the shared
// default factory.
CColladaDatabase::CColladaDatabase(const boost::intrusive_ptr<CResFile>& file)
    : m_file(file), m_factory(&DefaultFactory)
{
}

CColladaDatabase::CColladaDatabase(const CColladaDatabase& other)
    : m_file(other.m_file), m_factory(other.m_factory)
{
}

CColladaDatabase& CColladaDatabase::operator=(const CColladaDatabase& other)
{
    if (this != &other) {
        // The extra reference keeps the new file loaded while release() possibly unloads the old
        // one. If both handles share one file, the count is above 2 here, so release() does not
        // unload it.
        const boost::intrusive_ptr<CResFile> kept = other.m_file;
        release();
        m_file = kept;
        m_factory = other.m_factory;
    }
    return *this;
}

CColladaDatabase::~CColladaDatabase()
{
    release();
}

// Drops this handle's reference and lets the manager unload a cached file that no other handle
// uses. With the cache and two handles the count is 3: the first release sees 3 and only lets go,
// the second sees 2 and may unload. References held elsewhere count the same way and prevent the
// unloading.
void CColladaDatabase::release()
{
    if (!m_file)
        return;
    CResFileManager* manager = CResFileManager::Inst;
    // Fetched while m_file is still set, because unload() below is given the root and the handle
    // is empty by then.
    const SCollada* root = m_file->getRoot();
    // The cache and this handle: once it goes, the cache alone holds the file.
    const bool lastHandle =
        m_file->getReferenceCount() == 2 && manager && manager->isCached(m_file.get());
    // Must follow the count above, which includes this handle, and precede the unloading, so that
    // the cache's reference is the one left.
    m_file.reset();
    // lastHandle is true only with a manager, so the pointer needs no test of its own.
    if (lastHandle && manager->getAutoUnload())
        manager->unload(root, false);
}

// The text belongs to the file; copy it to keep it longer than the document.
const char* CColladaDatabase::getVersion() const
{
    const SCollada* root = getRoot();
    return root ? root->Version.c_str() : nullptr;
}

// Scans one library, chosen by the member pointer, from the front. The cost grows with the number
// of records, and of two records with the same id the first is returned.
template <typename T>
const T* CColladaDatabase::byId(res::vector<T> SCollada::*library, const char* id) const
{
    const SCollada* root = getRoot();
    if (!root || !id)
        return nullptr;
    for (const T& record : root->*library)
        if (sameId(record.Id, id))
            return &record;
    return nullptr;
}

template <typename T>
const T* CColladaDatabase::byIndex(res::vector<T> SCollada::*library, int index) const
{
    const SCollada* root = getRoot();
    // A negative index is refused before the cast, which would turn -1 into 4294967295.
    return root && index >= 0 ? (root->*library)[static_cast<std::uint32_t>(index)] : nullptr;
}

const SAnimation* CColladaDatabase::getAnimation(const char* id) const
{
    return byId(&SCollada::Animations, id);
}

const SAnimation* CColladaDatabase::getAnimation(int index) const
{
    return byIndex(&SCollada::Animations, index);
}

const SAnimationClip* CColladaDatabase::getAnimationClip(const char* id) const
{
    return byId(&SCollada::Clips, id);
}

const SAnimationClip* CColladaDatabase::getAnimationClip(int index) const
{
    return byIndex(&SCollada::Clips, index);
}

const SCamera* CColladaDatabase::getCamera(const char* id) const
{
    return byId(&SCollada::Cameras, id);
}

const SCamera* CColladaDatabase::getCamera(int index) const
{
    return byIndex(&SCollada::Cameras, index);
}

const SLight* CColladaDatabase::getLight(const char* id) const
{
    return byId(&SCollada::Lights, id);
}

const SLight* CColladaDatabase::getLight(int index) const
{
    return byIndex(&SCollada::Lights, index);
}

const SImage* CColladaDatabase::getImage(const char* id) const
{
    return byId(&SCollada::Images, id);
}

const SImage* CColladaDatabase::getImage(int index) const
{
    return byIndex(&SCollada::Images, index);
}

const SEffect* CColladaDatabase::getEffect(const char* id) const
{
    return byId(&SCollada::Effects, id);
}

const SEffect* CColladaDatabase::getEffect(int index) const
{
    return byIndex(&SCollada::Effects, index);
}

const SMaterial* CColladaDatabase::getMaterial(const char* id) const
{
    return byId(&SCollada::Materials, id);
}

const SMaterial* CColladaDatabase::getMaterial(int index) const
{
    return byIndex(&SCollada::Materials, index);
}

const SGeometry* CColladaDatabase::getGeometry(const char* id) const
{
    return byId(&SCollada::Geometries, id);
}

const SGeometry* CColladaDatabase::getGeometry(int index) const
{
    return byIndex(&SCollada::Geometries, index);
}

const SController* CColladaDatabase::getController(const char* id) const
{
    return byId(&SCollada::Controllers, id);
}

const SController* CColladaDatabase::getController(int index) const
{
    return byIndex(&SCollada::Controllers, index);
}

const SForce* CColladaDatabase::getForce(const char* id) const
{
    return byId(&SCollada::Forces, id);
}

const SForce* CColladaDatabase::getForce(int index) const
{
    return byIndex(&SCollada::Forces, index);
}

const SEmitter* CColladaDatabase::getEmitter(const char* id) const
{
    return byId(&SCollada::Emitters, id);
}

const SEmitter* CColladaDatabase::getEmitter(int index) const
{
    return byIndex(&SCollada::Emitters, index);
}

const SVisualScene* CColladaDatabase::getVisualScene(const char* id) const
{
    return byId(&SCollada::VisualScenes, id);
}

const SVisualScene* CColladaDatabase::getVisualScene(int index) const
{
    return byIndex(&SCollada::VisualScenes, index);
}

// Null means there is no document; a document without clips gives an empty vector instead.
const res::vector<SAnimationClip>* CColladaDatabase::getAnimationClipLibrary() const
{
    const SCollada* root = getRoot();
    return root ? &root->Clips : nullptr;
}

const res::vector<SInstance>* CColladaDatabase::getScene() const
{
    const SCollada* root = getRoot();
    return root ? &root->Scene : nullptr;
}

// Looks through the trees of the first visual scene only, in the order of its top nodes. A node
// that is found solely in a later visual scene is not reported.
const SNode* CColladaDatabase::getNode(const char* id) const
{
    const SCollada* root = getRoot();
    const SVisualScene* scene = root ? root->VisualScenes[0] : nullptr;
    if (!scene)
        return nullptr;
    for (const SNode& node : scene->Nodes)
        if (const SNode* found = getNode(id, node))
            return found;
    return nullptr;
}

// Searches the tree under start, start included, depth first: a node is compared before its
// children, and its children before its next sibling. A null id matches nothing, so the walk then
// ends with null.
const SNode* CColladaDatabase::getNode(const char* id, const SNode& start) const
{
    // A walk with its own stack: the file decides how deep the tree goes.
    struct SLevel {
        const SNode* Node;
        std::uint32_t NextChild;
    };
    // Holds the chain from start down to the current node. A child met when the array is full is
    // still compared with the id, but its own children are not walked.
    SLevel path[MAX_NODE_DEPTH];
    // Nodes already seen. A child list that leads back to an ancestor would otherwise send the
    // walk round in circles.
    std::set<const SNode*, std::less<const SNode*>, core::SAllocator<const SNode*>> met;
    int depth = 0;
    path[depth++] = {&start, 0};
    met.insert(&start);
    if (sameId(start.Id, id))
        return &start;
    while (depth > 0) {
        SLevel& level = path[depth - 1];
        // NextChild moves on before the descent, so the walk resumes with the next sibling when it
        // comes back to this level. A null child marks the end of the list.
        const SNode* child = level.Node->Children[level.NextChild++];
        if (!child) {
            --depth;
            continue;
        }
        if (!met.insert(child).second)
            continue;
        if (sameId(child->Id, id))
            return child;
        if (depth < MAX_NODE_DEPTH)
            path[depth++] = {child, 0};
    }
    return nullptr;
}

// Finds a material in another file, whose name is resolved relative to this one, and ties that
// file to this one so the returned pointer stays usable.
const SMaterial* CColladaDatabase::getMaterial(const char* fileName, const char* id) const
{
    if (!m_file)
        return nullptr;
    // A temporary handle; it serves only for the lookup, so it needs no factory.
    const CColladaDatabase other(this, fileName, nullptr);
    const SMaterial* material = other.getMaterial(id);
    // Has to happen before `other` is destroyed on return: that handle may be the last one, and
    // its release could unload the file the material lies in. Without a match nothing is held.
    if (material)
        m_file->holdFile(other.m_file.get());
    return material;
}

// An effect linked in the material itself wins; the file's table of external effects is asked only
// when there is none.
const SEffect* CColladaDatabase::getMaterialEffect(const SMaterial& material) const
{
    if (const SEffect* effect = material.InstanceEffect.Effect.get())
        return effect;
    return m_file ? m_file->getExternalEffect(&material) : nullptr;
}

// Searches several libraries for one id. On entry kinds is the mask of libraries to search; on
// success it becomes the single bit of the one that matched, which tells the caller what type the
// untyped pointer has. When nothing is found it keeps its value.
const void* CColladaDatabase::find(const char* id, unsigned& kinds) const
{
    const SCollada* root = getRoot();
    if (!root)
        return nullptr;
    // The order of the entries must follow the order of the EFK_ bits, since the bit is computed
    // from the position: a geometry stands at index 5 and reports 1 << 5, or 32. The order also
    // sets priority: an id shared by an image and a material yields the image if both kinds were
    // asked for.
    const void* const found[] = {
        kinds & EFK_ANIMATION ? getAnimation(id) : nullptr,
        kinds & EFK_ANIMATION_CLIP ? getAnimationClip(id) : nullptr,
        kinds & EFK_IMAGE ? getImage(id) : nullptr,
        kinds & EFK_EFFECT ? getEffect(id) : nullptr,
        kinds & EFK_MATERIAL ? getMaterial(id) : nullptr,
        kinds & EFK_GEOMETRY ? getGeometry(id) : nullptr,
        kinds & EFK_CONTROLLER ? getController(id) : nullptr,
        kinds & EFK_VISUAL_SCENE ? getVisualScene(id) : nullptr,
    };
    for (unsigned k = 0; k < sizeof(found) / sizeof(found[0]); ++k) {
        if (found[k]) {
            kinds = 1u << k;
            return found[k];
        }
    }
    return nullptr;
}

const IAnimationTrackEx* CColladaDatabase::getTrack(const SAnimation* animation) const
{
    return m_file ? m_file->getTrack(animation) : nullptr;
}

// Returns the first animation, in document order, whose first channel drives the given property of
// the target. The type is compared by the groups of matchesType, the target id exactly.
const SAnimation* CColladaDatabase::getAnimation(const char* target, SChannel::Type type,
                                                 unsigned char parameter) const
{
    const SCollada* root = getRoot();
    if (!root || !target)
        return nullptr;
    for (const SAnimation& animation : root->Animations) {
        const SChannel* channel = firstChannel(animation);
        if (channel && matchesType(channel->ChannelType, type, channel->Parameter, parameter) &&
            sameId(channel->Target, target))
            return &animation;
    }
    return nullptr;
}

// Here the type must be equal, without the groups of matchesType, and the parameter is compared by
// name, ignoring case. The target id stays case-sensitive. Channels without a parameter name are
// passed over.
const SAnimation* CColladaDatabase::getAnimation(const char* target, SChannel::Type type,
                                                 const char* parameterName) const
{
    const SCollada* root = getRoot();
    if (!root || !target || !parameterName)
        return nullptr;
    for (const SAnimation& animation : root->Animations) {
        const SChannel* channel = firstChannel(animation);
        if (!channel || channel->ChannelType != type)
            continue;
        const char* name = channel->getParameterName();
        if (name && strcasecmp(name, parameterName) == 0 && sameId(channel->Target, target))
            return &animation;
    }
    return nullptr;
}

// Finds this document's animation for the same property as a channel, which may come from another
// document. For a channel of this document the answer can be its own animation, or an earlier one
// that matches as well.
const SAnimation* CColladaDatabase::getBlendableAnimation(const SChannel* channel) const
{
    if (!channel)
        return nullptr;
    return getAnimation(channel->Target.c_str(), static_cast<SChannel::Type>(channel->ChannelType),
                        static_cast<unsigned char>(channel->Parameter & 0xFF));
}

const SAnimation* CColladaDatabase::getBlendableAnimation(const SAnimation* animation) const
{
    return animation ? getBlendableAnimation(firstChannel(*animation)) : nullptr;
}

// A null animation, or one without channels, ends in the channel form's null case: value null,
// result 0.
int CColladaDatabase::getDefaultValue(const SAnimation* animation, void** value) const
{
    return getDefaultValue(animation ? firstChannel(*animation) : nullptr, value);
}

int CColladaDatabase::getDefaultValue(const SChannel* channel, void** value) const
{
    if (!channel) {
        *value = nullptr;
        return 0;
    }
    // Passes the parameter's address, not its value, because the callee reads a different number
    // of bytes depending on the type.
    return getDefaultValue(channel->Target.c_str(),
                           static_cast<SChannel::Type>(channel->ChannelType), value,
                           &channel->Parameter);
}

// Points value at the stored default of a target's property and returns 1, or sets it to null and
// returns 0. The result is no copy: the const is cast away, but a write through it would change
// the document for its other users, and it is valid only while the file is loaded.
int CColladaDatabase::getDefaultValue(const char* target, SChannel::Type type, void** value,
                                      const void* parameter) const
{
    *value = nullptr;
    // The values live in the image: the callers read them in place.
    auto point = [value](const void* at) {
        *value = const_cast<void*>(at);
        return at ? 1 : 0;
    };
    // The tests from here to the scales rely on the numeric order of the enum: positions, then
    // rotations, then scales. Inserting a type among them changes which branch it takes.
    if (type <= SChannel::ET_SCALE_Z || type == SChannel::ET_VISIBILITY) {
        const SNode* node = getNode(target);
        if (!node || type == 0)
            return 0;
        // The position types, single components included, share the start of the whole array, and
        // so do the rotations; ET_POSITION_Z does not get a pointer to Z.
        if (type <= SChannel::ET_POSITION_Z)
            return point(node->Position);
        if (type <= SChannel::ET_ROTATION_ANGLE)
            return point(node->Rotation);
        // Takes what lies above the rotations up to and including ET_SCALE_X. Unlike positions,
        // the scale components have pointers of their own.
        if (type <= SChannel::ET_SCALE_X)
            return point(&node->Scale[0]);
        if (type == SChannel::ET_SCALE_Y)
            return point(&node->Scale[1]);
        if (type == SChannel::ET_SCALE_Z)
            return point(&node->Scale[2]);
        // Only ET_VISIBILITY is left at this point.
        return point(&node->Visible);
    }
    if (type == SChannel::ET_MORPH_WEIGHT) {
        const SController* controller = getController(target);
        // The kind is checked before the record is read as a morph, since a controller can hold
        // another kind of record.
        const SMorph* morph = controller && controller->Kind == SController::EK_MORPH
                                  ? controller->Record.as<SMorph>().get()
                                  : nullptr;
        // One byte is read, so the index runs from 0 to 255; without a parameter it is weight 0.
        const unsigned p = parameter ? *static_cast<const unsigned char*>(parameter) : 0;
        const float* weights = morph ? morph->Weights.get(morph->TargetCount) : nullptr;
        // Non-null weights imply a non-null morph, which makes reading TargetCount valid. With 4
        // targets, index 3 gives the last weight and index 4 gives 0.
        return weights && p < morph->TargetCount ? point(weights + p) : 0;
    }
    if (type == SChannel::ET_LIGHT_COLOR) {
        const SLight* light = getLight(target);
        return light ? point(light->Color) : 0;
    }
    if (type == SChannel::ET_MATERIAL_PARAMETER) {
        const SMaterial* material = getMaterial(target);
        if (!material) {
            // target can be null here, as a null id finds no material, hence the substitute text.
            os::Printer::log(
                ("Material \"" + core::stringc(target ? target : "") + "\" not found.").c_str(),
                ELL_WARNING);
            return 0;
        }
        // This type reads four bytes from parameter, where the morph weight reads one, so the
        // caller must point at a full 32-bit value. memcpy makes no demand on its alignment.
        std::uint32_t wanted = 0;
        if (parameter)
            std::memcpy(&wanted, parameter, sizeof wanted);
        for (const SParameterSetting& setting : material->InstanceEffect.Settings)
            if (setting.Unread4 == wanted)
                os::Printer::log("TODO - SetParam Default Values", ELL_INFORMATION);
    }
    return 0;
}

}  // namespace collada
}  // namespace talvek

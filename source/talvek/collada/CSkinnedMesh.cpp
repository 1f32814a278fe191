/*
 * Builds a skin over its source mesh, checks the skin record, and picks and runs a skinning
 * technique for each mesh buffer. Skinning or preparing a buffer takes the same path:
 * reverifySkinTechnique follows the material's current technique, initIfNeeded prepares that
 * choice once, then the technique does the work. The mesh and its techniques work with one cache,
 * m_cache; attach and onAnimate only mark it stale, and nothing is computed there.
 */
#include "talvek/collada/CSkinnedMesh.h"

#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/SCollada.h"
#include "talvek/collada/detail/CColladaHardwareMatrixSkinTechnique.h"
#include "talvek/collada/detail/CColladaHardwareQuatSkinTechnique.h"
#include "talvek/collada/detail/CColladaHardwareTextureSkinTechnique.h"
#include "talvek/collada/detail/CColladaSoftwareSkinTechnique.h"
#include "talvek/collada/detail/CControllerBuildScope.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

namespace {

// What a controller without a record stands on: no joints, no influences.
const SSkin EMPTY_SKIN{};
// The technique asked about for a buffer without a material.
const video::STechnique NO_TECHNIQUE{};

core::CMatrix4<float> matrixOf(const SMatrix& record)
{
    // The elements stay unset because the copy fills them. The bytes go over unconverted, so
    // record.M must have the matrix's own layout.
    core::CMatrix4<float> matrix(core::EM4CONST_NOTHING);
    std::memcpy(matrix.pointer(), record.M, sizeof record.M);
    return matrix;
}

const char* textOf(const res::String& text)
{
    // Never null, so the result can go to setName and to a %s.
    return text.c_str() ? text.c_str() : "";
}

}  // namespace

CSkinnedMesh::CSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                           const SController& controller, CRootSceneNode* root)
    : ISkinnedMesh(database)
{
    const SSkin* record = controller.Record.as<SSkin>().get();
    // Keeps m_skin from ever being null: the techniques below are built on it even when the
    // controller has no record, and the mesh then ends up invalid.
    m_skin = record ? record : &EMPTY_SKIN;
    // Named first, since the failure messages below print getName().
    setName(textOf(controller.Id));
    const char* source = m_skin->Source.c_str();
    // A source "#body" is looked up as "body", one without the mark as it stands. A null source
    // skips the build and leaves m_source null.
    const char* id = source && source[0] == '#' ? source + 1 : source;
    using detail::CControllerBuildScope;
    // Building the source can construct another skinned mesh, which comes through here again. If
    // skin A has source B and B leads back to A, the second visit to A stops here instead of
    // recursing without end.
    const bool cycle = record && CControllerBuildScope::isBuilding(record);
    const bool tooDeep = CControllerBuildScope::depth() >= CControllerBuildScope::MAX_DEPTH;
    if (cycle) {
        os::logFailure("CSkinnedMesh", "controller %s leads back to itself through its sources",
                       getName());
    } else if (tooDeep) {
        os::logFailure("CSkinnedMesh", "controller %s: sources nest deeper than %u controllers",
                       getName(), CControllerBuildScope::MAX_DEPTH);
    } else if (id) {
        // Lives to the end of this branch, so both construct calls run inside it and nested
        // constructors see this record.
        const CControllerBuildScope building(record);
        // The id may name either kind: a controller is tried only when no geometry came back.
        m_source = database.constructGeometry(driver, id);
        if (!m_source)
            m_source = database.constructController(driver, id, root);
    }
    if (m_source)
        m_boundingBox = m_source->getBoundingBox();
    // Sized once; every later access to m_buffers needs an index below this size.
    m_buffers.resize(m_source ? m_source->getMeshBufferCount() : 0);
    // All the slots are filled up front, even for a faulty record. Which of them a buffer can use
    // is asked later, in reverifySkinTechnique.
    m_techniques[ET_TEXTURE] = new (memory::EMH_DEFAULT)
        detail::CColladaHardwareTextureSkinTechnique(database, *m_skin, m_cache);
    m_techniques[ET_MATRIX] = new (memory::EMH_DEFAULT)
        detail::CColladaHardwareMatrixSkinTechnique(database, *m_skin, m_cache);
    m_techniques[ET_QUATERNION] = new (memory::EMH_DEFAULT)
        detail::CColladaHardwareQuatSkinTechnique(database, *m_skin, m_cache);
    m_techniques[ET_SOFTWARE] =
        new (memory::EMH_DEFAULT) detail::CColladaSoftwareSkinTechnique(database, *m_skin, m_cache);
    // Runs last because it walks the source's buffers. A cycle or too deep a nesting is already
    // logged, and validate() would add a second message about the missing source.
    m_valid = record && !cycle && !tooDeep ? validate() : false;
    if (!record)
        os::logFailure("CSkinnedMesh", "controller %s has no skin record", getName());
}

CSkinnedMesh::~CSkinnedMesh()
{
    // The entries point at the techniques without owning them, so they go before the techniques
    // are deleted.
    m_buffers.clear();
    m_source = nullptr;
    for (detail::IColladaSkinTechnique*& technique : m_techniques) {
        delete technique;
        technique = nullptr;
    }
}

// Stops at the first fault, and the order matters: the influence limit is checked before the
// stride is used, the joint count before indices are compared with it, and the source before its
// vertices are counted.
bool CSkinnedMesh::validate()
{
    const SSkin& skin = *m_skin;
    const char* name = getName();
    const std::uint32_t joints = skin.JointCount;
    if (skin.MaxInfluences < 1 || skin.MaxInfluences > SSkin::MAX_INFLUENCES) {
        os::logFailure("CSkinnedMesh", "skin %s: %u influences per vertex, not 1 to 4", name,
                       unsigned{skin.MaxInfluences});
        return false;
    }
    if (joints == 0 || skin.InverseBindMatrixCount != joints ||
        !skin.InverseBindMatrices.get(joints) || !skin.Joints.get(joints)) {
        os::logFailure("CSkinnedMesh", "skin %s: %u joints with %u inverse bind matrices", name,
                       joints, skin.InverseBindMatrixCount);
        return false;
    }
    // Boxes are optional: with 20 joints, a count of 0 or 20 passes and any other fails.
    if (skin.JointBoxCount != 0 &&
        (skin.JointBoxCount != joints || !skin.JointBoxes.get(skin.JointBoxCount))) {
        os::logFailure("CSkinnedMesh", "skin %s: %u joint boxes for %u joints", name,
                       skin.JointBoxCount, joints);
        return false;
    }
    if (!m_source) {
        os::logFailure("CSkinnedMesh", "skin %s: no source mesh %s", name, textOf(skin.Source));
        return false;
    }
    // The buffers share one influence table indexed by vertex number, so it must reach as far as
    // the largest buffer, not the sum: buffers of 300 and 500 vertices need 500 records.
    unsigned vertices = 0;
    for (unsigned j = 0; j < m_source->getMeshBufferCount(); ++j) {
        const boost::intrusive_ptr<scene::CMeshBuffer> buffer = m_source->getMeshBuffer(j);
        const unsigned count = buffer ? detail::IColladaSkinTechnique::getVertexCount(*buffer) : 0;
        if (count > vertices)
            vertices = count;
    }
    const std::uint32_t stride = skin.getInfluenceStride();
    // Multiplied in 64 bits so that a huge count cannot wrap into a small size that passes. At a
    // stride of 20, 300,000,000 vertices need 6,000,000,000 bytes, which 32 bits would turn into
    // 1,705,032,704.
    const std::uint64_t bytes = std::uint64_t{vertices} * stride;
    const std::uint8_t* records =
        bytes <= UINT32_MAX ? skin.Influences.get(static_cast<std::uint32_t>(bytes)) : nullptr;
    if (vertices != 0 && !records) {
        os::logFailure("CSkinnedMesh", "skin %s: influence records for %u vertices are not there",
                       name, vertices);
        return false;
    }
    for (unsigned v = 0; v < vertices; ++v) {
        const std::uint8_t* record = records + std::size_t{v} * stride;
        for (unsigned k = 0; k < skin.MaxInfluences; ++k) {
            float weight;
            // Copied bytewise, so the weight needs no float alignment in the file data.
            std::memcpy(&weight, record + SSkin::JOINT_INDEX_BYTES + k * sizeof(float),
                        sizeof weight);
            // With weights 0.7, 0.3, 0 only the first two joint indices are checked. Code that
            // reads the records must stop at the first zero as well, since an index behind it may
            // name no joint.
            if (weight == 0)
                break;
            if (record[k] >= joints) {
                os::logFailure("CSkinnedMesh", "skin %s: vertex %u names joint %u of %u", name, v,
                               unsigned{record[k]}, joints);
                return false;
            }
        }
    }
    return true;
}

detail::IColladaSkinTechnique* CSkinnedMesh::getBufferTechnique(unsigned buffer) const
{
    return buffer < m_buffers.size() ? m_buffers[buffer].Technique : nullptr;
}

scene::CMeshBuffer* CSkinnedMesh::sourceBuffer(unsigned buffer) const
{
    // The pointer carries no reference; it is good only while the source mesh keeps the buffer.
    return m_source ? m_source->getMeshBuffer(buffer).get() : nullptr;
}

void CSkinnedMesh::attach(scene::ISceneNode* node)
{
    m_node = node;
    // Every technique is attached, not just those in use, because a material change can bring in
    // another one later.
    for (detail::IColladaSkinTechnique* technique : m_techniques)
        if (technique)
            technique->attach(node);
    m_cache.Flags = SSkinCache::EF_ALL_STALE;
    m_boxStale = true;
}

unsigned CSkinnedMesh::getMeshBufferCount() const
{
    return m_source ? m_source->getMeshBufferCount() : 0;
}

boost::intrusive_ptr<scene::CMeshBuffer> CSkinnedMesh::getMeshBuffer(unsigned i) const
{
    return i < m_buffers.size() ? m_buffers[i].Proxy : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CSkinnedMesh::getMaterial(unsigned i) const
{
    return i < m_buffers.size() ? m_buffers[i].Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CSkinnedMesh::getMaterialVertexAttributeMap(unsigned i) const
{
    return i < m_buffers.size() ? m_buffers[i].AttributeMap : nullptr;
}

void CSkinnedMesh::setMaterial(
    unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (i < m_buffers.size()) {
        SSkinBuffer& buffer = m_buffers[i];
        buffer.Material = material;
        buffer.AttributeMap = attributeMap;
        // NONE in both fields forces a new start. If the new material asks for technique 0, 0
        // differs from NONE, so the choice is made again and init runs, even if the old material
        // also used 0.
        buffer.ChoiceIndex = SSkinBuffer::NONE;
        buffer.InitIndex = SSkinBuffer::NONE;
    }
    if (m_source)
        m_source->setMaterial(i, material, attributeMap);
}

const core::aabbox3d<float>& CSkinnedMesh::getBoundingBox() const
{
    // The palettes clear their stale bits as they are rebuilt, which may come first: the box
    // keeps a bit of its own, and follows the texture technique's when there is one.
    detail::IColladaSkinTechnique* texture = m_techniques[ET_TEXTURE];
    const bool textureStale =
        texture && (texture->isDirty() & detail::IColladaSkinTechnique::DIRTY_PALETTE);
    detail::IColladaSkinTechnique* technique = texture ? texture : m_techniques[ET_SOFTWARE];
    if (technique && (m_boxStale || textureStale)) {
        m_boundingBox = technique->computeBoundingBox();
        m_boxStale = false;
    }
    return m_boundingBox;
}

void CSkinnedMesh::onAnimate(unsigned timeMs)
{
    if (m_source)
        m_source->onAnimate(timeMs);
    // Or-ed in, so that other bits still set since attach() survive.
    m_cache.Flags |= SSkinCache::EF_PALETTES_STALE;
    m_boxStale = true;
}

// The caller has checked the index. ChoiceIndex remembers which material technique the last choice
// was made for, so an unchanged material costs one comparison.
void CSkinnedMesh::reverifySkinTechnique(unsigned buffer)
{
    SSkinBuffer& entry = m_buffers[buffer];
    const video::CMaterial* material = entry.Material.get();
    const video::CMaterialRenderer* renderer =
        material ? material->getMaterialRenderer().get() : nullptr;
    const std::uint8_t index = renderer ? material->getTechnique() : SSkinBuffer::NONE;
    // An entry without a technique does not leave here, so the search is repeated on each call
    // until a candidate accepts.
    if (entry.Technique && index == entry.ChoiceIndex)
        return;
    entry.ChoiceIndex = index;
    // Without a renderer, or with an index past its techniques, the candidates are asked about the
    // empty technique.
    const video::STechnique& technique = renderer && index < renderer->getTechniqueCount()
                                             ? renderer->getTechnique(index)
                                             : NO_TECHNIQUE;
    // The first slot that accepts wins, so the order of E_TECHNIQUE is the order of preference. If
    // none accepts, the entry keeps what it had.
    for (detail::IColladaSkinTechnique* candidate : m_techniques) {
        if (candidate && candidate->checkAvailability(technique)) {
            entry.Technique = candidate;
            return;
        }
    }
}

unsigned CSkinnedMesh::initIfNeeded(unsigned buffer)
{
    SSkinBuffer& entry = m_buffers[buffer];
    // InitIndex is the choice init last ran for. After an init for 1, a choice of 2 runs it again;
    // further calls at 2 return 0 here.
    if (!entry.Technique || entry.InitIndex == entry.ChoiceIndex)
        return 0;
    const video::CMaterialRenderer* renderer =
        entry.Material ? entry.Material->getMaterialRenderer().get() : nullptr;
    scene::CMeshBuffer* source = entry.Proxy ? entry.Proxy.get() : sourceBuffer(buffer);
    const bool prepared = entry.Technique->init(
        entry, source, renderer ? renderer->getDriver() : nullptr, m_initFlag);
    setBufferPrepared(buffer, prepared);
    // Recorded even when init reports failure, so that it is not tried again on each draw while
    // the choice stays the same.
    entry.InitIndex = entry.ChoiceIndex;
    return prepared;
}

void CSkinnedMesh::init(video::IVideoDriver* driver, bool flag)
{
    if (m_source)
        m_source->init(driver, false);
    // Kept for initIfNeeded, which runs later without a caller's flag.
    m_initFlag = flag;
    for (unsigned j = 0; j < m_buffers.size(); ++j) {
        reverifySkinTechnique(j);
        SSkinBuffer& entry = m_buffers[j];
        if (!entry.Technique)
            continue;
        // Runs even if init already ran for this choice, unlike initIfNeeded. Recording the choice
        // keeps the next draw from repeating it.
        setBufferPrepared(j, entry.Technique->init(entry, sourceBuffer(j), driver, flag));
        entry.InitIndex = entry.ChoiceIndex;
    }
}

// A result of 0 can mean a bad index, nothing to run, or an init that did not prepare the buffer.
unsigned CSkinnedMesh::updateTechnique(unsigned buffer)
{
    if (buffer >= m_buffers.size())
        return 0;
    reverifySkinTechnique(buffer);
    return initIfNeeded(buffer);
}

void CSkinnedMesh::skin(unsigned buffer)
{
    if (buffer >= m_buffers.size())
        return;
    reverifySkinTechnique(buffer);
    initIfNeeded(buffer);
    if (SSkinBuffer& entry = m_buffers[buffer]; entry.Technique)
        entry.Technique->skin(entry, sourceBuffer(buffer));
}

unsigned CSkinnedMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                   video::IVideoDriver* driver, unsigned buffer)
{
    // The source goes first, even with skinning off, so that its own step is done before the
    // technique works on its buffer.
    const unsigned result =
        m_source ? m_source->onPrepareBufferForRendering(step, driver, buffer) : PREPARE_SKIP;
    // Remembered here because with skinning on the caller gets the technique's result instead,
    // which does not tell whether the source has a buffer to release.
    m_sourceProcessBuffer = step == EPBS_RENDER && (result & RELEASE_AFTER_DRAW) != 0;
    if (!m_skinningEnabled || buffer >= m_buffers.size())
        return result;
    reverifySkinTechnique(buffer);
    initIfNeeded(buffer);
    SSkinBuffer& entry = m_buffers[buffer];
    return entry.Technique ? entry.Technique->onPrepareBufferForRendering(step, driver, entry,
                                                                          sourceBuffer(buffer))
                           : PREPARE_SKIP;
}

void CSkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, unsigned buffer)
{
    if (m_sourceProcessBuffer) {
        if (m_source)
            m_source->releaseProcessBuffer(driver, buffer);
        // Cleared so that a second release without a new draw does not reach the source again.
        m_sourceProcessBuffer = false;
    }
    if (m_skinningEnabled)
        ISkinnedMesh::releaseProcessBuffer(driver, buffer);
}

core::CMatrix4<float> CSkinnedMesh::getTransform(const core::CMatrix4<float>& node) const
{
    // Buffer 0 stands for the whole mesh: while it is prepared, the vertices count as being in
    // world space even with skinning off.
    if (m_skinningEnabled || isBufferPrepared(0))
        return core::CMatrix4<float>();
    const core::CMatrix4<float> bindShape = matrixOf(m_skin->BindShapeMatrix);
    // The product with an identity is the bind shape itself, so the multiplication is saved.
    if (node.getIdentityFlag())
        return bindShape;
    core::CMatrix4<float> world(core::EM4CONST_NOTHING);
    node.mult34(bindShape, world);
    return world;
}

void CSkinnedMesh::setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& node)
{
    if (driver)
        driver->setTransform(video::ETS_WORLD, getTransform(node));
}

bool CSkinnedMesh::needOutputBuffer() const
{
    for (const SSkinBuffer& entry : m_buffers)
        if (entry.Technique && entry.Technique->needOutputBuffer())
            return true;
    return false;
}

void CSkinnedMesh::setIsSkinningEnabled(bool on)
{
    // Only a change from off to on marks these; a repeated call with true leaves the palettes and
    // the box as they are.
    if (on && !m_skinningEnabled) {
        m_cache.Flags |= SSkinCache::EF_PALETTES_STALE;
        m_boxStale = true;
    }
    // While buffer 0 is prepared, the streams of all the proxies stay untouched.
    if (!isBufferPrepared(0)) {
        for (unsigned j = 0; j < m_buffers.size(); ++j) {
            SSkinBuffer& entry = m_buffers[j];
            scene::CMeshBuffer* source = sourceBuffer(j);
            if (!entry.Technique || !entry.Technique->needOutputBuffer() || !entry.Proxy ||
                !source || !source->getVertexStreams())
                continue;
            video::CVertexStreams& streams = *entry.Proxy->getVertexStreams();
            const video::CVertexStreams& from = *source->getVertexStreams();
            // Describes three floats per vertex and names no buffer.
            video::SVertexStreamData skinnedOutput;
            skinnedOutput.ValueType = video::EVAVT_FLOAT;
            skinnedOutput.ComponentCount = 3;
            for (const unsigned attribute : {video::EVA_POSITION, video::EVA_NORMAL}) {
                video::SVertexStream* stream = streams.getStream(attribute);
                // A proxy without normals has only its positions switched.
                if (stream == streams.end())
                    continue;
                const video::SVertexStream* bindPose = from.getStream(attribute);
                // On, the process buffer is bound there when the buffer is drawn; off, the
                // source's bind pose is drawn.
                if (on)
                    streams.setStream(stream, skinnedOutput);
                else if (bindPose != from.end())
                    streams.setStream(stream, *bindPose, 0);
            }
        }
    }
    // Set last, because the test at the top needs the former state.
    m_skinningEnabled = on;
}

}  // namespace collada
}  // namespace talvek

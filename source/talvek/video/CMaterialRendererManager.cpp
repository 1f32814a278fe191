/*
 * Builds material renderers step by step and hands out one cached instance of each. Between the
 * begin and end calls, techniques, passes, parameters and bindings gather in a creation state
 * inside the manager's arena, so one renderer is under construction at a time and temporary
 * handles are good until it ends. Ending a renderer binds what is still unbound, deduces
 * undeclared types from the shaders, numbers the used parameters, lays out their values and copies
 * the result into one finished block. A missing shader, or a renderer left without techniques, is
 * replaced by a pink wireframe fallback where the driver has one.
 */
#include "talvek/video/CMaterialRendererManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/os/Printer.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IShaderManager.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/SRenderState.h"
#include "talvek/video/ShaderParameterUtil.h"
#include "talvek/video/detail/EShaderParameterTypeDetail.h"
#include "talvek/video/detail/materialTechniqueMapNames.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"
#include "talvek/video/gl/CGLSLShaderManager.h"

namespace talvek {
namespace video {

namespace {

using SData = core::SSharedString::SData;

// Stands for a parameter without a final number, for a slot source that is not global, and for a
// global the driver does not have.
constexpr std::uint16_t NO_ID = 0xFFFF;
// Room for the whole creation state of a renderer of a few techniques and a few dozen
// parameters; a larger one takes further chunks.
constexpr std::size_t FIRST_ARENA_CHUNK = 4096;

// Depends on the enumerators from ESPT_POINT_SIZE to ESPT_TIME lying together: a bindable type
// inserted between them would be refused by every add and bind here. Automatic shader parameters
// get no material parameter.
bool isAutomaticType(unsigned type)
{
    return type >= ESPT_POINT_SIZE && type <= ESPT_TIME;
}
bool isLightType(unsigned type)
{
    return type >= ESPT_LIGHT && type <= ESPT_LIGHT_CONE_ANGLES;
}
// Leaves out ESPT_LIGHT itself. A material declares the whole light, while a shader parameter
// reads one property of it, so these types are refused in declarations but accepted as the type to
// bind a light as.
bool isLightSubType(unsigned type)
{
    return type > ESPT_LIGHT && type <= ESPT_LIGHT_CONE_ANGLES;
}
bool isSamplerValueType(unsigned valueType)
{
    return valueType >= ESPVT_SAMPLER1D && valueType <= ESPVT_SAMPLER_RECT;
}

// Returns false so that callers can log and leave in one statement; those that return a handle
// ignore the result.
bool fail(const char* message)
{
    os::Printer::log(message, ELL_ERROR);
    return false;
}

const char* textOf(const core::SSharedString& name)
{
    return name.empty() ? "" : name.c_str();
}

// Makes a name free by the suffix rule: M, MA ... MZ, MAA ... MAZ, MBAA ... MBAZ, MBBAA, ...
// (every overflow of the last letter appends one). A free name is used as it is, whatever its
// length; a taken one must leave room for a suffix in the buffer.
template <class Taken> bool makeUniqueName(const char* name, Taken taken, core::stringc& result)
{
    if (!taken(name)) {
        result = name;
        return true;
    }
    // The highest index a letter may take, as the byte after it must hold the terminator. A name
    // of exactly this length still has room for one suffix letter.
    constexpr std::size_t lastLetter = CMaterialRendererManager::UNIQUE_NAME_BUFFER_SIZE - 2;
    const std::size_t length = std::strlen(name);
    if (length > lastLetter)
        return false;
    char buffer[CMaterialRendererManager::UNIQUE_NAME_BUFFER_SIZE];
    std::memcpy(buffer, name, length);
    buffer[length] = 'A';
    buffer[length + 1] = '\0';
    std::size_t p = length;
    while (taken(buffer)) {
        if (buffer[p] != 'Z') {
            ++buffer[p];
            continue;
        }
        if (p + 1 > lastLetter)
            return false;
        buffer[p + 1] = 'A';
        buffer[p + 2] = '\0';
        buffer[p] = 'A';
        // Carries leftwards through the suffix and stops before the name itself. With the name M,
        // MAZ has p at 2: buffer[3] and buffer[2] become A, and buffer[1] goes from A to B, which
        // gives MBAA.
        for (std::size_t q = p; q > length;) {
            --q;
            if (buffer[q] != 'Z') {
                ++buffer[q];
                break;
            }
            // A Z to the left wraps as well and hands the carry on. If the first suffix letter
            // wraps too, the carry is dropped; the text has just grown by a letter, so it still
            // differs from all earlier trials.
            buffer[q] = 'A';
        }
        ++p;
    }
    result = buffer;
    return true;
}

}  // namespace

// ---- Creation state ---------------------------------------------------------------------------

struct CMaterialRendererManager::SParameterDef {
    SShaderParameterDef Def;
    // Set by buildRenderer for parameters in use; the slots are turned into binding entries
    // through it.
    std::uint16_t FinalId = NO_ID;
    // The number of slots bound to the parameter, kept by fillSlot. At zero the parameter is left
    // out of the finished renderer.
    std::uint32_t UseCount = 0;
    // These three record what was undeclared at creation. Deduction writes its findings into Def,
    // so Def alone could not tell a later slot whether a value was declared or deduced from an
    // earlier slot.
    bool UnknownType = false;
    bool UnknownValueType = false;
    bool UnknownArraySize = false;
};

// A binding slot: a global parameter's id, a parameter of the renderer, or nothing; with the
// shader's definition of its parameter (looked up once: building walks them many times, and a
// bind that retypes a definition does so in place, which this sees).
struct CMaterialRendererManager::SBindingSlot {
    // Points into the shader's own array, so it is good for as long as the pass holds its shader.
    const SShaderParameterDef* Definition = nullptr;
    SParameterDef* Parameter = nullptr;
    std::uint16_t GlobalId = 0;
    // A flag of its own, because GlobalId is 0 both for global 0 and for a slot that is not
    // global.
    bool Global = false;

    bool isUnbound() const { return !Global && !Parameter; }
};

struct CMaterialRendererManager::SBuildPass {
    detail::renderpass::SRenderState Block;
    // Keeps the shader, and with it the definitions its slots point at, alive until the creation
    // state goes.
    boost::intrusive_ptr<IShader> Shader;
    // One slot per shader parameter, stage 0's first; in the arena.
    SBindingSlot* Slots = nullptr;
    unsigned SlotCount = 0;
    // Where stage 1 begins in Slots: its parameter i is slot FirstStageCount + i.
    std::uint16_t FirstStageCount = 0;
    // Whether the shader has a Texture Bias parameter; found by deduction, which walks every
    // definition after the last bind that could retype one.
    bool HasTextureBias = false;
};

// Everything of the renderer under construction lives in the manager's arena; the records that
// hold references (names, shaders) are destroyed here before the arena is reset.
struct CMaterialRendererManager::SCreationState {
    struct STechniqueRecord {
        core::SSharedString Name;
        // The technique's passes in Passes.
        std::uint32_t FirstPass;
        std::uint8_t PassCount;
    };
    // A parameter under its interned name (null for the empty name). Every name reaches the
    // builder interned (shader definitions, declared parameters and light names are shared
    // strings), and equal texts share one record while the shared string heap lives, so the
    // pointer is the name.
    struct SNamedParameter {
        const SData* Name;
        SParameterDef* Parameter;
    };
    // A fallback pass's colour, bound when its technique ends. Only the renderer's first fallback
    // pass gets the colour parameter (the next one is refused as a duplicate), so one is enough.
    struct SPinkBind {
        // Null when the open technique has no colour to bind.
        SParameterDef* Parameter = nullptr;
        std::uint8_t Pass = 0;
        std::uint16_t Index = 0;
    };

    ~SCreationState()
    {
        // The parameter records were built in raw arena memory, so their destructors run here or
        // not at all, and their names would stay referenced. This has to come before the array
        // that lists them is destroyed.
        for (SNamedParameter& named : Parameters)
            named.Parameter->~SParameterDef();
        Parameters.destroy();
        Passes.destroy();
        Techniques.destroy();
    }

    // Compares pointers, not texts. A null name finds the record of the empty name.
    SParameterDef* findParameter(const SData* name) const
    {
        for (const SNamedParameter& named : Parameters)
            if (named.Name == name)
                return named.Parameter;
        return nullptr;
    }
    std::uint32_t openPassCount() const { return Passes.size() - OpenFirstPass; }

    // The renderer's name, in the arena, and its hash in the renderer collection.
    const char* Name = "";
    // Worked out once when construction begins and used again for the insertion at its end.
    std::uint32_t NameHash = 0;
    // Needed beside OpenTechnique, because an open technique may have the empty name.
    bool TechniqueOpen = false;
    core::SSharedString OpenTechnique;
    detail::SScratchArray<STechniqueRecord> Techniques;
    // Every pass, technique after technique. The open technique's passes are those from
    // OpenFirstPass on; a pass added while no technique is open belongs to none.
    detail::SScratchArray<SBuildPass> Passes;
    std::uint32_t OpenFirstPass = 0;
    SPinkBind PinkBind;
    // In declaration order.
    detail::SScratchArray<SNamedParameter> Parameters;
    // The heap setting found when construction began, put back by clearCreationState.
    bool PreviousExcess = true;
};

// ---- Manager ----------------------------------------------------------------------------------

CMaterialRendererManager::CMaterialRendererManager(IVideoDriver* driver)
    : m_driver(driver), m_arena(FIRST_ARENA_CHUNK),
      m_names(new (memory::EMH_DEFAULT) detail::STechniqueMapNames)
{
}

CMaterialRendererManager::~CMaterialRendererManager()
{
    // Goes first, while the arena that holds the creation state still exists; this also puts the
    // heap setting back.
    clearCreationState();
    // Renderers can outlive the manager through references held by materials, so each is told to
    // leave the driver's globals alone from now on.
    for (auto it = m_renderers.idBegin(); it != m_renderers.idEnd(); ++it)
        m_renderers.get(it->second.Id)->clearDriver();
    clearTechniqueMaps();
    delete m_names;
}

bool CMaterialRendererManager::takenRendererName(const char* name) const
{
    return m_renderers.getId(name) != INVALID_ID;
}

// Sees the techniques already ended in the renderer under construction, not those of finished
// renderers: technique names need to differ within one renderer.
bool CMaterialRendererManager::takenTechniqueName(const char* name) const
{
    return static_cast<bool>(getTechniqueID(name));
}

// False has two meanings. If an exact name exists already, its id is kept and the next
// endMaterialRenderer returns it; otherwise the call failed and nothing is pending. Without
// exactName a taken name gets a suffix, and null starts from "MaterialRenderer".
bool CMaterialRendererManager::beginMaterialRenderer(const char* name, bool exactName)
{
    // Cleared before any check, so that a begin that fails cannot leave an older id for the next
    // end to return.
    m_pendingExistingId = INVALID_ID;
    if (m_creation)
        return fail("Trying to create a newly material renderer while already creating one");
    core::stringc generated;
    const char* unique = name ? name : "";
    if (!exactName) {
        if (!makeUniqueName(
                name ? name : "MaterialRenderer",
                [this](const char* trial) { return takenRendererName(trial); }, generated))
            return fail("Could not generate a unique material name");
        // Points into generated, which therefore has to live until the text is copied into the
        // arena below.
        unique = generated.c_str();
    }
    const std::uint32_t hash = Collection::hashName(unique);
    if (exactName) {
        m_pendingExistingId = m_renderers.getId(unique, hash);
        if (m_pendingExistingId != INVALID_ID) {
            os::Printer::log("Material renderer name exists already", unique, ELL_INFORMATION);
            return false;
        }
    }
    if (m_pinkStuffName.empty())
        m_pinkStuffName = core::SSharedString(PinkStuffParameterName);
    const bool previousExcess = core::isProcessBufferHeapExcessEnabled();
    core::setProcessBufferHeapExcessEnabled(true);
    const std::size_t length = std::strlen(unique) + 1;
    // The name is allocated only if the state was, so a null copy covers both failures. The arena
    // holds nothing else at this point and can be reset as a whole.
    void* storage = m_arena.allocate(sizeof(SCreationState));
    char* copy = storage ? static_cast<char*>(m_arena.allocate(length)) : nullptr;
    if (!copy) {
        m_arena.reset();
        core::setProcessBufferHeapExcessEnabled(previousExcess);
        return os::logFailure("CMaterialRendererManager::beginMaterialRenderer", "out of memory");
    }
    std::memcpy(copy, unique, length);
    m_creation = new (storage) SCreationState;
    m_creation->PreviousExcess = previousExcess;
    m_creation->Name = copy;
    m_creation->NameHash = hash;
    return true;
}

void CMaterialRendererManager::clearCreationState()
{
    if (!m_creation)
        return;
    // Read before the destructor runs, since it lives in the state. The arena is reset after the
    // destructor, which still walks arrays kept there.
    const bool previousExcess = m_creation->PreviousExcess;
    m_creation->~SCreationState();
    m_creation = nullptr;
    m_arena.reset();
    core::setProcessBufferHeapExcessEnabled(previousExcess);
}

// With exactName, null makes an unnamed technique, and several of those may exist; a repeated text
// is refused. Without it, null starts from "Technique" and a taken name gets a suffix.
bool CMaterialRendererManager::beginTechnique(const char* name, bool exactName)
{
    if (!m_creation)
        return fail("Trying to create a technique with no renderer in construction");
    if (m_creation->TechniqueOpen)
        return fail("Trying to create a technique while already creating one");
    if (name && !*name)
        return fail("Empty technique name");
    if (m_creation->Techniques.size() >= MAX_TECHNIQUES)
        return fail("Too many techniques in material renderer under construction");
    core::SSharedString unique;
    if (exactName) {
        // The empty name (null, or a text that could not be interned) is never taken.
        unique = internTechniqueName(name, m_creation->Techniques.size());
        // findTechnique gives the position plus one, so 0 means the name is free.
        if (!unique.empty() && findTechnique(unique.getData()) != 0)
            return fail("Technique name exists already in material renderer under construction");
    } else {
        core::stringc text;
        if (!makeUniqueName(
                name ? name : "Technique",
                [this](const char* trial) { return takenTechniqueName(trial); }, text))
            return fail("Could not generate a unique technique name within material renderer "
                        "under construction");
        unique = core::SSharedString(text.c_str());
    }
    m_creation->OpenTechnique = std::move(unique);
    m_creation->TechniqueOpen = true;
    // Passes added from here on belong to this technique; endTechnique takes them as one run
    // starting at this index.
    m_creation->OpenFirstPass = m_creation->Passes.size();
    return true;
}

// The index merely picks the name to compare with: a position that does not match costs a heap
// lookup but cannot give a wrong name.
core::SSharedString CMaterialRendererManager::internTechniqueName(const char* name,
                                                                  std::uint32_t index) const
{
    // The effects of one file mostly repeat one another's technique names: one comparison with
    // the last renderer's technique in the same place spares the shared string heap's lookup.
    const boost::intrusive_ptr<CMaterialRenderer>& last = m_renderers.get(m_lastBuiltId);
    if (name && last && index < last->getTechniqueCount()) {
        const core::SSharedString& previous =
            last->getTechnique(static_cast<std::uint8_t>(index)).Name;
        if (!previous.empty() && std::strcmp(previous.c_str(), name) == 0)
            return previous;
    }
    return core::SSharedString(name);
}

// Without a renderer under construction it answers false silently. The message is logged when
// there is a renderer but no open technique, and may be null to keep that quiet too.
bool CMaterialRendererManager::isCreatingTechnique(const char* message) const
{
    if (!m_creation)
        return false;
    if (!m_creation->TechniqueOpen) {
        if (message)
            os::Printer::log(message, ELL_ERROR);
        return false;
    }
    return true;
}

// False does not mean that no pass was added: a null shader adds the fallback pass and still
// returns false. Callers that count passes must allow for this. The material state is not used.
bool CMaterialRendererManager::addRenderPass(const boost::intrusive_ptr<IShader>& shader,
                                             const detail::renderpass::SRenderState& block,
                                             const detail::material::SRenderState*)
{
    if (!isCreatingTechnique("Adding a renderpass outside of technique definition"))
        return false;
    if (!shader) {
        createPinkWireFrameRenderPass();
        return false;
    }
    return addPass(shader, block);
}

bool CMaterialRendererManager::addRenderPass(std::uint16_t shaderId,
                                             const detail::renderpass::SRenderState& block,
                                             const detail::material::SRenderState* materialState)
{
    if (!isCreatingTechnique("Adding a renderpass outside of technique definition"))
        return false;
    IShaderManager* shaders = m_driver->getShaderManager();
    const boost::intrusive_ptr<IShader> shader =
        shaders ? shaders->getShaders().get(shaderId) : nullptr;
    if (!shader)
        os::Printer::log("could not find shader", ELL_ERROR);
    // Passed on even when null, which makes the other overload add the fallback pass.
    return addRenderPass(shader, block, materialState);
}

bool CMaterialRendererManager::addRenderPass(const char* shaderName,
                                             const detail::renderpass::SRenderState& block,
                                             const detail::material::SRenderState* materialState)
{
    IShaderManager* shaders = m_driver->getShaderManager();
    // Without a shader manager INVALID_ID is passed on, so the overload by id reports the missing
    // shader and falls back.
    return addRenderPass(shaders ? shaders->getId(shaderName) : INVALID_ID, block, materialState);
}

// Needs a creation state; the callers have checked for one. The pass starts with each slot unbound
// and tied to its shader definition, ready for explicit or automatic binding.
bool CMaterialRendererManager::addPass(const boost::intrusive_ptr<IShader>& shader,
                                       const detail::renderpass::SRenderState& block)
{
    SCreationState& state = *m_creation;
    if (state.openPassCount() >= MAX_PASSES)
        return fail("Too many render passes in technique under construction");
    // Added as unsigned because two 16-bit counts can exceed 65535 together.
    const unsigned count = unsigned(shader->getParameterCount(0)) + shader->getParameterCount(1);
    SBindingSlot* slots = count != 0 ? m_arena.allocateArray<SBindingSlot>(count) : nullptr;
    // The pass is appended once its slots exist, so a failed allocation leaves no pass without
    // slots behind. For a shader without parameters null slots are no failure.
    SBuildPass* pass =
        slots || count == 0 ? state.Passes.emplace_back(m_arena, block, shader) : nullptr;
    if (!pass)
        return os::logFailure("CMaterialRendererManager::addRenderPass", "out of memory");
    pass->Slots = slots;
    pass->SlotCount = count;
    pass->FirstStageCount = shader->getParameterCount(0);
    // A stage's definitions are one array of the shader's.
    unsigned slot = 0;
    // The slot counter runs on from one stage to the next. With 3 parameters in stage 0 and 2 in
    // stage 1, slots 0 to 2 and then 3 to 4 are filled, which matches FirstStageCount = 3.
    for (unsigned stage = 0; stage < IShader::STAGE_COUNT; ++stage) {
        const std::uint16_t stageCount = shader->getParameterCount(stage);
        const SShaderParameterDef* definitions =
            stageCount != 0 ? shader->getParameterDef(stage, 0) : nullptr;
        for (std::uint16_t i = 0; i < stageCount; ++i, ++slot)
            new (slots + slot) SBindingSlot{definitions + i};
    }
    return true;
}

// The technique is closed whatever the outcome; one without passes is dropped and gives an empty
// handle. It is recorded before any binding is made, because bindParameter finds passes through
// the recorded techniques. The light count limits how many new light parameters automatic binding
// may create.
CMaterialRendererManager::STemporaryID
CMaterialRendererManager::endTechnique(bool automaticBinding, std::uint16_t materialLightCount)
{
    if (!isCreatingTechnique("Ending a technique when none is begun"))
        return STemporaryID();
    SCreationState& state = *m_creation;
    state.TechniqueOpen = false;
    core::SSharedString name = std::move(state.OpenTechnique);
    const std::uint32_t first = state.OpenFirstPass;
    const std::uint32_t count = state.openPassCount();
    state.OpenFirstPass = state.Passes.size();
    // Taken out and cleared before the early returns, so that a dropped technique cannot leave its
    // colour binding to the next one.
    const SCreationState::SPinkBind pink = state.PinkBind;
    state.PinkBind = SCreationState::SPinkBind();
    if (count == 0)
        return STemporaryID();
    if (!state.Techniques.emplace_back(m_arena, std::move(name), first,
                                       static_cast<std::uint8_t>(count))) {
        os::logFailure("CMaterialRendererManager::endTechnique", "out of memory");
        return STemporaryID();
    }
    STemporaryID handle;
    // The position plus one: the first technique gets 1, and 0 stays free for the empty handle.
    handle.m_technique = state.Techniques.size();

    if (automaticBinding) {
        // Counts over all passes of the technique, so the light limit is per technique and not per
        // pass.
        std::uint16_t lights = 0;
        for (std::uint32_t p = first; p < first + count; ++p) {
            SBuildPass& pass = state.Passes[p];
            for (unsigned slot = 0; slot < pass.SlotCount; ++slot)
                if (!isAutomaticType(pass.Slots[slot].Definition->Type))
                    lights = autoAddAndBindParameter(pass, slot, lights, materialLightCount);
        }
    }
    // Comes after automatic binding and replaces whatever that put in the slot; fillSlot then
    // takes back the other parameter's use.
    if (pink.Parameter) {
        STemporaryID parameter;
        parameter.m_parameter = pink.Parameter;
        bindParameter(parameter, handle, pink.Pass, pink.Index, 0);
    }
    return handle;
}

// Declares a parameter for the renderer under construction. A name already declared gives an error
// and an empty handle with warnDuplicate, else the existing record with its types unchanged.
// Unknown type, value type or array size is accepted and left for deduction.
CMaterialRendererManager::STemporaryID CMaterialRendererManager::addParameterInternal(
    const core::SSharedString& name, E_SHADER_PARAMETER_TYPE type,
    E_SHADER_PARAMETER_VALUE_TYPE valueType, std::uint32_t arraySize, bool warnDuplicate)
{
    if (!m_creation)
        return STemporaryID();
    // Samplers and ESPT_TEXTURE have to come together: a texture with a non-sampler value type is
    // refused, and so is a sampler value type with any other type, ESPT_UNKNOWN included.
    if (valueType != ESPVT_UNKNOWN && isSamplerValueType(valueType) != (type == ESPT_TEXTURE)) {
        fail("texture parameter type and value type mismatch");
        return STemporaryID();
    }
    if (isLightSubType(type)) {
        fail("Light parameter subtypes not allowed in materials, only in shaders.");
        return STemporaryID();
    }
    if (isAutomaticType(type)) {
        fail("Can not add automatic parameters to materials.");
        return STemporaryID();
    }
    STemporaryID handle;
    if (SParameterDef* found = m_creation->findParameter(name.getData())) {
        if (warnDuplicate) {
            os::Printer::log((core::stringc("Duplicate parameter name : ") + textOf(name)).c_str(),
                             ELL_ERROR);
            return handle;
        }
        handle.m_parameter = found;
        return handle;
    }
    // Null when memory ran out, which makes the handle an empty one.
    handle.m_parameter = appendParameter(name, type, valueType, arraySize);
    return handle;
}

// Does not look for duplicates. Callers search by name first, as a second record under the same
// name would not be found by findParameter.
CMaterialRendererManager::SParameterDef* CMaterialRendererManager::appendParameter(
    const core::SSharedString& name, E_SHADER_PARAMETER_TYPE type,
    E_SHADER_PARAMETER_VALUE_TYPE valueType, std::uint32_t arraySize)
{
    // Each record keeps its place for the renderer's life: handles and slots point at it.
    void* storage = m_arena.allocate(sizeof(SParameterDef));
    // The record is listed before it is built, so nothing that can fail may come between this and
    // the construction below: the creation state destroys every listed record. If listing fails,
    // the memory just stays unused until the arena is reset.
    if (!storage || !m_creation->Parameters.emplace_back(m_arena, name.getData(),
                                                         static_cast<SParameterDef*>(storage))) {
        os::logFailure("CMaterialRendererManager::addParameterInternal", "out of memory");
        return nullptr;
    }
    // The definition holds the shared name, which keeps the raw name pointer in the list valid.
    return new (storage)
        SParameterDef{SShaderParameterDef(name, type, valueType, arraySize, 0xFFFFFFFFu),
                      NO_ID,
                      0,
                      type == ESPT_UNKNOWN,
                      valueType == ESPVT_UNKNOWN,
                      arraySize == SShaderParameterDef::UNKNOWN_ARRAY_SIZE};
}

CMaterialRendererManager::STemporaryID
CMaterialRendererManager::addParameterInternal(const char* name, E_SHADER_PARAMETER_TYPE type,
                                               std::uint32_t arraySize)
{
    if (!m_creation)
        return STemporaryID();
    // The value type cannot be given here, so deduction takes it from the first shader parameter
    // bound.
    return addParameterInternal(core::SSharedString(name), type, ESPVT_UNKNOWN, arraySize, true);
}

CMaterialRendererManager::STemporaryID
CMaterialRendererManager::getParameterIDInternal(const char* name) const
{
    STemporaryID handle;
    if (!m_creation || !name)
        return handle;
    // A text without an interned record names no parameter; "" is the empty name.
    const SData* data = SData::get(name, false);
    if (!data && *name)
        return handle;
    handle.m_parameter = m_creation->findParameter(data);
    return handle;
}

// Points at the live record: deduction can still change it, and it ends with the construction.
const SShaderParameterDef*
CMaterialRendererManager::getParameterDef(const STemporaryID& parameter) const
{
    return m_creation && parameter.m_parameter ? &parameter.m_parameter->Def : nullptr;
}

// Gives the position plus one, or 0 when not found. A null name would match an unnamed technique,
// so both callers rule that out before calling.
unsigned CMaterialRendererManager::findTechnique(const SData* name) const
{
    for (std::uint32_t t = 0; t < m_creation->Techniques.size(); ++t)
        if (m_creation->Techniques[t].Name.getData() == name)
            return t + 1;
    return 0;
}

// The technique still open is not found, as it enters the list when it ends.
CMaterialRendererManager::STemporaryID
CMaterialRendererManager::getTechniqueID(const char* name) const
{
    STemporaryID handle;
    // Technique names compare as interned strings: a text without one names no technique.
    const SData* data = m_creation && name ? SData::get(name, false) : nullptr;
    if (data)
        handle.m_technique = findTechnique(data);
    return handle;
}

// Tells just whether the handle can mean anything; whether its number lies in range is checked by
// findPass.
CMaterialRendererManager::STemporaryID
CMaterialRendererManager::getTechnique(const STemporaryID& technique) const
{
    return m_creation && technique.m_technique != 0 ? technique : STemporaryID();
}

// The pass number counts within the technique. For a record with FirstPass 3 and PassCount 2, pass
// 1 is Passes[4] and pass 2 gives null.
CMaterialRendererManager::SBuildPass*
CMaterialRendererManager::findPass(const STemporaryID& technique, std::uint8_t pass) const
{
    if (!m_creation || technique.m_technique == 0 ||
        technique.m_technique > m_creation->Techniques.size())
        return nullptr;
    const SCreationState::STechniqueRecord& record =
        m_creation->Techniques[technique.m_technique - 1];
    return pass < record.PassCount ? &m_creation->Passes[record.FirstPass + pass] : nullptr;
}

// Turns a stage and the index within it into a slot. The source is either a parameter with
// globalId NO_ID, or a global id with a null parameter; d is the definition of whichever it is.
bool CMaterialRendererManager::bindCore(const SShaderParameterDef& d, SParameterDef* parameter,
                                        std::uint16_t globalId, std::uint16_t t, SBuildPass& pass,
                                        std::uint16_t i, unsigned stage)
{
    // Any other stage counts as empty and is refused. With 3 parameters in stage 0 and 5 slots in
    // all, index 1 of stage 1 becomes slot 4, and index 2 is out of range.
    const unsigned stageCount = stage == 0   ? pass.FirstStageCount
                                : stage == 1 ? pass.SlotCount - pass.FirstStageCount
                                             : 0u;
    if (!pass.Shader || i >= stageCount)
        return fail("invalid shader parameter id");
    return bindSlot(d, parameter, globalId, t, pass, (stage == 1 ? pass.FirstStageCount : 0u) + i);
}

// Here d is what is offered, s what the shader expects and t the type to bind as. The slot is
// changed after all checks have passed, so a refused bind keeps the slot's earlier source.
bool CMaterialRendererManager::bindSlot(const SShaderParameterDef& d, SParameterDef* parameter,
                                        std::uint16_t globalId, std::uint16_t t, SBuildPass& pass,
                                        unsigned index)
{
    SBindingSlot& slot = pass.Slots[index];
    const SShaderParameterDef& s = *slot.Definition;
    if (s.Type == ESPT_TEXTURE && d.Type != ESPT_TEXTURE && d.Type != ESPT_UNKNOWN)
        return fail("texture parameter type mismatch");
    // The bind type has to be the declared one, except that a light may be bound as one of its
    // properties, for example ESPT_LIGHT as ESPT_LIGHT_CONE_ANGLES.
    if (t != d.Type && !(d.Type == ESPT_LIGHT && isLightSubType(t)))
        return fail("invalid subtype");
    // An undeclared parameter has t unknown as well, so in that case the shader's own type
    // decides.
    if (isAutomaticType(t) || (d.Type == ESPT_UNKNOWN && isAutomaticType(s.Type)))
        return fail("parameter type is not bindable");
    // On a mismatch the shader's type gives way if it equals the guess from the parameter's name.
    // A type that differs from the guess is kept, and the bind is refused.
    if (t != ESPT_UNKNOWN && t != s.Type) {
        if (guessShaderParameterType(textOf(s.Name)) != s.Type)
            return fail("subtype mismatch with shader parameter type");
        // Turns the slot back into stage and index: with 3 parameters in stage 0, slot 4 is index
        // 1 of stage 1.
        const bool second = index >= pass.FirstStageCount;
        pass.Shader->setParameterType(
            second ? 1u : 0u,
            static_cast<std::uint16_t>(index - (second ? pass.FirstStageCount : 0u)),
            E_SHADER_PARAMETER_TYPE(t));
    }
    // Has to follow the retyping, as it reads the type s has now. A whole light bound to one of
    // its properties skips the table, since the two value types describe different things.
    if (d.ValueType != ESPVT_UNKNOWN && !(isLightType(s.Type) && d.ValueType == ESPVT_LIGHT)) {
        // Both values are checked before use: the shader's picks the table row, the declared one
        // is the bit to test in it.
        if (s.ValueType >= ESPVT_COUNT || d.ValueType >= ESPVT_COUNT ||
            (detail::SShaderParameterTypeInspection::Convertions[s.ValueType] >> d.ValueType &
             1u) == 0)
            return fail("parameter value type mismatch");
    }
    if (d.ArraySize != SShaderParameterDef::UNKNOWN_ARRAY_SIZE && d.ArraySize != s.ArraySize)
        return fail("parameter array size mismatch");
    fillSlot(slot, parameter, globalId);
    return true;
}

// Keeps UseCount in step with the slots, so every change of a slot's source has to go through
// here. The parameter must not be null when globalId is NO_ID.
void CMaterialRendererManager::fillSlot(SBindingSlot& slot, SParameterDef* parameter,
                                        std::uint16_t globalId)
{
    // The old use is given up before the new one is taken. Binding a parameter again to its sole
    // slot takes the count from 1 to 0 and back to 1, and the cleared sub-ID is set again below.
    if (slot.Parameter && --slot.Parameter->UseCount == 0)
        slot.Parameter->Def.SubID = SShaderParameterDef::NO_SUB_ID;
    slot.Global = globalId != NO_ID;
    slot.GlobalId = slot.Global ? globalId : 0;
    slot.Parameter = slot.Global ? nullptr : parameter;
    if (!slot.Global) {
        ++parameter->UseCount;
        // With several slots the parameter ends up with the sub-ID of the one bound last.
        parameter->Def.SubID = slot.Definition->SubID;
    }
}

// Empty handles are refused without a message; a pass the technique does not have is logged.
bool CMaterialRendererManager::bindParameter(const STemporaryID& parameter,
                                             E_SHADER_PARAMETER_TYPE type,
                                             const STemporaryID& technique, std::uint8_t pass,
                                             std::uint16_t shaderParameter, unsigned stage)
{
    if (!m_creation || !parameter.m_parameter || technique.m_technique == 0)
        return false;
    SBuildPass* renderPass = findPass(technique, pass);
    if (!renderPass)
        return fail("invalid pass");
    return bindCore(parameter.m_parameter->Def, parameter.m_parameter, NO_ID, type, *renderPass,
                    shaderParameter, stage);
}

// Binds with the declared type. For a light that is ESPT_LIGHT itself, so binding one of its
// properties takes the overload with an explicit type.
bool CMaterialRendererManager::bindParameter(const STemporaryID& parameter,
                                             const STemporaryID& technique, std::uint8_t pass,
                                             std::uint16_t shaderParameter, unsigned stage)
{
    if (!m_creation || !parameter.m_parameter)
        return false;
    return bindParameter(parameter, parameter.m_parameter->Def.getType(), technique, pass,
                         shaderParameter, stage);
}

bool CMaterialRendererManager::bindGlobalParameter(std::uint16_t globalId,
                                                   const STemporaryID& technique, std::uint8_t pass,
                                                   std::uint16_t shaderParameter, unsigned stage)
{
    const SShaderParameterDef* global =
        m_driver->getGlobalMaterialParameterManager()->getParameterDef(globalId);
    if (!global)
        return fail("invalid global parameter");
    std::uint16_t type = global->Type;
    if (type == ESPT_LIGHT) {
        // A light global takes the light property the shader parameter reads.
        if (!m_creation || technique.m_technique == 0)
            return fail("invalid technique");
        SBuildPass* renderPass = findPass(technique, pass);
        // The index is checked here already, because the definition is read below, before bindCore
        // makes its own check.
        if (!renderPass || !renderPass->Shader ||
            shaderParameter >= renderPass->Shader->getParameterCount(stage))
            return fail("invalib global bind parameters");
        type = renderPass->Shader->getParameterDef(stage, shaderParameter)->Type;
    }
    return bindGlobalParameter(globalId, E_SHADER_PARAMETER_TYPE(type), technique, pass,
                               shaderParameter, stage);
}

bool CMaterialRendererManager::bindGlobalParameter(std::uint16_t globalId,
                                                   E_SHADER_PARAMETER_TYPE type,
                                                   const STemporaryID& technique, std::uint8_t pass,
                                                   std::uint16_t shaderParameter, unsigned stage)
{
    // bindCore takes the definition by reference, so the global must be known to exist before it
    // is called.
    if (!m_driver->getGlobalMaterialParameterManager()->getParameterDef(globalId))
        return fail("invalid global parameter");
    if (!m_creation || technique.m_technique == 0)
        return fail("invalid technique");
    SBuildPass* renderPass = findPass(technique, pass);
    if (!renderPass)
        return fail("invalid pass");
    if (!renderPass->Shader)
        return fail("no shader in render pass");
    return bindCore(*m_driver->getGlobalMaterialParameterManager()->getParameterDef(globalId),
                    nullptr, globalId, type, *renderPass, shaderParameter, stage);
}

// Finds a source for one non-automatic slot and returns the count of lights created so far, raised
// if a new one was made. If nothing fits, the slot stays unbound.
std::uint16_t CMaterialRendererManager::autoAddAndBindParameter(SBuildPass& pass, unsigned slot,
                                                                std::uint16_t lights,
                                                                std::uint16_t materialLightCount)
{
    const SShaderParameterDef& s = *pass.Slots[slot].Definition;
    switch (s.Type) {
    case ESPT_FOG_DENSITY:
    case ESPT_FOG_START_END:
    case ESPT_FOG_COLOR: {
        // The driver keeps the three parameters of a fog under consecutive ids, and the sub-ID
        // picks the fog. If the colour has id 10, the density is 11 and the start and end
        // distances are 12.
        const std::uint16_t color = m_driver->getFogColorParameterId(s.SubID);
        if (color != NO_ID)
            bindGlobal(static_cast<std::uint16_t>(color + (s.Type == ESPT_FOG_DENSITY     ? 1
                                                           : s.Type == ESPT_FOG_START_END ? 2
                                                                                          : 0)),
                       0xFFFF, pass, slot);
        return lights;
    }
    case ESPT_SCENE_AMBIENT_LIGHT:
        bindGlobal(m_driver->getSceneAmbientLightParameterId(), 0xFFFF, pass, slot);
        return lights;
    // Left unbound; deduce gives no warning for these, and the finished entry says unbound.
    case ESPT_CLIP_PLANE:
        return lights;
    default:
        break;
    }
    if (isLightType(s.Type))
        return autoBindLight(pass, slot, lights, materialLightCount);
    // A parameter with nothing declared passes every check of bindSlot against the
    // non-automatic parameter of a shader: its slot is filled directly.
    SParameterDef* parameter = m_creation->findParameter(s.Name.getData());
    if (!parameter) {
        // Made with nothing declared, so that deduce fills in type, value type and array size from
        // the shader.
        parameter = appendParameter(s.Name, ESPT_UNKNOWN, ESPVT_UNKNOWN,
                                    SShaderParameterDef::UNKNOWN_ARRAY_SIZE);
        if (parameter)
            fillSlot(pass.Slots[slot], parameter, NO_ID);
        return lights;
    }
    const SShaderParameterDef& d = parameter->Def;
    if (d.Type == ESPT_UNKNOWN && d.ValueType == ESPVT_UNKNOWN &&
        d.ArraySize == SShaderParameterDef::UNKNOWN_ARRAY_SIZE)
        fillSlot(pass.Slots[slot], parameter, NO_ID);
    else
        bindSlot(d, parameter, NO_ID, d.Type, pass, slot);
    return lights;
}

// A type of 0xFFFF means the global's own type. An id without a definition leaves the slot as it
// was, with no message.
void CMaterialRendererManager::bindGlobal(std::uint16_t globalId, std::uint16_t type,
                                          SBuildPass& pass, unsigned slot)
{
    if (const SShaderParameterDef* global =
            m_driver->getGlobalMaterialParameterManager()->getParameterDef(globalId))
        bindSlot(*global, nullptr, globalId, type != 0xFFFF ? type : global->Type, pass, slot);
}

// Tries three sources in order: a light the material already has under this name, a new material
// light while the count allows it, then one of the driver's dynamic lights. With a count of 2 and
// three lights in the shader, the first two become material parameters and the third takes a
// dynamic light.
std::uint16_t CMaterialRendererManager::autoBindLight(SBuildPass& pass, unsigned slot,
                                                      std::uint16_t lights,
                                                      std::uint16_t materialLightCount)
{
    const SShaderParameterDef& s = *pass.Slots[slot].Definition;
    // The properties of one light share the name found here and so end up at the same parameter.
    // If no light name can be derived, the parameter's whole name serves.
    core::SSharedString name = getLightParameterName(textOf(s.Name));
    if (name.empty())
        name = s.Name;
    // Lights are counted, not their parameters: every parameter of a light the material already
    // has binds to it, and only new lights use up the material's count.
    SParameterDef* parameter = m_creation->findParameter(name.getData());
    if (!parameter && lights < materialLightCount) {
        parameter =
            appendParameter(name, ESPT_LIGHT, ESPVT_LIGHT, SShaderParameterDef::UNKNOWN_ARRAY_SIZE);
        if (parameter)
            ++lights;
    }
    if (parameter) {
        // Bound as the property the shader reads, while the parameter itself stays a whole light.
        // The search ends here even if the bind is refused.
        bindSlot(parameter->Def, parameter, NO_ID, s.Type, pass, slot);
        return lights;
    }
    // The light's position within the shader, less the lights the material supplies. With the
    // first light sub-ID 0, two material lights and sub-ID 3, the position is 3 and dynamic light
    // 1 is bound.
    std::uint8_t index = static_cast<std::uint8_t>(s.SubID - pass.Shader->getFirstLightSubID());
    if (index < materialLightCount) {
        os::Printer::log(
            "binding dynamic light with ID value less than IDs of lights in material instance",
            textOf(s.Name), ELL_WARNING);
        index = 0;
    } else {
        index = static_cast<std::uint8_t>(index - materialLightCount);
    }
    const std::uint16_t capacity = m_driver->getDynamicLightCapacity();
    if (capacity == 0)
        return lights;
    // Lights beyond the capacity share the last dynamic light: with a capacity of 4, index 6
    // becomes 3.
    if (index >= capacity) {
        os::Printer::log("light ID exceeds max dynamic light count", textOf(s.Name), ELL_WARNING);
        index = static_cast<std::uint8_t>(capacity - 1);
    }
    char global[32];
    std::snprintf(global, sizeof(global), "%s%u", IVideoDriver::DynamicLightParameterNamePrefix,
                  unsigned(index));
    // The shader's type is passed so that the light global is bound as that property.
    bindGlobal(m_driver->getGlobalMaterialParameterManager()->getId(global), s.Type, pass, slot);
    return lights;
}

// Runs once all techniques are recorded and before buildRenderer, which needs final value types
// and array sizes for the layout. Slots are visited in order, so the first one bound to a
// parameter decides what was undeclared, and later ones can merely cause a warning.
void CMaterialRendererManager::deduce()
{
    for (const SCreationState::STechniqueRecord& technique : m_creation->Techniques) {
        for (std::uint32_t p = 0; p < technique.PassCount; ++p) {
            SBuildPass& pass = m_creation->Passes[technique.FirstPass + p];
            std::uint16_t lights = 0;
            for (unsigned index = 0; index < pass.SlotCount; ++index) {
                const SBindingSlot& slot = pass.Slots[index];
                const SShaderParameterDef& s = *slot.Definition;
                // Automatic parameters have no source to deduce from. A texture bias is noted,
                // since its entry is later copied from a texture of the same pass.
                if (isAutomaticType(s.Type)) {
                    pass.HasTextureBias = pass.HasTextureBias || s.Type == ESPT_TEXTURE_BIAS;
                    continue;
                }
                if (slot.Global)
                    continue;
                if (slot.isUnbound()) {
                    // Lights and clip planes often have no explicit binding and are passed over
                    // silently. The test depends on the enumerators from ESPT_LIGHT to
                    // ESPT_CLIP_PLANE lying together.
                    if (!(s.Type >= ESPT_LIGHT && s.Type <= ESPT_CLIP_PLANE)) {
                        const core::stringc line = core::stringc("unbound parameter ") +
                                                   textOf(s.Name) + " for shader " +
                                                   pass.Shader->getName();
                        os::Printer::log(line.c_str(), ELL_WARNING);
                    }
                    // A material light count of 0 rules out new light parameters here: a light
                    // binds to a parameter that exists already or to a dynamic light.
                    autoAddAndBindParameter(pass, index, lights, 0);
                    // slot refers to the entry just bound, so it shows the result. A global brings
                    // its own definition, and with no source there is nothing to deduce.
                    if (slot.Global || slot.isUnbound())
                        continue;
                }
                SParameterDef& parameter = *slot.Parameter;
                SShaderParameterDef& d = parameter.Def;
                if (parameter.UnknownType) {
                    if (d.Type == ESPT_UNKNOWN)
                        d.Type = s.Type;
                    else if (d.Type != s.Type)
                        os::Printer::log("parameter type deduction ambiguous", ELL_WARNING);
                }
                if (d.Type == ESPT_LIGHT)
                    ++lights;
                if (parameter.UnknownValueType) {
                    // A light keeps its own value type whatever the shader's is, because the
                    // shader parameter reads one property of it. The type therefore has to be
                    // settled before the value type.
                    if (d.Type == ESPT_LIGHT)
                        d.ValueType = ESPVT_LIGHT;
                    else if (d.ValueType == ESPVT_UNKNOWN)
                        d.ValueType = s.ValueType;
                    else if (d.ValueType != s.ValueType)
                        os::Printer::log("parameter value type deduction ambiguous", ELL_WARNING);
                }
                if (parameter.UnknownArraySize) {
                    if (d.ArraySize == SShaderParameterDef::UNKNOWN_ARRAY_SIZE)
                        d.ArraySize = s.ArraySize;
                    else if (d.ArraySize != s.ArraySize)
                        os::Printer::log("parameter array size deduction ambiguous", ELL_WARNING);
                }
            }
        }
    }
}

// Gives the id of the new renderer, or of the existing one that the last begin found. The creation
// state is gone afterwards, even when building failed, and handles from the construction must not
// be used any more.
std::uint16_t CMaterialRendererManager::endMaterialRenderer()
{
    if (m_pendingExistingId != INVALID_ID) {
        const std::uint16_t id = m_pendingExistingId;
        // Used once. If that renderer has gone in the meantime, the call goes on as if nothing had
        // been pending.
        m_pendingExistingId = INVALID_ID;
        if (m_renderers.get(id))
            return id;
    }
    if (!m_creation)
        return INVALID_ID;
    // A technique left open keeps the passes it has.
    if (m_creation->TechniqueOpen)
        endTechnique(false, 0);
    // Reached when nothing was begun or when all techniques ended without a pass, as those are not
    // recorded.
    if (m_creation->Techniques.empty())
        createPinkWireFrameTechnique(InvalidTechniqueName);
    if (m_creation->Techniques.empty()) {
        // Without a fallback shader there is nothing drawable to make.
        os::logFailure("CMaterialRendererManager::endMaterialRenderer",
                       "no technique and no fallback shader for this driver: %s", m_creation->Name);
        clearCreationState();
        return INVALID_ID;
    }
    deduce();
    std::uint16_t pink = NO_ID;
    const std::uint16_t id = buildRenderer(pink);
    // The finished renderer has copies of all it needs, so the arena can go now, whether or not
    // the build succeeded.
    clearCreationState();
    if (id == INVALID_ID)
        return id;
    // Set after the build, since it goes into the finished default values. It is the pink of the
    // GLSL fallback in bytes: 0.8 × 255 = 204, while 76.5 and 127.5 are cut to 76 and 127.
    if (pink != NO_ID)
        m_renderers.get(id)->setParameterCvt(pink, 0, SColor(204, 76, 127, 255));
    return id;
}

// Turns the creation state into a finished renderer in steps that depend on one another:
// numbering, value offsets, binding entries, allocation, insertion. Each failure is returned as
// INVALID_ID, and the caller clears the state.
std::uint16_t CMaterialRendererManager::buildRenderer(std::uint16_t& pink)
{
    SCreationState& state = *m_creation;
    const char* name = state.Name;
    const auto outOfMemory = [name]() {
        os::logFailure("CMaterialRendererManager::endMaterialRenderer", "out of memory: %s", name);
        return INVALID_ID;
    };

    // Numbering in declaration order; the unused are left out.
    const SShaderParameterDef** used =
        m_arena.allocateArray<const SShaderParameterDef*>(state.Parameters.size());
    if (!used && !state.Parameters.empty())
        return outOfMemory();
    std::uint16_t usedCount = 0;
    for (const SCreationState::SNamedParameter& named : state.Parameters) {
        SParameterDef* p = named.Parameter;
        if (p->UseCount == 0) {
            os::Printer::log((core::stringc("Unused parameter: ") + textOf(p->Def.Name)).c_str(),
                             ELL_WARNING);
            continue;
        }
        // Ids must stay below 0x8000, the bit that marks an entry as global.
        if (usedCount >= CMaterialRenderer::GLOBAL_BINDING) {
            os::logFailure("CMaterialRendererManager::endMaterialRenderer",
                           "too many parameters: %s", name);
            return INVALID_ID;
        }
        // The fallback colour goes to the parameter of that name, whoever declared it.
        if (pink == NO_ID && !m_pinkStuffName.empty() && p->Def.Name == m_pinkStuffName)
            pink = usedCount;
        // Read again when the slots are turned into entries, so all numbering has to be done
        // before that.
        p->FinalId = usedCount;
        used[usedCount++] = &p->Def;
    }
    // Kept in 64 bits, so that a total too large for the 32-bit index is noticed instead of
    // wrapping round.
    unsigned long long offset = 0;
    for (std::uint16_t id = 0; id < usedCount; ++id) {
        // The definitions belong to the creation state and are not const there; the pointer array
        // is const because allocate takes it that way.
        SShaderParameterDef& p = const_cast<SShaderParameterDef&>(*used[id]);
        p.Index = static_cast<std::uint32_t>(offset);
        const unsigned size =
            p.ValueType < ESPVT_COUNT
                ? detail::SShaderParameterTypeInspection::ValueTypeSize[p.ValueType]
                : 0u;
        // Values are packed without padding. A 16-byte value followed by an array of three 4-byte
        // ones gives the indices 0 and 16 and a total of 28. An unknown value type takes no room.
        offset += 1ull * size * p.ArraySize;
        if (offset > 0xFFFFFFFFull) {
            os::logFailure("CMaterialRendererManager::endMaterialRenderer",
                           "parameters too large: %s", name);
            return INVALID_ID;
        }
    }

    unsigned long long entryCount = 0;
    std::uint32_t passCount = 0;
    for (const SCreationState::STechniqueRecord& technique : state.Techniques) {
        passCount += technique.PassCount;
        for (std::uint32_t p = 0; p < technique.PassCount; ++p)
            entryCount += state.Passes[technique.FirstPass + p].SlotCount;
    }
    // The renderer keeps its binding count in 16 bits.
    if (entryCount > 0xFFFF) {
        os::logFailure("CMaterialRendererManager::endMaterialRenderer", "too many bindings: %s",
                       name);
        return INVALID_ID;
    }
    std::uint16_t* entries = m_arena.allocateArray<std::uint16_t>(entryCount);
    SRenderPass* passes = m_arena.allocateArray<SRenderPass>(passCount);
    detail::material_renderer_manager::STechniqueList techniques;
    techniques.reserve(state.Techniques.size());
    // Null entries are fine when no pass has parameters. There is at least one pass, because a
    // technique without any is not recorded.
    if ((!entries && entryCount != 0) || !passes)
        return outOfMemory();
    std::size_t position = 0;
    SRenderPass* finished = passes;
    for (const SCreationState::STechniqueRecord& technique : state.Techniques) {
        techniques.push_back(STechnique{technique.Name, technique.PassCount, finished});
        for (std::uint32_t p = 0; p < technique.PassCount; ++p, ++finished) {
            const SBuildPass& pass = state.Passes[technique.FirstPass + p];
            new (finished) SRenderPass;
            finished->RenderState = pass.Block;
            // A plain pointer: the build pass keeps the shader alive until allocate has taken its
            // own reference.
            finished->Shader = pass.Shader.get();
            finished->Changed = 1;
            finished->Bindings = pass.SlotCount != 0 ? entries + position : nullptr;
            for (unsigned slot = 0; slot < pass.SlotCount; ++slot) {
                const SBindingSlot& binding = pass.Slots[slot];
                // Global 5 becomes 0x8005, the parameter numbered 2 becomes 2, and an empty slot
                // 0xFFFF. A bound parameter has a use count above zero and so has received its
                // final number.
                entries[position + slot] =
                    binding.Global ? static_cast<std::uint16_t>(CMaterialRenderer::GLOBAL_BINDING |
                                                                binding.GlobalId)
                    : binding.Parameter ? binding.Parameter->FinalId
                                        : CMaterialRenderer::UNBOUND;
            }
            // Follows the loop, since the texture a bias refers to may come after it in the pass.
            if (pass.HasTextureBias)
                resolveTextureBiases(pass, entries + position);
            position += pass.SlotCount;
        }
    }

    // Asked for before the insertion, because the renderer stores its id when it is made.
    const std::uint16_t id = m_renderers.getNextId();
    const boost::intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::allocate(
        m_driver, id, name, techniques, usedCount, used, static_cast<std::uint32_t>(offset),
        static_cast<std::uint16_t>(entryCount), entries);
    if (!renderer)
        return INVALID_ID;
    const std::uint16_t inserted = m_renderers.insert(renderer, state.NameHash);
    if (inserted == INVALID_ID) {
        // The driver's globals are let go by the renderer as it goes.
        os::logFailure("CMaterialRendererManager::endMaterialRenderer", "no free renderer id: %s",
                       name);
        return INVALID_ID;
    }
    // The loops over the collection find each renderer through this property, so it must be set
    // for every one inserted.
    m_renderers.getProperties(inserted).Id = inserted;
    // internTechniqueName compares the next renderer's technique names with this one's.
    m_lastBuiltId = inserted;
    return inserted;
}

void CMaterialRendererManager::resolveTextureBiases(const SBuildPass& pass, std::uint16_t* entries)
{
    // A Texture Bias entry takes the entry of the first texture of its pass with its sub-ID
    // (texture unit); without one it stays as it is.
    std::uint16_t texture[256];
    // Also guards the uninitialised array above: an element of it is read only if its flag is set
    // here.
    bool found[256] = {};
    for (unsigned slot = 0; slot < pass.SlotCount; ++slot) {
        const SShaderParameterDef& s = *pass.Slots[slot].Definition;
        if (s.Type == ESPT_TEXTURE && !found[s.SubID]) {
            found[s.SubID] = true;
            texture[s.SubID] = entries[slot];
        }
    }
    // A second walk, so that the order of bias and texture does not matter. If the texture with
    // sub-ID 2 has entry 4, the bias with sub-ID 2 gets 4 too, and both follow the same parameter.
    for (unsigned slot = 0; slot < pass.SlotCount; ++slot) {
        const SShaderParameterDef& s = *pass.Slots[slot].Definition;
        if (s.Type == ESPT_TEXTURE_BIAS && found[s.SubID])
            entries[slot] = texture[s.SubID];
    }
}

// ---- Fallback ---------------------------------------------------------------------------------

namespace {

const char* const PinkGLSLVertexSource = "attribute highp   vec4 Vertex;\n"
                                         "uniform   mediump mat4 WorldViewProjectionMatrix;\n"
                                         "void main(void)\n"
                                         "{\n"
                                         "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                                         "}\n";
// The colour is a constant, so this shader has no diffuse colour parameter, and the fallback pass
// built on it declares none.
const char* const PinkGLSLFragmentSource = "void main(void)\n"
                                           "{\n"
                                           "    gl_FragColor = vec4(0.8, 0.3, 0.5, 1.0);\n"
                                           "}\n";

}  // namespace

// Null without a shader manager or for a driver type outside the ones handled. The casts are
// unchecked, so each type test has to match the manager class that driver really uses.
boost::intrusive_ptr<IShader> CMaterialRendererManager::createPinkWireFrameShader()
{
    IShaderManager* shaders = m_driver->getShaderManager();
    if (!shaders)
        return nullptr;
    // Types of bits 0 to 2 are the fixed-function (OpenGL ES 1.1) drivers, bits 3 and 4 the GLSL
    // ones; each fallback comes from its own shader manager.
    const unsigned type = m_driver->getDriverType();
    if (type == EDT_NULL)
        return static_cast<CNullShaderManager*>(shaders)->createShader(PinkShaderName);
    if (type & 0x7u) {
        // The empty fixed-function state: unlit, untextured, coloured by its Diffuse Color.
        return static_cast<CFixedGLShaderManager*>(shaders)->createShader(
            PinkShaderName, SFixedGLShaderVertexState(), SFixedGLShaderFragmentState());
    }
    if (type & 0x18u)
        return static_cast<CGLSLShaderManager*>(shaders)->createShader(
            PinkShaderName, PinkGLSLVertexSource, "", PinkGLSLFragmentSource, "");
    return nullptr;
}

// Adds the fallback pass to the open technique, drawn as lines on both faces. If its shader has a
// diffuse colour, a parameter for it is declared too, and binding that waits for endTechnique.
void CMaterialRendererManager::createPinkWireFrameRenderPass()
{
    const boost::intrusive_ptr<IShader> shader = createPinkWireFrameShader();
    if (!shader || !m_creation)
        return;
    SRenderState effect;
    // Each face's polygon mode is a field of two bits; both are cleared first, as bits left from
    // the default would mix with the new mode.
    const std::uint32_t modes =
        (3u << SRenderState::PolygonModeFrontShift) | (3u << SRenderState::PolygonModeBackShift);
    effect.DepthPolygonFlagBits = (effect.DepthPolygonFlagBits & ~modes) |
                                  (std::uint32_t(EPM_LINE) << SRenderState::PolygonModeFrontShift) |
                                  (std::uint32_t(EPM_LINE) << SRenderState::PolygonModeBackShift);
    if (!addPass(shader, detail::renderpass::SRenderState(effect)))
        return;
    const std::uint16_t diffuse = shader->getParameterID(ESPT_DIFFUSE_COLOR, 0);
    if (diffuse == IShader::NO_PARAMETER)
        return;
    // Empty when the renderer already has a parameter of that name; the pass then stays, without a
    // colour binding of its own.
    const STemporaryID parameter =
        addParameterInternal(m_pinkStuffName, ESPT_UNKNOWN, ESPVT_UNKNOWN,
                             SShaderParameterDef::UNKNOWN_ARRAY_SIZE, true);
    // Binding needs the technique's handle, which does not exist while it is open, so the data is
    // put aside. The pass just added is the last one: with two open passes its number is 1.
    if (parameter)
        m_creation->PinkBind = SCreationState::SPinkBind{
            parameter.m_parameter, static_cast<std::uint8_t>(m_creation->openPassCount() - 1),
            diffuse};
}

CMaterialRendererManager::STemporaryID
CMaterialRendererManager::createPinkWireFrameTechnique(const char* name)
{
    if (!beginTechnique(name, true))
        return STemporaryID();
    createPinkWireFrameRenderPass();
    // Automatic binding is not asked for; deduce takes care of what is still unbound. If no
    // fallback shader could be made, there is no pass and the handle is empty.
    return endTechnique(false, 0);
}

// A name that exists already makes begin return false and end return its id, so repeated calls
// give the same renderer.
boost::intrusive_ptr<CMaterialRenderer>
CMaterialRendererManager::createPinkWireFrameMaterialRenderer(const char* name)
{
    if (beginMaterialRenderer(name, true))
        createPinkWireFrameTechnique("invalid");
    return m_renderers.get(endMaterialRenderer());
}

// ---- Instances and bakers ---------------------------------------------------------------------

boost::intrusive_ptr<CMaterial> CMaterialRendererManager::getMaterialInstance(std::uint16_t id,
                                                                              bool reset)
{
    const boost::intrusive_ptr<CMaterialRenderer>& renderer = m_renderers.get(id);
    if (!renderer)
        return nullptr;
    // A reference into the collection, so that assigning to it below fills the cache.
    boost::intrusive_ptr<CMaterial>& cached = m_renderers.getProperties(id).CachedInstance;
    if (cached) {
        // The instance is shared, so a reset changes the values for everyone who holds it.
        if (reset)
            cached->reset();
        return cached;
    }
    cached = CMaterial::allocate(renderer);
    return cached;
}

void CMaterialRendererManager::clearUnusedInstance(std::uint16_t id)
{
    const boost::intrusive_ptr<CMaterialRenderer>& renderer = m_renderers.get(id);
    if (!renderer)
        return;
    boost::intrusive_ptr<CMaterial>& cached = m_renderers.getProperties(id).CachedInstance;
    // The two references to the renderer are the manager's and the cached material's, and the one
    // to the material is the cache's own. renderer has to remain a reference: a copied pointer
    // would raise the count to 3, and nothing would be released.
    if (cached && renderer->getReferenceCount() == 2 && cached->getReferenceCount() == 1)
        cached.reset();
}

void CMaterialRendererManager::clearUnusedInstances()
{
    // Releases cached materials and leaves the renderers in the collection, so the iteration is
    // not disturbed.
    for (auto it = m_renderers.idBegin(); it != m_renderers.idEnd(); ++it)
        clearUnusedInstance(it->second.Id);
}

// Clears the shared baker map, the baker of every shader used by a finished renderer, and then the
// driver's. A shader used by several passes is cleared once for each of them.
void CMaterialRendererManager::removeAllBatchBaker()
{
    BakerMap.clear();
    for (auto it = m_renderers.idBegin(); it != m_renderers.idEnd(); ++it) {
        const CMaterialRenderer& renderer = *m_renderers.get(it->second.Id);
        for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
            for (std::uint8_t p = 0; p < renderer.getTechnique(t).PassCount; ++p)
                if (IShader* shader = renderer.getRenderPass(t, p).Shader)
                    shader->clearBatchBaker();
    }
    m_driver->releaseBatchBaker();
}

}  // namespace video
}  // namespace talvek

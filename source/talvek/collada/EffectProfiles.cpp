/*
 * Turns the effect profiles of a loaded file into material renderers and copies parameter values
 * from the file into renderers and materials. A build runs in a fixed order: passes become shaders
 * inside techniques, then the effect parameters are added, then the bindings join the two, and
 * only after the renderer is finished do the defaults go in. The traits type supplies the pass
 * layout, the shader creation and the binding lookup, so one template serves the three driver
 * families. Defaults and later material settings share one template, setFromData, which checks the
 * count, the kind and the file bounds before it reads a value.
 */
#include "talvek/collada/EffectProfiles.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/SProcessBufferAllocator.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"
#include "talvek/video/gl/CGLSLShaderManager.h"

namespace talvek {
namespace collada {

namespace {

// Scratch arrays of a renderer build, taken from the process buffer heap instead of the general
// one.
template <typename T> using ProcessVector = std::vector<T, core::SProcessBufferAllocator<T>>;
using video::E_SHADER_PARAMETER_VALUE_TYPE;
using TemporaryID = video::CMaterialRendererManager::STemporaryID;

// What a value of each kind is in memory: its value type and the bytes from one value to the
// next (image references and URL strings are 4-byte fields).
struct SKind {
    E_SHADER_PARAMETER_VALUE_TYPE ValueType;
    std::uint32_t Stride;
};
// Indexed by the parameter kind stored in the file, so the rows must keep the order of the kinds.
// Kind 6, for example, is a float3 whose values lie 12 bytes apart.
constexpr SKind KINDS[SParam::ET_TECHNIQUE] = {
    {video::ESPVT_INT, 4},       {video::ESPVT_INT2, 8},      {video::ESPVT_INT3, 12},
    {video::ESPVT_INT4, 16},     {video::ESPVT_FLOAT, 4},     {video::ESPVT_FLOAT2, 8},
    {video::ESPVT_FLOAT3, 12},   {video::ESPVT_FLOAT4, 16},   {video::ESPVT_FLOAT2X2, 16},
    {video::ESPVT_FLOAT3X3, 36}, {video::ESPVT_FLOAT4X4, 64}, {video::ESPVT_SAMPLER1D, 4},
    {video::ESPVT_SAMPLER2D, 4}, {video::ESPVT_SAMPLER3D, 4}, {video::ESPVT_SAMPLER_CUBE, 4},
    {video::ESPVT_COLOR, 4},     {video::ESPVT_COLORF, 16},   {video::ESPVT_LIGHT, 4},
    {video::ESPVT_UNKNOWN, 4},   {video::ESPVT_UNKNOWN, 4},
};

// Packs a list of kinds into a mask with one bit per kind: kinds({1, 2, 3}) is 2 + 4 + 8 = 14. A
// kind must be below 32, as a wider shift of a 32-bit value is undefined.
constexpr std::uint32_t kinds(std::initializer_list<unsigned> list)
{
    std::uint32_t mask = 0;
    for (unsigned kind : list)
        mask |= 1u << kind;
    return mask;
}

// The kinds each target value type takes. A sampler-rectangle or texture-bias target takes
// none: no kind of the file stores such a value.
constexpr std::uint32_t ACCEPTED_KINDS[video::ESPVT_COUNT] = {
    0,                              // ubyte
    kinds({0, 1, 2, 3, 4}),         // int
    kinds({1, 2, 3}),               // int2
    kinds({2, 3}),                  // int3
    kinds({3}),                     // int4
    kinds({0, 4, 5, 6, 7}),         // float
    kinds({5, 6, 7}),               // float2
    kinds({6, 7}),                  // float3
    kinds({7, 15, 16}),             // float4
    kinds({8}),                     // float2x2
    kinds({9}),                     // float3x3
    kinds({10}),                    // float4x4
    kinds({11}),                    // sampler1D
    kinds({12}),                    // sampler2D
    kinds({13}),                    // sampler3D
    kinds({14}),                    // samplerCUBE
    0,                              // samplerRECT
    kinds({2, 3, 6, 7, 15, 16}),    // color
    kinds({2, 3, 6, 7, 15, 16}),    // colorf
    kinds({SParam::ET_LIGHT, 19}),  // light
    0,                              // TextureBias
};

// Both range checks come first because the value type indexes the table and the kind is a shift
// count. A float target has bits 0, 4, 5, 6 and 7 set, which is 241; for kind 6, 241 >> 6 is 3,
// whose low bit is set, so the kind is taken.
bool accepts(std::uint8_t valueType, std::uint32_t kind)
{
    return valueType < video::ESPVT_COUNT && kind < 32 && (ACCEPTED_KINDS[valueType] >> kind & 1u);
}

// The `count` values of `stride` bytes; null when they do not lie in the file.
const std::uint8_t* valuesOf(const res::Ref<std::uint8_t>& value, std::uint32_t count,
                             std::uint32_t stride)
{
    // The product is formed in 64 bits because a count from the file could wrap a 32-bit one:
    // 268435456 values of 16 bytes would come out as 0.
    const std::uint64_t bytes = std::uint64_t{count} * stride;
    // A size of zero gives null as well, so a caller has to tell an empty array from values
    // outside the file by its own count.
    return bytes == 0 || bytes > UINT32_MAX ? nullptr
                                            : value.get(static_cast<std::uint32_t>(bytes));
}

// Indices 0, 5, 10 and 15 are the diagonal, the multiples of 5. The comparison is exact: a matrix
// that is off by rounding is not an identity, nor is one holding a NaN.
bool isIdentity(const float* m)
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f))
            return false;
    return true;
}

// The texture an image reference stands for: a plain image's, or frame 0's of an image file list
// (whose animation is then reported through `list`).
boost::intrusive_ptr<video::ITexture> textureOf(const CResFile* file, const SImage& image,
                                                const SImageIFL*& list)
{
    // Set before the file is tested, so the caller learns of the animation even when no texture
    // can be given. An image marked as a list whose reference is null is treated as a plain image.
    list = image.IsList ? image.List.get() : nullptr;
    if (!file)
        return nullptr;
    return list ? file->getTexture(list, 0) : file->getTexture(&image);
}

// Materials follow the list's track; renderer defaults keep frame 0.
void addIFLBinding(CRootSceneNode* root, const SImageIFL& list,
                   const boost::intrusive_ptr<video::CMaterial>& material, std::uint16_t id)
{
    // The two overloads let setFromData make the same call for both target types; the type of the
    // target decides whether a track is registered.
    if (root)
        root->addIFLAnimation(&list.Animation, material, id);
}
void addIFLBinding(CRootSceneNode*, const SImageIFL&,
                   const boost::intrusive_ptr<video::CMaterialRenderer>&, std::uint16_t)
{
}

// Shared by both setParameterFromData overloads and by the defaults of a new renderer. Target only
// needs getParameterDef, setParameter and setParameterCvt, plus an addIFLBinding overload. The
// checks run from count to kind to file bounds, and each failing one leaves the target's value as
// it was.
template <typename Target>
void setFromData(const CColladaDatabase& database, CRootSceneNode* root,
                 const boost::intrusive_ptr<Target>& target, std::uint16_t id, std::uint32_t kind,
                 const res::Ref<std::uint32_t>& count, const res::Ref<std::uint8_t>& value)
{
    const video::SShaderParameterDef* def = target->getParameterDef(id);
    if (!def)
        return;
    // A null count reads as zero elements. The file may hold more than the target needs: with a
    // target of 4, a file array of 6 gives its first 4 values, while one of 3 is refused whole.
    const std::uint32_t* sourceCount = count.get();
    if (def->ArraySize > (sourceCount ? *sourceCount : 0)) {
        os::Printer::log("Not enough elements in parameter array", def->Name.c_str(), ELL_ERROR);
        return;
    }
    // The kind must be tested against the table size here, since KINDS is indexed with it below.
    if (kind >= SParam::ET_TECHNIQUE || !accepts(def->ValueType, kind)) {
        os::Printer::log("parameter type mismatch", def->Name.c_str(), ELL_ERROR);
        return;
    }
    const std::uint32_t elements = def->ArraySize;
    const std::uint8_t* data = valuesOf(value, elements, KINDS[kind].Stride);
    if (!data) {
        // An array of zero elements also gets null from valuesOf, but it is no error and passes
        // without a log line.
        if (elements != 0)
            os::logFailure("collada::setParameterFromData", "values of %s outside the file",
                           def->Name.c_str());
        return;
    }
    switch (def->ValueType) {
    case video::ESPVT_FLOAT2X2:
    case video::ESPVT_FLOAT3X3:
        return;
    case video::ESPVT_FLOAT4X4:
        for (std::uint32_t e = 0; e < elements; ++e) {
            // Matrices are 64 bytes apart, so element 2 starts at byte 128 of the data. An
            // identity is left out, and that element keeps what the target already has.
            const float* m = reinterpret_cast<const float*>(data + e * KINDS[kind].Stride);
            if (isIdentity(m))
                continue;
            core::CMatrix4<float> matrix;
            std::memcpy(matrix.pointer(), m, 16 * sizeof(float));
            target->setParameter(id, e, matrix);
        }
        return;
    case video::ESPVT_SAMPLER1D:
    case video::ESPVT_SAMPLER2D:
    case video::ESPVT_SAMPLER3D:
    case video::ESPVT_SAMPLER_CUBE: {
        // Indexing the references directly relies on one taking exactly the 4 bytes that KINDS
        // gives as stride for the sampler kinds.
        const res::Ref<SImage>* images = reinterpret_cast<const res::Ref<SImage>*>(data);
        const CResFile* file = database.getResFile().get();
        for (std::uint32_t e = 0; e < elements; ++e) {
            const SImage* image = images[e].get();
            if (!image)
                continue;
            // Written by textureOf in the next call and read after it, so the two statements
            // cannot change places. An element whose image reference is null was skipped before
            // this point and keeps its texture.
            const SImageIFL* list;
            target->setParameter(id, e, textureOf(file, *image, list));
            if (list)
                addIFLBinding(root, *list, target, id);
        }
        return;
    }
    // No light is set here. The URL is handed to the root together with the target, the parameter
    // and the element index, which is what it takes to fill in the light once the URL is resolved.
    case video::ESPVT_LIGHT: {
        const res::String* urls = reinterpret_cast<const res::String*>(data);
        for (std::uint32_t e = 0; e < elements; ++e) {
            const std::uint32_t length = urls[e].length();
            if (length == 0 || (length == 1 && urls[e].c_str()[0] == '#'))
                return;
            if (root)
                root->addURLToResolve(target, id, e, urls[e]);
        }
        return;
    }
    // The remaining types go through the converting setter, which is told the type and spacing of
    // the source and not those of the target. A float3 in the file is announced as float3 with a
    // step of 12 bytes, even when the target is a float or a color.
    default:
        target->setParameterCvt(id, KINDS[kind].ValueType, data,
                                static_cast<int>(KINDS[kind].Stride));
        return;
    }
}

// Strings in the file can be null; strcmp and the %s of a log line need a real pointer, so names
// pass through here first.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// Names a binding for the log; the overload is picked by the binding type of the profile being
// built. Symbol bindings show the symbol, fixed-function ones the name of their parameter type.
const char* bindingName(const SShaderBinding& binding)
{
    return orEmpty(binding.Symbol.c_str());
}

const char* bindingName(const SFixedBinding& binding)
{
    // The type comes from the file and is checked before it indexes the name table. The null
    // pointer only carries the enum type by which the table is selected.
    return binding.ShaderParameterType < video::ESPT_COUNT
               ? video::getStringsInternal(static_cast<video::E_SHADER_PARAMETER_TYPE*>(
                     nullptr))[binding.ShaderParameterType]
               : "unknown";
}

}  // namespace

// With parameters of one type at indices 2, 5 and 7, a binding of occurrence 1 first finds 2,
// which becomes the start for that type, then searches on from 3 and returns 5. Occurrence 3 runs
// past the last one and returns NO_PARAMETER.
std::uint16_t CFixedBindingCursor::find(const video::IShader& shader, const SFixedBinding& binding)
{
    const std::uint16_t type = binding.ShaderParameterType;
    // Must precede both the cast and the use of the type as an index into m_start.
    if (type >= video::ESPT_COUNT)
        return video::IShader::NO_PARAMETER;
    const auto typed = static_cast<video::E_SHADER_PARAMETER_TYPE>(type);
    std::uint16_t index = shader.getParameterID(typed, binding.Stage, m_start[type]);
    // Only the first hit moves the start, never a failed search. A first hit at index 0 leaves the
    // entry at 0, which makes the next search the same one.
    if (index != video::IShader::NO_PARAMETER && m_start[type] == 0)
        m_start[type] = index;
    // Each further occurrence resumes one past the last hit; without the + 1 the search would
    // return the same parameter again. The loop ends early once a search fails.
    for (unsigned k = 0; k < binding.Occurrence && index != video::IShader::NO_PARAMETER; ++k)
        index = shader.getParameterID(typed, binding.Stage, static_cast<std::uint16_t>(index + 1));
    return index;
}

std::uint16_t SProfileGLES2Traits::SLookup::find(const video::IShader& shader,
                                                 const SShaderBinding& binding) const
{
    // A binding without a symbol finds nothing, and the caller logs it as an invalid bind symbol.
    const char* symbol = binding.Symbol.c_str();
    return symbol ? shader.getParameterID(symbol, binding.Stage, 0) : video::IShader::NO_PARAMETER;
}

// Keeps no state and does not look at Occurrence, so two bindings of the same type and stage
// receive the same index.
std::uint16_t SProfileNullTraits::SLookup::find(const video::IShader& shader,
                                                const SFixedBinding& binding) const
{
    if (binding.ShaderParameterType >= video::ESPT_COUNT)
        return video::IShader::NO_PARAMETER;
    return shader.getParameterID(
        static_cast<video::E_SHADER_PARAMETER_TYPE>(binding.ShaderParameterType), binding.Stage, 0);
}

boost::intrusive_ptr<video::IShader>
SProfileGLES1Traits::createShader(video::IShaderManager* manager, const Pass& pass)
{
    // The cast is unchecked: these traits may only be used with a driver whose shader manager is
    // the fixed-function one. The same rule holds for the managers of the other two traits.
    return static_cast<video::CFixedGLShaderManager*>(manager)->createShader("", pass.VertexState,
                                                                             pass.FragmentState);
}

boost::intrusive_ptr<video::IShader>
SProfileGLES2Traits::createShader(video::IShaderManager* manager, const Pass& pass)
{
    video::IVideoDriver* driver = manager->getDriver();
    IDevice* device = driver ? driver->getDevice() : nullptr;
    io::IFileSystem* files = device ? device->getFileSystem().get() : nullptr;
    const char* vertexName = pass.VertexShader.c_str();
    const char* fragmentName = pass.FragmentShader.c_str();
    // One test covers a manager without driver, device or file system and a pass without a vertex
    // or fragment file name.
    if (!files || !vertexName || !fragmentName) {
        os::logFailure("SProfileGLES2Traits::createShader", "a pass without program files");
        return nullptr;
    }
    io::IReadFile* vertex = files->createAndOpenFile(vertexName);
    io::IReadFile* fragment = files->createAndOpenFile(fragmentName);
    boost::intrusive_ptr<video::IShader> shader;
    // Both files have to be open before a shader is attempted; one alone gives a null result.
    if (vertex && fragment) {
        core::stringc name = vertexName;
        name += orEmpty(pass.VertexHeader.c_str());
        name += fragmentName;
        name += orEmpty(pass.FragmentHeader.c_str());
        shader = static_cast<video::CGLSLShaderManager*>(manager)->createShader(
            name.c_str(), vertex, pass.VertexHeader.c_str(), fragment, pass.FragmentHeader.c_str());
    } else {
        // Names the file that failed; when neither opened, the vertex file is the one reported.
        os::logFailure("SProfileGLES2Traits::createShader", "cannot open %s",
                       vertex ? fragmentName : vertexName);
    }
    // Each opened file carries a reference owned by this function. It is released on both paths,
    // including the one where only one of the two files opened.
    if (vertex)
        vertex->drop();
    if (fragment)
        fragment->drop();
    return shader;
}

boost::intrusive_ptr<video::IShader>
SProfileNullTraits::createShader(video::IShaderManager* manager, const Pass&)
{
    static unsigned counter = 0;
    char name[7];
    // The counter is raised first, so the first pass gets the name 1. Seven bytes hold six digits
    // and the terminator. The counter has no lock, which relies on the renderer-thread rule.
    std::snprintf(name, sizeof name, "%u", ++counter);
    return static_cast<video::CNullShaderManager*>(manager)->createShader(name);
}

// Bindings refer to both techniques and parameters, so they come last, after temporary ids exist
// for both. What cannot be used (a technique, a binding) is skipped and the build goes on; success
// is judged at the end by whether the manager yields a renderer.
template <typename Traits>
boost::intrusive_ptr<video::CMaterialRenderer>
createMaterialRendererForProfile(const CColladaDatabase& database, video::IVideoDriver* driver,
                                 const SEffect& effect, CRootSceneNode* root)
{
    using Pass = typename Traits::Pass;
    // The technique a technique record became, and where its passes' shaders are kept.
    struct SBuilt {
        TemporaryID Id;
        const Pass* Passes;
        std::uint32_t PassCount;
        // An index and not a pointer, because the shader array may move as it grows. After
        // techniques of 2 and 3 passes the values are 0 and 2, and pass 1 of the second technique
        // has its shader at index 3.
        std::size_t FirstShader;
        const char* Name;
    };

    // Declared ahead of the scratch arrays so that it is destroyed after them: the setting is in
    // force for as long as they use the heap.
    const core::SScopedEnableProcessBufferHeapExcess excess(true);
    video::CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    const SEffectProfile& profile = effect.getProfile(Traits::PROFILE);
    const res::vector<SNewParam>& params = profile.Parameters;
    const std::uint32_t paramCount = params.size();
    const char* name = orEmpty(effect.Id.c_str());

    ProcessVector<TemporaryID> parameterIds;
    // False when no new renderer is begun; the building steps are then passed over, and
    // endMaterialRenderer below still gives the id under which the renderer is fetched.
    const bool building = manager->beginMaterialRenderer(name, true);
    if (building) {
        ProcessVector<SBuilt> built;
        ProcessVector<boost::intrusive_ptr<video::IShader>> shaders;
        for (const STechnique& technique : profile.Techniques) {
            // Zero passes and passes outside the file both leave a null pointer; only the second
            // is an error, so the count is tested along with it.
            const Pass* passes = technique.PassCount == 0
                                     ? nullptr
                                     : technique.Passes.as<Pass>().get(technique.PassCount);
            // Tested before beginTechnique, so that a skipped technique leaves nothing open in the
            // manager.
            if (technique.PassCount != 0 && !passes) {
                os::logFailure("createMaterialRendererForProfile",
                               "the %u passes of technique %s lie outside the file",
                               technique.PassCount, orEmpty(technique.Name.c_str()));
                continue;
            }
            if (!manager->beginTechnique(orEmpty(technique.Name.c_str()), true))
                continue;
            const std::size_t first = shaders.size();
            for (std::uint32_t p = 0; p < technique.PassCount; ++p) {
                // A null shader is stored too. Leaving it out would shift the later ones and break
                // the FirstShader + p lookup.
                shaders.push_back(Traits::createShader(driver->getShaderManager(), passes[p]));
                manager->addRenderPass(
                    shaders.back(), video::detail::renderpass::SRenderState(passes[p].RenderState));
            }
            const TemporaryID id = manager->endTechnique(paramCount == 0, 0);
            // A technique that gets no id is dropped from the binding step. Its shaders stay in
            // the array, which does no harm because the next technique takes its first index from
            // the current size.
            if (id)
                built.push_back(
                    {id, passes, technique.PassCount, first, orEmpty(technique.Name.c_str())});
        }

        if (paramCount != 0) {
            for (const SNewParam& param : params) {
                // Only a warning: the parameter is still added, with the element count of its
                // record.
                if (param.DimensionCount > 1)
                    os::Printer::log("multidimensional parameters not supported yet",
                                     orEmpty(param.Name.c_str()), ELL_WARNING);
                const std::uint32_t* elements = param.ElementCount.get();
                // One entry per effect parameter, in file order, even when the manager refuses it
                // and the id is empty. Bindings and the defaults below use the same index for
                // params and parameterIds.
                parameterIds.push_back(manager->addParameterInternal(
                    orEmpty(param.Name.c_str()),
                    static_cast<video::E_SHADER_PARAMETER_TYPE>(param.ShaderParameterType),
                    elements ? *elements : video::SShaderParameterDef::UNKNOWN_ARRAY_SIZE));
            }
            // One lookup for the whole build, not one per pass: the starts that the fixed-function
            // cursor finds in one shader carry over to the passes and techniques after it.
            typename Traits::Lookup lookup;
            for (const SBuilt& technique : built) {
                for (std::uint32_t p = 0; p < technique.PassCount; ++p) {
                    const video::IShader* shader = shaders[technique.FirstShader + p].get();
                    const auto& passBindings = technique.Passes[p].Bindings;
                    // A count above zero on an empty range means the bindings do not lie in the
                    // file. The loop below then has nothing to visit, and the pass stays without
                    // bindings.
                    if (passBindings.Count != 0 && passBindings.empty())
                        os::logFailure("createMaterialRendererForProfile",
                                       "the %u bindings of a pass of technique %s lie outside "
                                       "the file",
                                       passBindings.Count, technique.Name);
                    for (const auto& binding : passBindings) {
                        const std::uint16_t index =
                            shader ? lookup.find(*shader, binding) : video::IShader::NO_PARAMETER;
                        // The order matters: a null shader has already become NO_PARAMETER, and
                        // the parameter number is checked before it indexes parameterIds. Past
                        // this test the shader is not null, which the light case below depends on.
                        if (index == video::IShader::NO_PARAMETER ||
                            binding.Parameter >= paramCount || !parameterIds[binding.Parameter]) {
                            os::Printer::log("invalid bind symbol", bindingName(binding),
                                             ELL_ERROR);
                            continue;
                        }
                        const TemporaryID& parameter = parameterIds[binding.Parameter];
                        const auto pass = static_cast<std::uint8_t>(p);
                        // A light is bound with the type of the shader parameter it feeds, read
                        // from that shader; other kinds are bound without naming a type.
                        if (params[binding.Parameter]->Kind == SParam::ET_LIGHT)
                            manager->bindParameter(
                                parameter, shader->getParameterDef(binding.Stage, index)->getType(),
                                technique.Id, pass, index, binding.Stage);
                        else
                            manager->bindParameter(parameter, technique.Id, pass, index,
                                                   binding.Stage);
                    }
                }
            }
        }
    }

    // Called whether or not a build was begun, as its result is the only way to the renderer in
    // both cases.
    const std::uint16_t id = manager->endMaterialRenderer();
    boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        id == video::CMaterialRendererManager::INVALID_ID ? nullptr : manager->getRenderer(id);
    if (!renderer) {
        os::Printer::log("failed to create material renderer", name, ELL_INFORMATION);
        return nullptr;
    }
    // A renderer that already existed returns here, so defaults changed since it was built are not
    // overwritten.
    if (!building || paramCount == 0)
        return renderer;

    // One cursor through the effect parameters: a renderer parameter takes the default of the
    // next added effect parameter of its name.
    std::uint32_t cursor = 0;
    for (std::uint16_t r = 0; r < renderer->getParameterCount() && cursor < paramCount; ++r) {
        const char* own = orEmpty(renderer->getParameterDef(r)->Name.c_str());
        // Effect parameters A, B, C with B refused give a renderer with A and C: A matches at 0,
        // then the cursor passes B for its empty id and matches C at 2. The cursor never goes
        // back, so both lists must keep the same relative order, and equal names are paired in
        // turn.
        while (
            cursor < paramCount &&
            !(parameterIds[cursor] && std::strcmp(orEmpty(params[cursor]->Name.c_str()), own) == 0))
            ++cursor;
        // A renderer parameter whose name is not found has used up the cursor, so the ones after
        // it get no default from the file either.
        if (cursor == paramCount)
            break;
        const SNewParam& param = *params[cursor];
        setFromData(database, root, renderer, r, param.Kind, param.ElementCount, param.Value);
        ++cursor;
    }
    return renderer;
}

// The template is only declared in the header and defined here, so these instantiations are what
// other sources link against. A new traits type needs its own entry here.
template boost::intrusive_ptr<video::CMaterialRenderer>
createMaterialRendererForProfile<SProfileGLES1Traits>(const CColladaDatabase&, video::IVideoDriver*,
                                                      const SEffect&, CRootSceneNode*);
template boost::intrusive_ptr<video::CMaterialRenderer>
createMaterialRendererForProfile<SProfileGLES2Traits>(const CColladaDatabase&, video::IVideoDriver*,
                                                      const SEffect&, CRootSceneNode*);
template boost::intrusive_ptr<video::CMaterialRenderer>
createMaterialRendererForProfile<SProfileNullTraits>(const CColladaDatabase&, video::IVideoDriver*,
                                                     const SEffect&, CRootSceneNode*);

// The overloads exist so that callers need not see the template; the target type passed on decides
// whether image lists are animated.
void setParameterFromData(const CColladaDatabase& database, CRootSceneNode* root,
                          const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                          std::uint16_t id, std::uint32_t kind,
                          const res::Ref<std::uint32_t>& count, const res::Ref<std::uint8_t>& value)
{
    setFromData(database, root, renderer, id, kind, count, value);
}

void setParameterFromData(const CColladaDatabase& database, CRootSceneNode* root,
                          const boost::intrusive_ptr<video::CMaterial>& material, std::uint16_t id,
                          std::uint32_t kind, const res::Ref<std::uint32_t>& count,
                          const res::Ref<std::uint8_t>& value)
{
    setFromData(database, root, material, id, kind, count, value);
}

}  // namespace collada
}  // namespace talvek

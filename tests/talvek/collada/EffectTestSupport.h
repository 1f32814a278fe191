// What the effect and material tests share: kit parameters and passes in a line each, a null
// driver whose reported type a test can change (so that one renderer meets every vertex-input
// list), every log line with its level, and the Collada factory's operations on a document.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ColladaTestSupport.h"
#include "DatabaseTestSupport.h"
#include "databuild/Bdae.h"
#include "talvek/ILogger.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CColladaFactory.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IShaderManager.h"
#include "talvek/video/ShaderTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace effecttest {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using collada::CColladaDatabase;
using dbtest::SLine;
using MaterialPtr = boost::intrusive_ptr<video::CMaterial>;
using RendererPtr = boost::intrusive_ptr<video::CMaterialRenderer>;
using video::SShaderParameterDef;
using ShaderPtr = boost::intrusive_ptr<shadertest::CTestShader>;

template <typename T> std::vector<std::uint8_t> bytesOf(const std::vector<T>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// An effect parameter (or a material setting: the shader type and dimensions are not written
// for those) of `elements` values.
inline bdae::Parameter parameter(const std::string& name, std::uint32_t kind,
                                 std::uint32_t shaderType, std::vector<std::uint8_t> value,
                                 std::uint32_t elements = 1)
{
    bdae::Parameter p;
    p.name = name;
    p.kind = kind;
    p.shaderType = shaderType;
    p.elements = elements;
    p.value = std::move(value);
    return p;
}

// A light parameter of these URLs.
inline bdae::Parameter urls(const std::string& name, std::vector<std::string> list)
{
    bdae::Parameter p =
        parameter(name, 17, video::ESPT_LIGHT, {}, static_cast<std::uint32_t>(list.size()));
    p.urls = std::move(list);
    return p;
}

// A texture parameter of these image indices.
inline bdae::Parameter images(const std::string& name, std::vector<std::int32_t> indices)
{
    bdae::Parameter p =
        parameter(name, 12, video::ESPT_TEXTURE, {}, static_cast<std::uint32_t>(indices.size()));
    p.images = std::move(indices);
    return p;
}

inline bdae::Pass fixedPass(std::vector<bdae::FixedBinding> bindings = {})
{
    bdae::Pass pass;
    pass.fixedBindings = std::move(bindings);
    return pass;
}

inline SShaderParameterDef shaderParameter(const char* name, video::E_SHADER_PARAMETER_TYPE type,
                                           video::E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                           std::uint32_t arraySize = 1)
{
    return SShaderParameterDef(core::SSharedString(name), type, valueType, arraySize, 0);
}

// An effect of the fixed-function profile (which the null driver reads).
inline bdae::Effect fixedEffect(const std::string& id, std::vector<bdae::Technique> techniques,
                                std::vector<bdae::Parameter> params = {})
{
    bdae::Effect effect;
    effect.id = id;
    effect.profiles[L::effect::kFixedProfile].techniques = std::move(techniques);
    effect.profiles[L::effect::kFixedProfile].params = std::move(params);
    return effect;
}

inline bdae::Document effectDocument(std::vector<bdae::Effect> effects)
{
    bdae::Document d;
    d.effects = std::move(effects);
    return d;
}

// The null driver, reporting the type a test sets.
class CTypedNullDriver : public video::CNullDriver {
public:
    using CNullDriver::CNullDriver;
    video::E_DRIVER_TYPE getDriverType() const override { return m_type; }
    void setType(unsigned type) { m_type = static_cast<video::E_DRIVER_TYPE>(type); }

private:
    video::E_DRIVER_TYPE m_type = video::EDT_NULL;
};

// A null device over a data root, with documents loaded into its resource-file manager from
// memory and every log line kept with its level from the first document on; renderers are built
// for a null driver of its own.
class EffectTest : public ::testing::Test {
protected:
    // The device gave the logger its own receiver.
    EffectTest() { os::Printer::Logger->setReceiver(&recorder); }

    CColladaDatabase load(const std::string& name, const bdae::Document& document,
                          const bdae::Hooks& hooks = {})
    {
        std::vector<std::uint8_t> bytes = bdae::write(document, hooks);
        io::CMemoryReadFile* file = new io::CMemoryReadFile(
            bytes.data(), static_cast<long>(bytes.size()), name.c_str(), false);
        collada::CResFile* loaded = files.get(file, true, false);
        file->drop();
        EXPECT_TRUE(loaded) << name << " does not load: " << testing::PrintToString(lines());
        recorder.lines.clear();
        return CColladaDatabase(boost::intrusive_ptr<collada::CResFile>(loaded));
    }

    RendererPtr renderer(const CColladaDatabase& database, int effect,
                         collada::CRootSceneNode* root = nullptr)
    {
        return database.factory().createMaterialRenderer(database, &driver,
                                                         database.getEffect(effect), root);
    }
    MaterialPtr material(const CColladaDatabase& database, int index,
                         collada::CRootSceneNode* root = nullptr)
    {
        return database.factory().createMaterial(database, &driver, database.getMaterial(index),
                                                 root);
    }

    struct SShaderDefs {
        std::vector<SShaderParameterDef> Vertex;
        std::vector<SShaderParameterDef> Fragment = {};
    };

    // The null profile's passes take the shaders registered under the next numbers of its
    // counter, one per pass in build order: this registers shaders with these parameters there.
    void nextShaders(const std::vector<SShaderDefs>& shaders)
    {
        const std::string probe = "probe " + std::to_string(m_probes++);
        const CColladaDatabase database =
            load(probe + ".bdae", effectDocument({fixedEffect(probe, {{"t", {fixedPass()}}})}));
        const RendererPtr made = renderer(database, 0);
        ASSERT_TRUE(made);
        unsigned next = std::stoul(made->getRenderPass(0, 0).Shader->getName().c_str());
        video::IShaderManager* manager = driver.getShaderManager();
        for (const SShaderDefs& defs : shaders) {
            const std::string name = std::to_string(++next);
            const ShaderPtr shader = testsupport::adopt(new shadertest::CTestShader(
                manager->getShaders().getNextId(), name.c_str(), &driver));
            shader->setParameters(0, defs.Vertex);
            shader->setParameters(1, defs.Fragment);
            ASSERT_TRUE(manager->addShader(name.c_str(), shader));
            m_shaders.push_back(shader);
        }
    }

    // One technique of one pass per parameter, each pass's shader holding one constant of the
    // value type, bound to that parameter.
    RendererPtr onePassPerParameter(const std::string& id,
                                    const std::vector<bdae::Parameter>& params,
                                    const std::vector<video::E_SHADER_PARAMETER_VALUE_TYPE>& types,
                                    std::uint32_t arraySize = 1,
                                    collada::CRootSceneNode* root = nullptr)
    {
        std::vector<SShaderDefs> shaders;
        std::vector<bdae::Pass> passes;
        for (std::size_t i = 0; i < params.size(); ++i) {
            const auto type = static_cast<video::E_SHADER_PARAMETER_TYPE>(params[i].shaderType);
            shaders.push_back(
                {{shaderParameter(params[i].name.c_str(), type, types[i], arraySize)}});
            passes.push_back(fixedPass(
                {{static_cast<std::uint16_t>(type), 0, static_cast<std::uint16_t>(i), 0}}));
        }
        nextShaders(shaders);
        m_databases.push_back(
            load(id + ".bdae", effectDocument({fixedEffect(id, {{"t", passes}}, params)})));
        return renderer(m_databases.back(), 0, root);
    }

    template <typename T>
    T defaultOf(const RendererPtr& made, const char* name, unsigned element = 0) const
    {
        T value{};
        EXPECT_TRUE(made->getParameterCvt(made->getParameterID(name), element, value)) << name;
        return value;
    }
    template <typename T>
    T valueOf(const MaterialPtr& made, const char* name, unsigned element = 0) const
    {
        T value{};
        const std::uint16_t id = made->getMaterialRenderer()->getParameterID(name);
        EXPECT_TRUE(made->getParameterCvt(id, element, value)) << name;
        return value;
    }

    // The lines logged since the last look, and forgets them.
    std::vector<SLine> lines()
    {
        std::vector<SLine> taken;
        taken.swap(recorder.lines);
        return taken;
    }

    dbtest::CLevelRecorder recorder;
    testsupport::ScopedEngineLogger logger{&recorder};
    testsupport::LogCapture log;
    // The data root, for documents and pictures read by name.
    colladatest::CDataFolder folder;
    colladatest::CDataRootDevice device{video::EDT_NULL, log};
    collada::CResFileManager& files = device.files();
    CTypedNullDriver driver{&device};

private:
    std::vector<CColladaDatabase> m_databases;
    int m_probes = 0;
    std::vector<ShaderPtr> m_shaders;
};

}  // namespace effecttest

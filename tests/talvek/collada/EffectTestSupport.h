// What the effect and material tests share: kit parameters and passes in a line each, a null
// driver whose reported type a test can change (so that one renderer meets every vertex-input
// list), every log line with its level, and the Collada factory's operations on a document.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

inline bdae::Pass fixedPass(std::vector<bdae::FixedBinding> bindings = {})
{
    bdae::Pass pass;
    pass.fixedBindings = std::move(bindings);
    return pass;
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

// A null device, with documents loaded into its resource-file manager from memory and every log
// line kept with its level from the first document on.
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
    testsupport::CQuietNullDevice device{log};
    collada::CResFileManager& files = *device.getResFileManager();
    CTypedNullDriver driver{&device};
};

}  // namespace effecttest

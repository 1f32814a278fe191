// Loading a ".shd" file of any bytes through the null shader manager: it always ends, and a file
// it accepts gives a named shader that saves and loads again with the same name and mask.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/TempDir.h"

namespace {

using namespace talvek::video;

class CDevice : public talvek::IDevice {
public:
    CDevice() : IDevice(talvek::io::createFileSystem()) {}
};

class CDriver : public IVideoDriver {
public:
    explicit CDriver(talvek::IDevice* device) : IVideoDriver(device) {}
    talvek::video::E_DRIVER_TYPE getDriverType() const override { return talvek::video::EDT_NULL; }
    // Shader files never ask for buffers.
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE, E_BUFFER_USAGE, unsigned, void*,
                                               bool) override
    {
        return nullptr;
    }
};

class CManager : public CNullShaderManager {
public:
    void forgetAll() { m_shaders.removeAll(true); }
};

// The data root: a fresh temporary folder, removed when the process ends.
const testsupport::TempDir& dataRoot()
{
    static const testsupport::TempDir folder;
    return folder;
}

// The engine and a manager over the data root. The world lives to the end of the process (the
// shaders call into the driver when they go).
struct SWorld {
    SWorld()
    {
        talvek::init();
        std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", dataRoot().path().c_str());
        device = new CDevice;
        driver = new CDriver(device);
        manager.init(driver, true);
    }

    CDevice* device;
    CDriver* driver;
    CManager manager;
};

SWorld& world()
{
    static SWorld* instance = new SWorld;
    return *instance;
}

}  // namespace

// The registry frees the names it copied from the engine's hinted operator new[] with a plain
// delete[]. Inside libmirethalon both end in the game's hooks; this program keeps the sanitizer's
// own operators, which would report the pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    SWorld& w = world();
    const std::string path = dataRoot().file("in.shd");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (size != 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        std::abort();

    if (w.manager.loadShader("in.shd")) {
        if (w.manager.getShaderCount() != 1)
            std::abort();
        const boost::intrusive_ptr<IShader> shader = w.manager.getShader(std::uint16_t(0));
        if (!shader || shader->getName().empty())
            std::abort();
        const std::string name = shader->getName().c_str();
        const std::uint32_t mask = shader->getVertexAttributeMask();
        if (!w.manager.serializeShader(shader.get(), "out"))
            std::abort();
        w.manager.forgetAll();
        if (!w.manager.loadShader("out.shd"))
            std::abort();
        const boost::intrusive_ptr<IShader>& again = w.manager.getShader(name.c_str());
        if (!again || again->getVertexAttributeMask() != mask)
            std::abort();
        w.manager.forgetAll();
    }
    return 0;
}

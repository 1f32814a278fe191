// Any bytes as a texture file through the texture manager of a recording driver: named by the
// first byte (".png", ".tga", ".bmp", ".jpg" or ".dds", so the extension pass sees every loader),
// the rest is the file. Loading must return; a texture it gives is registered under the file's
// name and found again without reading the file, and colour keys and normal maps run on it. Files
// whose header declares more than 64 x 64 pixels for any loader, and ZIP files (their members are
// whatever the archive says; the ZIP reader has a target of its own), are skipped. Lines are
// formatted through a logger whose receiver swallows them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "talvek/CLogger.h"
#include "talvek/IEventReceiver.h"
#include "talvek/InitSteps.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CTextureManager.h"
#include "testsupport/talvek/CRecordingDriver.h"
#include "testsupport/talvek/QuietNullDevice.h"

#include "ImageFuzzSupport.h"

namespace {

using namespace talvek;
using namespace talvek::video;

// The normal-map pass costs about a microsecond a pixel in the fuzz build: a few bytes of
// run-length bitmap declaring 768 x 1024 pixels took most of a second a run. Small images reach
// every path of the pixel work (edges, wrapping, odd pitches); the image loaders' own target
// takes the larger ones.
constexpr uint64_t kLargestTexture = 64 * 64;

class CSilentReceiver : public IEventReceiver {
public:
    bool onEvent(const SEvent&) override { return true; }
};

// The engine and a recording driver for the whole process.
struct SWorld {
    SWorld()
    {
        os::Printer::Logger = logger;
        talvek::init();
        device = new testsupport::CQuietNullDevice;
        // The device hands the shared logger its own receiver (none).
        logger->setReceiver(&receiver);
        driver = new testsupport::CRecordingDriver(device);
    }
    CSilentReceiver receiver;
    CLogger* logger = new CLogger(&receiver);
    testsupport::CQuietNullDevice* device;
    testsupport::CRecordingDriver* driver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SWorld world;
    if (size == 0)
        return 0;
    static const char* const names[] = {"fuzz.png", "fuzz.tga", "fuzz.bmp", "fuzz.jpg", "fuzz.dds"};
    const char* name = names[data[0] % 5];
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    if (fuzzsupport::declaresHugeImage(file, fileSize, kLargestTexture) ||
        (fileSize >= 2 && file[0] == 'P' && file[1] == 'K'))
        return 0;
    char* bytes = static_cast<char*>(std::malloc(fileSize ? fileSize : 1));
    std::memcpy(bytes, file, fileSize);
    CTextureManager& manager = *world.driver->getTextureManager();
    io::IReadFile* read = io::createMemoryReadFile(bytes, long(fileSize), name, false);
    {
        const boost::intrusive_ptr<ITexture> texture = manager.getTexture(read, nullptr, false);
        if (texture && manager.getTexture(read, nullptr, false) != texture)
            std::abort();
        // The pixel work runs on whatever size and format the file gave.
        if (texture) {
            manager.makeColorKeyTexture(texture.get(), core::position2d<int>(0, 0));
            manager.makeNormalMapTexture(texture.get(), 2.0f);
        }
    }
    read->drop();
    std::free(bytes);
    manager.removeUnused();
    return 0;
}

// The registry frees the names it copied from the engine's hinted operator new[] with a plain
// delete[]; this program keeps the sanitizer's own operators, which would report the pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}

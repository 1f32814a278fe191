// The host side of the porting layer's hook tests, run under the emulator with a prefix that holds
// the game-like library and libPellamTARVO.so at their fixed paths: it loads them as the Java host
// would, calls JNI_OnLoad and the game's entry points, and prints what happened, one fact a line:
//   onload <result>              log <priority> <tag> <text, "\n" as "\\n">
//   init|resize|touch ...        what the game library recorded
//   gl <call>                    a call the recording libGLESv2.so saw
//   code <state> <hex>           the first 20 bytes of appOnTouch
//   check <what> ok|failed       a property checked over many calls
// Scenarios (argv[1]): game-first, layer-first, mapped-foreign, repeat <n>, threads <n>, direct
// (the record-less hook utilities), unlisted (hooks asked for another library, imports that are
// no jump slots).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "game_calls.h"
#include "platform/AndroidLogSink.h"

extern "C" {
int recording_gl_call_count();
const char* recording_gl_call(int index);
void recording_gl_clear();
void recording_gl_set_error(unsigned error);
}

namespace {

constexpr const char* kGamePath =
    "/data/data/com.torvanel.android.QVRN.TarvoKEDR.ZQM/lib/libmirethalon.so";
constexpr const char* kLayerPath =
    "/data/data/com.torvanel.android.QVRN.TarvoKEDR.ZQM/lib/libPellamTARVO.so";

using Init = void (*)(void*, void*, int, int, int);
using Resize = void (*)(void*, void*, int, int);
using Touch = int (*)(int, int, int, int);
using Draw = void (*)();

void printLog(int priority, const char* tag, const char* text, void*)
{
    std::string escaped;
    for (const char* p = text; *p; ++p)
        escaped += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    std::printf("log %d %s %s\n", priority, tag, escaped.c_str());
}

struct SGame {
    void* handle = nullptr;
    GameCalls* calls = nullptr;
    Init init = nullptr;
    Resize resize = nullptr;
    Touch touch = nullptr;
    Draw draw = nullptr;
};

bool openGame(SGame* game)
{
    game->handle = dlopen(kGamePath, RTLD_NOW | RTLD_GLOBAL);
    if (!game->handle) {
        std::printf("error %s\n", dlerror());
        return false;
    }
    game->calls = static_cast<GameCalls*>(dlsym(game->handle, "game_calls"));
    game->init = reinterpret_cast<Init>(dlsym(
        game->handle, "Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_GameRenderer_nativeInit"));
    game->resize = reinterpret_cast<Resize>(dlsym(
        game->handle, "Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_GameRenderer_nativeResize"));
    game->touch = reinterpret_cast<Touch>(dlsym(game->handle, "appOnTouch"));
    game->draw = reinterpret_cast<Draw>(dlsym(game->handle, "game_draw"));
    return game->calls && game->init && game->resize && game->touch && game->draw;
}

void loadLayer()
{
    void* layer = dlopen(kLayerPath, RTLD_NOW);
    if (!layer) {
        std::printf("error %s\n", dlerror());
        return;
    }
    using OnLoad = int (*)(void*, void*);
    const OnLoad onLoad = reinterpret_cast<OnLoad>(dlsym(layer, "JNI_OnLoad"));
    std::printf("onload 0x%x\n", onLoad ? onLoad(nullptr, nullptr) : -1);
}

std::string hex(const void* bytes, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(bytes)[i]);
        text += digits;
    }
    return text;
}

const void* code(Touch touch)
{
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(touch) & ~uintptr_t(1));
}

void printGl()
{
    for (int i = 0; i < recording_gl_call_count(); ++i)
        std::printf("gl %s\n", recording_gl_call(i));
    recording_gl_clear();
}

// The host's calls in the order a phone makes them, and what the game saw.
void exercise(const SGame& game)
{
    game.resize(nullptr, nullptr, 1280, 720);
    std::printf("resize %d %d %d\n", game.calls->resizeCount, game.calls->resizeWidth,
                game.calls->resizeHeight);
    printGl();
    game.init(reinterpret_cast<void*>(0x1234), nullptr, 7, 1280, 720);
    std::printf("init %d %p %d %d %d\n", game.calls->initCount, game.calls->initEnv,
                game.calls->manufacturer, game.calls->initWidth, game.calls->initHeight);
    for (const int* t : {(const int[]){1, 640, 360, 0}, (const int[]){2, 1279, 719, 3},
                         (const int[]){0, 0, 0, 1}}) {
        const int result = game.touch(t[0], t[1], t[2], t[3]);
        std::printf("touch %d %d %d %d %d\n", result, game.calls->action, game.calls->x,
                    game.calls->y, game.calls->pointer);
    }
    game.draw();
    printGl();
}

int gameFirst()
{
    SGame game;
    if (!openGame(&game))
        return 1;
    std::printf("code before %s\n", hex(code(game.touch), 20).c_str());
    loadLayer();
    std::printf("code patched %s\n", hex(code(game.touch), 20).c_str());
    exercise(game);
    std::printf("code during %s\n", hex(game.calls->codeDuringTouch, 20).c_str());
    std::printf("code after %s\n", hex(code(game.touch), 20).c_str());
    // A GL error pending after an upload is logged once.
    recording_gl_set_error(0x0502);
    game.draw();
    printGl();
    return 0;
}

int layerFirst()
{
    loadLayer();
    SGame game;
    if (!openGame(&game))
        return 1;
    exercise(game);
    return 0;
}

// A library of another machine under the game library's name: refused whole.
int mappedForeign()
{
    const int fd = open(kGamePath, O_RDONLY);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0)
        return 1;
    void* mapping =
        mmap(nullptr, size_t(status.st_size), PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapping == MAP_FAILED)
        return 1;
    std::printf("mapped %s\n", hex(mapping, 4).c_str());
    loadLayer();
    std::printf("unchanged %s\n", hex(mapping, 4).c_str());
    return 0;
}

// Many calls through the hook: the game's own code during each, the jump after each.
int repeat(int count)
{
    SGame game;
    if (!openGame(&game))
        return 1;
    unsigned char original[20];
    std::memcpy(original, code(game.touch), 20);
    loadLayer();
    unsigned char patched[20];
    std::memcpy(patched, code(game.touch), 20);
    game.resize(nullptr, nullptr, 1600, 960);
    bool restored = true, repatched = true, scaled = true;
    for (int i = 0; i < count; ++i) {
        game.touch(1, 2 * (i % 800), 2 * (i % 480), i);
        restored = restored && std::memcmp(game.calls->codeDuringTouch, original, 20) == 0;
        repatched = repatched && std::memcmp(code(game.touch), patched, 20) == 0;
        scaled = scaled && game.calls->x == i % 800 && game.calls->y == i % 480;
    }
    std::printf("check differs %s\n", std::memcmp(original, patched, 20) ? "ok" : "failed");
    std::printf("check restored %s\n", restored ? "ok" : "failed");
    std::printf("check repatched %s\n", repatched ? "ok" : "failed");
    std::printf("check scaled %s\n", scaled ? "ok" : "failed");
    std::printf("check count %s\n", game.calls->touchCount == count ? "ok" : "failed");
    return 0;
}

// Touches from two threads at once through the hook's replacement (as the jump reaches it): the
// calls take turns, every one reaches the game, the jump is back at the end. (A thread entering
// the game's function while another has its code restored runs it unhooked; one inside its first
// bytes while they are rewritten is the scheme's own hazard, which this does not provoke.)
int threads(int count)
{
    SGame game;
    if (!openGame(&game))
        return 1;
    loadLayer();
    const Touch throughHook =
        reinterpret_cast<Touch>(dlsym(dlopen(kLayerPath, RTLD_NOW), "pellam_appOnTouch"));
    if (!throughHook)
        return 1;
    unsigned char patched[20];
    std::memcpy(patched, code(game.touch), 20);
    game.resize(nullptr, nullptr, 800, 480);
    auto touches = [&] {
        for (int i = 0; i < count; ++i)
            throughHook(2, 10, 20, 1);
    };
    std::thread input(touches), renderer(touches);
    input.join();
    renderer.join();
    std::printf("check repatched %s\n",
                std::memcmp(code(game.touch), patched, 20) == 0 ? "ok" : "failed");
    std::printf("touches %d\n", game.calls->touchCount);
    return 0;
}

int replacementFrameCount()
{
    return 4242;
}

// The utilities that nothing installs: a direct ARM hook and its undo, the cache flush, the
// library base.
int direct()
{
    SGame game;
    if (!openGame(&game))
        return 1;
    void* layer = dlopen(kLayerPath, RTLD_NOW);
    using FindBase = int (*)(int, const char*, unsigned long*);
    using HookDirect = int (*)(void*, unsigned long, unsigned long);
    using Unhook = int (*)(void*);
    using Flush = int (*)(unsigned long, unsigned long);
    const auto findBase = reinterpret_cast<FindBase>(dlsym(layer, "find_libbase"));
    const auto hookDirect = reinterpret_cast<HookDirect>(dlsym(layer, "hook_direct"));
    const auto unhook = reinterpret_cast<Unhook>(dlsym(layer, "unhook"));
    const auto flush = reinterpret_cast<Flush>(dlsym(layer, "hook_cacheflush"));
    if (!findBase || !hookDirect || !unhook || !flush)
        return 1;
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(game.touch), &info);
    unsigned long base = 0;
    std::printf("libbase %d %s\n", findBase(getpid(), "libmirethalon", &base),
                base == reinterpret_cast<unsigned long>(info.dli_fbase) ? "matches" : "differs");
    std::printf("libbase-missing %d\n", findBase(getpid(), "libnothing", &base));

    using FrameCount = int (*)();
    const auto frames = reinterpret_cast<FrameCount>(dlsym(game.handle, "game_frame_count"));
    const unsigned long address = reinterpret_cast<unsigned long>(frames);
    const long page = sysconf(_SC_PAGESIZE);
    void* start = reinterpret_cast<void*>(address & ~(page - 1));
    mprotect(start, size_t(2 * page), PROT_READ | PROT_WRITE | PROT_EXEC);
    unsigned char original[12];
    std::memcpy(original, reinterpret_cast<const void*>(address), 12);
    std::printf("frames %d\n", frames());
    alignas(8) unsigned char record[512] = {};
    std::printf(
        "hook_direct %d\n",
        hookDirect(record, address, reinterpret_cast<unsigned long>(&replacementFrameCount)));
    std::printf("flush %d\n", flush(address, address + 12));
    std::printf("frames %d\n", frames());
    std::printf("unhook %d\n", unhook(record));
    std::printf("frames %d\n", frames());
    std::printf("code %s\n", std::memcmp(original, reinterpret_cast<const void*>(address), 12) == 0
                                 ? "restored"
                                 : "changed");
    return 0;
}

// Hooks asked for another library touch nothing; neither does an import slot that is not one.
int unlisted()
{
    SGame game;
    if (!openGame(&game))
        return 1;
    std::printf("code before %s\n", hex(code(game.touch), 20).c_str());
    void* layer = dlopen(kLayerPath, RTLD_NOW);
    using HookExports = int (*)(const char*, const char*);
    using HookImport = void* (*)(const char*, const char*, unsigned char*);
    const auto hookExports = reinterpret_cast<HookExports>(dlsym(layer, "hook_export_function"));
    const auto hookImport = reinterpret_cast<HookImport>(dlsym(layer, "hook_import_function"));
    if (!hookExports || !hookImport)
        return 1;
    std::printf("exports %d\n", hookExports(kLayerPath, "libother"));
    std::printf("code after %s\n", hex(code(game.touch), 20).c_str());
    unsigned char replacement = 0;
    for (const char* symbol : {"game_calls", "glClear", "appOnTouch"})
        std::printf("import %s %p\n", symbol, hookImport(kGamePath, symbol, &replacement));
    std::printf("import null %p\n", hookImport(nullptr, "glViewport", &replacement));
    game.draw();
    printGl();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::setAndroidLogSink(printLog, nullptr);
    const std::string scenario = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    if (scenario == "game-first")
        return gameFirst();
    if (scenario == "layer-first")
        return layerFirst();
    if (scenario == "mapped-foreign")
        return mappedForeign();
    if (scenario == "repeat")
        return repeat(count);
    if (scenario == "threads")
        return threads(count);
    if (scenario == "direct")
        return direct();
    if (scenario == "unlisted")
        return unlisted();
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
}

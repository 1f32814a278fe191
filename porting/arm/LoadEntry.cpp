// The load entry, the three hook records and their replacements, and the import slots.
#include <dlfcn.h>

#include "porting/GlReplacements.h"
#include "porting/PellamLog.h"
#include "porting/Screen.h"
#include "porting/arm/CodePatch.h"
#include "porting/arm/HookRecord.h"
#include "porting/arm/LibraryCheck.h"

using namespace pellam;

extern "C" {

// The initialisers are positional and must follow the field order of custom_hook_info. Jumps,
// saved code and addresses start as zero; the names and replacements are fixed here. One function
// serves as both the ARM and the Thumb replacement.
custom_hook_info custom_hook_info_nativeInit = {
    {},
    {},
    {},
    {},
    0,
    0,
    0,
    "",
    kGameLibraryName,
    "Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_GameRenderer_nativeInit",
    reinterpret_cast<void*>(&pellam_nativeInit),
    reinterpret_cast<void*>(&pellam_nativeInit)};
custom_hook_info custom_hook_info_nativeResize = {
    {},
    {},
    {},
    {},
    0,
    0,
    0,
    "",
    kGameLibraryName,
    "Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_GameRenderer_nativeResize",
    reinterpret_cast<void*>(&pellam_nativeResize),
    reinterpret_cast<void*>(&pellam_nativeResize)};
custom_hook_info custom_hook_info_appOnTouch = {{},
                                                {},
                                                {},
                                                {},
                                                0,
                                                0,
                                                0,
                                                "",
                                                kGameLibraryName,
                                                "appOnTouch",
                                                reinterpret_cast<void*>(&pellam_appOnTouch),
                                                reinterpret_cast<void*>(&pellam_appOnTouch)};

// Receives three arguments but calls the game's function with five, adding orig_width and
// orig_height. The types in the cast must match the game's function exactly, since the compiler
// cannot check them.
void pellam_nativeInit(void* env, void* obj, int manufacturer)
{
    const HookCall call(&custom_hook_info_nativeInit);
    call.function<void (*)(void*, void*, int, int, int)>()(env, obj, manufacturer, int(orig_width),
                                                           int(orig_height));
}

// The real surface size goes to recordSurfaceSize, while the game is given orig_width and
// orig_height in its place.
void pellam_nativeResize(void* env, void* obj, int width, int height)
{
    recordSurfaceSize(width, height);
    const HookCall call(&custom_hook_info_nativeResize);
    call.function<void (*)(void*, void*, int, int)>()(env, obj, int(orig_width), int(orig_height));
}

// Scaling is done before the HookCall is made, which keeps the time with the lock held short. The
// game's result is computed before the HookCall is destroyed, so the jump is put back only after
// the call has returned.
int pellam_appOnTouch(int action, int x, int y, int pointer)
{
    int32_t logicalX = 0, logicalY = 0;
    scaleTouch(x, y, &logicalX, &logicalY);
    const HookCall call(&custom_hook_info_appOnTouch);
    return call.function<int (*)(int, int, int, int)>()(action, logicalX, logicalY, pointer);
}

// Returns the pointer the slot held before, or null when an argument is null, the library does not
// open, the slot is not found or the write fails.
void* hook_import_function(const char* libraryPath, const char* symbol, unsigned char* replacement)
{
    if (!libraryPath || !symbol || !replacement)
        return nullptr;
    // The instance already loaded, or a new one that stays loaded: its calls now reach us.
    void* handle = dlopen(libraryPath, RTLD_NOW);
    if (!handle)
        return nullptr;
    uintptr_t slot = 0;
    int protection = 0;
    if (!findImportSlot(handle, symbol, &slot, &protection))
        return nullptr;
    // Read before the write, which destroys the only copy of the old pointer held in the slot.
    void* previous = *reinterpret_cast<void**>(slot);
    // The bytes written are those of the pointer itself, hence the address of the parameter and
    // its size.
    if (!writeProtected(slot, &replacement, sizeof replacement, protection))
        return nullptr;
    return previous;
}

// Checks the whole library first, then installs the export hooks and the four import slots. A
// refused library still gets the normal version number, so loading goes on with nothing patched.
// The result of one step does not decide whether the next one runs.
int JNI_OnLoad(void* vm, void* reserved)
{
    (void)vm;
    (void)reserved;
    // The major version is in the high half and the minor in the low half: 1.6.
    constexpr int kJniVersion16 = 0x10006;
    if (!gameLibraryRecognised())
        return kJniVersion16;
    hook_export_function(kOwnPath, kGameLibraryName);
    hook_import_function(kGamePath, "glCompressedTexImage2D",
                         reinterpret_cast<unsigned char*>(&my_glCompressedTexImage2D));
    hook_import_function(kGamePath, "glTexImage2D",
                         reinterpret_cast<unsigned char*>(&my_glTexImage2D));
    hook_import_function(kGamePath, "glViewport", reinterpret_cast<unsigned char*>(&my_glViewport));
    hook_import_function(kGamePath, "glScissor", reinterpret_cast<unsigned char*>(&my_glScissor));
    return kJniVersion16;
}
}

// The export hooks of the porting layer (32-bit ARM only): the exported record of each wrapped
// function of the game library, the lists of record names and installed hooks, and the exported
// functions that install, bypass and remove hooks.
//
// A hook overwrites the start of the wrapped function with a jump to its replacement: 12 bytes
// for ARM code (ldr pc, [pc]; the address twice), 20 for Thumb code (ldr.w pc from a literal
// after it, aligned). A replacement calls through the hook with HookCall, which puts the saved
// code back for the call and the jump again after it. Code is written only inside the function's
// own bytes (its symbol size) and its executable mapping, with just those pages made writable
// (execute kept) while written.
//
// Installation runs once, from JNI_OnLoad, before the host renders. Calls through a hook may
// come from several threads (touches come from the host's input and the game's renderer): each
// record's lock is held from restoring to re-patching, and a call arriving in that window runs
// the game's own code directly.
#pragma once

#include <cstdint>

#include "porting/PellamExport.h"

extern "C" {

struct custom_hook_info {
    uint32_t armJump[3];
    uint32_t savedArm[3];
    uint8_t thumbJump[20];
    uint8_t savedThumb[20];
    unsigned long target;  // low bit set for Thumb code
    unsigned long replacement;
    uint8_t thumb;
    char name[128];
    const char* libraryName;
    const char* functionName;
    void* armReplacement;
    void* thumbReplacement;
};

// A list of names (hook records found in the layer's own symbols) or of installed hooks.
struct hook_info_node {
    char* libraryName;   // null in the name list
    char* functionName;  // the record's symbol name in the name list
    hook_info_node* next;
};
struct hook_info_list {
    hook_info_node* head;
};

PELLAM_EXPORT extern custom_hook_info custom_hook_info_nativeInit;
PELLAM_EXPORT extern custom_hook_info custom_hook_info_nativeResize;
PELLAM_EXPORT extern custom_hook_info custom_hook_info_appOnTouch;
PELLAM_EXPORT extern hook_info_list* custom_lib_hook_info_root;
PELLAM_EXPORT extern hook_info_list* hooked_info_root;

PELLAM_EXPORT int JNI_OnLoad(void* vm, void* reserved);
PELLAM_EXPORT int hook_export_function(const char* ownPath, const char* libraryName);
PELLAM_EXPORT void* hook_import_function(const char* libraryPath, const char* symbol,
                                         unsigned char* replacement);
PELLAM_EXPORT int hook(custom_hook_info* record, int pid, const char* libraryName,
                       const char* functionName, void* armReplacement, void* thumbReplacement);
PELLAM_EXPORT int hook_precall(custom_hook_info* record);
PELLAM_EXPORT int hook_postcall(custom_hook_info* record);
PELLAM_EXPORT int is_func_hooked(hook_info_list* list, const custom_hook_info* record);
PELLAM_EXPORT int add_hooked_info(hook_info_list* list, const custom_hook_info* record);
PELLAM_EXPORT hook_info_list* build_hook_info_list(const char* ownPath, const char* prefix);
PELLAM_EXPORT int find_name(int pid, const char* functionName, const char* libraryName,
                            unsigned long* address);
PELLAM_EXPORT int hook_cacheflush(unsigned long begin, unsigned long end);
PELLAM_EXPORT int hook_direct(custom_hook_info* record, unsigned long address,
                              unsigned long replacement);
PELLAM_EXPORT int unhook(custom_hook_info* record);

PELLAM_EXPORT void pellam_nativeInit(void* env, void* obj, int manufacturer);
PELLAM_EXPORT void pellam_nativeResize(void* env, void* obj, int width, int height);
PELLAM_EXPORT int pellam_appOnTouch(int action, int x, int y, int pointer);
}

namespace pellam {

constexpr const char* kOwnPath = "/data/data/com.torvanel.android.QVRN.TarvoKEDR.ZQM/lib/"
                                 "libPellamTARVO.so";
constexpr const char* kGamePath = "/data/data/com.torvanel.android.QVRN.TarvoKEDR.ZQM/lib/"
                                  "libmirethalon.so";
constexpr const char* kGameLibraryName = "libmirethalon";

// The bytes a hook overwrites at its target.
inline unsigned long patchBytes(const custom_hook_info& record)
{
    return record.thumb ? sizeof record.thumbJump : sizeof record.armJump;
}

// A call of the wrapped function through its hook, from a replacement: holds the record's lock
// and the function's own code from construction to destruction.
class HookCall {
public:
    explicit HookCall(custom_hook_info* record);
    ~HookCall();
    HookCall(const HookCall&) = delete;
    HookCall& operator=(const HookCall&) = delete;

    // The wrapped function, callable while this lives.
    template <class Function> Function function() const
    {
        return reinterpret_cast<Function>(m_record->target);
    }

private:
    custom_hook_info* m_record;
};

}  // namespace pellam

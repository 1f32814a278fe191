// Whether the test programs run under a user-mode emulator (a cross build's tests under
// qemu-arm), and what that changes for them.
#pragma once

namespace testsupport {

#ifdef TESTS_RUN_UNDER_EMULATOR
constexpr bool kUnderEmulator = true;
#else
constexpr bool kUnderEmulator = false;
#endif

// GoogleTest's "threadsafe" death tests re-execute the test program, which the kernel cannot do
// for a foreign program without a binfmt handler; "fast" only forks.
constexpr const char* kDeathTestStyle = kUnderEmulator ? "fast" : "threadsafe";

}  // namespace testsupport

#include "jni/AppLayer.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generic/core/SysLog.h"
#include "talvek/AppPath.h"

std::atomic<int> mTimeCallbackFinished{1};
int s_manufacture = 0;
int s_windowWidth = 0;
int s_windowHeight = 0;
float m_AccX = 0;
float m_AccY = 0;
float m_AccZ = 0;
int m_IsSlideEnable = 0;
int m_IsSlideChange = 0;
int m_IsRightTouchPad = 0;
int m_isInZeq = 0;

namespace {
constexpr int kManufacturerHtc = 3;
constexpr int kSoundSlots = 1500;
}  // namespace

void initPath()
{
    const char* root = std::getenv(kDataRootVariable);
    if (root && *root) {
        const size_t length = std::strlen(root);
        const bool slash = root[length - 1] == '/';
        if (length + (slash ? 0 : 1) < sizeof m_gAppPath) {
            std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s%s", root, slash ? "" : "/");
        } else {
            sys::println("initPath: %s is %zu bytes, longer than a data root may be; using %s",
                         kDataRootVariable, length, kDefaultDataRoot);
            root = nullptr;
        }
    } else {
        root = nullptr;
    }
    if (!root)
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", kDefaultDataRoot);
    sys::println("%s", m_gAppPath);
}

void appDebugLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    sys::vprint(format, arguments);
    va_end(arguments);
}

void appOnAccelerator(float x, float y, float z)
{
    m_AccX = x / 20;
    m_AccY = y / 20;
    m_AccZ = z / 20;
}

int appGetTotalSounds()
{
    return kSoundSlots;
}

int appGetTotalMusics()
{
    return kSoundSlots;
}

int isHtcDevice()
{
    return s_manufacture == kManufacturerHtc;
}

int nativeRemoveLocalMP()
{
    return isHtcDevice();
}

int OS_GetTime()
{
    timeval now;
    gettimeofday(&now, nullptr);
    // Kept to 32 bits on purpose: callers compare differences.
    const unsigned long long ms = static_cast<unsigned long long>(now.tv_sec) * 1000u +
                                  static_cast<unsigned long long>(now.tv_usec) / 1000u;
    return static_cast<int>(static_cast<unsigned>(ms));
}

const char* nativeGetVersion()
{
    return "1.0.6";
}

/*
 * Defines the state shared by the JNI entries, the app layer and the host calls, and translates
 * game languages to host codes through one table for both host screens.
 */
#include "jni/AppState.h"

#include "generic/texts/StringMgr.h"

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
Application* app = nullptr;
talvek::IDevice* device = nullptr;
int g_appAlive = 0;
int g_appPaused = 0;
int m_timerForResume = 0;
int mbOGLLostContext = 0;
int countTexture = 0;
int iNumberOfTexture = 0;
int m_OriX = 0;
float m_OriY = 0;
int m_OriZ = 0;
int initialized = 0;
int isNotMove = 0;
int isPressConfirm = 0;
int g_lockPressed = 0;
int NeedResetControl = 0;
int mTouchTime = 0;

namespace {

// Host codes of the game languages 1 to 9 (0 for the others).
int hostLanguageCode(int language, int last)
{
    // Indexed by language - 1: LANGUAGE_BR (8) gives 8 and LANGUAGE_SC (9) gives 7. English, being
    // 0, falls outside and gives 0.
    static const int kCodes[] = {1, 2, 3, 4, 5, 6, 0, 8, 7};
    return language >= 1 && language <= last ? kCodes[language - 1] : 0;
}

}  // namespace

int getZeqLanguage()
{
    const StringMgr* strings = StringMgr::Get();
    return strings ? hostLanguageCode(strings->getCurrentLanguage(), 9) : 0;
}

int getTrvLiveLanguage(int language)
{
    // Stops at 8, so LANGUAGE_SC gives 0 here but 7 in getZeqLanguage.
    return hostLanguageCode(language, 8);
}

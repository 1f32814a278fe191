/*
 * Joins the application's frame calls to a state automaton and to the managers for sound, fades,
 * fonts and effects. Control runs both ways: _Update steps the automaton, which calls back through
 * the SA_ methods to create states, decide conditions and pass focus and time to the state
 * concerned. Drawing, pause and resume instead go straight to the state that GetCurrentState
 * finds. Until Init has made the automaton there is no current state, and those calls fall back or
 * do nothing. The sound methods need a sound manager to exist, which HasSoundManager tells.
 */
#include "generic/core/Varenholt.h"

#include <cstring>

#include "Audio/SoundManager.h"
#include "Video/EffectManager.h"
#include "Video/FadeOutManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "generic/core/Constants.h"
#include "generic/core/SysLog.h"
#include "generic/res/FileManager.h"
#include "generic/sys/GameSettings.h"
#include "jni/HostCalls.h"
#include "states/StandInState.h"
#include "talvek/video/IVideoDriver.h"

namespace {

// Record types of the top-level graph: splash, language choice, menu, loading, gameplay and the
// rest; each makes the stand-in state for now.
constexpr int kFirstStateType = 1;
constexpr int kLastStateType = 8;

// The cast is not checked at run time, so any class that SA_CreateState returns must derive from
// GameState.
GameState& gameState(StateAutomat::State& state)
{
    // Every state of the game's automaton was made by SA_CreateState.
    return static_cast<GameState&>(state);
}

}  // namespace

Application* Application::CreateInstance()
{
    return s_instance ? s_instance : new Varenholt;
}

Varenholt::Varenholt()
{
    SetParts(this);
}

Varenholt::~Varenholt()
{
    // Exit runs in the destructor's body, where the automaton's callbacks still reach this class's
    // overrides. There is no automaton if Init never ran.
    if (m_automat)
        m_automat->Exit();
    // The states' content and the managers hold scene nodes and GL objects of the device, which
    // goes with the application part.
    m_automat.reset();
    // Deleting null does nothing, so a run without a sound manager passes here too.
    delete SoundManager::s_instance;
    FileManager::Destroy();
    FreeConstants();
    FadeOutManager::DestroyInstance();
    EffectManager::DestroyInstance();
    // The ApplicationParts base is gone by the time Application's destructor runs, so the pointer
    // to it is cleared first.
    SetParts(nullptr);
}

void Varenholt::Init(talvek::IDevice* device)
{
    sys::println("Begin init");
    FileManager::Init();
    sys::println("file init");
    LoadConstants();
    sys::println("Load constants init");
    Application::Init(device);
    sys::println("Application device init");
    GameSettings::GetInstance()->LoadTrophy();
    sys::println("Trophy init");
    // The automaton gets this object as its interface and is also owned by it, so the callbacks
    // have a target for as long as the automaton lives.
    m_automat = std::make_unique<StateAutomat>(*this, nullptr);
    sys::println("Automat init");
    m_automat->Load(kGameGraph);
    sys::println("Load game graphml init");
    EffectManager::GetInstance()->InitSpecialEffectMateiral();
    sys::println("Material init");
    EffectManager::GetInstance();
    sys::println("Effect manager init");
}

void Varenholt::Quit()
{
    talvek::video::IVideoDriver* driver = GetVideoDriver();
    // Effects are cleared before Application::Quit, while the driver can still be asked for its
    // type; other driver types skip the step.
    if (driver && driver->getDriverType() == talvek::video::EDT_OGLES2)
        EffectManager::GetInstance()->Clear();
    Application::Quit();
}

void Varenholt::_Draw(int ms)
{
    Application::_Draw(ms);
}

void Varenholt::Draw2D()
{
    // The state draws first, so whatever the application draws in its own 2D pass lies on top.
    if (GameState* state = GetCurrentState())
        state->Draw2D();
    Application::Draw2D();
}

void Varenholt::_Update(int ms)
{
    // The flag is set before loading, so a failed load is not tried again on later frames; the
    // host is then told orientation 1 once.
    if (!m_settingsLoaded) {
        m_settingsLoaded = true;
        if (!GameSettings::GetInstance()->LoadSettings())
            nativeSetOrientation(1);
    }
    if (!m_automat)
        return;
    // Entering and the first step happen in the same frame, so a newly entered state gets its
    // update without a frame's delay.
    if (!m_automat->IsEntered())
        m_automat->Enter(true);
    m_automat->Update(ms);
}

bool Varenholt::GetClearColor(talvek::video::SColor& colour)
{
    if (GameState* state = GetCurrentState())
        return state->GetClearColor(colour);
    colour = talvek::video::SColor(0, 0, 0, 255);
    return true;
}

GameState* Varenholt::GetCurrentState() const
{
    StateAutomat::State* state = m_automat ? m_automat->GetCurrentState() : nullptr;
    return state ? &gameState(*state) : nullptr;
}

Structs::SA_State* Varenholt::SA_CreateStateData(int type, DataStream& stream)
{
    // Types 1 to 8 pass; 0 or 9 gives null, so no record is made. The qualified call below reaches
    // the interface's own version; an unqualified one would call this override again without end.
    if (type < kFirstStateType || type > kLastStateType)
        return nullptr;
    return StateAutomat::Interface::SA_CreateStateData(type, stream);
}

StateAutomat::State* Varenholt::SA_CreateState(StateAutomat& automat,
                                               const Structs::SA_State& record)
{
    return new StandInState(automat, record);
}

int Varenholt::SA_CheckCondition(const StateAutomat::State&, int code, int, int)
{
    // The comparison turns into 1 or 0: code 27 gives 1 while no language is chosen and 0
    // afterwards. Code -1 gives 1 at once, and code 24 falls to the default and gives 0.
    switch (code) {
    case kConditionNoLanguage:
        return GameSettings::GetInstance()->GetLanguage() == GameSettings::kNoLanguage;
    case -1:
        // Every state type has finished at once while they are stand-ins.
        return 1;
    default:
        // The gameplay quit results (24 to 26) and the main menu's requests (28, 29) never come
        // from the stand-in states.
        return 0;
    }
}

void Varenholt::SA_OnFocusGain(StateAutomat::State& state, bool)
{
    const char* name = state.m_data.name;
    sys::println("[Varenholt] Go to state: %s....", name ? name : "");
    // A state may have no name, hence the null test before strcmp. Only "MainMenu" changes the
    // screen state, and SA_OnFocusLost sets it back to normal when that state is left.
    if (name && std::strcmp(name, "MainMenu") == 0)
        g_nScreenState = SCREEN_MAIN_MENU;
    // Cleared before the state gains focus, so that it does not start with key presses meant for
    // the one before.
    if (TouchScreenWin32* touches = GetTouchScreen())
        touches->ClearKeyPresses();
    gameState(state).FocusGain();
}

void Varenholt::SA_OnUpdate(StateAutomat::State& state, int ms)
{
    gameState(state).Update(ms);
}

void Varenholt::SA_OnFocusLost(StateAutomat::State& state)
{
    const char* name = state.m_data.name;
    sys::println("[Varenholt] Exit state: %s....", name ? name : "");
    if (name && std::strcmp(name, "MainMenu") == 0)
        g_nScreenState = SCREEN_NORMAL;
    // Presses left over from this state are dropped before it handles the loss of focus.
    if (TouchScreenWin32* touches = GetTouchScreen())
        touches->ClearKeyPresses();
    gameState(state).FocusLost();
}

float Varenholt::WorldTimeScale()
{
    WorldManager* world = Gameplay::CurrentWorld();
    return world ? world->m_timeScale : 1.0f;
}

const char* Varenholt::CurrentStateName()
{
    GameState* state = GetCurrentState();
    // Null can mean either no current state or a state without a name.
    return state ? state->m_data.name : nullptr;
}

void Varenholt::PauseCurrentState()
{
    if (GameState* state = GetCurrentState())
        state->Pause();
}

void Varenholt::ResumeCurrentState()
{
    if (GameState* state = GetCurrentState())
        state->Resume();
}

bool Varenholt::CanAutoRotate()
{
    return GameSettings::GetInstance()->CanAutoRotate();
}

void Varenholt::SetSettingsLanguage(int language)
{
    GameSettings::GetInstance()->SetLanguage(language);
}

void Varenholt::LoadFonts(TypeLanguage language)
{
    CFontMgr::Get()->LoadFonts(language);
}

void Varenholt::CreateFadeOut()
{
    // The result is dropped: the call is made so that the manager exists before the first
    // UpdateFadeOut.
    FadeOutManager::GetInstance();
}

void Varenholt::UpdateFadeOut(float ms)
{
    FadeOutManager::GetInstance()->update(ms);
}

void Varenholt::UpdateAndRenderEffects(int ms)
{
    // While a lost context is being restored the game stays paused, and the scene's GL objects
    // are stale.
    if (IsPaused())
        return;
    // The scene goes before the effects, and the effects advance by this frame's time before they
    // are rendered.
    StandInState::UpdateScene(ms);
    EffectManager* effects = EffectManager::GetInstance();
    effects->update(ms);
    effects->render();
}

bool Varenholt::HasSoundManager()
{
    return SoundManager::s_instance != nullptr;
}

float Varenholt::GetMasterVolume()
{
    // As in the sound methods below, the instance is used directly, so HasSoundManager must have
    // returned true first.
    return SoundManager::s_instance->GetMasterVolume();
}

void Varenholt::SetMasterVolume(float volume)
{
    SoundManager::s_instance->SetMasterVolume(volume);
}

void Varenholt::DeactivateSoundContext()
{
    SoundManager::s_instance->DeactivateContext();
}

void Varenholt::ActivateSoundContext()
{
    SoundManager::s_instance->ActivateContext();
}

void Varenholt::ResumeAllSounds(int groups)
{
    SoundManager::s_instance->ResumeAllSounds(groups);
}

void Varenholt::UpdateSound(int ms)
{
    SoundManager::s_instance->Update(ms);
}

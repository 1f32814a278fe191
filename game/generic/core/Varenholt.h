// The game: the application whose top-level states come from graph resource kGameGraph through a
// state automaton that it owns and drives. Init prepares the resource index, the constants, the
// device, the trophies, the automaton and the special-effect materials, logging each step; the
// first frame loads the settings; every frame enters the automaton from state 0 when no state is
// current and steps it. Drawing, the clear colour, pause and resume go to the current state. The
// game also fills the application's parts: fonts, the fade-out, the effect manager and the sound
// manager. Every state type of the graph makes the stand-in state for now. One instance, made by
// Application::CreateInstance; renderer thread only.
#pragma once

#include <memory>

#include "automat/StateAutomat.h"
#include "generic/core/Application.h"

class GameState;

class Varenholt : public Application, public StateAutomat::Interface, private ApplicationParts {
public:
    static constexpr int kGameGraph = 3210;
    // Condition codes of the top-level graph that the game answers itself.
    static constexpr int kConditionNoLanguage = 27;

    Varenholt();
    ~Varenholt() override;

    void Init(talvek::IDevice* device) override;
    void Quit() override;
    void _Draw(int ms) override;
    void Draw2D() override;
    void _Update(int ms) override;
    // The current state's answer; opaque black and true without a current state.
    bool GetClearColor(talvek::video::SColor& colour) override;
    // The automaton's innermost current state, or null.
    GameState* GetCurrentState() const;
    StateAutomat* GetAutomat() const { return m_automat.get(); }

    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override;
    StateAutomat::State* SA_CreateState(StateAutomat& automat,
                                        const Structs::SA_State& record) override;
    int SA_CheckCondition(const StateAutomat::State& state, int code, int a, int b) override;
    void SA_OnFocusGain(StateAutomat::State& state, bool reset) override;
    void SA_OnUpdate(StateAutomat::State& state, int ms) override;
    void SA_OnFocusLost(StateAutomat::State& state) override;

private:
    // The current world manager's time scale; 1 without one.
    float WorldTimeScale() override;
    const char* CurrentStateName() override;
    void PauseCurrentState() override;
    void ResumeCurrentState() override;
    bool CanAutoRotate() override;
    void SetSettingsLanguage(int language) override;
    void LoadFonts(TypeLanguage language) override;
    void CreateFadeOut() override;
    void UpdateFadeOut(float ms) override;
    void UpdateAndRenderEffects(int ms) override;
    bool HasSoundManager() override;
    float GetMasterVolume() override;
    void SetMasterVolume(float volume) override;
    void DeactivateSoundContext() override;
    void ActivateSoundContext() override;
    void ResumeAllSounds(int groups) override;
    void UpdateSound(int ms) override;

    std::unique_ptr<StateAutomat> m_automat;
    bool m_settingsLoaded = false;
};

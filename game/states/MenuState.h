// The main-menu state as the HUD's scripts see it: whether the main menu has been left (true during
// gameplay) and the requests its buttons make. The state itself comes later; until then the
// requests are recorded, in order, for whoever stands in for it to read. There is at most one,
// s_pInstance, set by the constructor and cleared by the destructor. Renderer thread only.
#pragma once

#include <vector>

class MenuState {
public:
    enum Request {
        CONTINUE_GAME,
        START_NEW_GAME,
        TO_ZEQ,
        TO_TRVLIVE,
        RESET_GAME,
        START_MINI_GAME,
    };

    static MenuState* s_pInstance;

    MenuState();
    ~MenuState();
    MenuState(const MenuState&) = delete;
    MenuState& operator=(const MenuState&) = delete;

    bool IsFinished() const { return m_finished; }
    void SetFinished(bool finished) { m_finished = finished; }

    void ContinueGame() { m_requests.push_back(CONTINUE_GAME); }
    void StartNewGame() { m_requests.push_back(START_NEW_GAME); }
    // The host's promotion and community screens.
    void ToZeq() { m_requests.push_back(TO_ZEQ); }
    void ToTRVLIVE() { m_requests.push_back(TO_TRVLIVE); }
    void ResetGame() { m_requests.push_back(RESET_GAME); }
    void StartMiniGame() { m_requests.push_back(START_MINI_GAME); }

    const std::vector<Request>& GetRequests() const { return m_requests; }
    void ClearRequests() { m_requests.clear(); }

private:
    bool m_finished = false;
    std::vector<Request> m_requests;
};

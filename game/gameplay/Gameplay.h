// The gameplay state as the rest of the game sees it: the current chapter, the current world
// manager (null while no level is loaded), the clear colour of the current world's scenes,
// whether the game is paused by an in-game menu and whether a mini-game runs. There is one,
// s_instance (null until the gameplay state exists). The gameplay state fills the world as it
// loads a level; until it does, whoever stands in for it sets the world (not owned). A chapter
// change, a quit to the main menu and a chapter restart are recorded for the state to carry out.
// Renderer thread only.
#pragma once

#include "talvek/video/SColor.h"

class WorldManager;

class Gameplay {
public:
    static Gameplay* s_instance;

    // A request to leave for another chapter, and where to arrive in it.
    struct ChapterChange {
        int chapter = -1;
        int worldId = -1;
        int objectId = -1;
    };

    WorldManager* GetWorld() const { return m_world; }
    void SetWorld(WorldManager* world) { m_world = world; }
    bool IsPaused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }
    // Checkpoint saves are skipped and the in-game menu stays shut while a mini-game runs.
    bool IsMiniGame() const { return m_miniGame; }
    void SetMiniGame(bool on) { m_miniGame = on; }

    int GetChapter() const { return m_chapter; }
    void SetChapter(int chapter) { m_chapter = chapter; }
    const talvek::video::SColor& GetClearColor() const { return m_clearColor; }
    void SetClearColor(const talvek::video::SColor& colour) { m_clearColor = colour; }

    // Records the request; the state ends with the change-chapter result once it carries it out.
    void ChangeChapter(int chapter, int worldId, int objectId);
    // The last request, and how many were made.
    const ChapterChange& GetChapterChange() const { return m_chapterChange; }
    int GetChapterChangeCount() const { return m_chapterChangeCount; }
    // Requests to leave for the main menu and to play the chapter again from its last
    // checkpoint; counted for the state to carry out.
    void QuitToMenu() { ++m_quitToMenuCount; }
    void RestartChapter() { ++m_restartChapterCount; }
    int GetQuitToMenuCount() const { return m_quitToMenuCount; }
    int GetRestartChapterCount() const { return m_restartChapterCount; }

    // The world of the gameplay state, or null when there is no state or no level.
    static WorldManager* CurrentWorld() { return s_instance ? s_instance->m_world : nullptr; }

private:
    WorldManager* m_world = nullptr;
    bool m_paused = false;
    bool m_miniGame = false;
    int m_chapter = 0;
    talvek::video::SColor m_clearColor;
    ChapterChange m_chapterChange;
    int m_chapterChangeCount = 0;
    int m_quitToMenuCount = 0;
    int m_restartChapterCount = 0;
};

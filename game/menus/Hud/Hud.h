// The one object through which the game talks to the head-up display and the menus: it owns the
// widget engine, loads the HUD of the running top-level state (in-game, main menu, language
// choice), binds the named in-game widgets, opens and closes menus, dialogs and questions, drives
// the tutorial flashing and locks and sets the action and weapon buttons from the hero's state.
// One instance, s_pInstance, set by the constructor and cleared by the destructor; the focused
// top-level state creates and deletes it. Renderer thread only.
//
// Every operation on a named widget does nothing while the loaded HUD lacks that widget. The
// facade never keeps a widget past its life: a widget's destructor calls ForgetWidget, which clears
// every reference to it.
#pragma once

#include <cstddef>

class HudEngine;
class HudWidget;
class HudMovePad;
class CameraRotatePad;

class Hud {
public:
    static Hud* s_pInstance;

    // HUD resources the facade pushes.
    enum {
        RES_HUD_LIST_INGAME = 4021,
        RES_HUD_LIST_MENU = 4022,
        RES_AIRSHIP_MENU = 4023,
        RES_CHOOSE_LANGUAGE = 4026,
        RES_CUTSCENE = 4027,
        RES_GAME_OVER = 4028,
        RES_FOCUS_END = 4030,
        RES_FINISH_GAME = 4031,
        RES_INFO_DIALOG = 4032,
        RES_IGM = 4043,
        RES_MINI_GAME_OVER = 4062,
        RES_SHOP = 4064,
        RES_SYS_IGM = 4065,
        RES_TROPHY_MESSAGE = 4067,
        RES_TUTORIAL_DIALOG = 4068,
        RES_CUTSCENE_BUTTON = 4069,
        RES_QUESTION = 4070,
    };
    static constexpr int kLockSlots = 8;

    Hud();
    ~Hud();
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // Loading: a new engine each time. Load pushes the first id of the in-game HUD list and binds
    // its widgets; LoadMenu the first id of the main menu's list; LoadChooseLanguage the language
    // choice. An empty or unreadable list pushes nothing (one line).
    void Load();
    void LoadMenu();
    void LoadChooseLanguage();

    void Update(int dt);
    void UpdateWidgetsAction(int dt);
    void Render();

    void PushMenu(int id, bool keepLowerVisible);
    void PopMenu();

    // Menus. A menu's depth is the stack size right after its push; popping it pops every level
    // at or above that depth.
    void PushIGM(int page);
    void PopIGM();
    bool IsInIGM() const { return m_igmOpen; }
    void PushSysIGM();
    void PopSysIGM();
    bool IsInSysIGM() const { return m_sysIgmOpen; }
    void PushShopping();
    void PopShopping();
    bool IsShopping() const { return m_shopOpen; }
    void PushAirShipMenu(int current, int available);
    void PopAirShipMenu();
    bool IsInAirShipMenu() const { return m_airShipOpen; }
    void PushGameOverMenu();
    void PushMiniGameOverMenu(int a, int b);
    void PopGameOverMenu();
    bool IsInGameOverMenu() const;
    void PushCutSceneMenu();
    void PopCutSceneMenu();
    bool IsInCutSceneMenu() const { return m_cutSceneWidget != nullptr; }
    void PushWithWidgetCutScene();
    void PopWithWidgetCutScene();
    void PushFocusEndMenu();
    void PushFinishGameMenu();
    void PopFinishGameMenu();
    bool IsInFinishGameMenu() const { return m_finishAbout != nullptr; }
    void AskYesNo(int stringId);
    void SetHudResult(int result) { m_hudResult = result; }
    int GetHudResult() const { return m_hudResult; }
    // Each consumes a matching answer: the result returns to -1.
    bool IsHudResultYes();
    bool IsHudResultNo();

    // Dialogs and talk.
    void BeginShowInfo(const char* text, int a, int b, bool pause);
    void BeginShowInfo(int stringId, int a, int b, bool pause);
    void Talk(const char* text, int b, bool pause);
    void Talk(int stringId, int b, bool pause);
    void BegintShowTutorialDialog(int stringId, bool pause);
    void EndShowInfo();
    bool IsShowInfo() const { return m_shownDialog != nullptr; }
    bool IsTalkEnd() const { return m_shownDialog == nullptr; }
    void EndAllTalk();
    bool IsTalkRootDialog() const;
    void EndAllTalkInTime();
    void BegintShowTutorialDialogInGame(int stringId);
    void EndShowTutorialDialogInGame();
    bool IsTutorialDialogInGameEnd() const;
    // The dialog shown now (the info or tutorial dialog), or null.
    HudWidget* GetShownDialog() const { return m_shownDialog; }

    // Messages, counters and bars: the message, head-up, counter and HP-bar widgets are plain
    // widgets yet, so what these would tell them is dropped.
    void AddHudMessage(int id, int a, int b, int c);
    void ClearHudMessage();
    void AddHeadUpMessage(const char* text, int a, bool b);
    void AddHeadUpMessage(int stringId, int a, bool b);
    void AddTutorialHeadUpMessage(const char* text);
    void AddTutorialHeadUpMessage(int stringId);
    void ClearHeadUpMessage();
    void LoadTrophyDoneMessageWidget();
    void AddTrophyDoneMessage(int trophy);
    void ClearTrophyDoneMessage();
    void StartShowMCMoney(int previous);
    void SetQuestTimeLeft(int left, int total);
    void ShowBossHp(int objectId);
    void ShowFireBossHp(int objectId);
    bool IsMiniMapAvailable() const;
    void RefreshMP3PlayList();
    HudWidget* GetMP3Player() const;

    // Buttons.
    void ShowCrossTarget();
    void HideCrossTarget();
    void ShowChangeWeaponButton();
    void HideChangeWeaponButton();
    void ShowActionButtons();
    void HideActionButtons();
    void ShowDefenseButtons();
    void HideDefenseButtons();
    void ActivateButton(HudWidget* widget, bool visible);
    void DesactivateButton(HudWidget* widget, bool visible);
    void HideWeaponList();
    bool IsWeaponListHidden() const { return m_weaponListHidden; }
    void SetWeaponListHidden(bool hidden) { m_weaponListHidden = hidden; }
    void ShowAcDeWeaponButton();
    void HideAcDeWeaponButton();
    // Makes the action and weapon buttons follow the hero; nothing without one.
    void SetHudByMC();

    // Click lock and script widget.
    void LockWidgetClick();
    void UnlockWidgetClick();
    bool IsWidgetClickLocked() const;
    void RegisterScriptWidget(HudWidget* widget);
    void UnRegisterScriptWidget(HudWidget* widget);
    HudWidget* GetRegisterScriptWidget() const { return m_scriptWidget; }

    // Tutorial.
    void StartTutorial(int id);
    void SetTutorialFlash(int first, int second);
    void EndTutorialFlash(int a, int b);
    void UpdateTutorialBtnFlash(int dt);
    bool IsInTutorial() const { return m_inTutorial; }
    bool IsTutorialWidget(const HudWidget* widget) const;
    void SetTutorialLock(int id, bool lock);
    bool IsLockedInTutorial(const HudWidget* widget) const;
    void UnlockAllTutorialLock();
    int GetTutorialId() const { return m_tutorialId; }
    int GetTutorialStep() const { return m_tutorialStep; }
    void SetTutorialStep(int step) { m_tutorialStep = step; }
    int GetTutorialLockCount() const { return m_lockCount; }

    // Effects.
    void BeginShowItem(int resourceId);
    void EndShowItem();
    void BeginShowDeadEffect();
    void EndShowDeadEffect();

    // Called by every widget's destructor: every reference the facade holds to the widget is
    // cleared, so none outlives it.
    void ForgetWidget(const HudWidget* widget);

    HudEngine* GetEngine() const { return m_engine; }
    HudWidget* GetInGameRoot() const { return m_inGameRoot; }
    HudWidget* GetTrophyMessageWidget() const { return m_trophyMessage; }
    HudMovePad* GetMovePad() const { return m_movePad; }
    CameraRotatePad* GetCameraPad() const { return m_cameraPad; }
    int GetIGMDepth() const { return m_igmDepth; }
    int GetSysIGMDepth() const { return m_sysIgmDepth; }
    int GetShopDepth() const { return m_shopDepth; }
    int GetAirShipDepth() const { return m_airShipDepth; }
    // The loaded HUD list (resource ids), and its count.
    const int* GetHudList() const { return m_hudList; }
    int GetHudListCount() const { return m_hudListCount; }

    // The named in-game widgets, bound from the current root's tree after loading.
    enum NamedWidget {
        W_ACTION,
        W_ATTACK,
        W_PICKUP_BOMB,
        W_PUSH_BOX,
        W_TALK_TO_NPC,
        W_OPEN_TREASURE,
        W_ROTATE_MIRROR,
        W_DEFENSE,
        W_BLOCK,
        W_SWITCH_WEAPON,
        W_SWORD,
        W_IRON_EAGLE,
        W_IRON_FIST,
        W_IRON_CHAIN,
        W_SWITCH_WEAPON_WITH_MENU,
        W_TARGET_CROSS,
        W_HEALTH_GROUP,
        W_CHANGE_TO_HORSE,
        W_CHANGE_TO_RUN,
        W_TO_SYS_IGM,
        W_TO_IGM,
        W_HUD_MESSAGE,
        W_AUTO_SAVE,
        W_HEAD_UP_MESSAGE,
        W_TUTORIAL_HEAD_UP_MESSAGE,
        W_TUTORIAL_DIALOG_IN_GAME,
        W_MINI_MAP,
        W_MONEY_COUNTER,
        W_QUEST_TIME,
        W_BOSS_HP,
        W_FIRE_BOSS_HP,
        W_COUNT
    };
    static const char* const s_namedWidgets[W_COUNT];
    HudWidget* GetNamedWidget(NamedWidget which) const { return m_named[which]; }

    // Binds the named widgets from the current root's tree (absent ones stay null).
    void InitHudWidgets();

private:
    // Reads a HUD list resource into the owned list; false (one line) when it is missing, cut or
    // empty.
    bool LoadHudList(int resourceId);
    void NewEngine();
    // The trophy widget, then the engine (which pops every menu); the menu flags reset.
    void DeleteEngine();
    // Lets the video driver free what the popped or hidden menus no longer use.
    void DropUnusedResources();
    // Pushes a menu; the stack size afterwards (its depth).
    int PushTracked(int id, bool keepLowerVisible);
    // Pops every level at or above the depth.
    void PopToDepth(int depth);
    void SetWidgetVisible(HudWidget* widget, bool visible);
    HudWidget* FindInCurrent(const char* name) const;
    bool HeroAlive() const;

    HudEngine* m_engine = nullptr;
    HudMovePad* m_movePad = nullptr;
    CameraRotatePad* m_cameraPad = nullptr;
    HudWidget* m_inGameRoot = nullptr;
    HudWidget* m_named[W_COUNT] = {};
    HudWidget* m_cutSceneWidget = nullptr;
    HudWidget* m_cutSceneButton = nullptr;
    HudWidget* m_backToMenu = nullptr;
    HudWidget* m_backToCheckpoint = nullptr;
    int m_igmDepth = 0;
    bool m_igmOpen = false;
    int m_sysIgmDepth = 0;
    bool m_sysIgmOpen = false;
    int m_airShipDepth = 0;
    bool m_airShipOpen = false;
    int m_shopDepth = 0;
    bool m_shopOpen = false;
    HudWidget* m_trophyMessage = nullptr;
    bool m_trophyLoaded = false;
    HudWidget* m_shownDialog = nullptr;
    HudWidget* m_scriptWidget = nullptr;
    HudWidget* m_finishAbout = nullptr;
    int m_hudListCount = 0;
    int* m_hudList = nullptr;
    bool m_weaponListHidden = false;
    bool m_miniMapHiddenByTutorial = false;
    int m_hudResult = -1;
    int m_tutorialId = -1;
    int m_tutorialStep = 0;
    HudWidget* m_flashing[2] = {};
    bool m_inTutorial = false;
    int m_lockCount = 0;
    int m_lockSlots[kLockSlots];
    int m_flashAlpha = 255;
};

#include "menus/Hud/Hud.h"

Hud* Hud::s_pInstance = nullptr;

const char* const Hud::s_namedWidgets[W_COUNT] = {
    "button_action",
    "button_attack",
    "button_pickUpBomb",
    "button_pushBox",
    "button_talkToNPC",
    "button_openTreasure",
    "button_rotateMirror",
    "button_defense",
    "button_block",
    "button_switchWeapon",
    "button_sword",
    "button_ironEagle",
    "button_ironFist",
    "button_ironChain",
    "button_swichWeaponWithMenu",
    "target_cross",
    "status_healthGroup",
    "button_ChangeToHorse",
    "button_ChangeToRun",
    "button_toSysIGM",
    "button_toIGM",
    "button_HudMessage",
    "button_AutoSave",
    "Head_Up_Message",
    "Tutorial_Head_Up_Message",
    "button_HudTurtorialDialogInGame",
    "Mini_Map",
    "Money_Counter",
    "Quest_Time",
    "boss_healthBar",
    "fireBoss_healthBar",
};

Hud::Hud()
{
    for (int& slot : m_lockSlots)
        slot = -1;
    s_pInstance = this;
}

Hud::~Hud()
{
    delete[] m_hudList;
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

// Bodies below are filled in as the engine and widget headers land.
void Hud::Load() {}
void Hud::LoadMenu() {}
void Hud::LoadChooseLanguage() {}
void Hud::Update(int) {}
void Hud::UpdateWidgetsAction(int) {}
void Hud::Render() {}
void Hud::PushMenu(int, bool) {}
void Hud::PopMenu() {}
void Hud::PushIGM(int) {}
void Hud::PopIGM() {}
void Hud::PushSysIGM() {}
void Hud::PopSysIGM() {}
void Hud::PushShopping() {}
void Hud::PopShopping() {}
void Hud::PushAirShipMenu(int, int) {}
void Hud::PopAirShipMenu() {}
void Hud::PushGameOverMenu() {}
void Hud::PushMiniGameOverMenu(int, int) {}
void Hud::PopGameOverMenu() {}
bool Hud::IsInGameOverMenu() const
{
    return m_backToMenu || m_backToCheckpoint;
}
void Hud::PushCutSceneMenu() {}
void Hud::PopCutSceneMenu() {}
void Hud::PushWithWidgetCutScene() {}
void Hud::PopWithWidgetCutScene() {}
void Hud::PushFocusEndMenu() {}
void Hud::PushFinishGameMenu() {}
void Hud::PopFinishGameMenu() {}
void Hud::AskYesNo(int) {}
bool Hud::IsHudResultYes()
{
    return false;
}
bool Hud::IsHudResultNo()
{
    return false;
}
void Hud::BeginShowInfo(const char*, int, int, bool) {}
void Hud::BeginShowInfo(int, int, int, bool) {}
void Hud::Talk(const char*, int, bool) {}
void Hud::Talk(int, int, bool) {}
void Hud::BegintShowTutorialDialog(int, bool) {}
void Hud::EndShowInfo() {}
void Hud::EndAllTalk() {}
bool Hud::IsTalkRootDialog() const
{
    return false;
}
void Hud::EndAllTalkInTime() {}
void Hud::BegintShowTutorialDialogInGame(int) {}
void Hud::EndShowTutorialDialogInGame() {}
bool Hud::IsTutorialDialogInGameEnd() const
{
    return true;
}
void Hud::AddHudMessage(int, int, int, int) {}
void Hud::ClearHudMessage() {}
void Hud::AddHeadUpMessage(const char*, int, bool) {}
void Hud::AddHeadUpMessage(int, int, bool) {}
void Hud::AddTutorialHeadUpMessage(const char*) {}
void Hud::AddTutorialHeadUpMessage(int) {}
void Hud::ClearHeadUpMessage() {}
void Hud::LoadTrophyDoneMessageWidget() {}
void Hud::AddTrophyDoneMessage(int) {}
void Hud::ClearTrophyDoneMessage() {}
void Hud::StartShowMCMoney(int) {}
void Hud::SetQuestTimeLeft(int, int) {}
void Hud::ShowBossHp(int) {}
void Hud::ShowFireBossHp(int) {}
bool Hud::IsMiniMapAvailable() const
{
    return false;
}
void Hud::RefreshMP3PlayList() {}
HudWidget* Hud::GetMP3Player() const
{
    return nullptr;
}
void Hud::ShowCrossTarget() {}
void Hud::HideCrossTarget() {}
void Hud::ShowChangeWeaponButton() {}
void Hud::HideChangeWeaponButton() {}
void Hud::ShowActionButtons() {}
void Hud::HideActionButtons() {}
void Hud::ShowDefenseButtons() {}
void Hud::HideDefenseButtons() {}
void Hud::ActivateButton(HudWidget*, bool) {}
void Hud::DesactivateButton(HudWidget*, bool) {}
void Hud::HideWeaponList() {}
void Hud::ShowAcDeWeaponButton() {}
void Hud::HideAcDeWeaponButton() {}
void Hud::SetHudByMC() {}
void Hud::LockWidgetClick() {}
void Hud::UnlockWidgetClick() {}
bool Hud::IsWidgetClickLocked() const
{
    return false;
}
void Hud::RegisterScriptWidget(HudWidget* widget)
{
    if (!m_scriptWidget)
        m_scriptWidget = widget;
}
void Hud::UnRegisterScriptWidget(HudWidget* widget)
{
    if (m_scriptWidget == widget)
        m_scriptWidget = nullptr;
}
void Hud::StartTutorial(int) {}
void Hud::SetTutorialFlash(int, int) {}
void Hud::EndTutorialFlash(int, int) {}
void Hud::UpdateTutorialBtnFlash(int) {}
bool Hud::IsTutorialWidget(const HudWidget*) const
{
    return false;
}
void Hud::SetTutorialLock(int, bool) {}
bool Hud::IsLockedInTutorial(const HudWidget*) const
{
    return false;
}
void Hud::UnlockAllTutorialLock() {}
void Hud::BeginShowItem(int) {}
void Hud::EndShowItem() {}
void Hud::BeginShowDeadEffect() {}
void Hud::EndShowDeadEffect() {}
void Hud::ForgetWidget(const HudWidget*) {}
void Hud::InitHudWidgets() {}

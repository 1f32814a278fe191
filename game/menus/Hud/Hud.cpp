/*
 * Drives the HUD and the menus as widget trees stacked in one HudEngine owned here. Loading the
 * in-game HUD builds a new engine, pushes the first tree of a resource list and looks up the named
 * widgets; game code then pushes menus above it, and a tracked menu remembers the stack size after
 * its push so that closing it also removes what lies over it. Each frame updates the engine, then
 * serves the buttons and scripts, and only afterwards destroys popped trees. Apart from the trophy
 * message, the widget pointers kept here own nothing, and ForgetWidget clears them when a widget
 * goes away.
 */
#include "menus/Hud/Hud.h"

#include <cstdio>
#include <cstring>

#include "Audio/SoundManager.h"
#include "Video/EffectManager.h"
#include "Video/NightEffectProxy.h"
#include "Video/ShowItemEffectProxy.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "generic/anim/AnimObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/DataStream.h"
#include "generic/io/TouchScreen/TouchScreenWin32.h"
#include "generic/res/ResStream.h"
#include "generic/sys/GameSettings.h"
#include "menus/Hud/CameraRotatePad.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudMovePad.h"
#include "menus/Hud/HudStructs.h"
#include "menus/Hud/HudWidget.h"
#include "talvek/video/IVideoDriver.h"

Hud* Hud::s_pInstance = nullptr;

// Indexed by the W_ constants: InitHudWidgets stores the widget found under entry i in m_named[i].
// A new constant needs its name at the same position, or the widgets after it are looked up under
// the wrong names.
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

namespace {

// Sounds and music of the menus.
constexpr int kSoundShop = 2480;
constexpr int kSoundQuestion = 2478;
constexpr int kMusicGameOver = 2211;
// Titles of the game-over menu: the hero died, or the chapter failed otherwise.
constexpr int kStringHeroDead = 0x10002;
constexpr int kStringGameOver = 0x10003;
constexpr int kStringMiniGameOver = 196771;
// Bytes of the title buffer, terminator included; longer text is cut.
constexpr int kMiniGameOverText = 256;
// Driver option under which removeUnused also frees what the current material holds.
constexpr unsigned kOptionDropUnused = 256;
// Behaviour state types that change the buttons.
constexpr int kStateMove = 12;
// Both ends belong to the range: states 13, 14 and 15.
constexpr int kStateClimbFirst = 13;
constexpr int kStateClimbLast = 15;
constexpr int kStatePush = 23;
// Hero status bits.
constexpr int kStatusUnarmed = 2;
// The code below compares the whole status with one of these values, so a status with two bits
// set, such as 12, matches none of them.
constexpr int kStatusFist = 4;
constexpr int kStatusEagle = 8;
constexpr int kStatusChain = 16;
constexpr int kAbilityUnarmed = 2;
// The item showcase: its sounds by item resource, and the fade of every other sound.
constexpr int kItemWithFanfare = 545;
constexpr int kItemWithChime = 464;
constexpr int kSoundFanfare = 2553;
constexpr int kSoundChime = 2550;
constexpr int kSoundItem = 2549;
constexpr float kItemFadeSeconds = 0.1f;
// The screen effect of the hero's death (the darkening effect), the entry it adds to its list
// and its fade.
constexpr EFFECTSTATE kEffectDeath = EFFECTSTATE_NIGHT;
constexpr int kDeathVisibleObject = -2;
constexpr int kDeathFadeMs = 3000;

// Null when there is no world, so the result must be checked before each use.
MainCharacter* hero()
{
    WorldManager* world = Gameplay::CurrentWorld();
    return world ? world->GetMainCharacter() : nullptr;
}

bool inMiniGame()
{
    return Gameplay::s_instance && Gameplay::s_instance->IsMiniGame();
}

void pauseWorld(bool paused)
{
    if (Gameplay::s_instance)
        Gameplay::s_instance->SetPaused(paused);
}

TouchScreenWin32* touchScreen()
{
    return Application::s_instance ? Application::s_instance->GetTouchScreen() : nullptr;
}

void playSound(int id)
{
    if (SoundManager::s_instance)
        SoundManager::s_instance->PlaySFX(id, false, 0);
}

// The string is data: only "%d" (the next of a, b) and "%%" are expanded, every other
// character is copied; the text is cut to fit `size` bytes with its terminator.
void formatTwoNumbers(char* out, int size, const char* format, int a, int b)
{
    // With 3 and 12, "%d/%d 100%%" becomes "3/12 100%". A third "%d" finds no value left and is
    // copied as it stands, and so is a lone '%' at the end, because c[1] is then the terminator.
    int used = 0;
    int next = 0;
    const int values[2] = {a, b};
    // Stopping at size - 1 keeps one byte free for the terminator written after the loop; a
    // 256-byte buffer takes at most 255 characters.
    for (const char* c = format; *c && used < size - 1; ++c) {
        if (c[0] == '%' && c[1] == 'd' && next < 2) {
            // Enough for any 32-bit int: -2147483648 needs 11 characters and the terminator.
            char number[16];
            const int length = std::snprintf(number, sizeof number, "%d", values[next++]);
            for (int i = 0; i < length && used < size - 1; ++i)
                out[used++] = number[i];
            ++c;
        } else if (c[0] == '%' && c[1] == '%') {
            out[used++] = '%';
            ++c;
        } else {
            out[used++] = *c;
        }
    }
    out[used] = '\0';
}

}  // namespace

Hud::Hud()
{
    // -1 marks a free slot for the tutorial locks.
    for (int& slot : m_lockSlots)
        slot = -1;
    s_pInstance = this;
}

Hud::~Hud()
{
    // Runs while s_pInstance is still set, so code reached from the widgets' destructors can still
    // find this Hud.
    DeleteEngine();
    delete[] m_hudList;
    m_hudList = nullptr;
    // A Hud built later may have taken the pointer over; the older one must not clear it.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

void Hud::DeleteEngine()
{
    // The trophy widget was built by the engine, which must outlive it.
    HudWidget* trophy = m_trophyMessage;
    // Cleared before the delete, as m_engine is below, so code running during the destruction
    // finds null instead of a half-destroyed object.
    m_trophyMessage = nullptr;
    delete trophy;
    m_trophyLoaded = false;
    HudEngine* engine = m_engine;
    m_engine = nullptr;
    delete engine;
    // Every menu went with the engine.
    m_igmOpen = m_sysIgmOpen = m_airShipOpen = m_shopOpen = false;
    // A depth left over from the old stack would make a later PopToDepth cut into the trees of the
    // next engine.
    m_igmDepth = m_sysIgmDepth = m_airShipDepth = m_shopDepth = 0;
    m_backToMenu = m_backToCheckpoint = nullptr;
}

// The screen loads all start here. The old engine and the menu state that belonged to it go before
// the new engine is built, so the two never exist side by side.
void Hud::NewEngine()
{
    DeleteEngine();
    m_engine = new HudEngine();
}

// Replaces the list of HUD resource ids. True promises at least one entry, which is why the
// callers read m_hudList[0] without another check. On failure the previous list is gone too: the
// pointer is null and the count 0.
bool Hud::LoadHudList(int resourceId)
{
    delete[] m_hudList;
    m_hudList = nullptr;
    m_hudListCount = 0;
    ResStream file(resourceId);
    DataStream stream(file, DataStream::ENDIAN_LITTLE);
    Structs::HudList list;
    if (!file.IsValid() || !list.Read(stream) || list.ids.Count() <= 0) {
        sys::println("Hud::LoadHudList: HUD list %d is missing or empty", resourceId);
        return false;
    }
    m_hudListCount = list.ids.Count();
    // The array now belongs to the Hud, which frees it with delete[]. The count is read first,
    // while the list still holds its entries.
    m_hudList = list.ids.Take();
    return true;
}

void Hud::Load()
{
    NewEngine();
    if (!LoadHudList(RES_HUD_LIST_INGAME))
        return;
    // The tree has to be on the stack before InitHudWidgets, which searches the engine's root.
    // Without a list Load stops earlier and leaves an engine with nothing pushed.
    PushTracked(m_hudList[0], true);
    InitHudWidgets();
    m_inGameRoot = m_engine->GetRoot();
    if (m_inGameRoot)
        m_inGameRoot->LoadWidgetInfo(GameSettings::GetInstance()->GetWidgetInfo());
    LoadTrophyDoneMessageWidget();
}

void Hud::LoadMenu()
{
    NewEngine();
    if (LoadHudList(RES_HUD_LIST_MENU))
        PushTracked(m_hudList[0], true);
}

void Hud::LoadChooseLanguage()
{
    NewEngine();
    PushTracked(RES_CHOOSE_LANGUAGE, false);
}

// Refills all of m_named from the engine's current root. A name the tree lacks, or a missing root,
// gives null, so code using m_named has to check its entry first.
void Hud::InitHudWidgets()
{
    HudWidget* root = m_engine ? m_engine->GetRoot() : nullptr;
    for (int i = 0; i < W_COUNT; ++i)
        m_named[i] = root ? root->FindWidgetByName(s_namedWidgets[i]) : nullptr;
    // The pads are reached through their static pointers instead of by name, so their tree must
    // already be built; CameraRotatePad sets its pointer in its constructor.
    m_movePad = HudMovePad::m_instance;
    m_cameraPad = CameraRotatePad::m_instance;
    // The message, counter and bar views stay null until their widget classes are built from
    // the resources; every operation on them then does nothing.
    if (inMiniGame() && m_named[W_TO_IGM])
        m_named[W_TO_IGM]->SetTouchDetectionZoneSize(0, 0);
}

void Hud::Update(int dt)
{
    if (!m_engine)
        return;
    // Trees popped during the whole update (a script widget popping its own menu) leave the
    // stack at once and are destroyed only when it is over, so no widget is freed while it runs.
    HudEngine* engine = m_engine;
    engine->BeginDeferDestroy();
    engine->Update(dt);
    UpdateWidgetsAction(dt);
    // The root is fetched only now because the updates and actions above may have pushed or popped
    // a tree.
    if (HudWidget* root = m_engine->GetRoot())
        root->AddLifeFrame();
    // The trophy message is in no stacked tree, so it is updated here by hand, and Render draws it
    // after the engine's trees.
    if (m_trophyMessage) {
        m_trophyMessage->Update(dt);
        m_trophyMessage->AddLifeFrame();
    }
    engine->EndDeferDestroy();
}

// While a game-over button is known, only the two game-over buttons are served and a registered
// script widget has to wait. Otherwise the waiting widget runs its scripts once and gives up its
// place.
void Hud::UpdateWidgetsAction(int)
{
    if (IsInGameOverMenu()) {
        if (m_backToMenu && m_backToMenu->IsClicked()) {
            // Comes before the call into the game: it clears both button pointers and lifts the
            // pause, so the game goes on from an unpaused world.
            PopGameOverMenu();
            if (Gameplay::s_instance)
                Gameplay::s_instance->QuitToMenu();
        } else if (m_backToCheckpoint && m_backToCheckpoint->IsClicked()) {
            PopGameOverMenu();
            if (Gameplay::s_instance)
                Gameplay::s_instance->RestartChapter();
        }
        return;
    }
    HudWidget* widget = m_scriptWidget;
    if (!widget || !m_engine)
        return;
    // Its scripts may pop the widget's own menu: the tree outlives the run.
    HudEngine* engine = m_engine;
    engine->BeginDeferDestroy();
    widget->PerformScripts();
    // Released only after the run, so RegisterScriptWidget ignores other widgets while the scripts
    // are at work. The call only compares the pointer, so it works even if the scripts popped the
    // widget's tree.
    UnRegisterScriptWidget(widget);
    engine->EndDeferDestroy();
}

void Hud::Render()
{
    if (m_engine)
        m_engine->Render();
    if (m_trophyMessage)
        m_trophyMessage->Render();
}

void Hud::PushMenu(int id, bool keepLowerVisible)
{
    if (m_engine)
        m_engine->Push(id, keepLowerVisible, 0);
}

void Hud::PopMenu()
{
    if (m_engine)
        m_engine->Pop();
}

// Returns the stack size right after the push, which PopToDepth takes to remove this tree and
// those above it. 0 means there is no engine, and PopToDepth ignores it.
int Hud::PushTracked(int id, bool keepLowerVisible)
{
    if (!m_engine)
        return 0;
    m_engine->Push(id, keepLowerVisible, 0);
    return m_engine->Size();
}

void Hud::PopToDepth(int depth)
{
    // A menu never pushed has depth 0: nothing of the stack is its.
    if (!m_engine || depth <= 0)
        return;
    // With the HUD at 1, the shop at 2 and a question at 3, depth 2 pops the question and the shop
    // and stops at size 1. If the stack is already lower than the depth, nothing is popped.
    while (!m_engine->IsEmpty() && m_engine->Size() >= depth)
        m_engine->Pop();
}

HudWidget* Hud::FindInCurrent(const char* name) const
{
    return m_engine ? m_engine->FindWidgetByName(name) : nullptr;
}

void Hud::SetWidgetVisible(HudWidget* widget, bool visible)
{
    if (widget)
        widget->SetVisible(visible);
}

// Also false when there is no hero, as before a world is loaded.
bool Hud::HeroAlive() const
{
    const MainCharacter* mc = hero();
    return mc && mc->GetHP() > 0;
}

void Hud::PushIGM(int)
{
    // The open flag guards the depth: with the menu at depth 2, a second push would store 3, and
    // PopIGM would then leave the first menu on the stack.
    if (inMiniGame() || !HeroAlive() || m_igmOpen)
        return;
    m_igmOpen = true;
    m_igmDepth = PushTracked(RES_IGM, false);
    // The page is chosen by the in-game menu widget once its class is built from the resource.
}

void Hud::PopIGM()
{
    // Needs no check of the open flag: a closed menu has depth 0, for which nothing is popped.
    PopToDepth(m_igmDepth);
    m_igmDepth = 0;
    m_igmOpen = false;
}

void Hud::DropUnusedResources()
{
    talvek::video::IVideoDriver* driver =
        Application::s_instance ? Application::s_instance->GetVideoDriver() : nullptr;
    if (!driver)
        return;
    // The option is on only for this sweep and then returns to its earlier value. It has to be
    // set, and the current material replaced by an empty one, before removeUnused runs.
    const bool was = driver->getOption(kOptionDropUnused);
    driver->setOption(kOptionDropUnused, true);
    driver->setMaterial(boost::intrusive_ptr<talvek::video::CMaterial>());
    driver->removeUnused();
    driver->setOption(kOptionDropUnused, was);
}

void Hud::PushSysIGM()
{
    if (m_sysIgmOpen)
        return;
    m_sysIgmOpen = true;
    // The sweep comes before the push, so it cannot touch what the new tree loads.
    DropUnusedResources();
    m_sysIgmDepth = PushTracked(RES_SYS_IGM, false);
}

void Hud::PopSysIGM()
{
    if (!m_sysIgmOpen)
        return;
    m_sysIgmOpen = false;
    PopToDepth(m_sysIgmDepth);
    m_sysIgmDepth = 0;
}

void Hud::PushShopping()
{
    // The early return protects the stored depth and also keeps the sound from playing again for a
    // shop already open.
    if (m_shopOpen)
        return;
    m_shopOpen = true;
    m_shopDepth = PushTracked(RES_SHOP, true);
    playSound(kSoundShop);
}

void Hud::PopShopping()
{
    PopToDepth(m_shopDepth);
    m_shopDepth = 0;
    m_shopOpen = false;
}

void Hud::PushAirShipMenu(int, int)
{
    if (m_airShipOpen)
        return;
    m_airShipOpen = true;
    m_airShipDepth = PushTracked(RES_AIRSHIP_MENU, true);
    // The stations are set by the airship menu widget once its class is built from the resource.
}

void Hud::PopAirShipMenu()
{
    PopToDepth(m_airShipDepth);
    m_airShipDepth = 0;
    m_airShipOpen = false;
}

// Opens the menu for a failed chapter: it starts the death effect, pushes the tree, finds its
// buttons, pauses the world and changes the sound. UpdateWidgetsAction then waits for a click on
// one of the buttons.
void Hud::PushGameOverMenu()
{
    BeginShowDeadEffect();
    PushTracked(RES_GAME_OVER, true);
    if (HudWidget* title = FindInCurrent("GameOver_Title")) {
        const MainCharacter* mc = hero();
        // HP of 0 or less picks the death title; a living hero, or no hero at all, gets the
        // general one.
        title->SetStrById(mc && mc->GetHP() <= 0 ? kStringHeroDead : kStringGameOver);
    }
    // These two pointers are also the menu's state: IsInGameOverMenu is true while either is set.
    // They are looked up after the push, when the new tree can be searched.
    m_backToMenu = FindInCurrent("igm_BackToMM");
    m_backToCheckpoint = FindInCurrent("igm_BackToLastCP");
    pauseWorld(true);
    if (SoundManager* sounds = SoundManager::s_instance) {
        // Everything is stopped before the music starts, so the stop cannot reach the music too.
        sounds->StopAllSounds(-1, true);
        sounds->PlayBGM(kMusicGameOver, true, 0);
    }
}

// Records no buttons, so IsInGameOverMenu does not turn true because of this menu and
// UpdateWidgetsAction does not serve it.
void Hud::PushMiniGameOverMenu(int a, int b)
{
    BeginShowDeadEffect();
    PushTracked(RES_MINI_GAME_OVER, true);
    if (HudWidget* title = FindInCurrent("MiniGameOver_Title")) {
        const char* format =
            StringMgr::Get() ? StringMgr::Get()->GetString(kStringMiniGameOver) : nullptr;
        char text[kMiniGameOverText];
        // Without a string manager or the string, the empty format gives an empty title.
        formatTwoNumbers(text, sizeof text, format ? format : "", a, b);
        title->SetStr(text);
    }
    pauseWorld(true);
}

// Ends the menu's state: with both pointers null IsInGameOverMenu is false, the world runs again
// and the music stops. The stack itself is left as it is; the callers here go on to quit to the
// menu or restart the chapter.
void Hud::PopGameOverMenu()
{
    m_backToMenu = nullptr;
    m_backToCheckpoint = nullptr;
    pauseWorld(false);
    if (SoundManager::s_instance)
        SoundManager::s_instance->StopCurrentPlayingBGM();
}

bool Hud::IsInGameOverMenu() const
{
    return m_backToMenu || m_backToCheckpoint;
}

void Hud::PushCutSceneMenu()
{
    PushTracked(RES_CUTSCENE, true);
    m_cutSceneWidget = FindInCurrent("HUD_CutScene");
    if (m_cutSceneWidget)
        m_cutSceneWidget->ActiveAndShow();
}

void Hud::PopCutSceneMenu()
{
    // Takes the top tree, whichever it is, so the cut-scene tree must be on top when this is
    // called. PopWithWidgetCutScene, PopFinishGameMenu and EndShowInfo depend on the same order.
    PopMenu();
    m_cutSceneWidget = nullptr;
    m_weaponListHidden = true;
}

void Hud::PushWithWidgetCutScene()
{
    PushTracked(RES_CUTSCENE_BUTTON, true);
    m_cutSceneButton = FindInCurrent("button_CutScene");
    if (m_cutSceneButton)
        m_cutSceneButton->ActiveAndShow();
}

void Hud::PopWithWidgetCutScene()
{
    PopMenu();
    m_cutSceneButton = nullptr;
    m_weaponListHidden = true;
}

void Hud::PushFocusEndMenu()
{
    PushTracked(RES_FOCUS_END, true);
}

void Hud::PushFinishGameMenu()
{
    PushTracked(RES_FINISH_GAME, true);
    m_finishAbout = FindInCurrent("finish_about");
}

void Hud::PopFinishGameMenu()
{
    PopMenu();
    m_finishAbout = nullptr;
}

void Hud::AskYesNo(int stringId)
{
    PushTracked(RES_QUESTION, true);
    if (HudWidget* question = FindInCurrent("Question"))
        question->SetStrById(stringId);
    playSound(kSoundQuestion);
}

// Reading the answer consumes it. m_hudResult is 1 for yes, 0 for no and -1 for none, so after one
// true result the next call gives false. A pending no is left untouched for IsHudResultNo.
bool Hud::IsHudResultYes()
{
    if (m_hudResult != 1)
        return false;
    m_hudResult = -1;
    return true;
}

bool Hud::IsHudResultNo()
{
    if (m_hudResult != 0)
        return false;
    m_hudResult = -1;
    return true;
}

// The lines themselves are kept by the dialog widget's class; a plain widget shows none.
void Hud::BeginShowInfo(const char*, int, int, bool)
{
    // One dialog at a time: m_shownDialog is shared with the tutorial dialog, and a request made
    // while it is set is dropped, not queued. EndShowInfo clears it and so lets the next one in.
    if (m_shownDialog)
        return;
    PushTracked(RES_INFO_DIALOG, false);
    m_shownDialog = FindInCurrent("button_HintGroup");
    // The weapon buttons also lose their mapped touches here, so a finger already on one of them
    // does not stay tied to it during the dialog.
    HideChangeWeaponButton();
    HideWeaponList();
}

void Hud::BeginShowInfo(int stringId, int a, int b, bool pause)
{
    // Without a string manager the text is null, and it is passed on as such.
    const char* text = StringMgr::Get() ? StringMgr::Get()->GetString(stringId) : nullptr;
    BeginShowInfo(text, a, b, pause);
}

void Hud::Talk(const char* text, int b, bool pause)
{
    BeginShowInfo(text, -1, b, pause);
}

void Hud::Talk(int stringId, int b, bool pause)
{
    BeginShowInfo(stringId, -1, b, pause);
}

void Hud::BegintShowTutorialDialog(int, bool)
{
    if (m_shownDialog)
        return;
    PushTracked(RES_TUTORIAL_DIALOG, true);
    m_shownDialog = FindInCurrent("button_TutorialHintGroup");
    HideChangeWeaponButton();
    HideWeaponList();
}

void Hud::EndShowInfo()
{
    PopMenu();
    if (m_engine)
        m_engine->SetEndInfo(false);
    m_shownDialog = nullptr;
    // Presses made on the dialog must not carry over to the widgets beneath it once it is gone.
    if (TouchScreenWin32* touches = touchScreen()) {
        touches->ClearKeyPresses();
        touches->Reset();
    }
}

void Hud::EndAllTalk() {}

bool Hud::IsTalkRootDialog() const
{
    // The tutorial dialog also sits in m_shownDialog, and only the name tells the two apart, so
    // EndAllTalkInTime closes a talk but leaves a tutorial dialog open. The name is tested for
    // null first because strcmp needs a string.
    return m_shownDialog && m_shownDialog->GetName() &&
           std::strcmp(m_shownDialog->GetName(), "button_HintGroup") == 0;
}

void Hud::EndAllTalkInTime()
{
    if (IsTalkRootDialog())
        EndShowInfo();
}

void Hud::BegintShowTutorialDialogInGame(int)
{
    if (HudWidget* dialog = m_named[W_TUTORIAL_DIALOG_IN_GAME])
        dialog->ActiveAndShow();
}

void Hud::EndShowTutorialDialogInGame()
{
    if (HudWidget* dialog = m_named[W_TUTORIAL_DIALOG_IN_GAME])
        dialog->DeActiveAndHide();
    m_miniMapHiddenByTutorial = false;
}

bool Hud::IsTutorialDialogInGameEnd() const
{
    return true;
}

// Messages, counters, bars, the minimap and the music player act through their widget classes;
// while the loaded widgets are plain ones these do nothing.
void Hud::AddHudMessage(int, int, int, int) {}
void Hud::ClearHudMessage() {}
void Hud::AddHeadUpMessage(const char*, int, bool) {}
void Hud::AddHeadUpMessage(int, int, bool) {}
void Hud::AddTutorialHeadUpMessage(const char*) {}
void Hud::AddTutorialHeadUpMessage(int) {}
void Hud::ClearHeadUpMessage() {}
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
    return FindInCurrent("MP3Player");
}

void Hud::LoadTrophyDoneMessageWidget()
{
    if (m_trophyLoaded || !m_engine)
        return;
    // Set before the widget is built, so a failed build is not tried again until DeleteEngine
    // resets the flag.
    m_trophyLoaded = true;
    m_trophyMessage = m_engine->CreateAndLoadWidget(RES_TROPHY_MESSAGE, 0);
    if (m_trophyMessage) {
        m_trophyMessage->Init();
        m_trophyMessage->SetContext(HudWidget::Context());
    }
}

void Hud::ShowCrossTarget()
{
    SetWidgetVisible(m_named[W_TARGET_CROSS], true);
}

void Hud::HideCrossTarget()
{
    SetWidgetVisible(m_named[W_TARGET_CROSS], false);
}

void Hud::ShowChangeWeaponButton()
{
    SetWidgetVisible(m_named[W_SWITCH_WEAPON], true);
}

void Hud::HideChangeWeaponButton()
{
    HudWidget* button = m_named[W_SWITCH_WEAPON];
    if (!button)
        return;
    button->SetVisible(false);
    // Hiding alone would leave a touch mapped to the button, so the engine drops the mapping as
    // well. HideWeaponList does the same for each weapon button.
    if (m_engine)
        m_engine->UnmapTouch(button);
}

void Hud::ShowActionButtons()
{
    SetWidgetVisible(m_named[W_ACTION], true);
}

void Hud::HideActionButtons()
{
    SetWidgetVisible(m_named[W_ACTION], false);
}

void Hud::ShowDefenseButtons()
{
    SetWidgetVisible(m_named[W_DEFENSE], true);
}

void Hud::HideDefenseButtons()
{
    SetWidgetVisible(m_named[W_DEFENSE], false);
}

// Activity and visibility are separate: the button always becomes active, while visible only
// decides whether it is seen. DesactivateButton likewise can leave an inactive button on screen.
void Hud::ActivateButton(HudWidget* widget, bool visible)
{
    if (!widget)
        return;
    widget->Activate();
    widget->SetVisible(visible);
}

void Hud::DesactivateButton(HudWidget* widget, bool visible)
{
    if (!widget)
        return;
    widget->DeActivate();
    widget->SetVisible(visible);
}

void Hud::HideWeaponList()
{
    for (const NamedWidget which : {W_SWORD, W_IRON_EAGLE, W_IRON_FIST, W_IRON_CHAIN}) {
        HudWidget* button = m_named[which];
        if (!button)
            continue;
        button->DeActiveAndHide();
        if (m_engine)
            m_engine->UnmapTouch(button);
    }
    m_weaponListHidden = true;
}

// Only shows buttons and hides none, so the caller has to hide the old set first, as SetHudByMC
// does. A hero carrying an object gets no weapon switch but does get the target cross, as do the
// eagle and chain statuses.
void Hud::ShowAcDeWeaponButton()
{
    const MainCharacter* mc = hero();
    // A mask of 2 or less shows nothing here; 6, for instance, passes.
    if (!mc || mc->GetAbilityMask() <= kAbilityUnarmed)
        return;
    const bool carrying = mc->GetCarriedObject() != -1;
    ShowActionButtons();
    ShowDefenseButtons();
    if (!carrying)
        ShowChangeWeaponButton();
    const int status = mc->GetMCStatus();
    if (status == kStatusEagle || status == kStatusChain || carrying)
        ShowCrossTarget();
}

void Hud::HideAcDeWeaponButton()
{
    HideActionButtons();
    HideDefenseButtons();
    HideChangeWeaponButton();
    HideCrossTarget();
}

namespace {

// The widget must not be null; the callers check it.
void setAnims(HudWidget* widget, int defaultAnim, int pressAnim)
{
    widget->SetDefaultAnim(defaultAnim);
    widget->SetPressAnim(pressAnim);
}

}  // namespace

// Rebuilds the buttons from the hero's current state. It hides the main set, shows what his
// abilities allow, then takes buttons away for pushing, climbing and riding, and last picks the
// pictures. Later steps override earlier ones, so their order matters. Without a hero the buttons
// stay as they are.
void Hud::SetHudByMC()
{
    MainCharacter* mc = hero();
    if (!mc)
        return;
    const int status = mc->GetMCStatus();
    const int mask = mc->GetAbilityMask();
    const bool carrying = mc->GetCarriedObject() != -1;
    const int state = mc->GetBehaviourStateType();
    const bool onHorse = mc->OnHorse();

    HideAcDeWeaponButton();
    if (!carrying) {
        HideCrossTarget();
    } else {
        HideChangeWeaponButton();
        ShowAcDeWeaponButton();
    }
    // A mask of exactly 2 gets the action button alone. Other masks go to ShowAcDeWeaponButton,
    // which shows nothing for 0 or 1, while 6 brings the action and defense buttons and, with
    // nothing carried, the weapon switch.
    if (mask == kAbilityUnarmed)
        ShowActionButtons();
    else
        ShowAcDeWeaponButton();

    // -1 means no behaviour state, so nothing is taken away for it.
    if (state != -1) {
        if (state == kStatePush) {
            HideDefenseButtons();
            HideCrossTarget();
        }
        // No iron or lightning chain exists in the world yet.
        const bool ironChain = false;
        const bool lightningChain = false;
        if ((state >= kStateClimbFirst && state <= kStateClimbLast) || ironChain ||
            lightningChain) {
            HideActionButtons();
            HideChangeWeaponButton();
            HideCrossTarget();
            HideWeaponList();
            if (!lightningChain)
                HideDefenseButtons();
        }
    }

    HudWidget* defense = m_named[W_DEFENSE];
    HudWidget* block = m_named[W_BLOCK];
    // On a horse the defense button appears only while sprinting is possible and the state is 12.
    // W_BLOCK then gets anims 35 and 36, which stay because the last step of this method skips
    // riders.
    if (onHorse) {
        HideChangeWeaponButton();
        HideWeaponList();
        if (mc->CanHorseSprint() && state == kStateMove) {
            ShowDefenseButtons();
            if (defense && block) {
                block->SetVisible(true);
                setAnims(block, 35, 36);
            }
        } else {
            HideDefenseButtons();
        }
    }

    // Takes back the defense button that ShowAcDeWeaponButton has shown. Standing after the horse
    // step, it also hides the button a sprinting rider was given.
    if (!carrying && (status == kStatusEagle || status == kStatusChain))
        HideDefenseButtons();

    HudWidget* change = m_named[W_SWITCH_WEAPON];
    HudWidget* attack = m_named[W_ATTACK];
    if (change && attack) {
        struct Look {
            int status;
            NamedWidget weapon;
            int attackDefault, attackPress;
        };
        static const Look looks[] = {
            {kStatusUnarmed, W_SWORD, 37, 38},
            {kStatusFist, W_IRON_FIST, 41, 42},
            {kStatusEagle, W_IRON_EAGLE, 53, 54},
            {kStatusChain, W_IRON_CHAIN, 55, 56},
        };
        // Status 4 gives the switch button the iron fist button's own anims and the attack button
        // 41 and 42. A status equal to no entry leaves both buttons with their present look.
        for (const Look& look : looks) {
            if (look.status != status)
                continue;
            if (const HudWidget* weapon = m_named[look.weapon])
                setAnims(change, weapon->GetDefaultAnim(), weapon->GetPressAnim());
            setAnims(attack, look.attackDefault, look.attackPress);
        }
        // Follows the weapon table so that anims 45 and 46 replace the attack look just chosen
        // there.
        if (carrying) {
            for (const NamedWidget which :
                 {W_PICKUP_BOMB, W_PUSH_BOX, W_OPEN_TREASURE, W_ROTATE_MIRROR, W_TALK_TO_NPC}) {
                HudWidget* button = m_named[which];
                if (button && button->IsActive()) {
                    button->DeActiveAndHide();
                    // Only the first active button in this order is put away; the rest are not
                    // examined.
                    break;
                }
            }
            if (!attack->IsActive())
                attack->ActiveAndShow();
            setAnims(attack, 45, 46);
        }
    }

    // Skipped for a rider, whose W_BLOCK look was settled in the horse step.
    if (defense && block && !onHorse) {
        if (status == kStatusFist) {
            // The hero cannot yet tell whether his target is within his reach: none is.
            const bool targetInReach = false;
            block->SetVisible(targetInReach && mc->GetCurrentTarget());
            if (targetInReach)
                setAnims(block, 49, 50);
        } else {
            block->SetVisible(true);
            setAnims(block, 39, 40);
        }
    }
}

void Hud::LockWidgetClick()
{
    if (m_engine)
        m_engine->SetClickLock(true);
}

void Hud::UnlockWidgetClick()
{
    if (m_engine)
        m_engine->SetClickLock(false);
}

bool Hud::IsWidgetClickLocked() const
{
    // Without an engine the clicks count as unlocked.
    return m_engine && m_engine->IsClickLocked();
}

void Hud::RegisterScriptWidget(HudWidget* widget)
{
    // The first widget keeps the place and later ones are ignored until it is released.
    // UpdateWidgetsAction runs the holder and frees the place, so a refused widget has to register
    // again.
    if (!m_scriptWidget)
        m_scriptWidget = widget;
}

void Hud::UnRegisterScriptWidget(HudWidget* widget)
{
    if (m_scriptWidget == widget)
        m_scriptWidget = nullptr;
}

void Hud::StartTutorial(int id)
{
    m_tutorialId = id;
    m_tutorialStep = 0;
    if (TouchScreenWin32* touches = touchScreen())
        touches->clear();
}

// Starts the flash on one widget, or on two when second is not negative. If the first id is not in
// the current root nothing changes: the second widget is not tried and m_inTutorial keeps its
// value.
void Hud::SetTutorialFlash(int first, int second)
{
    HudWidget* root = m_engine ? m_engine->GetRoot() : nullptr;
    HudWidget* widget = root ? root->FindWidgetById(first) : nullptr;
    if (!widget)
        return;
    widget->SetTutorialFlash(true);
    m_flashing[0] = widget;
    if (second >= 0) {
        if (HudWidget* other = root->FindWidgetById(second)) {
            other->SetTutorialFlash(true);
            m_flashing[1] = other;
        }
    }
    m_inTutorial = true;
}

// The first widget's flash ends in each case, the second's only when b is not negative.
// m_inTutorial is cleared either way, even if the second widget goes on flashing.
void Hud::EndTutorialFlash(int, int b)
{
    if (m_flashing[0]) {
        m_flashing[0]->SetTutorialFlash(false);
        m_flashing[0] = nullptr;
    }
    if (b >= 0 && m_flashing[1]) {
        m_flashing[1]->SetTutorialFlash(false);
        m_flashing[1] = nullptr;
    }
    m_inTutorial = false;
}

void Hud::UpdateTutorialBtnFlash(int)
{
    for (HudWidget* widget : m_flashing)
        if (widget && widget->GetAnimObject())
            widget->GetAnimObject()->SetAlpha(m_flashAlpha);
    // The alpha runs 255, 252, down to 0 and then starts again at 255, 86 calls for a full round.
    // It counts calls, not milliseconds, so the pace follows how often this method is called.
    m_flashAlpha -= 3;
    if (m_flashAlpha < 0)
        m_flashAlpha = 255;
}

bool Hud::IsTutorialWidget(const HudWidget* widget) const
{
    return widget && (widget == m_flashing[0] || widget == m_flashing[1]);
}

void Hud::SetTutorialLock(int id, bool lock)
{
    // -1 marks a free slot and so cannot be stored as a locked id; it serves as the request to
    // unlock everything, whatever lock says.
    if (id == -1) {
        UnlockAllTutorialLock();
        return;
    }
    if (!lock) {
        for (int& slot : m_lockSlots)
            if (slot == id) {
                slot = -1;
                --m_lockCount;
                // An id is held by one slot at most, so the search can end here.
                return;
            }
        return;
    }
    // All slots are searched before a free one is taken, since the id may sit behind a gap: with
    // -1 in the first slot and 7 in the second, locking 7 again must change nothing. Held twice,
    // the id would survive a single unlock.
    int* free = nullptr;
    for (int& slot : m_lockSlots) {
        if (slot == id)
            return;
        if (slot == -1 && !free)
            free = &slot;
    }
    // With all slots taken the request is dropped and the widget stays unlocked.
    if (!free)
        return;
    // The id is locked even when the current tree has no widget of it: a tree pushed later
    // may have one.
    *free = id;
    // The count has to match the number of slots in use, because IsLockedInTutorial skips the
    // search when it is 0.
    ++m_lockCount;
    HudWidget* root = m_engine ? m_engine->GetRoot() : nullptr;
    // A touch already on the widget is reset, so it cannot go on acting through the new lock.
    if (HudWidget* widget = root ? root->FindWidgetById(id) : nullptr)
        widget->RestAllTouchInfo();
}

bool Hud::IsLockedInTutorial(const HudWidget* widget) const
{
    // A widget with id -1 has to be ruled out first, or it would match a free slot and count as
    // locked.
    if (!widget || widget->GetId() == -1 || m_lockCount == 0)
        return false;
    for (const int slot : m_lockSlots)
        if (slot == widget->GetId())
            return true;
    return false;
}

void Hud::UnlockAllTutorialLock()
{
    for (int& slot : m_lockSlots)
        slot = -1;
    m_lockCount = 0;
}

// Shows an item in the showcase effect while the other sounds are held. EndShowItem is its
// counterpart and pops the effect state pushed here, so the calls must come in pairs. Without a
// device nothing happens, not even the sound.
void Hud::BeginShowItem(int resourceId)
{
    if (!Application::s_instance || !Application::s_instance->GetDevice())
        return;
    EffectManager* effects = EffectManager::GetInstance();
    effects->pushState(EFFECTSTATE_SHOW_ITEM);
    {
        // The item's scene, built as a scene object builds its own; the showcase keeps its own
        // reference on the root, which the scene object lets go of here.
        const SceneObject item(resourceId, -1, false, false);
        if (ShowItemEffectProxy* showcase = effects->GetShowItemProxy())
            showcase->setItemSceneNode(item.GetRootNode());
    }
    if (SoundManager* sounds = SoundManager::s_instance) {
        // The pause comes first; the item's own sound, started before it, would be paused with the
        // others. Item 545 plays 2553, item 464 plays 2550 and any other item 2549.
        sounds->PauseAllSounds(-1, kItemFadeSeconds);
        sounds->PlaySFX(resourceId == kItemWithFanfare ? kSoundFanfare
                        : resourceId == kItemWithChime ? kSoundChime
                                                       : kSoundItem,
                        false, 0);
    }
}

void Hud::EndShowItem()
{
    // Pops whichever state is on top, so effects pushed after the showcase must be popped before
    // this call.
    if (Application::s_instance && Application::s_instance->GetDevice())
        EffectManager::GetInstance()->popState();
    if (SoundManager::s_instance)
        SoundManager::s_instance->ResumeAllSounds(-1);
}

void Hud::BeginShowDeadEffect()
{
    if (!Application::s_instance || !Application::s_instance->GetDevice())
        return;
    EffectManager* effects = EffectManager::GetInstance();
    // Each call pushes one more state, and one EndShowDeadEffect takes one off again.
    effects->pushState(kEffectDeath);
    // The fade starts again: the whole of its time ahead, from full darkness.
    if (NightEffectProxy* death = effects->GetNightProxy()) {
        death->AddVisibleObject(kDeathVisibleObject);
        death->SetElapsed(0);
        death->SetDuration(kDeathFadeMs);
        death->SetAlpha(255);
    }
}

void Hud::EndShowDeadEffect()
{
    if (Application::s_instance && Application::s_instance->GetDevice())
        EffectManager::GetInstance()->popState();
}

// Clears the pointers kept here that refer to a widget about to go, so none is left dangling. The
// widget is only compared, not used. A new field holding a widget must be added to this method, or
// it would outlive its target.
void Hud::ForgetWidget(const HudWidget* widget)
{
    if (!widget)
        return;
    HudWidget** references[] = {
        &m_inGameRoot,       &m_cutSceneWidget, &m_cutSceneButton, &m_backToMenu,
        &m_backToCheckpoint, &m_trophyMessage,  &m_shownDialog,    &m_scriptWidget,
        &m_finishAbout,      &m_flashing[0],    &m_flashing[1],
    };
    // The loops run to the end because one widget may be held in several fields, such as
    // m_shownDialog and m_scriptWidget.
    for (HudWidget** reference : references)
        if (*reference == widget)
            *reference = nullptr;
    for (HudWidget*& named : m_named)
        if (named == widget)
            named = nullptr;
    // The pads are kept under their own classes, so they cannot join the list above and are
    // compared as HudWidget pointers.
    if (m_movePad && static_cast<const HudWidget*>(m_movePad) == widget)
        m_movePad = nullptr;
    if (m_cameraPad && static_cast<const HudWidget*>(m_cameraPad) == widget)
        m_cameraPad = nullptr;
}

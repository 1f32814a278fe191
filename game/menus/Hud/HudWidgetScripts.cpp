// The widget conditions (145 to 172) and instructions (131 to 207) of the base widget. Hero
// conditions are false and hero instructions do nothing while the running world has no hero;
// facade conditions are false and facade instructions do nothing without the HUD facade.
#include "menus/Hud/HudWidget.h"

#include <cstring>

#include "Audio/SoundManager.h"
#include "gameplay/GameObjectList.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/IterationCondition.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/core/Application.h"
#include "generic/sys/GameSettings.h"
#include "jni/HostCalls.h"
#include "menus/Hud/Hud.h"
#include "menus/Hud/HudEngine.h"
#include "states/MenuState.h"

namespace {

// Behaviour state types of the hero that the buttons follow.
constexpr int kStateIdle = 10;
constexpr int kStateMove = 12;
constexpr int kStatePush = 23;
constexpr int kTypeTreasure = 16;
// Objects condition 147 looks at, at most.
constexpr int kMaxBoxes = 256;
// The weapon fan holds this many buttons at most.
constexpr int kMaxFan = 4;

constexpr int kMenuNewGameConfirm = 4060;
constexpr int kMenuMiniGame = 4057;
constexpr int kSoundShowChild = 2362;
constexpr float kStopFadeSeconds = 0.1f;

// Looked up again on every call instead of being kept, so a change of world cannot leave an old
// hero pointer behind in a widget.
MainCharacter* hero()
{
    WorldManager* world = Gameplay::CurrentWorld();
    return world ? world->GetMainCharacter() : nullptr;
}

bool idleOrMoving(int type)
{
    return type == kStateIdle || type == kStateMove;
}

// The name of the hero's current behaviour state; null without one or without a name.
const char* behaviourStateName(MainCharacter& mc)
{
    const StateAutomat* automat = mc.GetAutomat();
    const StateAutomat::State* state = automat ? automat->GetCurrentState() : nullptr;
    return state ? state->m_data.name : nullptr;
}

// The first box of the object list that finds the hero near it, or null.
GameObject* nearBox(MainCharacter& mc)
{
    GameObjectManager* objects = mc.GetWorldManager().GetGameObjectManager();
    if (!objects)
        return nullptr;
    GameObject* found[kMaxBoxes];
    int count = 0;
    const IterationConditionType boxes(GameObject::kTypeBox);
    objects->FillList(&boxes, kMaxBoxes, found, count);
    // The loop must stay inside found whatever count comes back: 300 would be cut to 256. Entries
    // past count are never set, so they must not be read either.
    if (count > kMaxBoxes)
        count = kMaxBoxes;
    for (int i = 0; i < count; ++i) {
        // The first hit in list order wins, which need not be the nearest box.
        if (found[i]->NearBy(&mc))
            return found[i];
    }
    return nullptr;
}

// Treasures are still built as plain characters and none keeps its talk flag yet, so none asks
// for the talk button.
bool treasureTalks(GameObject&)
{
    return false;
}

void pushMenu(int id, bool keepLowerVisible)
{
    if (Hud::s_pInstance)
        Hud::s_pInstance->PushMenu(id, keepLowerVisible);
}

// 31 has the five lowest bits set and is the mask that condition 168 compares with.
void switchAbilityTo31(MainCharacter& mc)
{
    mc.SetAbilityMask(31);
    mc.OnSwitchAbility(31);
}

}  // namespace

// Works in two stages. The first switch answers what needs no hero; every other id passes the hero
// test and reaches the second switch, so a new condition that reads the hero belongs there. Asking
// is not always free of effects: 147 and 172 write to the hero when they hold. Unknown ids give 0.
int HudWidget::SA_CheckCondition(const StateAutomat::State&, int id, int, int)
{
    switch (id) {
    case -1:
        return 1;
    case 145:
        return m_touched;
    case 159:
        return Hud::s_pInstance && Hud::s_pInstance->IsInIGM();
    case 161:
        return IsClicked();
    case 169: {
        // This asks the weapon switch button, whichever widget's script runs the condition.
        HudWidget* button =
            Hud::s_pInstance ? Hud::s_pInstance->GetNamedWidget(Hud::W_SWITCH_WEAPON) : nullptr;
        return button && button->IsPressedOnce();
    }
    case 170:
        return Hud::s_pInstance && Hud::s_pInstance->IsWeaponListHidden();
    default:
        break;
    }

    MainCharacter* mc = hero();
    if (!mc)
        return 0;
    const int state = mc->GetBehaviourStateType();
    switch (id) {
    case 146:
        // -1 from the nearby getters counts as nothing near.
        return idleOrMoving(state) && !mc->OnHorse() && mc->GetNearbyBomb() != -1;
    case 147: {
        // Must come before the next test, which a rider passes in whatever state, -1 included.
        if (state == -1)
            return 0;
        // On foot only pushing, idle and moving go on, so state 15 fails here; on a horse the same
        // state 15 passes.
        if (state != kStatePush && !idleOrMoving(state) && !mc->OnHorse())
            return 0;
        GameObject* box = nearBox(*mc);
        if (!box)
            return 0;
        // Set only when the condition holds; a failed check leaves the earlier target in place.
        mc->SetScriptTargetId(box->GetId());
        return 1;
    }
    case 148:
        return mc->GetNearbyMirror() != -1;
    case 149: {
        // A rider may pass here, while condition 150 wants the hero on foot.
        if (!idleOrMoving(state) && !mc->OnHorse())
            return 0;
        if (mc->GetNearbyTreasure() == -1)
            return 0;
        GameObjectManager* objects = mc->GetWorldManager().GetGameObjectManager();
        GameObject* treasure =
            objects ? objects->GetGameObjectByID(mc->GetNearbyTreasure()) : nullptr;
        // The id may no longer lead to an object, or lead to one of another type, so both are
        // tested before the treasure is asked.
        return treasure && treasure->GetType() == kTypeTreasure && treasureTalks(*treasure);
    }
    case 150:
        return idleOrMoving(state) && !mc->OnHorse() && mc->GetNearbyTreasure() != -1;
    case 151:
        // Conditions 151 to 154 compare the whole status, not single bits: a status of 12 would
        // satisfy neither 151 (8) nor 153 (4).
        return mc->GetMCStatus() == 8;
    case 152:
        return mc->GetMCStatus() == 16;
    case 153:
        return mc->GetMCStatus() == 4;
    case 154:
        return mc->GetMCStatus() == 1 || mc->GetMCStatus() == 2;
    case 156: {
        if (!mc->OnHorse())
            return 0;
        const char* name = behaviourStateName(*mc);
        // Ten characters are the whole of "horse_idle", so this is a prefix test: "horse_idle_2"
        // would match, "horse_run" would not.
        return name && std::strncmp(name, "horse_idle", 10) == 0;
    }
    case 157:
        // Stricter than the other hero checks: a moving hero (12) fails, only the idle state (10)
        // will do.
        return mc->CanRideHorse() && !mc->OnHorse() && state == kStateIdle;
    case 164:
        // Conditions 164 to 168 want the exact mask, so at most one of them holds. Mask 3
        // satisfies 165 but not 164, although it contains the bit of 2.
        return mc->GetAbilityMask() == 2;
    case 165:
        return mc->GetAbilityMask() == 3;
    case 166:
        return mc->GetAbilityMask() == 7;
    case 167:
        return mc->GetAbilityMask() == 15;
    case 168:
        return mc->GetAbilityMask() == 31;
    case 171:
        return mc->IsSprint();
    case 172:
        // Reports each change of the mask once. With mask 7 and seen 3 it stores 7 and gives 1;
        // asked again, it gives 0. The seen mask is kept with the hero, not the widget, so the
        // first widget to ask uses the change up for the others.
        if (mc->GetAbilityMask() == mc->GetAbilityMaskSeen())
            return 0;
        mc->SetAbilityMaskSeen(mc->GetAbilityMask());
        return 1;
    default:
        return 0;
    }
}

// What param means depends on the instruction: a child id for 131, a button count for 132, a menu
// id for 181 and 182, a sound for 207; several ignore it. Unknown ids do nothing.
void HudWidget::ProcessScriptInstruction(int id, int param)
{
    Hud* hud = Hud::s_pInstance;
    switch (id) {
    case 131:
        // Shows the children whose id is param and hides the rest; a param that matches none hides
        // them all.
        for (int i = 0; i < m_childCount; ++i) {
            HudWidget* child = m_children[i];
            if (child->m_id == param) {
                child->ActiveAndShow();
            } else {
                child->DeActiveAndHide();
                // The press state goes too, so a press begun before the child was hidden is not
                // taken for a click once it is shown again.
                child->m_clicked = false;
                child->m_clickPending = false;
                child->m_pressState = 0;
                child->m_nextPressState = 0;
            }
        }
        // Comes after the loop, so that whatever it changes on these children is not overwritten
        // by the showing and hiding above.
        if (hud)
            hud->SetHudByMC();
        // Only the widget with id 4 makes the sound, and not for -1 or 5: param 2 plays it there,
        // param 5 stays silent.
        if (param != -1 && param != 5 && m_id == 4 && SoundManager::s_instance)
            SoundManager::s_instance->PlaySFX(kSoundShowChild, false, 0);
        break;
    case 132: {
        // The fan has places for one to four buttons; any other count opens nothing.
        if (param < 1 || param > kMaxFan)
            break;
        talvek::core::position2d<float> places[kMaxFan];
        // The test above matters here: with a param of 5 the loop below could read past the four
        // places.
        SetChangeWeaponButtonPos(places, param);
        if (hud)
            hud->SetWeaponListHidden(false);
        // The smaller number wins: param 3 with two children places two. Children from param
        // onwards are left as they are, not hidden.
        for (int i = 0; i < param && i < m_childCount; ++i) {
            HudWidget* child = m_children[i];
            child->m_clickPending = false;
            child->SetRelativePosition(places[i]);
            child->ActiveAndShow();
        }
        break;
    }
    case 133:
        // Announces the present mask again without changing it.
        if (MainCharacter* mc = hero())
            mc->OnSwitchAbility(mc->GetAbilityMask());
        break;
    case 146:
        // Running this again while the menu is open neither pushes a second one nor touches
        // g_nScreenState.
        if (hud && !hud->IsInIGM()) {
            hud->PushIGM(param);
            g_nScreenState = 13;
        }
        break;
    case 147:
        if (hud && !hud->IsInSysIGM()) {
            hud->ClearTrophyDoneMessage();
            hud->PushSysIGM();
        }
        break;
    case 180:
        if (hud)
            hud->RegisterScriptWidget(this);
        break;
    case 181:
        pushMenu(param, false);
        break;
    case 182:
        pushMenu(param, true);
        break;
    case 183:
        if (hud)
            hud->PopMenu();
        break;
    case 184:
        if (MenuState::s_pInstance)
            MenuState::s_pInstance->ContinueGame();
        break;
    case 185: {
        // A saved game would be lost: ask first.
        GameSettings* settings = GameSettings::GetInstance();
        // One difference from the defaults is enough: chapter 0 in the default world but spawn
        // point 2 still opens the confirmation. Instruction 186 starts the new game without
        // asking.
        if (settings->GetSavedChapter() != 0 ||
            settings->GetCurrentWorld() != GameSettings::kDefaultWorld ||
            settings->GetSpawnPoint() != 0)
            pushMenu(kMenuNewGameConfirm, false);
        else if (MenuState::s_pInstance)
            MenuState::s_pInstance->StartNewGame();
        break;
    }
    case 186:
        if (MenuState::s_pInstance)
            MenuState::s_pInstance->StartNewGame();
        break;
    case 187:
        nativeExit();
        break;
    case 188:
        if (MenuState::s_pInstance)
            MenuState::s_pInstance->ToZeq();
        break;
    case 189:
        if (MenuState::s_pInstance)
            MenuState::s_pInstance->ToTRVLIVE();
        break;
    case 190:
        if (MenuState::s_pInstance)
            MenuState::s_pInstance->ResetGame();
        break;
    case 192:
        // Settings are written only when the language change succeeds.
        if (Application::s_instance && Application::s_instance->ChangeLanguage(param))
            GameSettings::GetInstance()->SaveSettings();
        break;
    case 193:
        if (hud)
            hud->SetHudResult(param);
        break;
    case 194: {
        // The widget may go with the menu it pops: read what is needed first.
        TouchScreenBase* touch = m_engine ? m_engine->GetTouchScreen() : nullptr;
        // Covers both a widget without an engine and an engine without a touch screen.
        if (!touch && Application::s_instance)
            touch = Application::s_instance->GetTouchScreen();
        // No member may be read after this call. The other pops (183, 197, 198, 201 and 205) keep
        // to that as well.
        if (hud)
            hud->PopIGM();
        g_isResetHightligh = true;
        if (touch)
            touch->ClearKeyPresses();
        break;
    }
    case 195:
        if (Gameplay::s_instance)
            Gameplay::s_instance->RestartChapter();
        break;
    case 196:
        if (Gameplay::s_instance)
            Gameplay::s_instance->QuitToMenu();
        break;
    case 197:
        if (hud)
            hud->PopSysIGM();
        g_isResetHightligh = true;
        break;
    case 198:
        if (hud)
            hud->PopShopping();
        g_isResetHightligh = true;
        break;
    case 199:
    case 200:
        // Both instructions give the hero mask 31 first and differ only in the destination.
        // transportMC comes last, and mc is not used after it.
        if (MainCharacter* mc = hero()) {
            switchAbilityTo31(*mc);
            if (id == 199)
                mc->GetWorldManager().transportMC(2, 0, 1946, true);
            else
                mc->GetWorldManager().transportMC(3, 0, 23, true);
        }
        break;
    case 201:
        if (hud)
            hud->PopAirShipMenu();
        break;
    case 202:
        Application::PXL_EnterTwitter(GameSettings::GetInstance()->GetLanguage());
        break;
    case 203:
        if (MenuState::s_pInstance)
            MenuState::s_pInstance->StartMiniGame();
        break;
    case 204:
        pushMenu(kMenuMiniGame, false);
        break;
    case 205:
        if (hud)
            hud->PopFinishGameMenu();
        break;
    case 207:
        // 0 is a valid sound here; a negative param stops nothing.
        if (param >= 0 && SoundManager::s_instance)
            SoundManager::s_instance->Stop(param, kStopFadeSeconds);
        break;
    default:
        break;
    }
}

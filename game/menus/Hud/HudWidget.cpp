/*
 * Holds the shared behaviour of a HUD tree node: loading its descriptor, then placing, animating,
 * drawing and updating itself and the children it owns. Load copies the descriptor, AddChild
 * builds the tree, and Init then resolves sprites, sizes and the pull link, which needs the
 * finished tree. After that Update and Render walk down from parent to child. A widget stores its
 * position relative to its parent, plus a context with the parent's absolute position, so code
 * that changes a position must end in RefreshChildrenContext. Layout is in units of a 480 x 320
 * HUD, whatever the viewport.
 */
#include "menus/Hud/HudWidget.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "generic/anim/AnimObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/DataStream.h"
#include "generic/sys/util.h"
#include "generic/texts/CFont.h"
#include "generic/texts/CFontMgr.h"
#include "generic/texts/StringMgr.h"
#include "jni/AppState.h"
#include "menus/Hud/Hud.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudStructs.h"
#include "menus/Hud/HudWidgetState.h"
#include "menus/Hud/MenuGlobals.h"

namespace {

using talvek::core::position2d;

// Pixels come from the ratio of the viewport to this size, so a 960 x 640 viewport has a scale of
// 2.
constexpr float kHudWidth = 480;
constexpr float kHudHeight = 320;
// While this is the current language, RenderSelf draws no text.
constexpr int kNoLanguage = 12;
constexpr int kSaveSlots = GameSettings::kWidgetCount;
// Bounds of the flash cycle in UpdateAnim: the default anim below 850 ms, the press anim from 850
// to 1000, then the timer starts over.
constexpr int kFlashPressStartMs = 850;
constexpr int kFlashEndMs = 1000;

// The copy comes from malloc and must be released with std::free. Null input or a failed
// allocation gives null.
char* duplicate(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// The copy comes from new[] and needs delete[]. A count of 0 gives null as well, which Load takes
// as no scripts.
int* copyInts(const int* values, int count)
{
    if (!values || count <= 0)
        return nullptr;
    int* copy = new (std::nothrow) int[count];
    if (copy)
        std::memcpy(copy, values, sizeof(int) * static_cast<std::size_t>(count));
    return copy;
}

int viewportWidth()
{
    // Without an Application the size is 0, which ResolveSize treats as no scale.
    return Application::s_instance ? Application::s_instance->GetViewPortWidth() : 0;
}

int viewportHeight()
{
    return Application::s_instance ? Application::s_instance->GetViewPortHeight() : 0;
}

bool nameIs(const char* name, const char* expected)
{
    return name && std::strcmp(name, expected) == 0;
}

// Positions the layout slots take while the slide-out pad is open, for save ids 2 to 6.
const position2d<float> kSlideOpenPositions[] = {
    {70, 235}, {445, 235}, {380, 285}, {459, 300}, {460, 25},
};

// Weapon buttons fanned around a parent in the top-left quarter of the HUD.
const position2d<float> kFan1[] = {{45, 45}};
// The offsets point right and down; SetChangeWeaponButtonPos flips their signs for a parent in
// another quarter.
const position2d<float> kFan2[] = {{60, 10}, {10, 60}};
const position2d<float> kFan3[] = {{63, 0}, {45, 45}, {0, 63}};
const position2d<float> kFan4[] = {{65, 0}, {73, 43}, {43, 73}, {0, 65}};
// Indexed by the button count minus 1. The array lengths are lost in the pointers, so the count
// has to bound any loop over a fan.
const position2d<float>* const kFans[] = {kFan1, kFan2, kFan3, kFan4};

}  // namespace

// The engine is pointed to, not owned. It has to outlive the widget, since the destructor calls
// it.
HudWidget::HudWidget(int typeCode, HudEngine* engine) : m_typeCode(typeCode), m_engine(engine) {}

HudWidget::~HudWidget()
{
    // Take the widget out of the engine and the Hud before anything of it is freed.
    if (m_engine)
        m_engine->UnmapTouch(this);
    if (Hud::s_pInstance) {
        Hud::s_pInstance->UnRegisterScriptWidget(this);
        Hud::s_pInstance->ForgetWidget(this);
    }
    // The children are owned. Each one's destructor unregisters it in the same way and deletes its
    // own children, so this clears the whole subtree.
    for (int i = 0; i < m_childCount; ++i) {
        delete m_children[i];
        m_children[i] = nullptr;
    }
    m_childCount = 0;
    // Each release matches its allocation: free for the strings from duplicate, delete[] for the
    // arrays from copyInts. The pulled and anchor widgets belong to the tree and are not deleted
    // here.
    std::free(m_name);
    std::free(m_pulledName);
    std::free(m_anchorName);
    std::free(m_text);
    delete[] m_scriptIds;
    delete[] m_scriptParams;
    delete m_animObject;
    delete m_automat;
}

// Automaton callbacks.

Structs::SA_State* HudWidget::SA_CreateStateData(int type, DataStream& stream)
{
    // Other state types get null. A record that cannot be read is deleted and gives null too, so
    // no half-read record gets out. The widget keeps no pointer to a good one.
    if (type != kStateType)
        return nullptr;
    Structs::HudWidgetState* record = new (std::nothrow) Structs::HudWidgetState;
    if (record && !record->Read(stream)) {
        delete record;
        record = nullptr;
    }
    return record;
}

StateAutomat::State* HudWidget::SA_CreateState(StateAutomat& automat,
                                               const Structs::SA_State& record)
{
    // This type check is what makes the cast below valid.
    if (record.type != kStateType)
        return nullptr;
    return new (std::nothrow)
        HudWidgetState(automat, static_cast<const Structs::HudWidgetState&>(record));
}

void HudWidget::SA_OnFocusGain(StateAutomat::State& state, bool)
{
    if (state.m_data.type != kStateType)
        return;
    const Structs::HudWidgetState& record =
        static_cast<const Structs::HudWidgetState&>(state.m_data);
    // An id of -1 means that the state runs nothing. The instruction fires when a state is
    // entered; updating or leaving one does nothing here.
    if (record.instructionId != -1)
        ProcessScriptInstruction(record.instructionId, record.param);
}

void HudWidget::SA_OnUpdate(StateAutomat::State&, int) {}

void HudWidget::SA_OnFocusLost(StateAutomat::State&) {}

// Loading.

void HudWidget::Load(const Structs::HudWidgetPure& d)
{
    std::free(m_name);
    m_name = duplicate(d.name.Get());
    // The role comes from the copy, so a failed copy leaves the widget with no name and
    // Role::NONE. SetAbsolutePosition later compares roles instead of strings.
    m_role = RoleOfName(m_name);
    m_id = d.id;
    m_saveId = d.saveInfo.saveId;
    m_width = d.width;
    m_height = d.height;
    m_touchZoneWidth = d.touchZoneWidth;
    m_touchZoneHeight = d.touchZoneHeight;
    m_spareValue = d.spareValue;
    m_visible = d.visible;
    m_active = d.active;
    m_disabled = d.disabled;
    m_touchable = d.touchable;
    m_followsFinger = d.followsFinger;
    m_returnsHome = d.returnsHome;
    m_acceptsMovedFinger = d.acceptsMovedFinger;
    m_selectionToChildren = d.selectionToChildren;
    m_resetsPosition = d.resetsPosition;
    m_usesClickLock = d.usesClickLock;
    m_spriteId = d.spriteId;
    // ResolveAnimObject may set m_defaultAnim to 0 for a sprite with fewer anims; the descriptor
    // copies keep the original values.
    m_defaultAnim = m_descriptorDefaultAnim = d.defaultAnim;
    m_defaultLoop = m_descriptorDefaultLoop = d.defaultLoop;
    m_pressAnim = d.pressAnim;
    m_pressLoop = d.pressLoop;
    m_pressedAnim = d.pressedAnim;
    m_pressedLoop = d.pressedLoop;
    m_disableAnim = d.disableAnim;
    m_disableLoop = d.disableLoop;
    m_selectedAnim = d.selectedAnim;
    m_selectedLoop = d.selectedLoop;
    m_textAnchor = d.textAnchor;
    m_textOffsetX = d.textOffsetX;
    m_textOffsetY = d.textOffsetY;
    m_textMaxWidth = d.textMaxWidth;
    m_font = d.font;
    m_lineSpacing = d.lineSpacing;
    m_clickSound = d.clickSound;

    int x = d.x, y = d.y, x1024 = d.x1024, y1024 = d.y1024;
    // The saved place replaces all four values, -1 included. If its x1024 is -1, its x and y apply
    // even at 1024 x 768, and the descriptor's own x1024 is no fallback.
    if (d.saveInfo.saveId != -1) {
        x = d.saveInfo.x;
        y = d.saveInfo.y;
        x1024 = d.saveInfo.x1024;
        y1024 = d.saveInfo.y1024;
    }
    // Both coordinates must be given and the viewport must match exactly; otherwise x and y stand.
    if (x1024 != -1 && y1024 != -1 && viewportWidth() == 1024 && viewportHeight() == 768) {
        x = x1024;
        y = y1024;
    }
    // The default is where ResetRelativePosition returns to. The contexts of children are not
    // refreshed here, so load a widget before adding children to it.
    m_relativeX = m_defaultX = static_cast<float>(x);
    m_relativeY = m_defaultY = static_cast<float>(y);

    delete m_automat;
    m_automat = nullptr;
    // The automaton is loaded but not entered; Init and Activate do that.
    if (d.automatonGraph != -1) {
        m_automat = new (std::nothrow) StateAutomat(*this, nullptr);
        if (m_automat)
            m_automat->Load(d.automatonGraph);
    }

    // Only the names are stored, as the widgets they refer to may not exist yet; Init looks them
    // up.
    if (d.anchorName.Get()) {
        std::free(m_pulledName);
        std::free(m_anchorName);
        m_pulledName = duplicate(d.pulledName.Get());
        m_anchorName = duplicate(d.anchorName.Get());
        m_pullDistance = d.pullDistance;
        m_pullStep = d.pullStep;
    }

    delete[] m_scriptIds;
    delete[] m_scriptParams;
    // The reader pairs the two lists up; the shorter count holds either way.
    int count = d.scriptInstructionIds.Count();
    if (d.scriptParameters.Count() < count)
        count = d.scriptParameters.Count();
    m_scriptIds = copyInts(d.scriptInstructionIds.Values(), count);
    m_scriptParams = copyInts(d.scriptParameters.Values(), count);
    // If either copy is missing the count becomes 0, so PerformScript does not index a null array.
    m_scriptCount = m_scriptIds && m_scriptParams ? count : 0;

    if (d.textStringId >= 0)
        SetStrById(d.textStringId);
    m_currentAnim = m_defaultAnim;
}

HudWidget::Role HudWidget::RoleOfName(const char* name)
{
    // The match is exact and case-sensitive: igm_BackToMM and IGM_BackToMM are separate entries
    // with different roles. A null or unlisted name gives NONE.
    static const struct {
        const char* name;
        Role role;
    } kRoles[] = {
        {"button_pushBox", Role::PUSH_BOX},
        {"button_sword", Role::SWORD},
        {"igm_BackToMM", Role::BACK_TO_MENU_SOUND},
        {"igm_BackToLastCP", Role::BACK_TO_MENU_SOUND},
        {"Customize", Role::CUSTOMIZE},
        {"accept", Role::CUSTOMIZE_END},
        {"back", Role::CUSTOMIZE_END},
        {"button_Menu_Back", Role::MENU_BACK},
        {"IGM_BackToMM", Role::IGM_BACK_TO_MM},
        {"button_Info", Role::INFO},
        {"Hud_SysIGM_Option", Role::SYS_IGM_OPTION},
        {"HUD_Menu_Option", Role::MENU_OPTION},
        {"igm_MCDead", Role::MC_DEAD},
        {"Hud_SysIGM_Help_Basic", Role::HELP_PAGE},
        {"Hud_SysIGM_Help_Collection", Role::HELP_PAGE},
        {"Hud_SysIGM_Help_Weapon", Role::HELP_PAGE},
        {"Hud_SysIGM_Help_History", Role::HELP_PAGE},
        {"Hud_SysIGM_Help", Role::HELP},
        {"HUD_IGM_Restart", Role::RESTART_CHOICE},
        {"HUD_IGM_BackToMM", Role::RESTART_CHOICE},
        {"MovePad_Save", Role::MOVE_PAD_SAVE},
        {"IGM_Save", Role::IGM_SAVE},
    };
    for (const auto& entry : kRoles)
        if (nameIs(name, entry.name))
            return entry.role;
    return Role::NONE;
}

void HudWidget::Init()
{
    ResolveAll();
    if (m_pulledName && m_anchorName && m_engine) {
        HudWidget* root = m_engine->GetRoot();
        if (root) {
            // The search starts at the root, as the linked widgets can be anywhere in the tree. A
            // name that is not found leaves null, and UpdateChildInteractions then skips the pull.
            m_pulledWidget = root->FindWidgetByName(m_pulledName);
            m_anchorWidget = root->FindWidgetByName(m_anchorName);
        }
    }
    if (m_automat)
        m_automat->Enter(true);
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->Init();
}

void HudWidget::ResolveAll()
{
    // The order matters: ResolveSize measures the anim object that this call creates.
    ResolveAnimObject();
    ResolveSize();
}

void HudWidget::ResolveAnimObject()
{
    delete m_animObject;
    m_animObject = nullptr;
    if (m_spriteId == -1)
        return;
    m_animObject = new (std::nothrow) AnimObject;
    if (!m_animObject)
        return;
    m_animObject->Load(m_spriteId);
    const int count = m_animObject->GetNumAnims();
    // The default is corrected first because the current anim falls back to it: with 4 anims and
    // both at 6, both end at 0.
    if (m_defaultAnim >= count)
        m_defaultAnim = 0;
    if (m_currentAnim >= count)
        m_currentAnim = m_defaultAnim;
    // A negative current anim still sets the default on the object, but m_currentAnim stays
    // negative and RenderSelf then draws no sprite.
    m_animObject->SetAnim(m_currentAnim < 0 ? m_defaultAnim : m_currentAnim, m_defaultLoop);
}

void HudWidget::ResolveSize()
{
    // One missing side causes both to be replaced. Once resolved, the size is no longer -1, so a
    // later SetSprite keeps it.
    if ((m_width == -1 || m_height == -1) && m_animObject && m_defaultAnim >= 0) {
        const int vw = viewportWidth();
        const int vh = viewportHeight();
        const ASprite& sprite = m_animObject->GetSprite();
        const int anim = m_animObject->GetAnim();
        const rect* bounds = nullptr;
        if (vw > 0 && vh > 0 && anim >= 0 && anim < sprite.GetNumberOfAnims())
            bounds = sprite.GetAnimFrameBoundingRect(
                anim, sprite.GetAFrame(anim, static_cast<int>(m_animObject->GetTime())));
        // A viewport without area gives no scale: the size stays unresolved.
        if (bounds) {
            // From pixels to HUD units: 100 pixels in a viewport 960 wide are 100 / (960 / 480) =
            // 50 units.
            m_width = static_cast<int>(static_cast<float>(bounds->Width()) /
                                       (static_cast<float>(vw) / kHudWidth));
            m_height = static_cast<int>(static_cast<float>(bounds->Height()) /
                                        (static_cast<float>(vh) / kHudHeight));
        }
    }
    // Comes after the size so that the zone copies the resolved one. An unresolved size leaves -1
    // here, which a later ResolveAll can still fill.
    if (m_touchZoneWidth == -1)
        m_touchZoneWidth = m_width;
    if (m_touchZoneHeight == -1)
        m_touchZoneHeight = m_height;
}

// The frame.

void HudWidget::Update(int dt)
{
    CenterKeyPushBox();
    // The flag is cleared before the reload, so one change causes one reload. LoadWidgetInfo goes
    // down through the children itself.
    if (m_IsSlideChange) {
        m_IsSlideChange = 0;
        if (GameSettings* settings = GameSettings::GetInstance())
            LoadWidgetInfo(settings->GetWidgetInfo());
    }
    ResetClickStatus();
    // A moving widget only moves: its touch handling, anims and children wait until the target is
    // reached. The move runs even when the widget is inactive or hidden.
    if (m_moving) {
        UpdateWidgetMove(dt);
    } else if (m_active && m_visible) {
        // An inactive or hidden widget skips this whole branch, so its children get no Update
        // either.
        UpdateTouchInfo(dt);
        UpdateStateAnim(dt, false);
        if (!(m_IsSlideEnable && InGameplayWithWorldRunning() && IsHintGroupShown()))
            UpdateClickStatus();
        // This may deactivate the widget, but the children still get their update for this frame.
        UpdateSelf(dt);
        UpdateChildInteractions(dt, false);
        UpdateChildren(dt);
        UpdateChildInteractions(dt, true);
    }
    KeyNavigationOfMenus();
}

void HudWidget::UpdateSelf(int dt)
{
    if (!m_automat)
        return;
    // Compared before and after, so that only an automaton that ends during this update
    // deactivates the widget; one that was never entered leaves it active.
    const bool wasEntered = m_automat->IsEntered();
    m_automat->Update(dt);
    if (wasEntered && !m_automat->IsEntered())
        DeActivate();
}

void HudWidget::UpdateChildren(int dt)
{
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->Update(dt);
}

void HudWidget::UpdateAnim(int dt)
{
    if (m_tutorialFlash) {
        // The timer is a global, not a member. At 840 a dt of 16 gives 856 and shows the press
        // anim; past 1000 the default returns and the count restarts at 0.
        g_hudFlashTimer += dt;
        if (g_hudFlashTimer < kFlashPressStartMs) {
            SetAnim(m_defaultAnim, m_defaultLoop);
        } else if (g_hudFlashTimer <= kFlashEndMs) {
            SetAnim(m_pressAnim, AnimObject::LOOP_ON);
        } else {
            SetAnim(m_defaultAnim, m_defaultLoop);
            g_hudFlashTimer = 0;
        }
    }
    if (m_animObject)
        m_animObject->Update(dt);
}

void HudWidget::UpdateChildInteractions(int, bool afterChildren)
{
    // Acts only on the second call of a frame, when the children have been updated, so the pull
    // works on this frame's positions. The widget that holds the link need not be either of the
    // two it joins.
    if (afterChildren && m_pulledWidget && m_anchorWidget)
        m_anchorWidget->Pull(m_pulledWidget, m_pullDistance, m_pullStep);
}

bool HudWidget::InGameplayWithWorldRunning()
{
    if (!Application::s_instance)
        return false;
    ApplicationParts& parts = Application::s_instance->Parts();
    return parts.IsMainMenuFinished() && !parts.IsWorldPaused();
}

bool HudWidget::IsHintGroupShown()
{
    if (!Hud::s_pInstance)
        return false;
    // The answer is the Hud's dialog check; with no Hud it counts as not shown.
    return Hud::s_pInstance->IsTalkRootDialog();
}

// Drawing.

void HudWidget::Render()
{
    if (m_IsSlideEnable && InGameplayWithWorldRunning() && !IsHintGroupShown()) {
        // While the pad is open these anims mark widgets that are not drawn, and the early return
        // leaves out their children too: 19 is skipped, 22 is drawn.
        const int a = m_currentAnim;
        if ((a >= 5 && a <= 7) || (a >= 18 && a <= 21) || (a >= 37 && a <= 40))
            return;
    }
    if (!m_visible)
        return;
    RenderSelf();
    RenderChildren();
}

void HudWidget::RenderSelf()
{
    // A widget without a sprite or a current anim still goes on to its text below.
    if (m_animObject && m_currentAnim >= 0) {
        const position2d<float> at = GetAbsolutePosition();
        float x = at.X, y = at.Y;
        // Shifts only the drawing; the widget's stored position does not change.
        if (m_useObjectAnimOffset) {
            x += static_cast<float>(m_objectAnimOffsetX);
            y += static_cast<float>(m_objectAnimOffsetY);
        }
        m_animObject->SetPosition(x, y, 0);
        m_animObject->Draw();
    }
    if (StringMgr* strings = StringMgr::Get())
        if (strings->getCurrentLanguage() == kNoLanguage)
            return;
    RenderButtonText();
}

void HudWidget::RenderChildren()
{
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->Render();
}

void HudWidget::RenderButtonText()
{
    const char* text = m_text;
    // A string id wins over m_text and is looked up on each draw.
    if (m_textStringId != -1)
        text = StringMgr::Get() ? StringMgr::Get()->GetString(m_textStringId) : nullptr;
    if (!text || !CFontMgr::Get())
        return;
    CFont* font = CFontMgr::Get()->GetFont(m_font);
    if (!font)
        return;
    // The font is taken from the manager, not owned, so a changed spacing is put back after the
    // draw; otherwise it would stay set for the next user of that font.
    const int spacing = font->GetLineSpacing();
    if (m_lineSpacing != kFontLineSpacing)
        font->SetLineSpacing(m_lineSpacing);
    const position2d<float> at = GetAbsolutePosition();
    font->DrawWrappedPage(text, static_cast<int>(at.X + static_cast<float>(m_textOffsetX)),
                          static_cast<int>(at.Y + static_cast<float>(m_textOffsetY)),
                          m_textMaxWidth, 0, -1, m_textAnchor);
    if (m_lineSpacing != kFontLineSpacing)
        font->SetLineSpacing(spacing);
}

// Scripts.

void HudWidget::PerformScripts()
{
    for (int i = 0; i < m_scriptCount; ++i)
        PerformScript(i);
}

void HudWidget::PerformScript(int index)
{
    // An index out of range is ignored, so a caller may pass one untested.
    if (index < 0 || index >= m_scriptCount)
        return;
    ProcessScriptInstruction(m_scriptIds[index], m_scriptParams[index]);
}

// Anims.

void HudWidget::SetAnim(int index, int loop)
{
    // Without an anim object nothing is recorded, m_currentAnim included.
    if (!m_animObject)
        return;
    if (index >= 0) {
        // An index past the end falls back to anim 0, as 7 does in a sprite with 5 anims.
        if (index >= m_animObject->GetNumAnims())
            index = 0;
        m_currentAnim = index;
        m_currentLoop = loop;
        m_animObject->SetAnim(index, loop);
        return;
    }
    // A negative index only takes the highlight away.
    if (m_currentAnim == kHighlightAnim)
        m_currentAnim = index;
    m_currentLoop = 0;
}

void HudWidget::ShowAnimFromStart(int anim, int loop)
{
    SetAnim(anim, loop);
    if (m_animObject)
        m_animObject->Restart();
}

void HudWidget::SetSprite(int spriteId)
{
    if (spriteId == m_spriteId)
        return;
    m_spriteId = spriteId;
    // The new sprite may have fewer anims, so the indexes have to be checked again.
    ResolveAll();
}

bool HudWidget::IsAnimOver() const
{
    // No anim object counts as finished, so code that waits for the end is not held up.
    return m_animObject ? m_animObject->IsAnimOver() : true;
}

void HudWidget::SetClip(int type, float fraction)
{
    if (m_animObject)
        m_animObject->SetClip(type, fraction);
}

void HudWidget::createObjectAnim(int sprite, int anim, int dx, int dy, bool useOffset)
{
    // Works only for a widget that has no anim object yet; an existing one is kept and the
    // arguments are ignored.
    if (m_animObject || sprite < -1)
        return;
    m_animObject = new (std::nothrow) AnimObject;
    if (!m_animObject)
        return;
    m_animObject->Load(sprite);
    m_spriteId = sprite;
    // Must follow Load, since SetAnim checks the index against the loaded sprite.
    SetAnim(anim, AnimObject::LOOP_ON);
    m_objectAnimOffsetX = dx;
    m_objectAnimOffsetY = dy;
    m_useObjectAnimOffset = useOffset;
}

// Activation and state.

void HudWidget::SetVisible(bool visible)
{
    m_visible = visible;
}

void HudWidget::Activate()
{
    // Visibility is not touched, and the children are not activated.
    m_active = true;
    if (m_automat)
        m_automat->Enter(true);
    // A disabled widget without a disable anim shows its default anim, like an enabled one.
    if (m_disabled && m_disableAnim != -1)
        ShowAnimFromStart(m_disableAnim, m_disableLoop);
    else
        ShowAnimFromStart(m_defaultAnim, m_defaultLoop);
}

void HudWidget::ActiveAndShow()
{
    Activate();
    m_visible = true;
}

void HudWidget::DeActivate()
{
    // Visibility stays as it is, so a visible widget is still drawn, in its disable anim or else
    // in its default anim with loop 0.
    m_active = false;
    ResetTouchInfo();
    if (m_automat)
        m_automat->Exit();
    if (m_disableAnim != -1)
        ShowAnimFromStart(m_disableAnim, m_disableLoop);
    else
        ShowAnimFromStart(m_defaultAnim, 0);
    if (m_returnsHome)
        ResetRelativePosition();
    SetSelected(false);
}

void HudWidget::DeActiveAndHide()
{
    // Unlike DeActivate, this changes no anim and does not send the widget home, whatever
    // m_returnsHome says.
    m_active = false;
    m_visible = false;
    ResetTouchInfo();
    if (m_automat)
        m_automat->Exit();
    SetSelected(false);
}

void HudWidget::ResetAllState()
{
    ResetState();
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->ResetAllState();
}

void HudWidget::ResetState()
{
    m_pressState = m_nextPressState = PRESS_IDLE;
    m_clicked = false;
    // This is a different flag from the m_returnsHome that DeActivate uses; a widget can have
    // either, both or neither.
    if (m_resetsPosition)
        ResetRelativePosition();
    SetAnim(m_defaultAnim, m_defaultLoop);
}

void HudWidget::SetDisabled(bool disabled)
{
    // An unchanged value returns early, so repeated calls do not restart the anim.
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    if (disabled) {
        if (m_disableAnim != -1)
            ShowAnimFromStart(m_disableAnim, m_disableLoop);
        else
            ShowAnimFromStart(m_defaultAnim, 0);
    } else {
        ShowAnimFromStart(m_defaultAnim, m_defaultLoop);
    }
}

void HudWidget::SetSelected(bool selected)
{
    m_selected = selected;
    // Each child applies its own flag, so the selection goes down only as far as the flag is set
    // without a gap.
    if (m_selectionToChildren)
        for (int i = 0; i < m_childCount; ++i)
            m_children[i]->SetSelected(selected);
}

void HudWidget::ResetAutomats()
{
    // Only this widget's own automaton is left; the children are not visited.
    if (m_automat)
        m_automat->Exit();
}

void HudWidget::AddLifeFrame()
{
    ++m_lifeFrames;
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->AddLifeFrame();
}

// Tree.

void HudWidget::AddChild(HudWidget& child)
{
    // Ownership passes to this widget in either case. A child that does not fit is deleted at
    // once, so it must come from new, and the caller must not use its reference after a drop.
    if (m_childCount >= kMaxChildren) {
        sys::println("HudWidget::AddChild: \"%s\" holds %d children; \"%s\" dropped",
                     m_name ? m_name : "", kMaxChildren, child.m_name ? child.m_name : "");
        delete &child;
        return;
    }
    m_children[m_childCount++] = &child;
    // Gives the child, and through SetContext its subtree, this widget's absolute position.
    child.SetContext(CreateChildContext());
}

void HudWidget::DeleteLastChild()
{
    if (m_childCount == 0)
        return;
    // Uncounted first, so that the list no longer includes the child while its destructor runs.
    --m_childCount;
    delete m_children[m_childCount];
    m_children[m_childCount] = nullptr;
}

HudWidget* HudWidget::FindWidgetByName(const char* name)
{
    if (!name)
        return nullptr;
    // Depth-first, with the widget itself before its children, so among duplicate names the first
    // in tree order wins. The other searches walk the same way.
    if (nameIs(m_name, name))
        return this;
    for (int i = 0; i < m_childCount; ++i)
        if (HudWidget* found = m_children[i]->FindWidgetByName(name))
            return found;
    return nullptr;
}

HudWidget* HudWidget::FindWidgetById(int id)
{
    if (m_id == id)
        return this;
    for (int i = 0; i < m_childCount; ++i)
        if (HudWidget* found = m_children[i]->FindWidgetById(id))
            return found;
    return nullptr;
}

HudWidget* HudWidget::FindWidgetByType(int type)
{
    if (m_typeCode == type)
        return this;
    for (int i = 0; i < m_childCount; ++i)
        if (HudWidget* found = m_children[i]->FindWidgetByType(type))
            return found;
    return nullptr;
}

HudWidget* HudWidget::FindWidgetByStrId(int stringId)
{
    // -1 stands for no string id, so a search for it finds the first widget without one.
    if (m_textStringId == stringId)
        return this;
    for (int i = 0; i < m_childCount; ++i)
        if (HudWidget* found = m_children[i]->FindWidgetByStrId(stringId))
            return found;
    return nullptr;
}

// Positions.

void HudWidget::SetContext(const Context& context)
{
    m_context = context;
    // SetContext and RefreshChildrenContext call each other down the tree, so one call updates the
    // whole subtree, not just the direct children.
    RefreshChildrenContext();
}

HudWidget::Context HudWidget::CreateChildContext() const
{
    const position2d<float> at = GetAbsolutePosition();
    return Context{at.X, at.Y};
}

void HudWidget::RefreshChildrenContext()
{
    const Context context = CreateChildContext();
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->SetContext(context);
}

position2d<float> HudWidget::GetRelativePosition() const
{
    return position2d<float>(m_relativeX, m_relativeY);
}

position2d<float> HudWidget::GetDefaultPosition() const
{
    return position2d<float>(m_defaultX, m_defaultY);
}

void HudWidget::SetRelativePosition(const position2d<float>& position)
{
    m_relativeX = position.X;
    m_relativeY = position.Y;
    RefreshChildrenContext();
}

void HudWidget::SetRelativePosition(const talvek::core::vector2d<float>& position)
{
    SetRelativePosition(position2d<float>(position.X, position.Y));
}

void HudWidget::SetAbsolutePosition(const position2d<float>& position)
{
    // The context is the parent's absolute position: with a parent at 100, an absolute 130 becomes
    // a relative 30.
    float x = position.X - m_context.x;
    float y = position.Y - m_context.y;
    if (g_isCustomizing) {
        // Half the size before the editor's minimum raises it; a negative side counts as 0.
        const float halfW = static_cast<float>(m_width > 0 ? m_width / 2 : 0);
        const float halfH = static_cast<float>(m_height > 0 ? m_height / 2 : 0);
        if (m_role == Role::MOVE_PAD_SAVE) {
            // The raised size is stored, so the halves of the next call come from it: a width of
            // 50 gives 25 now and 40 from then on.
            m_width = m_width < 80 ? 80 : m_width;
            m_height = m_height < 80 ? 80 : m_height;
        } else if (m_role == Role::IGM_SAVE) {
            m_width = m_width < 80 ? 80 : m_width;
            m_height = m_height < 40 ? 40 : m_height;
        }
        // Keeps the widget within the HUD. With a half width of 30 at x = 470, 470 + 30 exceeds
        // 480, so x becomes 450. The left and top tests come last and win for a widget larger than
        // the HUD.
        if (x + halfW > kHudWidth)
            x = kHudWidth - halfW;
        if (y + halfH > kHudHeight)
            y = kHudHeight - halfH;
        if (x - halfW < 0)
            x = halfW;
        if (y - halfH < 0)
            y = halfH;
        // Runs after the general limits, so 110 is the final minimum for this role.
        if (m_role == Role::IGM_SAVE && x < 110)
            x = 110;
    }
    m_relativeX = x;
    m_relativeY = y;
    RefreshChildrenContext();
}

void HudWidget::SetAbsolutePosition(const talvek::core::vector2d<float>& position)
{
    SetAbsolutePosition(position2d<float>(position.X, position.Y));
}

void HudWidget::ResetRelativePosition()
{
    // LoadWidgetInfo changes the default too, so after it a reset goes to the loaded place, not
    // the descriptor's.
    SetRelativePosition(position2d<float>(m_defaultX, m_defaultY));
}

void HudWidget::ResetChildrenRelativePosition(bool recursive)
{
    for (int i = 0; i < m_childCount; ++i) {
        m_children[i]->ResetRelativePosition();
        if (recursive)
            m_children[i]->ResetChildrenRelativePosition(true);
    }
}

void HudWidget::SetChildrenAbsolutePosition(bool recursive, position2d<float> position)
{
    for (int i = 0; i < m_childCount; ++i) {
        // The child is placed before its own children: this refreshes their contexts, from which
        // the deeper call works out their relative positions.
        m_children[i]->SetAbsolutePosition(position);
        if (recursive)
            m_children[i]->SetChildrenAbsolutePosition(true, position);
    }
}

void HudWidget::SetSize(int width, int height)
{
    // The touch zone keeps its size; SetTouchDetectionZoneSize changes it separately.
    m_width = width;
    m_height = height;
}

void HudWidget::SetTouchDetectionZoneSize(int width, int height)
{
    m_touchZoneWidth = width;
    m_touchZoneHeight = height;
}

// Timed moves.

void HudWidget::StartMove(const position2d<float>& target, float speed)
{
    // The target is a relative position. A widget already there starts no move, so neither
    // OnStartMove nor OnEndMove is called.
    if (target.X == m_relativeX && target.Y == m_relativeY)
        return;
    const float dx = target.X - m_relativeX;
    const float dy = target.Y - m_relativeY;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float s = std::fabs(speed);
    m_moveTargetX = target.X;
    m_moveTargetY = target.Y;
    // The speed is split along the line so that both axes arrive together: a way of (30, 40) is 50
    // long, and speed 100 gives 60 and 80 units per second. The length test avoids a division by
    // zero when tiny differences square to 0.
    m_moveSpeedX = length > 0 ? s * dx / length : 0;
    m_moveSpeedY = length > 0 ? s * dy / length : 0;
    m_moving = true;
    OnStartMove();
}

void HudWidget::OnStartMove()
{
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->OnStartMove();
}

void HudWidget::OnEndMove()
{
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->OnEndMove();
}

void HudWidget::UpdateMoveDirction(float& position, float target, float step)
{
    step = std::fabs(step);
    const float remaining = std::fabs(target - position);
    // A step does not pass the target: from 10 to 13 in steps of 2 gives 12, then exactly 13. A
    // step of 0.01 or less also lands on the target at once.
    if (step > 0.01f && step <= remaining)
        position += target > position ? step : -step;
    else
        position = target;
}

void HudWidget::UpdateWidgetMove(int dt)
{
    const float seconds = static_cast<float>(dt) / 1000.0f;
    UpdateMoveDirction(m_relativeX, m_moveTargetX, seconds * m_moveSpeedX);
    UpdateMoveDirction(m_relativeY, m_moveTargetY, seconds * m_moveSpeedY);
    // The exact float comparison works because UpdateMoveDirction assigns the target itself on the
    // last step.
    if (m_relativeX == m_moveTargetX && m_relativeY == m_moveTargetY) {
        m_moving = false;
        OnEndMove();
    }
    // The steps above wrote the position fields directly, so the children's contexts are now out
    // of date.
    RefreshChildrenContext();
}

// The pull link.

void HudWidget::Pull(HudWidget* pulled, int distance, int step)
{
    // This widget acts as the anchor and stays in place; only `pulled` moves.
    DisplaceRelativeToAnchor(pulled, distance, step, true);
}

void HudWidget::DisplaceRelativeToAnchor(HudWidget* pulled, int distance, int step, bool pull)
{
    if (!pulled)
        return;
    const position2d<float> anchor = GetAbsolutePosition();
    const position2d<float> at = pulled->GetAbsolutePosition();
    const float dx = at.X - anchor.X;
    const float dy = at.Y - anchor.Y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // On the anchor there is no line to stay on: the pulled widget stays where it is.
    if (d <= 0)
        return;
    const float fd = static_cast<float>(distance);
    // The step applies per call, without regard to the frame time: 150 moves 1.5 units each time.
    const float fs = static_cast<float>(step) / 100.0f;
    // With a step, a pull ignores the distance and stops at 0 instead of passing the anchor; the
    // opposite direction moves out by the smaller of step and distance.
    float placed;
    // Without a step the distance is a limit: at 50, a pull brings a widget from 80 in to 50 and
    // leaves one at 30 alone, while the opposite direction moves 30 out to 50.
    if (step <= 0)
        placed = pull ? (d < fd ? d : fd) : (d > fd ? d : fd);
    else if (pull)
        placed = fs > d ? 0 : d - fs;
    else
        placed = d + (fd < fs ? fd : fs);
    // dx / d and dy / d keep the direction, so only the distance from the anchor changes.
    pulled->SetAbsolutePosition(
        position2d<float>(anchor.X + dx / d * placed, anchor.Y + dy / d * placed));
}

// Weapon fan.

void HudWidget::SetChangeWeaponButtonPos(position2d<float>* out, int count)
{
    // Fans of other sizes place nothing.
    if (!out || count < 1 || count > 4)
        return;
    const position2d<float> at = GetAbsolutePosition();
    // 240 and 160 are the middle of the HUD, and the fan opens towards it. A parent at (300, 100)
    // gets the signs -1 and 1, so a fan of two becomes (-60, 10) and (-10, 60), as offsets from
    // the parent.
    const float sx = at.X >= 240 ? -1.0f : 1.0f;
    const float sy = at.Y >= 160 ? -1.0f : 1.0f;
    for (int i = 0; i < count; ++i)
        out[i] = position2d<float>(kFans[count - 1][i].X * sx, kFans[count - 1][i].Y * sy);
}

// Saved layout.

void HudWidget::SaveWidgetInfo(GameSettings::SWidgetSaveInfo* slots)
{
    if (!slots)
        return;
    // The children are saved first, whether or not this widget has a save id. `slots` must hold
    // kSaveSlots entries.
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->SaveWidgetInfo(slots);
    if (m_saveId == -1)
        return;
    GameSettings::SWidgetSaveInfo* slot = nullptr;
    // Looks for the widget's own slot before a free one; a single pass could take a free slot
    // ahead of it and store the id twice.
    for (int i = 0; i < kSaveSlots && !slot; ++i)
        if (slots[i].id == m_saveId)
            slot = &slots[i];
    for (int i = 0; i < kSaveSlots && !slot; ++i)
        if (slots[i].id == -1)
            slot = &slots[i];
    // When other ids hold all the slots, the place is not saved.
    if (!slot)
        return;
    slot->id = m_saveId;
    // The cast drops the fraction: 45.9 is saved as 45.
    slot->x = static_cast<int>(m_relativeX);
    slot->y = static_cast<int>(m_relativeY);
}

void HudWidget::LoadWidgetInfo(const GameSettings::SWidgetSaveInfo* slots)
{
    if (!slots)
        return;
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->LoadWidgetInfo(slots);
    if (m_saveId != -1) {
        const GameSettings::SWidgetSaveInfo* slot = nullptr;
        for (int i = 0; i < kSaveSlots && !slot; ++i)
            if (slots[i].id == m_saveId)
                slot = &slots[i];
        bool place = slot != nullptr;
        position2d<float> at;
        if (slot)
            at = position2d<float>(static_cast<float>(slot->x), static_cast<float>(slot->y));
        // With the slide-out pad open the pad's layout is fixed, whatever is saved.
        if (m_IsSlideEnable && m_saveId >= 2) {
            // Id 2 takes entry 0 of the table, so id 4 takes entry 2, (380, 285). Ids above 6 go
            // to (0, 0).
            at = m_saveId <= 6 ? kSlideOpenPositions[m_saveId - 2] : position2d<float>(0, 0);
            place = true;
        }
        if (place) {
            m_relativeX = m_defaultX = at.X;
            m_relativeY = m_defaultY = at.Y;
        }
    }
    RefreshChildrenContext();
}

// Text.

void HudWidget::SetStr(const char* text)
{
    // Null clears both kinds of text, the buffer and the string id.
    if (!text) {
        std::free(m_text);
        m_text = nullptr;
        m_textCapacity = 0;
        m_textStringId = -1;
        return;
    }
    const std::size_t length = std::strlen(text);
    // The capacity counts the terminator, so 8 holds up to 7 characters. memmove allows for a
    // `text` that points into m_text itself.
    if (m_text && length < static_cast<std::size_t>(m_textCapacity)) {
        std::memmove(m_text, text, length + 1);
    } else {
        // Copied before the old buffer is freed: the old text survives a failed allocation, and
        // `text` may lie inside that buffer.
        char* copy = duplicate(text);
        if (!copy)
            return;
        std::free(m_text);
        m_text = copy;
        m_textCapacity = static_cast<int>(length + 1);
    }
    // Without this a string id would still win over the new text when drawing.
    m_textStringId = -1;
}

void HudWidget::SetStrById(int stringId)
{
    std::free(m_text);
    m_text = nullptr;
    m_textCapacity = 0;
    // The id is not looked up here; RenderButtonText and GetStrSize do that when they need the
    // text.
    m_textStringId = stringId;
}

void HudWidget::SetStrPos(int x, int y)
{
    m_textOffsetX = x;
    m_textOffsetY = y;
}

void HudWidget::GetStrSize(int* width, int* height)
{
    // The result stays 0 x 0 without text or font, and either pointer may be null. The text is
    // chosen as in RenderButtonText, but the widget's own line spacing is not applied.
    int w = 0, h = 0;
    const char* text = m_text;
    if (m_textStringId != -1)
        text = StringMgr::Get() ? StringMgr::Get()->GetString(m_textStringId) : nullptr;
    CFont* font = CFontMgr::Get() ? CFontMgr::Get()->GetFont(m_font) : nullptr;
    if (text && font)
        font->GetWrappedSize_Scaled(text, &w, &h, m_textMaxWidth);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

// Debug.

void HudWidget::DrawTouchRect(const talvek::video::SColor& colour)
{
    if (m_touchZoneWidth <= 0 || m_touchZoneHeight <= 0)
        return;
    // From HUD units to pixels: in a viewport 960 wide, a zone 40 wide centred on 100 spans 80 to
    // 120 and is drawn from 160 to 240.
    const float sx = static_cast<float>(viewportWidth()) / kHudWidth;
    const float sy = static_cast<float>(viewportHeight()) / kHudHeight;
    const position2d<float> at = GetAbsolutePosition();
    const float left = at.X - static_cast<float>(m_touchZoneWidth / 2);
    const float top = at.Y - static_cast<float>(m_touchZoneHeight / 2);
    util::DrawScreenQuad(
        position2d<int>(static_cast<int>(left * sx), static_cast<int>(top * sy)),
        position2d<int>(static_cast<int>((left + static_cast<float>(m_touchZoneWidth)) * sx),
                        static_cast<int>((top + static_cast<float>(m_touchZoneHeight)) * sy)),
        colour);
}

void HudWidget::PrintInfo()
{
    // The base widget prints nothing itself; it only passes the call on.
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->PrintInfo();
}

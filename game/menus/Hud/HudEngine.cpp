/*
 * Turns the bytes of HUD resources into widget trees, stacks them as menus and runs the frame over
 * them. A push by resource id builds the tree through the recursive buildNode, puts it on the
 * stack and then calls Init on it. Update pairs touch points with widgets through the slots and
 * advances the top menu. The slots hold plain pointers, so Pop and PopAllUnderRoot empty the ones
 * that point into a tree before giving it up. m_updateDepth decides whether such a tree is deleted
 * at once or waits in m_pending.
 */
#include "menus/Hud/HudEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/DataStream.h"
#include "generic/res/ResStream.h"
#include "menus/Hud/CameraRotatePad.h"
#include "menus/Hud/Hud.h"
#include "menus/Hud/HudMovePad.h"
#include "menus/Hud/HudStructs.h"
#include "menus/Hud/HudWidget.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/IVideoDriver.h"

namespace {

// The driver's batching option, switched on while unused resources are dropped.
constexpr unsigned kBatchingOption = 256;

// The fewest bytes a node takes: the common part with empty names and lists (48 words and the
// five of the save record) and a child count.
constexpr int kMinNodeBytes = (48 + 5) * 4 + 4;

bool sameName(const HudWidget* a, const HudWidget* b)
{
    // Unnamed roots never match: nothing tells two of them apart.
    return a && b && a->GetName() && b->GetName() && std::strcmp(a->GetName(), b->GetName()) == 0;
}

// Compares addresses, not names, and needs a non-null `tree`. PopAllUnderRoot uses it to find the
// touch slots that point into a level.
bool contains(HudWidget* tree, const HudWidget* widget)
{
    if (tree == widget)
        return true;
    for (int k = 0; k < tree->GetChildCount(); ++k) {
        if (contains(tree->GetChild(k), widget))
            return true;
    }
    return false;
}

int bytesLeft(DataStream& stream)
{
    const int position = stream.Tell();
    const int size = stream.Size();
    return position >= 0 && size > position ? size - position : 0;
}

// Reads the descriptor of `Pure` and loads a plain widget from its common part.
template <class Pure>
HudWidget* buildPlain(DataStream& stream, int code, HudEngine* engine, bool& fitted)
{
    // The whole type-specific descriptor is read although the plain widget takes only the common
    // part, because the read must leave the stream on the child count that buildNode reads next.
    Pure descriptor;
    fitted = descriptor.Read(stream);
    if (!fitted)
        return nullptr;
    HudWidget* widget = new HudWidget(code, engine);
    widget->Load(descriptor);
    return widget;
}

}  // namespace

HudEngine::HudEngine() = default;

HudEngine::~HudEngine()
{
    // With the depth raised, removeTop queues the trees instead of deleting them, so no widget
    // destructor runs while other levels are still on the stack.
    ++m_updateDepth;
    while (m_stackCount > 0)
        removeTop();
    --m_updateDepth;
    DestroyPending();
}

HudWidget* HudEngine::GetRoot() const
{
    return m_stackCount > 0 ? m_stack[m_stackCount - 1] : m_stack[0];
}

HudWidget* HudEngine::GetLevel(int index) const
{
    return index >= 0 && index < m_stackCount ? m_stack[index] : nullptr;
}

bool HudEngine::HidesLower(int index) const
{
    return index >= 0 && index < m_stackCount && m_hidesLower[index];
}

HudWidget* HudEngine::FindWidgetByName(const char* name) const
{
    HudWidget* root = GetRoot();
    return root ? root->FindWidgetByName(name) : nullptr;
}

HudWidget* HudEngine::FindWidgetByType(int type) const
{
    HudWidget* root = GetRoot();
    return root ? root->FindWidgetByType(type) : nullptr;
}

TouchScreenBase* HudEngine::ApplicationTouchScreen()
{
    return Application::s_instance ? Application::s_instance->GetTouchScreen() : nullptr;
}

// ---- Building ---------------------------------------------------------------------------------

HudWidget* HudEngine::CreateAndLoadWidget(int resourceId, int arg)
{
    ResStream resource(resourceId);
    DataStream stream(resource, DataStream::ENDIAN_LITTLE);
    if (stream.Size() <= 0) {
        sys::println("HudEngine::CreateAndLoadWidget: resource %d is missing or empty", resourceId);
        return nullptr;
    }
    m_loadingResource = resourceId;
    HudWidget* root = CreateAndLoadWidget(stream, nullptr, arg, 0);
    m_loadingResource = -1;
    return root;
}

HudWidget* HudEngine::CreateAndLoadWidget(DataStream& stream, HudWidget* parent, int arg, int depth)
{
    HudWidget* widget = buildNode(stream, parent, arg, depth);
    // buildNode calls itself rather than this method, so a failure deep in the tree reaches the
    // log once, here, with the text that fail left in m_buildError.
    if (depth == 0 && !widget) {
        if (m_loadingResource >= 0) {
            sys::println("HudEngine::CreateAndLoadWidget: resource %d: %s", m_loadingResource,
                         m_buildError);
        } else {
            sys::println("HudEngine::CreateAndLoadWidget: %s", m_buildError);
        }
    }
    return widget;
}

// A node is stored as its descriptor, which starts with the type code, then a child count, then
// that many nodes of the same form. On failure null goes up and the levels above add no message,
// so m_buildError keeps the innermost reason.
HudWidget* HudEngine::buildNode(DataStream& stream, HudWidget* parent, int arg, int depth)
{
    const int at = stream.Tell();
    if (depth >= kMaxDepth) {
        fail("nodes nested deeper than %d levels at byte %d", kMaxDepth, at);
        return nullptr;
    }
    if (bytesLeft(stream) < 4) {
        fail("no node at byte %d", at);
        return nullptr;
    }
    // Only peeked, since the descriptor's Read starts at this same position and takes the code as
    // well.
    const int code = stream.Peek4();
    bool fitted = true;
    HudWidget* widget = nullptr;
    switch (code) {
    // These codes share the common descriptor. The other codes that build a plain widget need
    // their own descriptor type, because its length decides where the child count is found.
    case 0:
    case 9:
    case 10:
    case 22:
    case 23:
    case 24:
        widget = buildPlain<Structs::HudWidgetPure>(stream, code, this, fitted);
        break;
    case 2:
    case 3:
    case 5:
        widget = buildPad(stream, code, fitted);
        break;
    case 6:
        widget = buildPlain<Structs::HudSettingScrollBarPure>(stream, code, this, fitted);
        break;
    case 7:
        widget = buildPlain<Structs::HudAchievementMenuPure>(stream, code, this, fitted);
        break;
    case 8:
        widget = buildPlain<Structs::HudIGMMenuPure>(stream, code, this, fitted);
        break;
    case 11:
        widget = buildPlain<Structs::HudDialogWidgetPure>(stream, code, this, fitted);
        break;
    case 12:
        widget = buildPlain<Structs::HudIGMInventoryPure>(stream, code, this, fitted);
        break;
    case 13:
        widget = buildPlain<Structs::HudIGMCollectionPure>(stream, code, this, fitted);
        break;
    case 14:
        widget = buildPlain<Structs::HudIGMMapPure>(stream, code, this, fitted);
        break;
    case 15:
        widget = buildPlain<Structs::HudIGMQuestPure>(stream, code, this, fitted);
        break;
    case 16:
        widget = buildPlain<Structs::HudShoppingPure>(stream, code, this, fitted);
        break;
    case 17:
        widget = buildPlain<Structs::HudHeadUpMessagePure>(stream, code, this, fitted);
        break;
    case 18:
        widget = buildPlain<Structs::HudMainMenuPure>(stream, code, this, fitted);
        break;
    case 19:
        widget = buildPlain<Structs::HudNumCounterWidgetPure>(stream, code, this, fitted);
        break;
    case 20:
        widget = buildPlain<Structs::HudAirShipMenuPure>(stream, code, this, fitted);
        break;
    case 21:
        widget = buildPlain<Structs::HudHpBarPure>(stream, code, this, fitted);
        break;
    case 25:
        widget = buildPlain<Structs::HudAboutMenuPure>(stream, code, this, fitted);
        break;
    case 26:
        widget = buildPlain<Structs::HudHelpViewerPure>(stream, code, this, fitted);
        break;
    default:
        // 1, 4 and unknown codes build nothing, and their children have no parent to join.
        fail("type code %d at byte %d builds no widget", code, at);
        return nullptr;
    }
    if (!fitted || !widget) {
        delete widget;
        fail("the descriptor of type code %d at byte %d does not fit the resource", code, at);
        return nullptr;
    }
    (void)parent;

    const int countAt = stream.Tell();
    // With fewer than four bytes left the count becomes -1, which the next test refuses along with
    // negative counts from the stream. kMinNodeBytes is 53 * 4 + 4 = 216, so with 1000 bytes left
    // after the count at most 1000 / 216 = 4 children are accepted.
    const int count = bytesLeft(stream) >= 4 ? stream.ReadInt() : -1;
    // Every child takes at least kMinNodeBytes, so a count past that cannot be right.
    if (count < 0 || count > bytesLeft(stream) / kMinNodeBytes) {
        delete widget;
        fail("child count %d at byte %d does not fit the resource", count, countAt);
        return nullptr;
    }
    for (int k = 0; k < count; ++k) {
        HudWidget* child = buildNode(stream, widget, arg, depth + 1);
        if (!child) {
            delete widget;
            return nullptr;
        }
        // Too many children do not fail the tree. The extra child has been read in full by now, so
        // the stream stands at the next sibling; with a count of 34, children 32 and 33 are
        // dropped.
        if (widget->GetChildCount() >= kMaxChildren) {
            sys::println("HudEngine::CreateAndLoadWidget: widget \"%s\" holds %d children; "
                         "child %d dropped",
                         widget->GetName() ? widget->GetName() : "", kMaxChildren, k);
            delete child;
            continue;
        }
        widget->AddChild(*child);
    }
    return widget;
}

HudWidget* HudEngine::buildPad(DataStream& stream, int code, bool& fitted)
{
    Structs::HudMovePadPure descriptor;
    fitted = descriptor.Read(stream);
    if (!fitted)
        return nullptr;
    if (code == 3) {
        HudMovePad* pad = new HudMovePad(code, this);
        // The cast selects the overload that also takes the knob name and the radii. The
        // descriptor is local to this method, so the pad has to keep its own copy of the name.
        pad->Load(static_cast<const Structs::HudMovePadBasePure&>(descriptor));
        return pad;
    }
    // The knob (2) and the camera pad (5) use the common part only.
    HudWidget* widget = code == 5 ? new CameraRotatePad(code, this) : new HudWidget(code, this);
    widget->Load(descriptor);
    return widget;
}

void HudEngine::fail(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(m_buildError, sizeof m_buildError, format, arguments);
    va_end(arguments);
}

// ---- The stack --------------------------------------------------------------------------------

int HudEngine::Push(int resourceId, bool keepLowerVisible, int arg)
{
    m_clickLock = false;
    // Tested before building, so a full stack costs no read of the resource.
    if (m_stackCount >= kMaxStack) {
        sys::println("HudEngine::Push: the menu stack holds %d levels; resource %d not pushed",
                     kMaxStack, resourceId);
        return 0;
    }
    HudWidget* root = CreateAndLoadWidget(resourceId, arg);
    if (!root)
        return 0;
    // The name is known only once the tree is built, so a repeated menu is built and given up
    // again. The same name further down the stack does not stop the push.
    if (m_stackCount > 0 && sameName(root, GetRoot())) {
        destroyLater(root);
        return 0;
    }
    return Push(root, keepLowerVisible);
}

int HudEngine::Push(HudWidget* root, bool keepLowerVisible)
{
    if (!root)
        return 0;
    if (m_stackCount >= kMaxStack) {
        sys::println("HudEngine::Push: the menu stack holds %d levels; \"%s\" not pushed",
                     kMaxStack, root->GetName() ? root->GetName() : "");
        destroyLater(root);
        return 0;
    }
    m_clickLock = false;
    // Each lower level loses its touch and widget state even when it stays visible.
    // keepLowerVisible does not show a level that was already hidden.
    for (int level = 0; level < m_stackCount; ++level) {
        HudWidget* lower = m_stack[level];
        if (!keepLowerVisible)
            lower->SetVisible(false);
        lower->RestAllTouchInfo();
        lower->ResetAllState();
    }
    // The tree goes on the stack before Init, because Init may look widgets up through
    // FindWidgetByName, which searches the top level; HudMovePad finds its knob this way.
    m_stack[m_stackCount] = root;
    m_hidesLower[m_stackCount] = !keepLowerVisible;
    ++m_stackCount;
    root->Init();
    root->SetContext(context());
    return 1;
}

int HudEngine::Switch(int resourceId, bool keepLowerVisible, int arg)
{
    const int result = Push(resourceId, keepLowerVisible, arg);
    // The lower levels go even when the push is refused: with A below B and a refused push, B
    // alone remains and the result is 0.
    PopAllUnderRoot();
    return result;
}

void HudEngine::Pop()
{
    m_clickLock = false;
    // The slots are emptied first, while the widgets they point to still exist; after removeTop
    // the tree may already be deleted.
    UnmapAllTouch();
    if (m_stackCount == 0)
        return;
    removeTop();
    showFromTop();
    dropUnusedResources();
}

void HudEngine::PopAll()
{
    while (m_stackCount > 0)
        Pop();
}

void HudEngine::PopAllUnderRoot()
{
    if (m_stackCount <= 1)
        return;
    HudWidget* top = m_stack[m_stackCount - 1];
    for (int level = m_stackCount - 2; level >= 0; --level) {
        HudWidget* lower = m_stack[level];
        m_stack[level] = nullptr;
        // Only slots that point into the level being given up are emptied, so a finger held on the
        // top menu keeps its widget.
        for (TouchSlot& slot : m_slots) {
            if (slot.widget && contains(lower, slot.widget)) {
                slot.widget->ResetTouchInfo();
                slot = TouchSlot();
            }
        }
        destroyLater(lower);
    }
    // At least two levels were present, so this index is not 0. The hide flag moves with its menu
    // and is copied before the loop clears the others.
    m_stack[m_stackCount - 1] = nullptr;
    m_stack[0] = top;
    m_hidesLower[0] = m_hidesLower[m_stackCount - 1];
    for (int level = 1; level < kMaxStack; ++level)
        m_hidesLower[level] = false;
    m_stackCount = 1;
    dropUnusedResources();
}

void HudEngine::removeTop()
{
    --m_stackCount;
    HudWidget* root = m_stack[m_stackCount];
    m_stack[m_stackCount] = nullptr;
    m_hidesLower[m_stackCount] = false;
    destroyLater(root);
}

// Shows the top and the levels under it, down to the first one that hides its lower levels. If
// level 2 hides nothing and level 1 does, 2 and 1 are shown and 0 is left alone.
void HudEngine::showFromTop()
{
    if (m_stackCount == 0)
        return;
    m_stack[m_stackCount - 1]->SetVisible(true);
    for (int level = m_stackCount - 2; level >= 0; --level) {
        if (m_hidesLower[level + 1])
            break;
        m_stack[level]->SetVisible(true);
    }
}

void HudEngine::destroyLater(HudWidget* root)
{
    if (!root)
        return;
    if (m_updateDepth > 0) {
        // A widget of this tree may be running: it goes when the update is over.
        m_pending.push_back(root);
        return;
    }
    delete root;
}

void HudEngine::DestroyPending()
{
    // Each tree leaves the list before it is deleted, so a destructor that queues another tree or
    // comes back here cannot meet the same pointer twice.
    while (!m_pending.empty()) {
        HudWidget* root = m_pending.back();
        m_pending.pop_back();
        delete root;
    }
}

void HudEngine::EndDeferDestroy()
{
    // The depth never goes below 0. When the facade begins (1) and Update runs inside (2), the end
    // of Update brings it to 1, and the trees wait for the facade's own end.
    if (m_updateDepth > 0)
        --m_updateDepth;
    if (m_updateDepth == 0)
        DestroyPending();
}

void HudEngine::dropUnusedResources()
{
    talvek::video::IVideoDriver* driver =
        Application::s_instance ? Application::s_instance->GetVideoDriver() : nullptr;
    if (!driver)
        return;
    // The option is read first so that its earlier state can be restored. The null material
    // replaces the one last set before removeUnused runs.
    const bool batching = driver->getOption(kBatchingOption);
    driver->setMaterial(boost::intrusive_ptr<talvek::video::CMaterial>(), 255, nullptr);
    driver->setOption(kBatchingOption, true);
    driver->removeUnused();
    driver->setOption(kBatchingOption, batching);
}

HudWidget::Context HudEngine::context() const
{
    HudWidget::Context origin;
    origin.x = m_contextX;
    origin.y = m_contextY;
    return origin;
}

// ---- The frame --------------------------------------------------------------------------------

void HudEngine::Update(int dt)
{
    // Menus popped from here to EndDeferDestroy stay allocated until then. CheckNeedPop comes
    // before the touch work, so a menu closed by it takes no part in the rest of the frame.
    ++m_updateDepth;
    CheckNeedPop();
    const HudWidget::Context origin = context();
    for (int level = 0; level < m_stackCount; ++level)
        m_stack[level]->SetContext(origin);

    if (TouchScreenBase* touchScreen = GetTouchScreen()) {
        // Copied first: widgets answering a mapping may reset the touch screen.
        m_points.clear();
        for (auto it = touchScreen->GetTouchListBegin(); it != touchScreen->GetTouchListEnd();
             ++it) {
            const TouchScreenBase::_TouchPointInfo& info = it->second;
            m_points.push_back({static_cast<int>(info.id), info.x, info.y, info.down});
        }
        for (const Point& point : m_points) {
            if (!point.down) {
                UnmapTouch(point.id);
                continue;
            }
            const bool mapped = IsTouchMapped(point.id);
            HudWidget* hit = CollideCursor(point.x, point.y, mapped);
            // A mapped finger that hits nothing keeps its widget, so a drag may leave the widget's
            // area without letting go.
            if (!hit)
                continue;
            if (mapped)
                RemapTouch(point.id, hit);
            else
                MapTouch(point.id, hit);
        }
    }

    if (m_stackCount > 0)
        m_stack[m_stackCount - 1]->Update(dt);
    EndDeferDestroy();
}

void HudEngine::Render()
{
    // Level 0 is drawn first, so upper menus come out over the lower ones that are still visible.
    for (int level = 0; level < m_stackCount; ++level) {
        if (m_stack[level]->IsVisible())
            m_stack[level]->Render();
    }
}

void HudEngine::CheckNeedPop()
{
    if (m_endInfo && Hud::s_pInstance)
        Hud::s_pInstance->EndShowInfo();
}

// ---- Touch slots ------------------------------------------------------------------------------

bool HudEngine::MapTouch(int id, HudWidget* widget)
{
    // Takes the first free slot and does not look for an id that is already mapped; Update asks
    // IsTouchMapped first. With all four slots taken, a fifth finger gets false and is tried again
    // next frame.
    for (TouchSlot& slot : m_slots) {
        if (slot.id != -1)
            continue;
        slot.id = id;
        slot.widget = widget;
        if (widget) {
            widget->UpdateTouchInfo(0);
            widget->StoreTouchStartPosition();
        }
        return true;
    }
    return false;
}

// Hands a finger over when it slides from one widget to another. The new widget starts its touch
// first, and the old one no longer holds this slot when its OnTouchUp runs.
bool HudEngine::RemapTouch(int id, HudWidget* widget)
{
    for (TouchSlot& slot : m_slots) {
        if (slot.id != id || id == -1)
            continue;
        if (slot.widget == widget)
            return false;
        HudWidget* previous = slot.widget;
        slot.widget = widget;
        if (widget) {
            widget->UpdateTouchInfo(0);
            widget->StoreTouchStartPosition();
        }
        if (previous) {
            previous->UpdateTouchInfo(0);
            previous->ResetTouchInfo();
            previous->OnTouchUp();
        }
        return true;
    }
    return false;
}

// The slot is emptied before ResetTouchInfo, so a lookup made by the widget no longer finds this
// finger. OnTouchUp is not called here, unlike in RemapTouch.
void HudEngine::UnmapTouch(int id)
{
    for (TouchSlot& slot : m_slots) {
        if (slot.id != id || id == -1)
            continue;
        HudWidget* widget = slot.widget;
        slot = TouchSlot();
        if (widget)
            widget->ResetTouchInfo();
    }
}

// A null widget selects the slots mapped without one and frees their ids. Otherwise several
// fingers may hold the same widget, so all its slots are emptied before the single reset.
void HudEngine::UnmapTouch(HudWidget* widget)
{
    bool held = false;
    for (TouchSlot& slot : m_slots) {
        if (!widget) {
            if (!slot.widget)
                slot.id = -1;
            continue;
        }
        if (slot.widget == widget) {
            slot = TouchSlot();
            held = true;
        }
    }
    if (held)
        widget->ResetTouchInfo();
}

void HudEngine::UnmapAllTouch()
{
    for (TouchSlot& slot : m_slots) {
        HudWidget* widget = slot.widget;
        slot = TouchSlot();
        if (widget)
            widget->ResetTouchInfo();
    }
}

bool HudEngine::IsTouchMapped(int id) const
{
    for (const TouchSlot& slot : m_slots) {
        if (slot.id == id && id != -1)
            return true;
    }
    return false;
}

// Reached from GetTouchPointInfo with a slot whose widget is not null, which is why the widget is
// used below without a test.
const TouchScreenBase::_TouchPointInfo* HudEngine::touchPointOfSlot(TouchSlot& slot)
{
    TouchScreenBase* touchScreen = GetTouchScreen();
    if (slot.id == -1 || !touchScreen)
        return nullptr;
    const TouchScreenBase::_TouchPointInfo* info = touchScreen->getTouchPointInfo(slot.id);
    if (!info) {
        // The point left the touch screen without a release this engine saw.
        HudWidget* widget = slot.widget;
        slot = TouchSlot();
        widget->ResetTouchInfo();
    }
    return info;
}

// Only the top tree is tested, so a menu still visible below it takes no new touches.
HudWidget* HudEngine::CollideCursor(int x, int y, bool alreadyMapped)
{
    if (m_stackCount == 0)
        return nullptr;
    return m_stack[m_stackCount - 1]->CollideTouchPoint(
        ToHUDControlCoordinates(talvek::core::position2d<int>(x, y)), alreadyMapped);
}

int HudEngine::GetSlotTouchId(int slot) const
{
    return slot >= 0 && slot < kTouchSlots ? m_slots[slot].id : -1;
}

HudWidget* HudEngine::GetSlotWidget(int slot) const
{
    return slot >= 0 && slot < kTouchSlots ? m_slots[slot].widget : nullptr;
}

// ---- Coordinates and logs ---------------------------------------------------------------------

talvek::core::position2d<float>
HudEngine::ToHUDControlCoordinates(talvek::core::position2d<int> point)
{
    return talvek::core::position2d<float>(static_cast<float>(point.X),
                                           static_cast<float>(point.Y));
}

talvek::core::vector2d<float> HudEngine::GetVectorBetween(const talvek::core::position2d<float>& a,
                                                          const talvek::core::position2d<float>& b)
{
    return talvek::core::vector2d<float>(b.X - a.X, b.Y - a.Y);
}

void HudEngine::Move(talvek::core::position2d<float>& point,
                     const talvek::core::vector2d<float>& by)
{
    point.X += by.X;
    point.Y += by.Y;
}

void HudEngine::PrintAllStack() const
{
    sys::println("Print All Widget Start");
    // Walks all 16 slots rather than the used ones, so the levels above the top are listed as
    // NULL.
    for (int level = kMaxStack - 1; level >= 0; --level) {
        HudWidget* root = m_stack[level];
        if (!root) {
            sys::println("Stack is NULL    %d", level);
            continue;
        }
        sys::println("  Widget Stack Start   %d", level);
        root->PrintInfo();
        sys::println("  Widget Stack Finish   %d", level);
    }
    sys::println("Print All Widget Finish");
}

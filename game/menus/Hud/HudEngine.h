// The widget engine: builds widget trees from HUD resources, keeps them on a menu stack of at
// most 16 levels (the top is the current menu), maps touch points to widgets of the top menu in
// four touch slots, and updates the top menu and renders every visible level once a frame.
//
// Ownership: the engine owns every root on its stack (and so every widget of their trees); the
// touch slots only refer to widgets. The HUD facade owns the engine.
// Threads: the game thread only, inside the facade's update and render.
// Failure: a resource that does not hold a sound tree builds nothing, with one log line naming
// the resource, the type code and the byte offset; pushing it then gives 0, as does a push that
// finds the stack full or the same root name on top.
//
// Popping a menu while one of its widgets runs (a widget script popping its own menu) takes the
// level off the stack at once; its tree is destroyed at the next safe point, after the current
// engine update or right away when no update is running.
#pragma once

#include <vector>

#include "generic/io/TouchScreen/TouchScreenBase.h"
#include "menus/Hud/HudWidget.h"
#include "talvek/core/position2d.h"
#include "talvek/core/vector2d.h"

class DataStream;

class HudEngine {
public:
    static constexpr int kMaxStack = 16;
    static constexpr int kTouchSlots = 4;
    // Nodes nested deeper than this make the resource fail (the resources nest a few levels).
    static constexpr int kMaxDepth = 64;
    // Children a widget holds; further children are read and dropped.
    static constexpr int kMaxChildren = 32;

    HudEngine();
    virtual ~HudEngine();
    HudEngine(const HudEngine&) = delete;
    HudEngine& operator=(const HudEngine&) = delete;

    virtual void Update(int dt);
    virtual void Render();

    // Builds the tree of a HUD resource and pushes it; 0 when it was refused (no tree, the
    // stack full, or the same root name as the current top), else the result of the push of
    // the tree. The last argument is carried into the builder and has no effect.
    int Push(int resourceId, bool keepLowerVisible, int arg);
    // Takes the tree over (destroyed when the push is refused); 0 when refused (null, stack
    // full), else 1.
    int Push(HudWidget* root, bool keepLowerVisible);
    // Push, then keep only the top.
    int Switch(int resourceId, bool keepLowerVisible, int arg);
    void Pop();
    void PopAll();
    void PopAllUnderRoot();
    int Size() const { return m_stackCount; }
    bool IsEmpty() const { return m_stackCount == 0; }
    // The top; with an empty stack the bottom slot, which is empty (null).
    HudWidget* GetRoot() const;
    // Level `index` from the bottom; null outside the stack.
    HudWidget* GetLevel(int index) const;
    bool HidesLower(int index) const;

    HudWidget* FindWidgetByName(const char* name) const;
    HudWidget* FindWidgetByType(int type) const;

    // Opens the resource and builds one tree; null (a log line) when it holds none.
    HudWidget* CreateAndLoadWidget(int resourceId, int arg);
    // Builds one node and its subtree from the stream's position; null (a log line) when the
    // bytes do not hold a sound tree. `parent` is the widget the node will be appended to (may
    // be null), `depth` its nesting level (0 for a root).
    HudWidget* CreateAndLoadWidget(DataStream& stream, HudWidget* parent, int arg, int depth);

    // Touch slots.
    bool MapTouch(int id, HudWidget* widget);
    bool RemapTouch(int id, HudWidget* widget);
    void UnmapTouch(int id);
    void UnmapTouch(HudWidget* widget);
    void UnmapAllTouch();
    bool IsTouchMapped(int id) const;
    // The touch screen's record of the slot held by `widget`; null when it holds none.
    const TouchScreenBase::_TouchPointInfo* GetTouchPointInfo(HudWidget* widget)
    {
        // Inline up to the slot search: every widget asks each frame, and most hold no slot.
        for (TouchSlot& slot : m_slots)
            if (slot.widget == widget && widget)
                return touchPointOfSlot(slot);
        return nullptr;
    }
    HudWidget* CollideCursor(int x, int y, bool alreadyMapped);
    int GetSlotTouchId(int slot) const;
    HudWidget* GetSlotWidget(int slot) const;

    // The pushed info dialog ended: lets the facade close it.
    void CheckNeedPop();
    bool GetEndInfo() const { return m_endInfo; }
    void SetEndInfo(bool value) { m_endInfo = value; }
    bool IsClickLocked() const { return m_clickLock; }
    void SetClickLock(bool value) { m_clickLock = value; }

    // Touch points already arrive in HUD units: these convert nothing but the type.
    static talvek::core::position2d<float>
    ToHUDControlCoordinates(talvek::core::position2d<int> point);
    static float ToHUDControlX(int x) { return static_cast<float>(x); }
    static float ToHUDControlY(int y) { return static_cast<float>(y); }
    static talvek::core::vector2d<float> GetVectorBetween(const talvek::core::position2d<float>& a,
                                                          const talvek::core::position2d<float>& b);
    static void Move(talvek::core::position2d<float>& point,
                     const talvek::core::vector2d<float>& by);

    void PrintAllStack() const;

    // Destroys the trees popped while an update ran; the engine does so itself when its
    // outermost update ends.
    void DestroyPending();
    // Holds back the destruction of popped trees from outside the engine's update (the facade
    // runs widget scripts around it); nests with the update, the outermost end destroys them.
    void BeginDeferDestroy() { ++m_updateDepth; }
    void EndDeferDestroy();

    // The touch screen the engine reads; the application's when none was set.
    void SetTouchScreen(TouchScreenBase* touchScreen) { m_touchScreen = touchScreen; }
    // Inline: every widget asks for it several times a frame.
    TouchScreenBase* GetTouchScreen() const
    {
        return m_touchScreen ? m_touchScreen : ApplicationTouchScreen();
    }

private:
    struct TouchSlot {
        int id = -1;
        HudWidget* widget = nullptr;
    };
    struct Point {
        int id;
        int x;
        int y;
        bool down;
    };

    static TouchScreenBase* ApplicationTouchScreen();
    const TouchScreenBase::_TouchPointInfo* touchPointOfSlot(TouchSlot& slot);
    HudWidget* buildNode(DataStream& stream, HudWidget* parent, int arg, int depth);
    HudWidget* buildPad(DataStream& stream, int code, bool& fitted);
    // Notes why the tree being built fails; the root's builder logs it once.
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    HudWidget::Context context() const;

    void showFromTop();
    void removeTop();
    void dropUnusedResources();
    void destroyLater(HudWidget* root);

    int m_stackCount = 0;
    HudWidget* m_stack[kMaxStack] = {};
    bool m_hidesLower[kMaxStack] = {};
    // The origin every root gets: (0, 0).
    float m_contextX = 0.f;
    float m_contextY = 0.f;
    TouchSlot m_slots[kTouchSlots];
    bool m_endInfo = false;
    bool m_clickLock = false;

    TouchScreenBase* m_touchScreen = nullptr;
    // Trees popped while the engine update ran, destroyed when it ends.
    std::vector<HudWidget*> m_pending;
    int m_updateDepth = 0;
    // The frame's touch points, copied out of the touch screen.
    std::vector<Point> m_points;
    int m_loadingResource = -1;
    char m_buildError[160] = {};
};

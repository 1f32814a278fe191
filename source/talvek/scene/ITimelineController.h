// The time controller of an animator: plays the current range (a clip of the file's clip library,
// or a range set explicitly) at a scale, looping or holding at the end, and calls the end callback
// when the end of the range is reached. The animator forwards its clip operations here and hands
// the range to its events manager. Times are milliseconds. Renderer thread only.
#pragma once

#include "talvek/scene/ITimeController.h"

namespace talvek {
namespace scene {

class ITimelineController : public ITimeController {
public:
    using EndCallback = void (*)(ITimelineController* controller, void* user);

    virtual void jumpTo(int time) { CurrentTime = time; }
    virtual void setClip(int index) = 0;
    // The index of the clip selected; -1, nothing changed, when no clip has that name.
    virtual int setClip(const char* name) = 0;
    // -1 when no clip has that name.
    virtual int getClipIndex(const char* name) const = 0;
    virtual int getClipCount() const = 0;
    virtual int getClipStart(int index) const = 0;
    virtual int getClipEnd(int index) const = 0;
    virtual int getClipLength(int index) const = 0;
    virtual int getCurrentClipStart() const = 0;
    virtual int getCurrentClipEnd() const = 0;
    virtual int getCurrentClipLength() const = 0;
    virtual int getCurrentClipIndex() const = 0;
    virtual const char* getClipName(int index) const = 0;
    virtual void setLoop(bool loop) = 0;
    virtual bool getLoop() const { return false; }
    virtual void setScale(float scale) { (void)scale; }
    virtual float getScale() const { return 1.0f; }
    // With `jump`, the time goes back to the range's start.
    virtual void setRange(int start, int end, bool jump) = 0;

    // Null: no notification.
    EndCallback OnEnd = nullptr;
    void* OnEndUserData = nullptr;
    int RangeStart = 0;
    int RangeEnd = 0;
};

}  // namespace scene
}  // namespace talvek

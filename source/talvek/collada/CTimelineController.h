// The timeline controller of a scene-node animator: advances the animation time by the elapsed
// device time times the scale, inside the current clip of the file's clip library (not owned: it
// lives in the resource file the animator keeps loaded) or inside the range set without one.
// Single-precision seconds carry the time between updates, as the animation data expects.
// Renderer thread only.
#pragma once

#include "talvek/collada/SCollada.h"
#include "talvek/scene/ITimelineController.h"

namespace talvek {
namespace collada {

class CTimelineController : public scene::ITimelineController {
public:
    // One reference for the creator; looping, scale 1, no clip library.
    CTimelineController() = default;

    void update(int deviceTime) override;
    void jumpTo(int time) override;
    void setClip(int index) override;
    int setClip(const char* name) override;
    int getClipIndex(const char* name) const override;
    int getClipCount() const override;
    int getClipStart(int index) const override;
    int getClipEnd(int index) const override;
    int getClipLength(int index) const override;
    int getCurrentClipStart() const override;
    int getCurrentClipEnd() const override;
    int getCurrentClipLength() const override;
    int getCurrentClipIndex() const override;
    const char* getClipName(int index) const override;
    void setLoop(bool loop) override { m_loop = loop; }
    bool getLoop() const override { return m_loop; }
    // A scale that is not finite is kept (and logged); the time stands while it lasts.
    void setScale(float scale) override;
    float getScale() const override { return m_scale; }
    void setRange(int start, int end, bool jump) override;

    // The range in milliseconds alone, the seconds untouched.
    void init(int start, int end);
    // Null, or a library without clips: ranges come from setRange.
    void setClipLibrary(const SLibraryAnimationClips* clips) { m_clips = clips; }
    const SLibraryAnimationClips* getClipLibrary() const { return m_clips; }
    bool isEndReached() const { return m_endReached; }

private:
    // Null outside the library.
    const SAnimationClip* getClip(int index) const;
    void notifyEnd();
    void setCurrentTimeFromSeconds();

    bool m_loop = true;
    float m_rangeStartSeconds = 0;
    float m_rangeLengthSeconds = 0;
    float m_lastDeviceTime = 0;
    float m_timeSeconds = 0;
    float m_scale = 1.0f;
    const SLibraryAnimationClips* m_clips = nullptr;
    int m_currentClipIndex = 0;
    bool m_endReached = false;
    bool m_started = false;
};

}  // namespace collada
}  // namespace talvek

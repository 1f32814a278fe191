// One linear fade (master, group, emitter gain, emitter state and pitch fades share the rule).
#pragma once

namespace sonvel {

struct Fade {
    float start = 0.0f;
    float target = 1.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    bool done = false;

    // One update: elapsed grows while below the duration, otherwise the fade is done.
    void Step(float dt)
    {
        if (elapsed < duration)
            elapsed += dt;
        else
            done = true;
    }
    float Value() const
    {
        if (elapsed >= duration)
            return target;
        return duration > 0 ? start + elapsed * (target - start) / duration : start;
    }
    // A new fade from the current value. A duration that is not a number counts as 0.
    void Start(float newTarget, float newDuration)
    {
        start = Value();
        target = newTarget;
        elapsed = 0;
        duration = newDuration == newDuration ? newDuration : 0.0f;
        done = false;
    }
    // From a given value.
    void Set(float from, float to, float newElapsed, float newDuration, bool isDone)
    {
        start = from;
        target = to;
        elapsed = newElapsed;
        duration = newDuration;
        done = isDone;
    }
    float Remaining() const { return duration - elapsed; }
};

}  // namespace sonvel

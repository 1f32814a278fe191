// The game camera of a chapter, as far as the world core drives it: the world manager gives it
// each world's camera tracks and animations and removes them with the world, re-initialises the
// hero camera and updates it every frame. Until the camera itself arrives, the manager records
// those calls in order (one text each) for whoever checks them. One per world manager, which
// owns it; s_instance names the newest. Renderer thread only.
#pragma once

#include <string>
#include <vector>

class WorldManager;

class CameraManager {
public:
    static CameraManager* s_instance;
    static constexpr float kNear = 10.0f;
    static constexpr float kFar = 6500.0f;

    explicit CameraManager(WorldManager& worldManager);
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    void AddCameraTrack(int res, int worldId);
    void AddCameraAnim(int res, int worldId);
    // Drops every track and animation of that world.
    void RemoveCamera(int worldId);
    void InitMCCam();
    void Update(int dt);
    // The near plane stays 10 whatever is asked.
    void SetCamNear(float);
    void SetCamFar(float far);
    float GetCamNear() const { return m_near; }
    float GetCamFar() const { return m_far; }
    // Shakes for `duration` ms (-1: 200) at `speed` units a second (-1: 200) up to `amplitude`
    // (-1: 10), only while the world runs at the normal time scale: never during slow motion.
    void ShakeCamera(int duration, int speed, int amplitude);
    void StopShakeCamera();
    int GetShakeTimeLeft() const { return m_shakeTimeLeft; }
    float GetShakeSpeed() const { return m_shakeSpeed; }
    float GetShakeAmplitude() const { return m_shakeAmplitude; }

    // Tracks and animations kept for that world.
    int GetTrackCount(int worldId) const;
    int GetAnimCount(int worldId) const;

    // The calls so far: "AddCameraTrack <res> <world>", "AddCameraAnim <res> <world>",
    // "RemoveCamera <world>", "InitMCCam", "Update <dt>", "SetCamFar <far>",
    // "ShakeCamera <duration> <speed> <amplitude>" (defaults resolved; only shakes that start),
    // "StopShakeCamera".
    const std::vector<std::string>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

private:
    struct Entry {
        int res;
        int worldId;
    };

    void record(std::string call);

    WorldManager* m_worldManager;
    float m_near = kNear;
    float m_far = kFar;
    std::vector<Entry> m_tracks;
    std::vector<Entry> m_anims;
    int m_shakeTimeLeft = 0;
    float m_shakeSpeed = 0;
    float m_shakeAmplitude = 0;
    std::vector<std::string> m_calls;
};

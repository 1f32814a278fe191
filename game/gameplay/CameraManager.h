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
    // Tracks and animations kept for that world.
    int GetTrackCount(int worldId) const;
    int GetAnimCount(int worldId) const;

    // The calls so far: "AddCameraTrack <res> <world>", "AddCameraAnim <res> <world>",
    // "RemoveCamera <world>", "InitMCCam", "Update <dt>", "SetCamFar <far>".
    const std::vector<std::string>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

private:
    struct Entry {
        int res;
        int worldId;
    };

    void record(std::string call);

    float m_near = kNear;
    float m_far = kFar;
    std::vector<Entry> m_tracks;
    std::vector<Entry> m_anims;
    std::vector<std::string> m_calls;
};

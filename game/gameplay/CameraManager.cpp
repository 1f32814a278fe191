/*
 * Keeps camera tracks and animations in two lists tagged with their world id, along with the plane
 * and shake settings. Calls change these values first and then append a text to m_calls, with the
 * values as resolved. SetCamNear and a shake refused by the time scale leave no text.
 */
#include "gameplay/CameraManager.h"

#include <algorithm>
#include <cstdio>

#include "gameplay/WorldManager.h"

CameraManager* CameraManager::s_instance = nullptr;

namespace {

template <class Entries> int countOf(const Entries& entries, int worldId)
{
    return static_cast<int>(std::count_if(
        entries.begin(), entries.end(), [worldId](const auto& e) { return e.worldId == worldId; }));
}

// Keeps the order of the other worlds' entries; an unknown id removes nothing.
template <class Entries> void removeOf(Entries& entries, int worldId)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [worldId](const auto& e) { return e.worldId == worldId; }),
                  entries.end());
}

std::string callText(const char* name, int a)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", name, a);
    return text;
}

std::string callText(const char* name, int a, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %d %d", name, a, b);
    return text;
}

constexpr int kDefaultShakeTime = 200;
constexpr int kDefaultShakeSpeed = 200;
constexpr int kDefaultShakeAmplitude = 10;

}  // namespace

CameraManager::CameraManager(WorldManager& worldManager) : m_worldManager(&worldManager)
{
    s_instance = this;
}

CameraManager::~CameraManager()
{
    // A newer manager may have taken the pointer: when A is destroyed after B was created,
    // s_instance must go on naming B.
    if (s_instance == this)
        s_instance = nullptr;
}

void CameraManager::AddCameraTrack(int res, int worldId)
{
    m_tracks.push_back({res, worldId});
    record(callText("AddCameraTrack", res, worldId));
}

void CameraManager::AddCameraAnim(int res, int worldId)
{
    m_anims.push_back({res, worldId});
    record(callText("AddCameraAnim", res, worldId));
}

void CameraManager::RemoveCamera(int worldId)
{
    removeOf(m_tracks, worldId);
    removeOf(m_anims, worldId);
    // Recorded even when the world had no entries.
    record(callText("RemoveCamera", worldId));
}

void CameraManager::InitMCCam()
{
    record("InitMCCam");
}

void CameraManager::Update(int dt)
{
    record(callText("Update", dt));
}

void CameraManager::SetCamNear(float)
{
    m_near = kNear;
}

void CameraManager::SetCamFar(float far)
{
    m_far = far;
    char text[64];
    // The text drops the fraction, so 6500.5 is recorded as 6500, while m_far keeps it.
    std::snprintf(text, sizeof text, "SetCamFar %d", static_cast<int>(far));
    record(text);
}

void CameraManager::ShakeCamera(int duration, int speed, int amplitude)
{
    // A shake would jolt the slow-motion shot.
    if (m_worldManager->m_timeScale != 1.0f)
        return;
    // Each -1 is resolved on its own, so ShakeCamera(-1, 50, -1) stores and records 200 50 10. A
    // new shake replaces the values of a running one.
    m_shakeTimeLeft = duration == -1 ? kDefaultShakeTime : duration;
    m_shakeSpeed = static_cast<float>(speed == -1 ? kDefaultShakeSpeed : speed);
    m_shakeAmplitude = static_cast<float>(amplitude == -1 ? kDefaultShakeAmplitude : amplitude);
    char text[96];
    std::snprintf(text, sizeof text, "ShakeCamera %d %d %d", m_shakeTimeLeft,
                  static_cast<int>(m_shakeSpeed), static_cast<int>(m_shakeAmplitude));
    record(text);
}

void CameraManager::StopShakeCamera()
{
    // Only the time is cleared; speed and amplitude keep their last values.
    m_shakeTimeLeft = 0;
    record("StopShakeCamera");
}

int CameraManager::GetTrackCount(int worldId) const
{
    return countOf(m_tracks, worldId);
}

int CameraManager::GetAnimCount(int worldId) const
{
    return countOf(m_anims, worldId);
}

void CameraManager::record(std::string call)
{
    m_calls.push_back(std::move(call));
}

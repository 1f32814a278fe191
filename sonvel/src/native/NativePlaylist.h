// One playlist of a native music file: its elements (each plays one segment) partitioned into
// segment groups that hand them out; the playlist runs through its groups one after another or
// in turns and loops a set number of times. Owned by a NativePlaylistsManager; used on the
// thread that decodes.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "native/NativeFormat.h"
#include "native/SegmentGroup.h"

namespace sonvel {

// What the player plays next.
struct PlaylistElement {
    int32_t segmentIndex = -1;  // -1 = none
    int32_t type = 0;           // 0 from the file; the rule type when a transition chose it
    int32_t startFlag = 0;      // 1 = from the segment's beginning, other = from its entry cue
    int32_t postExitFlag = 0;
    int32_t playCount = 1;

    void Reset() { *this = PlaylistElement(); }
};

class NativePlaylist {
public:
    explicit NativePlaylist(const PlaylistInfos& info);
    ~NativePlaylist();
    NativePlaylist(const NativePlaylist&) = delete;
    NativePlaylist& operator=(const NativePlaylist&) = delete;

    // A copy of elements, groups and state; null without memory.
    NativePlaylist* Clone() const;

    // Appends a random (select mode non-zero) or sequential group.
    void AddGroup(const GroupInfos& info);
    // Appends the element and gives its position to the named group (the caller checks that
    // the group exists).
    void AddPlaylistElement(const PlaylistElementInfos& info);

    // Takes the next element; null when the playlist has run out.
    const PlaylistElement* GetPlaylistElement();
    // The element at a position; null when no loops remain or the position is out of range.
    const PlaylistElement* GetPlaylistElement(int position) const;
    const PlaylistElement* GetCurrentElement() const;
    // What GetPlaylistElement would take next, without taking it; null when nothing follows.
    const PlaylistElement* PeekAtNextElement();
    void Reset();
    // Undoes the last take.
    void SetToPreviousState();
    // Takes over the position and every group's state of a playlist of the same shape.
    void SetState(const NativePlaylist& other);

    bool IsValid() const { return m_valid != 0; }
    int GetGroupCount() const { return m_groups.Count(); }
    int GetElementCount() const { return m_elements.Count(); }
    const SegmentGroup* GetGroup(int index) const { return m_groups[index]; }
    int GetGroupMode() const { return m_groupMode; }
    int GetLoopCount() const { return m_loopCount; }

private:
    static int CountDown(int value) { return value > 0 ? value - 1 : value; }
    // More passes remain after this one (a negative count never runs out).
    bool MoreThanOneLoopRemains() const { return m_remainingLoops > 1 || m_remainingLoops < 0; }
    void ResetGroups(int keepPicks);
    const PlaylistElement* ElementAt(int position) const;

    uint8_t m_valid = 1;
    int m_groupMode;
    int m_loopCount;
    int m_currentGroup = 0;
    int m_currentPosition = 0;
    int m_remainingLoops;
    int m_previousGroup = 0;
    int m_previousPosition = 0;
    int m_previousRemainingLoops;
    Array<SegmentGroup*> m_groups;  // owned
    Array<PlaylistElement> m_elements;
};

}  // namespace sonvel

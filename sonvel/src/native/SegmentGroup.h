// Segment groups of a native playlist: each hands out element positions of its playlist, in
// order (SequentialGroup) or by weighted random draw with lrand48 (RandomGroup), a limited number
// of times and passes. Owned by their NativePlaylist; used on the thread that decodes.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "native/NativeFormat.h"

namespace sonvel {

// How a peek treats exhausted counters: 0 answers -1 when the group has run out, 1 answers
// what the group would hand out once its counters are renewed.
enum GroupPeekMode { GROUP_PEEK_RESPECT_COUNTERS = 0, GROUP_PEEK_IGNORE_COUNTERS = 1 };

class SegmentGroup {
public:
    // `playlistGroupMode` non-zero (groups take turns) forces one pass over the elements.
    SegmentGroup(const GroupInfos& info, int playlistGroupMode);
    virtual ~SegmentGroup() = default;
    SegmentGroup(const SegmentGroup&) = delete;
    SegmentGroup& operator=(const SegmentGroup&) = delete;

    // Adds an element position (with its weight, for random groups); false when out of memory,
    // which also makes the group invalid.
    virtual bool AddElement(int elementPosition, int weight) = 0;
    // Takes the next element: its playlist position, or -1 when the group has none to give.
    virtual int GetGroupElementPosition() = 0;
    // What the next take would return, without taking it.
    virtual int PeekAtNextGroupElement(GroupPeekMode mode) = 0;
    // Starts the group over; with keepPicks the picks it gave stay counted.
    virtual void Reset(int keepPicks) = 0;
    // Copies every counter and position from a group of the same kind and shape (a snapshot or
    // the parallel group of another playlist); false when the kinds differ.
    virtual bool SetState(const SegmentGroup& other) = 0;
    // Undoes the last take.
    virtual void SetToPreviousState() = 0;
    // A copy of the group, elements and state alike (draws nothing); null without memory.
    virtual SegmentGroup* Clone() const = 0;

    int GetSelectMode() const { return m_selectMode; }
    bool IsValid() const { return m_valid != 0; }
    const GroupInfos& GetInfos() const { return m_infos; }

protected:
    // Counters shared by both kinds; a negative configured count never runs out.
    void CopyCounters(const SegmentGroup& other);
    static int CountDown(int value) { return value > 0 ? value - 1 : value; }

    uint8_t m_valid = 1;
    int m_selectMode;
    int m_loopCount;
    int m_pickCount;
    int m_remainingLoops;
    int m_remainingPicks;
    int m_previousRemainingLoops;
    int m_previousRemainingPicks;
    GroupInfos m_infos;
    int m_playlistGroupMode;
};

class SequentialGroup : public SegmentGroup {
public:
    SequentialGroup(const GroupInfos& info, int playlistGroupMode);

    bool AddElement(int elementPosition, int weight) override;
    int GetGroupElementPosition() override;
    int PeekAtNextGroupElement(GroupPeekMode mode) override;
    void Reset(int keepPicks) override;
    bool SetState(const SegmentGroup& other) override;
    void SetToPreviousState() override;
    SegmentGroup* Clone() const override;

private:
    Array<int32_t> m_positions;
    int m_nextIndex = 0;
    int m_previousIndex = 0;
};

class RandomGroup : public SegmentGroup {
public:
    struct Entry {
        int32_t elementPosition;
        int32_t weight;
    };

    RandomGroup(const GroupInfos& info, int playlistGroupMode);

    bool AddElement(int elementPosition, int weight) override;
    int GetGroupElementPosition() override;
    int PeekAtNextGroupElement(GroupPeekMode mode) override;
    void Reset(int keepPicks) override;
    bool SetState(const SegmentGroup& other) override;
    void SetToPreviousState() override;
    SegmentGroup* Clone() const override;

private:
    // Pre-draws the next pool index (-1 when nothing can be drawn).
    void Draw();
    void MoveFromPoolToHistory(int poolIndex);
    void MoveOldestHistoryToPool();

    Array<Entry> m_pool;
    Array<Entry> m_history;  // oldest first
    int m_historyLimit;
    int m_noRepeatCount;
    int m_drawnIndex = -1;
    int64_t m_totalWeight = 0;
    int m_elementCount = 0;
    int m_picksLeftInPass = 0;
    int m_previousPoolIndex = -1;
    int m_previousPicksLeftInPass = 0;
    uint8_t m_returnedEntry = 0;
};

// A group of the kind the select mode asks for; null without memory.
SegmentGroup* CreateSegmentGroup(const GroupInfos& info, int playlistGroupMode);

}  // namespace sonvel

/*
 * Hands out the elements of one playlist in play order by asking its segment groups for positions
 * into a shared element array. Groups are added first, then elements, each registered with its
 * group by position; a failure while adding only clears the valid flag. A take asks the current
 * group, moves on when that group answers -1, and counts down a loop once the groups are used up.
 * Each take also records where it came from, so that one step can be undone, while a peek walks
 * the same path without changing the playlist's own fields.
 */
#include "native/NativePlaylist.h"

namespace sonvel {

// A count of 0 yields no element at all, and a negative one never counts down, so the playlist
// loops without end.
NativePlaylist::NativePlaylist(const PlaylistInfos& info)
    : m_groupMode(info.groupMode), m_loopCount(info.loopCount), m_remainingLoops(info.loopCount),
      m_previousRemainingLoops(info.loopCount)
{
}

NativePlaylist::~NativePlaylist()
{
    for (int i = 0; i < m_groups.Count(); ++i)
        Delete(m_groups[i]);
}

NativePlaylist* NativePlaylist::Clone() const
{
    auto* copy = New<NativePlaylist>(PlaylistInfos{m_groupMode, m_loopCount});
    if (!copy)
        return nullptr;
    // The reserve makes room for every group up front, because the result of the PushBack below is
    // not checked.
    bool ok = copy->m_elements.Assign(m_elements) && copy->m_groups.Reserve(m_groups.Count());
    for (int i = 0; ok && i < m_groups.Count(); ++i) {
        SegmentGroup* group = m_groups[i]->Clone();
        ok = group != nullptr;
        if (ok)
            copy->m_groups.PushBack(group);
    }
    if (!ok) {
        // The destructor also deletes the groups cloned so far.
        Delete(copy);
        return nullptr;
    }
    copy->m_valid = m_valid;
    copy->m_currentGroup = m_currentGroup;
    copy->m_currentPosition = m_currentPosition;
    copy->m_remainingLoops = m_remainingLoops;
    copy->m_previousGroup = m_previousGroup;
    copy->m_previousPosition = m_previousPosition;
    copy->m_previousRemainingLoops = m_previousRemainingLoops;
    return copy;
}

void NativePlaylist::AddGroup(const GroupInfos& info)
{
    // The group belongs to this function until PushBack succeeds, so it is deleted here on
    // failure.
    SegmentGroup* group = CreateSegmentGroup(info, m_groupMode);
    if (!group || !m_groups.PushBack(group)) {
        Delete(group);
        m_valid = 0;
    }
}

void NativePlaylist::AddPlaylistElement(const PlaylistElementInfos& info)
{
    PlaylistElement element;
    element.segmentIndex = info.segmentIndex;
    element.type = 0;
    element.startFlag = info.startFlag;
    element.postExitFlag = info.postExitFlag;
    element.playCount = info.playCount;
    // Taken before the append, so it is the new element's index: with four elements present, the
    // fifth gets position 4.
    const int position = m_elements.Count();
    if (!m_elements.PushBack(element) || info.groupIndex < 0 ||
        info.groupIndex >= m_groups.Count() ||
        !m_groups[info.groupIndex]->AddElement(position, info.weight))
        m_valid = 0;
}

const PlaylistElement* NativePlaylist::ElementAt(int position) const
{
    return position >= 0 && position < m_elements.Count() ? &m_elements[position] : nullptr;
}

void NativePlaylist::ResetGroups(int keepPicks)
{
    for (int i = 0; i < m_groups.Count(); ++i)
        m_groups[i]->Reset(keepPicks);
}

const PlaylistElement* NativePlaylist::GetPlaylistElement()
{
    const int groupCount = m_groups.Count();
    if (m_remainingLoops == 0 || groupCount == 0)
        return nullptr;
    // The previous values are those before this take, so that SetToPreviousState undoes it.
    const int loopsBefore = m_remainingLoops;
    int position = -1;
    if (m_groupMode == 0) {
        position = m_groups[m_currentGroup]->GetGroupElementPosition();
        if (position == -1) {
            // With two groups and two loops left, running out of group 1 wraps to group 0 and
            // leaves one loop. The next wrap leaves 0, so no group is asked and the result is
            // null.
            if (++m_currentGroup >= groupCount) {
                m_currentGroup = 0;
                m_remainingLoops = CountDown(m_remainingLoops);
                ResetGroups(1);
            }
            if (m_remainingLoops != 0)
                position = m_groups[m_currentGroup]->GetGroupElementPosition();
        }
        // Set after any advance, since undoing must roll back the group that gave the element.
        m_previousGroup = m_currentGroup;
    } else {
        // Groups take turns and used-up ones are skipped: with three groups and group 2 current,
        // the order tried is 2, 0, 1.
        for (int tries = 0; tries < groupCount && position == -1; ++tries) {
            position = m_groups[m_currentGroup]->GetGroupElementPosition();
            m_previousGroup = m_currentGroup;
            m_currentGroup = (m_currentGroup + 1) % groupCount;
        }
        if (position == -1) {
            m_remainingLoops = CountDown(m_remainingLoops);
            ResetGroups(1);
            m_currentGroup = 0;
            if (m_remainingLoops != 0) {
                position = m_groups[0]->GetGroupElementPosition();
                m_previousGroup = 0;
                // The modulo keeps the index at 0 when there is only one group.
                m_currentGroup = 1 % groupCount;
            }
        }
    }
    const PlaylistElement* element = ElementAt(position);
    // Running out leaves the current position alone, so GetCurrentElement still gives the last
    // element taken.
    if (!element)
        return nullptr;
    m_previousRemainingLoops = loopsBefore;
    m_previousPosition = m_currentPosition;
    m_currentPosition = position;
    return element;
}

const PlaylistElement* NativePlaylist::GetPlaylistElement(int position) const
{
    if (m_remainingLoops == 0)
        return nullptr;
    return ElementAt(position);
}

const PlaylistElement* NativePlaylist::GetCurrentElement() const
{
    // The position starts at 0 and Reset returns it there, so this gives the first element even
    // before a take.
    return ElementAt(m_currentPosition);
}

const PlaylistElement* NativePlaylist::PeekAtNextElement()
{
    const int groupCount = m_groups.Count();
    if (m_remainingLoops == 0 || groupCount == 0)
        return nullptr;
    int position = -1;
    if (m_groupMode == 0) {
        position = m_groups[m_currentGroup]->PeekAtNextGroupElement(GROUP_PEEK_RESPECT_COUNTERS);
        if (position == -1) {
            int next = m_currentGroup + 1;
            if (next >= groupCount) {
                // On the last loop a take would count down to 0 and give nothing, so the peek must
                // say the same.
                if (!MoreThanOneLoopRemains())
                    return nullptr;
                next = 0;
            }
            position = m_groups[next]->PeekAtNextGroupElement(GROUP_PEEK_IGNORE_COUNTERS);
        }
    } else {
        for (int i = 0; i < groupCount && position == -1; ++i)
            position = m_groups[(m_currentGroup + i) % groupCount]->PeekAtNextGroupElement(
                GROUP_PEEK_RESPECT_COUNTERS);
        // Group 0 has not been reset for the next loop, as a take would do first, so its counters
        // are ignored here.
        if (position == -1 && MoreThanOneLoopRemains())
            position = m_groups[0]->PeekAtNextGroupElement(GROUP_PEEK_IGNORE_COUNTERS);
    }
    return ElementAt(position);
}

void NativePlaylist::Reset()
{
    m_previousGroup = m_currentGroup;
    m_currentGroup = 0;
    m_previousPosition = m_currentPosition;
    m_currentPosition = 0;
    m_remainingLoops = m_loopCount;
    m_previousRemainingLoops = m_loopCount;
    // Passes 0, unlike the change of loop within a take, which passes 1.
    ResetGroups(0);
}

void NativePlaylist::SetToPreviousState()
{
    // The check covers a playlist without groups, where the index is still 0.
    if (m_previousGroup >= 0 && m_previousGroup < m_groups.Count())
        m_groups[m_previousGroup]->SetToPreviousState();
    m_currentGroup = m_previousGroup;
    m_currentPosition = m_previousPosition;
    m_remainingLoops = m_previousRemainingLoops;
}

void NativePlaylist::SetState(const NativePlaylist& other)
{
    const int groupCount = m_groups.Count();
    m_valid = other.m_valid;
    // An index beyond this playlist's groups falls back to 0, because takes and peeks index the
    // array unchecked.
    m_currentGroup = other.m_currentGroup < groupCount ? other.m_currentGroup : 0;
    m_currentPosition = other.m_currentPosition;
    m_remainingLoops = other.m_remainingLoops;
    m_previousGroup = other.m_previousGroup < groupCount ? other.m_previousGroup : 0;
    m_previousPosition = other.m_previousPosition;
    m_previousRemainingLoops = other.m_previousRemainingLoops;
    for (int i = 0; i < groupCount && i < other.m_groups.Count(); ++i)
        m_groups[i]->SetState(*other.m_groups[i]);
}

}  // namespace sonvel

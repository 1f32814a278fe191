/*
 * Hands out playlist positions from a group, in order or by weighted draw, until its loop or pick
 * counter reaches 0. Each take first stores the counters and index it is about to change, which
 * gives one step of undo. The random kind draws its next pick ahead of time, so a peek and the
 * following take agree, and it moves taken entries from a pool into a history to hold back
 * repeats. Elements have to be added before the first take, and state passes between groups of the
 * same kind.
 */
#include "native/SegmentGroup.h"

#include <cstdlib>

namespace sonvel {

// The remaining and previous counters start from m_loopCount and m_pickCount, which works because
// those two are declared before them and so are initialised first.
SegmentGroup::SegmentGroup(const GroupInfos& info, int playlistGroupMode)
    : m_selectMode(info.selectMode), m_loopCount(playlistGroupMode != 0 ? 1 : info.loopCount),
      m_pickCount(info.pickCount), m_remainingLoops(m_loopCount), m_remainingPicks(m_pickCount),
      m_previousRemainingLoops(m_loopCount), m_previousRemainingPicks(m_pickCount), m_infos(info),
      m_playlistGroupMode(playlistGroupMode)
{
}

// Copies the running counters and the validity; the configured counts and m_infos stay the
// target's own.
void SegmentGroup::CopyCounters(const SegmentGroup& other)
{
    m_valid = other.m_valid;
    m_remainingLoops = other.m_remainingLoops;
    m_remainingPicks = other.m_remainingPicks;
    m_previousRemainingLoops = other.m_previousRemainingLoops;
    m_previousRemainingPicks = other.m_previousRemainingPicks;
}

SegmentGroup* CreateSegmentGroup(const GroupInfos& info, int playlistGroupMode)
{
    // Zero against non-zero is the same test both SetState methods make before their static_cast,
    // so the three must change together.
    if (info.selectMode != 0)
        return New<RandomGroup>(info, playlistGroupMode);
    return New<SequentialGroup>(info, playlistGroupMode);
}

// --- Sequential ---------------------------------------------------------------------------

SequentialGroup::SequentialGroup(const GroupInfos& info, int playlistGroupMode)
    : SegmentGroup(info, playlistGroupMode)
{
}

bool SequentialGroup::AddElement(int elementPosition, int /*weight*/)
{
    if (!m_positions.PushBack(elementPosition))
        m_valid = 0;
    return m_valid != 0;
}

// With three positions, a loop count of 2 and a pick count of -1, six takes succeed: the index
// wraps after the third and the sixth, the loops go 2, 1, 0, and the seventh take gives -1.
int SequentialGroup::GetGroupElementPosition()
{
    if (m_remainingPicks == 0 || m_remainingLoops == 0 || m_positions.Empty())
        return -1;
    const int position = m_positions[m_nextIndex];
    // The previous values are those before this take, so that SetToPreviousState undoes it.
    m_previousIndex = m_nextIndex;
    m_previousRemainingLoops = m_remainingLoops;
    m_previousRemainingPicks = m_remainingPicks;
    if (++m_nextIndex >= m_positions.Count()) {
        m_nextIndex = 0;
        m_remainingLoops = CountDown(m_remainingLoops);
    }
    m_remainingPicks = CountDown(m_remainingPicks);
    return position;
}

int SequentialGroup::PeekAtNextGroupElement(GroupPeekMode mode)
{
    if (m_positions.Empty())
        return -1;
    // When the loops run out the index has already wrapped to 0, so ignoring the counters then
    // shows the first element, which is what a renewed group starts with.
    if (mode != GROUP_PEEK_RESPECT_COUNTERS || (m_remainingLoops != 0 && m_remainingPicks != 0))
        return m_positions[m_nextIndex];
    return -1;
}

void SequentialGroup::Reset(int keepPicks)
{
    m_previousIndex = m_nextIndex;
    m_nextIndex = 0;
    m_previousRemainingLoops = m_remainingLoops;
    m_remainingLoops = m_loopCount;
    // With keepPicks neither the remaining nor the previous pick count changes.
    if (!keepPicks) {
        m_previousRemainingPicks = m_remainingPicks;
        m_remainingPicks = m_pickCount;
    }
}

bool SequentialGroup::SetState(const SegmentGroup& other)
{
    if (other.GetSelectMode() != 0)
        return false;
    const auto& same = static_cast<const SequentialGroup&>(other);
    CopyCounters(same);
    // The positions themselves are not copied, so an index beyond this group's own list falls back
    // to 0.
    m_nextIndex = same.m_nextIndex < m_positions.Count() ? same.m_nextIndex : 0;
    m_previousIndex = same.m_previousIndex < m_positions.Count() ? same.m_previousIndex : 0;
    return true;
}

void SequentialGroup::SetToPreviousState()
{
    m_remainingLoops = m_previousRemainingLoops;
    m_remainingPicks = m_previousRemainingPicks;
    m_nextIndex = m_previousIndex;
}

SegmentGroup* SequentialGroup::Clone() const
{
    auto* copy = New<SequentialGroup>(m_infos, m_playlistGroupMode);
    // The positions must be copied before SetState, which checks the indices against their count
    // and would turn both into 0 on an empty list.
    if (copy && (!copy->m_positions.Assign(m_positions) || !copy->SetState(*this))) {
        Delete(copy);
        return nullptr;
    }
    return copy;
}

// --- Random -------------------------------------------------------------------------------

RandomGroup::RandomGroup(const GroupInfos& info, int playlistGroupMode)
    : SegmentGroup(info, playlistGroupMode),
      m_historyLimit(info.noRepeatCount == -1 ? 0 : info.noRepeatCount),
      m_noRepeatCount(info.noRepeatCount)
{
    Draw();
}

bool RandomGroup::AddElement(int elementPosition, int weight)
{
    // Pool and history together always hold every element, so reserving both here means a
    // take never allocates.
    const int count = m_elementCount + 1;
    if (!m_pool.Reserve(count) || !m_history.Reserve(count)) {
        m_valid = 0;
        return false;
    }
    m_pool.PushBack(Entry{elementPosition, weight});
    m_totalWeight += weight;
    ++m_elementCount;
    ++m_picksLeftInPass;
    // A setting of -1 lets the limit grow with the group. The history then never exceeds it,
    // nothing goes back during takes, and each element comes once until the pool is empty; Reset
    // refills it.
    if (m_noRepeatCount == -1)
        ++m_historyLimit;
    // The pool changed, so the pre-drawn pick is drawn again (copies and snapshots then share
    // it). The scan makes building a group quadratic in its size, which its record count bounds.
    Draw();
    return true;
}

// Picks an index in proportion to weight. With weights 50, 30 and 20 the total is 100; for r = 57
// the running sum is 50, then 80, which passes r, so index 1 is drawn. An entry of weight 0 cannot
// be chosen, as it does not raise the sum.
void RandomGroup::Draw()
{
    m_drawnIndex = -1;
    if (m_pool.Empty() || m_totalWeight <= 0)
        return;
    // lrand48 gives no negative values, so r lies between 0 and the total minus 1 and the scan can
    // reach it.
    const int64_t r = static_cast<int64_t>(lrand48()) % m_totalWeight;
    int64_t sum = 0;
    for (int i = 0; i < m_pool.Count(); ++i) {
        sum += m_pool[i].weight;
        if (sum > r) {
            m_drawnIndex = i;
            return;
        }
    }
}

void RandomGroup::MoveFromPoolToHistory(int poolIndex)
{
    const Entry entry = m_pool[poolIndex];
    // The last entry fills the gap, so removal shifts nothing but changes the pool's order.
    // SetToPreviousState reverses exactly this move and must change with it.
    m_pool[poolIndex] = m_pool.Back();
    m_pool.PopBack();
    m_totalWeight -= entry.weight;
    m_history.PushBack(entry);
}

void RandomGroup::MoveOldestHistoryToPool()
{
    const Entry entry = m_history[0];
    m_history.Erase(0);
    // The entry must go to the end of the pool, because that is where the undo looks for it.
    m_pool.PushBack(entry);
    m_totalWeight += entry.weight;
}

// With a limit of 1, taking A puts it in the history, so the next pick cannot be A. Taking B then
// makes the history two long, A goes back to the pool, and the draw after that may choose A again.
int RandomGroup::GetGroupElementPosition()
{
    if (m_remainingPicks == 0 || m_remainingLoops == 0 || m_drawnIndex < 0)
        return -1;
    const int taken = m_drawnIndex;
    const int position = m_pool[taken].elementPosition;
    m_returnedEntry = 0;
    if (m_historyLimit > 0) {
        MoveFromPoolToHistory(taken);
        if (m_history.Count() > m_historyLimit) {
            MoveOldestHistoryToPool();
            m_returnedEntry = 1;
        }
    }
    m_previousRemainingPicks = m_remainingPicks;
    m_remainingPicks = CountDown(m_remainingPicks);
    m_previousRemainingLoops = m_remainingLoops;
    m_previousPicksLeftInPass = m_picksLeftInPass;
    // A pass is counted in takes, one for each element in the group, even when some elements came
    // twice.
    if (--m_picksLeftInPass <= 0) {
        m_remainingLoops = CountDown(m_remainingLoops);
        m_picksLeftInPass = m_elementCount;
    }
    m_previousPoolIndex = taken;
    // Drawn last, because the moves above change which entry an index means.
    Draw();
    return position;
}

int RandomGroup::PeekAtNextGroupElement(GroupPeekMode /*mode*/)
{
    return m_drawnIndex >= 0 ? m_pool[m_drawnIndex].elementPosition : -1;
}

void RandomGroup::Reset(int keepPicks)
{
    while (!m_history.Empty())
        MoveOldestHistoryToPool();
    m_previousRemainingLoops = m_remainingLoops;
    m_remainingLoops = m_loopCount;
    m_previousPicksLeftInPass = m_picksLeftInPass;
    m_picksLeftInPass = m_elementCount;
    // The history was appended to the pool's end, so the index drawn earlier still means the same
    // entry.
    m_previousPoolIndex = m_drawnIndex;
    m_returnedEntry = 0;
    Draw();
    if (!keepPicks) {
        m_previousRemainingPicks = m_remainingPicks;
        m_remainingPicks = m_pickCount;
    }
}

bool RandomGroup::SetState(const SegmentGroup& other)
{
    if (other.GetSelectMode() == 0)
        return false;
    const auto& same = static_cast<const RandomGroup&>(other);
    // The drawn and previous indices mean something only against this exact order of entries, so
    // pool and history are copied whole. The drawn index is copied too, and both groups give the
    // same next element.
    if (!m_pool.Assign(same.m_pool) || !m_history.Assign(same.m_history)) {
        m_valid = 0;
        return false;
    }
    CopyCounters(same);
    m_historyLimit = same.m_historyLimit;
    m_drawnIndex = same.m_drawnIndex;
    m_totalWeight = same.m_totalWeight;
    m_elementCount = same.m_elementCount;
    m_picksLeftInPass = same.m_picksLeftInPass;
    m_previousPoolIndex = same.m_previousPoolIndex;
    m_previousPicksLeftInPass = same.m_previousPicksLeftInPass;
    m_returnedEntry = same.m_returnedEntry;
    return true;
}

// Take B from pool A, B, C with history D and a limit of 1: the pool becomes A, C, D and the
// history B. The undo moves D back to the history, then puts B at index 1 and C at the end, which
// gives A, B, C and D again.
void RandomGroup::SetToPreviousState()
{
    m_remainingLoops = m_previousRemainingLoops;
    m_remainingPicks = m_previousRemainingPicks;
    m_picksLeftInPass = m_previousPicksLeftInPass;
    if (m_historyLimit > 0 && !m_history.Empty()) {
        // Undo in reverse: first the entry the take sent back to the pool (now the pool's
        // last) returns to the front of the history, then the taken entry (the history's last)
        // returns to the pool index it was drawn from, whose present holder moves to the end.
        if (m_returnedEntry && !m_pool.Empty()) {
            const Entry returned = m_pool.Back();
            m_pool.PopBack();
            m_totalWeight -= returned.weight;
            m_history.Insert(0, returned);
        }
        const Entry taken = m_history.Back();
        m_history.PopBack();
        m_totalWeight += taken.weight;
        if (m_previousPoolIndex >= 0 && m_previousPoolIndex < m_pool.Count()) {
            m_pool.PushBack(m_pool[m_previousPoolIndex]);
            m_pool[m_previousPoolIndex] = taken;
        } else {
            // The taken entry was the pool's last, so appending it restores its place.
            m_pool.PushBack(taken);
        }
    }
    m_returnedEntry = 0;
    // The undone pick becomes the next one again without a new draw. With a history limit of 0 the
    // pool never changed, so this index is all there is to restore.
    m_drawnIndex =
        m_previousPoolIndex >= 0 && m_previousPoolIndex < m_pool.Count() ? m_previousPoolIndex : -1;
}

SegmentGroup* RandomGroup::Clone() const
{
    // The constructor's draw finds an empty pool and so leaves the generator alone.
    auto* copy = New<RandomGroup>(m_infos, m_playlistGroupMode);
    // Either array may hold just part of the elements now, while later takes move entries between
    // them, so both get room for the whole group.
    if (copy && (!copy->m_pool.Reserve(m_elementCount) ||
                 !copy->m_history.Reserve(m_elementCount) || !copy->SetState(*this))) {
        Delete(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace sonvel

/*
 * Limits how many emitters of a bank may play at once and picks who is stopped when a newcomer
 * needs the place. CanAddEmitter decides from priority, room and behavior without changing
 * anything; AddEmitter asks it first, then stops at most one member and appends the newcomer,
 * which keeps the elements in order of joining. Ended emitters count against the maximum until
 * Update drops them. The banks hold plain pointers, so an emitter must leave its bank before it is
 * destroyed.
 */
#include "engine/PriorityBank.h"

#include "core/SonvelLog.h"

namespace sonvel {

PriorityBankManager::PriorityBankManager(int count)
{
    // A failed PushBack ends the loop, so m_bankCount counts only the banks that exist, possibly
    // fewer than asked for.
    for (int i = 0; i < count && m_banks.PushBack(PriorityBank()); ++i)
        ++m_bankCount;
}

int PriorityBankManager::AddPriorityBank(int minPriority, int maxEmitters,
                                         PriorityBankBehavior behavior)
{
    if (!m_banks.PushBack(PriorityBank()))
        return -1;
    PriorityBank& bank = m_banks.Back();
    bank.minPriority = minPriority;
    bank.maxEmitters = maxEmitters;
    bank.behavior = behavior;
    if (maxEmitters > 0)
        bank.elements.Reserve(static_cast<size_t>(maxEmitters) < 1024 ? maxEmitters : 1024);
    // The old count is the new bank's index: with 3 banks present this returns 3.
    return m_bankCount++;
}

bool PriorityBankManager::SetPriorityBank(int bank, int minPriority, int maxEmitters,
                                          PriorityBankBehavior behavior)
{
    if (bank < 0) {
        Log(SONVEL_LOG_WARNING, "%s : Invalid priority bank id : %d\n", "SetPriorityBank", bank);
        return false;
    }
    if (bank >= m_bankCount) {
        Log(SONVEL_LOG_WARNING, "%s : Priority bank %d not defined\n", "SetPriorityBank", bank);
        return false;
    }
    // Members already in the bank stay, even when the new minimum or maximum would keep them out.
    PriorityBank& b = m_banks[static_cast<size_t>(bank)];
    b.minPriority = minPriority;
    b.maxEmitters = maxEmitters;
    b.behavior = behavior;
    // Room is only a hint: a caller's huge maximum must not become a huge block.
    if (maxEmitters > 0)
        b.elements.Reserve(static_cast<size_t>(maxEmitters) < 1024 ? maxEmitters : 1024);
    return true;
}

bool PriorityBankManager::CanAddEmitter(int bank, int priority) const
{
    if (!ValidBank(bank))
        return false;
    const PriorityBank& b = m_banks[static_cast<size_t>(bank)];
    if (priority < b.minPriority)
        return false;
    if (b.elements.Count() < b.maxEmitters)
        return true;
    switch (b.behavior) {
    // Past the minimum, priority plays no part here: a newcomer of priority 1 can displace a
    // member of priority 9.
    case SONVEL_BANK_OLDEST_GIVES_WAY:
        return true;
    case SONVEL_BANK_LOWER_GIVES_WAY:
        for (const PriorityBankElement& e : b.elements)
            if (e.priority < priority)
                return true;
        return false;
    case SONVEL_BANK_LOWER_OR_EQUAL_GIVES_WAY:
        for (const PriorityBankElement& e : b.elements)
            if (e.priority <= priority)
                return true;
        return false;
    default:
        return false;
    }
}

bool PriorityBankManager::AddEmitter(int bank, PriorityBankMember* emitter)
{
    if (!emitter || !ValidBank(bank))
        return false;
    if (emitter->m_inBank) {
        Log(SONVEL_LOG_INFO, "Failed to add emitter to bank %d, emitter already in a bank\n", bank);
        return false;
    }
    const int priority = emitter->GetPriority();
    if (!CanAddEmitter(bank, priority))
        return false;
    PriorityBank& b = m_banks[static_cast<size_t>(bank)];
    if (b.elements.Count() >= b.maxEmitters && b.behavior != SONVEL_BANK_REFUSE) {
        int chosen = -1;
        if (b.behavior == SONVEL_BANK_OLDEST_GIVES_WAY) {
            chosen = b.elements.Empty() ? -1 : 0;
        } else {
            // Finds the oldest of the lowest members. For a newcomer of 5 and members 5, 3, 5, 3
            // under lower-or-equal, index 0 is chosen first as a tie, then index 1 for its lower
            // 3; the last 3 is no lower and a choice already exists, so index 1 stands.
            int lowest = priority;
            for (int i = 0; i < b.elements.Count(); ++i) {
                const int p = b.elements[static_cast<size_t>(i)].emitter->GetPriority();
                if (p < lowest) {
                    lowest = p;
                    chosen = i;
                } else if (b.behavior == SONVEL_BANK_LOWER_OR_EQUAL_GIVES_WAY && chosen < 0 &&
                           p == lowest) {
                    chosen = i;
                }
            }
        }
        // Can be reached although CanAddEmitter agreed: that method compares the priorities stored
        // at joining, while the loop asks the emitters for their present ones, and a maximum of 0
        // leaves no oldest member to stop.
        if (chosen < 0)
            return false;
        PriorityBankMember* leaving = b.elements[static_cast<size_t>(chosen)].emitter;
        leaving->m_inBank = false;
        leaving->Stop(0);
        b.elements.Erase(static_cast<size_t>(chosen));
    }
    return b.elements.PushBack(PriorityBankElement{emitter, priority});
}

bool PriorityBankManager::RemoveEmitter(int bank, PriorityBankMember* emitter)
{
    if (!emitter || !ValidBank(bank))
        return false;
    Array<PriorityBankElement>& elements = m_banks[static_cast<size_t>(bank)].elements;
    for (size_t i = 0; i < elements.Size(); ++i) {
        if (elements[i].emitter == emitter) {
            elements.Erase(i);
            return true;
        }
    }
    return false;
}

void PriorityBankManager::Update()
{
    for (PriorityBank& bank : m_banks) {
        for (size_t i = 0; i < bank.elements.Size();) {
            PriorityBankMember* emitter = bank.elements[i].emitter;
            if (emitter && emitter->IsPlaying()) {
                ++i;
                continue;
            }
            if (emitter)
                emitter->m_inBank = false;
            // Erase moves the next element to index i, so i advances only past members that are
            // kept.
            bank.elements.Erase(i);
        }
    }
}

void PriorityBankManager::GetDebugInfo(DebugChunk_bank* out) const
{
    for (int i = 0; i < m_bankCount; ++i) {
        const PriorityBank& b = m_banks[static_cast<size_t>(i)];
        out[i] = DebugChunk_bank{i, b.behavior, b.minPriority, b.maxEmitters, b.elements.Count()};
    }
}

}  // namespace sonvel

// Priority banks: each limits how many emitters of one category play at once and decides who
// gives way when a newcomer wants to start. Owned by the engine; used on the engine's thread.
#pragma once

#include "core/Array.h"
#include "engine/SonvelTypes.h"

namespace sonvel {

// What a bank needs of an emitter.
class PriorityBankMember {
public:
    virtual int GetPriority() const = 0;
    // Playing, or asked to play.
    virtual bool IsPlaying() = 0;
    virtual void Stop(float fadeOut) = 0;

    bool m_inBank = false;

protected:
    ~PriorityBankMember() = default;
};

struct PriorityBankElement {
    PriorityBankMember* emitter;
    int priority;
};

struct PriorityBank {
    int minPriority = -2147483647;
    int maxEmitters = 2147483647;
    int behavior = SONVEL_BANK_REFUSE;
    // Oldest first.
    Array<PriorityBankElement> elements;
};

struct DebugChunk_bank {
    int bank;
    int behavior;
    int minPriority;
    int maxEmitters;
    int count;
};

class PriorityBankManager {
public:
    // count banks with the defaults, which accept everyone.
    explicit PriorityBankManager(int count);

    // Returns the new bank's index, or -1 when out of memory.
    int AddPriorityBank(int minPriority, int maxEmitters, PriorityBankBehavior behavior);
    // False (after a warning) for a bank that does not exist.
    bool SetPriorityBank(int bank, int minPriority, int maxEmitters, PriorityBankBehavior behavior);
    bool CanAddEmitter(int bank, int priority) const;
    // True when the emitter joined, possibly after another was stopped to make room.
    bool AddEmitter(int bank, PriorityBankMember* emitter);
    bool RemoveEmitter(int bank, PriorityBankMember* emitter);
    // Drops the members that no longer play.
    void Update();
    // One record a bank, into out (room for GetBankCount records).
    void GetDebugInfo(DebugChunk_bank* out) const;
    int GetBankCount() const { return m_bankCount; }

private:
    bool ValidBank(int bank) const { return bank >= 0 && bank < m_bankCount; }

    int m_bankCount = 0;
    Array<PriorityBank> m_banks;
};

}  // namespace sonvel

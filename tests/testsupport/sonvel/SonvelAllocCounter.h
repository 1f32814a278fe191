// The audio engine's allocation hooks for tests: the C heap, counted, so that a test can assert
// that everything the engine allocated was freed, and able to fail on demand so that the
// engine's out-of-memory paths can be exercised. Thread-safe.
#pragma once

#include <cstddef>

namespace testsupport {

// Blocks handed out by SonvelAlloc and not yet given back to SonvelFree.
long sonvelLiveBlocks();
// Bytes of those blocks.
long sonvelLiveBytes();
// Every allocation so far, failed ones included.
long sonvelAllocationCount();

// The next `successes` allocations succeed and every later one returns null, until
// sonvelStopFailing(); a negative count fails none.
void sonvelFailAfter(long successes);
void sonvelStopFailing();

// Remembers the live blocks at construction; balanced() tells whether the count is back there.
class SonvelAllocationCheck {
public:
    SonvelAllocationCheck();
    long leaked() const;
    bool balanced() const { return leaked() == 0; }

private:
    long m_liveAtStart;
};

// Makes every allocation after the first `successes` fail while it lives.
class SonvelAllocationFailure {
public:
    explicit SonvelAllocationFailure(long successes) { sonvelFailAfter(successes); }
    ~SonvelAllocationFailure() { sonvelStopFailing(); }
    SonvelAllocationFailure(const SonvelAllocationFailure&) = delete;
    SonvelAllocationFailure& operator=(const SonvelAllocationFailure&) = delete;
};

}  // namespace testsupport

// The audio engine's one lock type and a reader-writer gate built on it. Owners unlock a mutex
// before destroying it. Lock order between the engine's mutexes: the driver's, then a voice's.
#pragma once

#include <pthread.h>

namespace sonvel {

// One POSIX mutex with default attributes. Copying copies the mutex object byte for byte;
// nothing in the engine copies a held mutex.
class Mutex {
public:
    Mutex();
    Mutex(const Mutex& other);
    Mutex& operator=(const Mutex&) = delete;
    ~Mutex();

    // Blocks until the mutex is held.
    void Lock();
    void Unlock();
    // True when the mutex was acquired without waiting.
    bool TryLock();

private:
    pthread_mutex_t m_mutex;
};

// Readers share, a writer waits until no reader is left; both poll every millisecond. Not used
// by the engine itself.
class AccessController {
public:
    void GetReadAccess();
    void ReleaseReadAccess();
    void GetWriteAccess();
    void ReleaseWriteAccess();

private:
    int m_readers = 0;
    int m_writer = 0;
    Mutex m_mutex;
};

}  // namespace sonvel

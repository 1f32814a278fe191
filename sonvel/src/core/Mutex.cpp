/*
 * Wraps a POSIX mutex and builds a polling reader-writer gate on it. The gate's mutex guards only
 * its two counters and is released before access is used, so each acquired access must be paired
 * with its own release call.
 */
#include "core/Mutex.h"

#include <cstring>
#include <unistd.h>

namespace sonvel {

Mutex::Mutex()
{
    pthread_mutex_init(&m_mutex, nullptr);
}

Mutex::Mutex(const Mutex& other)
{
    std::memcpy(static_cast<void*>(&m_mutex), &other.m_mutex, sizeof(m_mutex));
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&m_mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

void AccessController::GetReadAccess()
{
    for (;;) {
        m_mutex.Lock();
        if (m_writer == 0) {
            ++m_readers;
            m_mutex.Unlock();
            return;
        }
        m_mutex.Unlock();
        usleep(1000);
    }
}

void AccessController::ReleaseReadAccess()
{
    m_mutex.Lock();
    --m_readers;
    m_mutex.Unlock();
}

void AccessController::GetWriteAccess()
{
    for (;;) {
        m_mutex.Lock();
        // Testing and claiming under one lock keeps two writers from both entering. A waiting
        // writer leaves no mark, so new readers still get in ahead of it.
        if (m_writer == 0 && m_readers == 0) {
            m_writer = 1;
            m_mutex.Unlock();
            return;
        }
        m_mutex.Unlock();
        usleep(1000);
    }
}

void AccessController::ReleaseWriteAccess()
{
    m_mutex.Lock();
    --m_writer;
    m_mutex.Unlock();
}

}  // namespace sonvel

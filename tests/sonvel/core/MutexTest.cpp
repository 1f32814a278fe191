/*
 * Checks mutual exclusion in the mutex and the reader/writer gate with real threads. Atomic flags
 * carry what one thread observed to the main thread, which judges them after a short sleep or
 * after the join. The order of flag and lock calls matters: the gate tests change their state flag
 * before the release that lets the other thread in, so a thread admitted too early sees the old
 * value.
 */
#include "core/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(Mutex, TryLockFailsAtOnceWhileAnotherThreadHoldsIt)
{
    sonvel::Mutex mutex;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        mutex.Lock();
        held.store(true, std::memory_order_release);
        while (!release.load(std::memory_order_acquire))
            std::this_thread::yield();
        mutex.Unlock();
    });
    // Without this wait TryLock could run before the holder has the lock, and succeed.
    while (!held.load(std::memory_order_acquire))
        std::this_thread::yield();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mutex.TryLock());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    release.store(true, std::memory_order_release);
    holder.join();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

TEST(Mutex, LockExcludesOtherThreads)
{
    sonvel::Mutex mutex;
    // A plain int, protected by the mutex alone: lost updates would leave it below 2 x 20,000.
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            mutex.Lock();
            ++counter;
            mutex.Unlock();
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

TEST(AccessController, WriterGetsInOnlyAfterEveryReaderReleased)
{
    sonvel::AccessController gate;
    gate.GetReadAccess();
    gate.GetReadAccess();
    std::atomic<int> readersLeft{2};
    std::atomic<bool> writerIn{false};
    // -1 means the writer has not looked yet, so a final 0 shows both that it got in and that no
    // reader remained.
    std::atomic<int> readersSeenByWriter{-1};
    std::thread writer([&] {
        gate.GetWriteAccess();
        readersSeenByWriter.store(readersLeft.load(std::memory_order_acquire));
        writerIn.store(true, std::memory_order_release);
        gate.ReleaseWriteAccess();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn.load(std::memory_order_acquire));
    // Set before the release: a writer let in by this first release would read 1 and fail the last
    // check.
    readersLeft.store(1, std::memory_order_release);
    gate.ReleaseReadAccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn.load(std::memory_order_acquire));
    readersLeft.store(0, std::memory_order_release);
    gate.ReleaseReadAccess();
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(readersSeenByWriter.load(), 0);
}

TEST(AccessController, ReaderWaitsForTheWriter)
{
    sonvel::AccessController gate;
    gate.GetWriteAccess();
    std::atomic<bool> writing{true};
    std::atomic<bool> readerSawWriting{false};
    std::thread reader([&] {
        gate.GetReadAccess();
        readerSawWriting.store(writing.load(std::memory_order_acquire));
        gate.ReleaseReadAccess();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writing.store(false, std::memory_order_release);
    gate.ReleaseWriteAccess();
    reader.join();
    EXPECT_FALSE(readerSawWriting.load());
}

}  // namespace

// The per-thread reader/writer lock: a writer holds off the readers of
// every other thread until it unlocks and waits for those already reading;
// writes nest; a reader may take the write lock; a throw under the guard
// leaves the lock free.
#include "framework/PerThreadRWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// A writer holds off readers of every other thread until it unlocks, and
// nests; a reader may take the write lock.
TEST(PerThreadRWLock, WritersExcludeReaders) {
  PerThreadRWLock lock;
  lock.init(4);
  int shared = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 1; t < 4; t++)
    readers.emplace_back([&, t] {
      while (!stop) {
        lock.readLock(t);
        const int a = shared;
        std::this_thread::yield();
        if (shared != a) torn++;
        lock.readUnlock(t);
      }
    });
  for (int i = 0; i < 200; i++) {
    lock.readLock(0);
    lock.writeLock(0);
    lock.writeLock(0);
    shared++;
    lock.writeUnlock(0);
    shared++;
    lock.writeUnlock(0);
    lock.readUnlock(0);
  }
  stop = true;
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(shared, 400);
  // A throw under the guard leaves the lock free for the other threads.
  try {
    PerThreadRWLock::WriteGuard guard(lock, 0);
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  std::thread other([&] {
    lock.writeLock(2);
    lock.writeUnlock(2);
  });
  other.join();
  EXPECT_FALSE(lock.hasSlot(4));
  EXPECT_TRUE(lock.hasSlot(3));
}

// A writer waits while another thread reads.
TEST(PerThreadRWLock, WriterWaitsForAReader) {
  PerThreadRWLock lock;
  lock.init(2);
  lock.readLock(1);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    lock.writeLock(0);
    written = true;
    lock.writeUnlock(0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(written) << "the write lock was taken over a reader";
  lock.readUnlock(1);
  writer.join();
  EXPECT_TRUE(written);
  lock.init(0);
  EXPECT_EQ(lock.slotCount(), 0);
}

}  // namespace

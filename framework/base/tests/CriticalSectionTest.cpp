/*
 * Checks that the recursive lock keeps a second thread out until leave has run as often as enter,
 * that guarded increments from eight threads are not lost, and that the processor count agrees
 * with the standard library's.
 */
#include "framework/base/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace TUtils;

namespace {

TEST(CriticalSection, OtherThreadWaitsForAsManyLeavesAsEnters) {
  CriticalSection lock;
  lock.enter();
  lock.enter();  // recursive
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    lock.enter();
    acquired = true;
    lock.leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well past the 3000 tries
  EXPECT_FALSE(acquired);
  lock.leave();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // One leave has undone only the inner enter, so this thread still holds the lock at depth one.
  EXPECT_FALSE(acquired);
  lock.leave();
  other.join();
  EXPECT_TRUE(acquired);
}

TEST(CriticalSection, GuardsCountsUnderContention) {
  CriticalSection lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; i++) {
        CriticalSectionGuard guard(lock);
        counter++;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(SystemInfo, ProcessorCountIsTheMachines) {
  EXPECT_EQ(numProcessors, int(std::thread::hardware_concurrency()));
}

}  // namespace

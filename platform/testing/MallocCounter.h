// Counts the process's heap allocations while `counting` is set, whoever
// makes them: the test program, or a plug-in library loaded into it whose
// own (hidden) operator new ends in malloc. It hangs on the sanitizer
// runtime's allocation hooks, so it counts in the sanitizer builds, where
// the tests run; without a sanitizer runtime available() is false and a
// test skips what it would have counted. Install once, on the main thread,
// before other threads start (the runtime's rule).
#pragma once
#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace TUtils::Testing {

class MallocCounter {
public:
  // True when the hooks are in (installed by the first call).
  static bool available() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                  __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    return installed;
  }
  static void start() {
    count() = 0;
    onlyEnrolled() = false;
    counting() = true;
  }
  // Counts only the allocations of the threads that called enroll(): a
  // test of its own threads' work, beside threads of the renderer or the
  // runtime that may allocate at any time.
  static void startEnrolled() {
    count() = 0;
    onlyEnrolled() = true;
    counting() = true;
  }
  static void enroll() { enrolled() = true; }
  // The allocations since start().
  static long stop() {
    counting() = false;
    return count().load();
  }

private:
  static std::atomic<bool>& counting() {
    static std::atomic<bool> on{false};
    return on;
  }
  static std::atomic<bool>& onlyEnrolled() {
    static std::atomic<bool> on{false};
    return on;
  }
  static bool& enrolled() {
    static thread_local bool on = false;
    return on;
  }
  static std::atomic<long>& count() {
    static std::atomic<long> n{0};
    return n;
  }
  static void onMalloc(const volatile void*, size_t) {
    if (counting().load(std::memory_order_relaxed) &&
        (!onlyEnrolled().load(std::memory_order_relaxed) || enrolled()))
      count().fetch_add(1, std::memory_order_relaxed);
  }
  static void onFree(const volatile void*) {}
};

}  // namespace TUtils::Testing

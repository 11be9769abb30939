// The framework's one lock type: a recursive lock, embedded by value in what it
// guards. enter() tries 1500 times, then 1500 more times yielding between tries,
// and only then blocks, so briefly held locks never cost a system wait.
#pragma once
#include <mutex>

namespace TUtils {

class CriticalSection {
public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void enter();
  void leave() { mutex.unlock(); }

  static constexpr int tryCount = 1500;       // plain tries, then as many with a yield
  static constexpr int blockingSpinCount = 2000;

private:
  std::recursive_mutex mutex;
};

// The plain form: blocks at once, without the try stages.
class PlainCriticalSection {
public:
  void enter() { mutex.lock(); }
  void leave() { mutex.unlock(); }

private:
  std::recursive_mutex mutex;
};

template <class Lock>
class CriticalSectionGuardOf {
public:
  explicit CriticalSectionGuardOf(Lock& lock) : lock(lock) { lock.enter(); }
  ~CriticalSectionGuardOf() { lock.leave(); }
  CriticalSectionGuardOf(const CriticalSectionGuardOf&) = delete;
  CriticalSectionGuardOf& operator=(const CriticalSectionGuardOf&) = delete;

private:
  Lock& lock;
};

typedef CriticalSectionGuardOf<CriticalSection> CriticalSectionGuard;
typedef CriticalSectionGuardOf<PlainCriticalSection> PlainCriticalSectionGuard;

// Logical processors, read once when the library is loaded.
extern const int numProcessors;

}  // namespace TUtils

// Events that threads wait on, as the core offers them to plug-ins.
//
// Event: a flag with waiters. A manual-reset event stays set until reset();
// an auto-reset event lets exactly one wait() through per set() and is clear
// again afterwards. A set() that comes before the wait() is not lost.
//
// CountdownEvent: a count of pending jobs and a manual-reset event. Users add
// 1 when they start a job and take 1 off when it ends; the job that takes the
// count from 1 to 0 sets the event. Whoever waits for all jobs waits in rounds
// (wait returns 1 while the round ran out with jobs still pending).
//
// Any thread may call any operation; close() and destruction run alone. A
// CountdownEvent may be closed or destroyed as soon as a wait() has returned
// 0: close() first lets a done() that is still setting the event finish.
#pragma once
#include "framework/base/TeskCoreApi.h"

#include <atomic>

namespace TUtils {

class TESK_CORE_API Event {
public:
  explicit Event(bool manualReset);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  // True when the event was (or became) set within the time; an auto-reset
  // event is then clear again.
  bool wait(int milliseconds);

private:
  struct Impl;
  Impl* impl;
};

class TESK_CORE_API CountdownEvent {
public:
  CountdownEvent() = default;
  ~CountdownEvent() { close(); }
  CountdownEvent(const CountdownEvent&) = delete;
  CountdownEvent& operator=(const CountdownEvent&) = delete;

  // Arms the event with n pending: 0 (and nothing changes) while jobs are
  // still pending, else n, with the event made on first use and cleared.
  int start(int n);
  // 0 at once when nothing is pending; else waits up to the time: 0 when the
  // event was set, 1 when the round ran out.
  int wait(int milliseconds);
  void close();

  // A job starts.
  void add() { pending.fetch_add(1, std::memory_order_acq_rel); }
  // A job ends; the one that ends the last sets the event.
  void done();
  int pendingCount() const { return pending.load(std::memory_order_acquire); }

private:
  std::atomic<int> pending{0};
  std::atomic<int> signalling{0};  // done() calls between their count and their set
  std::atomic<Event*> event{nullptr};
};

}  // namespace TUtils

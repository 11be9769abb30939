#include "platform/core/TeskEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace TUtils {

struct Event::Impl {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
  bool manual;
  explicit Impl(bool manualReset) : manual(manualReset) {}
};

Event::Event(bool manualReset) : impl(new Impl(manualReset)) {}

Event::~Event() { delete impl; }

void Event::set() {
  {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->signalled = true;
  }
  // Every waiter looks; with auto reset only the first one through clears it.
  impl->changed.notify_all();
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(impl->mutex);
  impl->signalled = false;
}

bool Event::wait(int milliseconds) {
  std::unique_lock<std::mutex> lock(impl->mutex);
  const bool got = impl->changed.wait_for(lock, std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0),
                                          [this] { return impl->signalled; });
  if (got && !impl->manual) impl->signalled = false;
  return got;
}

int CountdownEvent::start(int n) {
  if (pending.load(std::memory_order_acquire) > 0) return 0;
  Event* e = event.load(std::memory_order_acquire);
  if (!e) {
    e = new Event(true);
    event.store(e, std::memory_order_release);
  }
  pending.exchange(n, std::memory_order_acq_rel);
  e->reset();
  return n;
}

int CountdownEvent::wait(int milliseconds) {
  if (pending.load(std::memory_order_acquire) <= 0) return 0;
  Event* e = event.load(std::memory_order_acquire);
  // Never armed: nobody will set it; the round runs out.
  if (!e) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
    return 1;
  }
  return e->wait(milliseconds) ? 0 : 1;
}

void CountdownEvent::done() {
  // Counted in before the count drops: a waiter that sees 0 and closes the
  // event waits for this call to leave.
  signalling.fetch_add(1, std::memory_order_acq_rel);
  if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Event* e = event.load(std::memory_order_acquire);
    if (e) e->set();
  }
  signalling.fetch_sub(1, std::memory_order_release);
}

void CountdownEvent::close() {
  while (signalling.load(std::memory_order_acquire) > 0) std::this_thread::yield();
  delete event.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace TUtils

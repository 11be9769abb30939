// The parsed values of a user-attribute texture's texts, shared by every
// render thread: a text is parsed once per texture object and found again
// under the thread's own slot of a per-thread reader/writer lock. A miss
// parses outside the lock and inserts under the write lock, where a second
// look-up keeps one entry per text when two threads missed at once.
//
// init() at render start sizes the lock (entries stay across frames and
// renders); a thread without a slot (beyond that count) parses uncached.
#pragma once
#include "framework/PerThreadRWLock.h"
#include "framework/StringHashMap.h"

namespace TUtils {

template <class Value>
class UserAttributeCache {
public:
  void init(int threads) { lock.init(threads); }
  int count() const { return map.count(); }

  template <class Parse>
  Value lookup(int thread, const char* text, Parse parse) {
    if (!lock.hasSlot(thread)) return parse(text);
    lock.readLock(thread);
    if (const auto* e = map.findEntry(text)) {
      const Value v = e->value;
      lock.readUnlock(thread);
      return v;
    }
    lock.readUnlock(thread);
    const Value v = parse(text);
    PerThreadRWLock::WriteGuard write(lock, thread);
    map.insert(text, v);
    return v;
  }

private:
  StringHashMap<Value> map;
  PerThreadRWLock lock;
};

}  // namespace TUtils

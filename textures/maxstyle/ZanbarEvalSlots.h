// The value of the evaluation in progress, one slot per render thread and
// ray depth: a map stores what its colour evaluation works on (the current
// uvw, the ring value) and its float output answers it, so that a curve
// between the output and the map's curve_input sees its own thread's
// evaluation (and a reflection's evaluation does not replace its parent's).
//
// Ownership and threads: made at renderBegin for the renderer's threads
// (like the result cache), freed at renderEnd and by the destructor. Thread
// t touches only table t. A thread beyond the tables uses a slot of its own
// per value type (thread-local), so nothing is shared between threads.
#pragma once
#include "textures/framework/PerThreadCache.h"

namespace TUtils {

template <class T>
class ZanbarEvalSlots {
public:
  void init(TeskRenderer* renderer) { tables.init(renderer); }
  void freeMem() { tables.freeMem(); }

  void put(const TeskContext& rc, const T& value) {
    CacheTable<Slot>* table = tables.table(rc.threadIndex);
    const int d = rc.rayDepth < 0 ? 0 : rc.rayDepth;
    if (!table) {
      stray() = value;
      return;
    }
    if (d >= table->count()) {
      const int old = table->count();
      table->setCount(d + 1);
      for (int i = old; i < d; i++) (*table)[i].value = T();
    }
    (*table)[d].value = value;
  }
  // The value stored last at the context's thread and depth (T() before any).
  T get(const TeskContext& rc) const {
    CacheTable<Slot>* table = tables.table(rc.threadIndex);
    const int d = rc.rayDepth < 0 ? 0 : rc.rayDepth;
    if (!table) return stray();
    return d < table->count() ? (*table)[d].value : T();
  }

private:
  struct Slot {
    T value = T();
  };
  static T& stray() {
    static thread_local T value = T();
    return value;
  }
  PerThreadCache<Slot> tables;
};

}  // namespace TUtils

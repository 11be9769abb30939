// The per-thread result cache of the texture framework: for every render
// thread a small table of the last result per ray depth, stamped with the
// shading point's identity, so that repeated requests at one shading point
// are answered without evaluating again and without locks.
//
// Ownership and threads: the owner (a texture, a UVW generator, a light)
// creates the tables at renderBegin (init), clears their stamps at every
// frameBegin and frees them at renderEnd and in its destructor; all three run
// while no shading does. While shading, thread t reads and writes only table
// t, the table of the context's thread index; each table lives in a
// 128-byte-aligned block of its own so that threads never share a cache line.
// A context whose thread has no table (an index beyond the array, or a table
// that could not be allocated) bypasses the cache, as does one that carries
// rayFlagNoResultCache or the stamp 0 of no shading point.
#pragma once
#include "framework/base/Table.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/BRDFPool.h"

#include <new>

namespace TUtils {

class TeskRenderer;

// A cached colour: the stamp of the shading point (0: empty) and the RGBA.
struct TexCacheEntry {
  int stamp;
  float r, g, b, a;
};

// One entry of a stamp table, per ray level: the trace serial of the
// shading context the light took a sampler for, and 1 while that sampler is
// out (its shadow rays are the light's own), else 0.
struct LightStampEntry {
  int stamp;
  int active;
};

// One thread's entries, by ray depth; grows in steps of 30 entries.
template <class Entry>
class CacheTable : public Table<Entry> {
public:
  static constexpr int growStep = 30;
  CacheTable() : Table<Entry>(growStep) {}
};

// The number of render threads of `renderer`: its thread manager's, else
// one per processor.
int rendererThreadCount(TeskRenderer* renderer);

template <class Entry>
class PerThreadCache {
public:
  PerThreadCache() = default;
  PerThreadCache(const PerThreadCache&) = delete;
  PerThreadCache& operator=(const PerThreadCache&) = delete;
  ~PerThreadCache() { freeMem(); }

  // Tables for the renderer's threads (any left over are freed first).
  void init(TeskRenderer* renderer) { init(rendererThreadCount(renderer)); }
  void init(int threads) {
    freeMem();
    if (threads < 1) threads = 1;
    tables = new CacheTable<Entry>*[size_t(threads)];
    count = threads;
    for (int t = 0; t < threads; t++) {
      void* block = alignedAlloc(sizeof(CacheTable<Entry>));
      tables[t] = block ? new (block) CacheTable<Entry>() : nullptr;
    }
  }
  void freeMem() {
    for (int t = 0; t < count; t++) {
      if (!tables[t]) continue;
      tables[t]->~CacheTable<Entry>();
      alignedFree(tables[t]);
    }
    delete[] tables;
    tables = nullptr;
    count = 0;
  }
  bool hasTables() const { return tables != nullptr; }
  int getCount() const { return count; }
  // Thread t's table, or null (no such thread, or no table for it).
  CacheTable<Entry>* table(int t) const { return tables && t >= 0 && t < count ? tables[t] : nullptr; }

  // Empties every entry in use; the results stay in place.
  void clearStamps() {
    for (int t = 0; t < count; t++) {
      CacheTable<Entry>* table = tables[t];
      if (!table) continue;
      for (int d = 0; d < table->count(); d++) (*table)[d].stamp = 0;
    }
  }

  // The table the context may use, or null when it bypasses the cache.
  CacheTable<Entry>* tableFor(const TeskContext& rc) const {
    if ((rc.rayFlags & rayFlagNoResultCache) || rc.shadeStamp == 0 || rc.rayDepth < 0) return nullptr;
    return table(rc.threadIndex);
  }
  // The entry stored for the context's shading point and ray depth, or null.
  const Entry* lookup(const TeskContext& rc) const { return lookupIn(tableFor(rc), rc); }
  static const Entry* lookupIn(CacheTable<Entry>* table, const TeskContext& rc) {
    if (!table || rc.rayDepth >= table->count()) return nullptr;
    const Entry& e = (*table)[rc.rayDepth];
    return e.stamp == rc.shadeStamp ? &e : nullptr;
  }
  // Stores `e` under the context's stamp at its ray depth (nothing when the
  // context bypasses the cache); the entries a deeper depth adds are empty.
  void store(const TeskContext& rc, const Entry& e) { storeIn(tableFor(rc), rc, e); }
  static void storeIn(CacheTable<Entry>* table, const TeskContext& rc, const Entry& e) {
    if (!table) return;
    const int d = rc.rayDepth;
    const int old = table->count();
    if (d >= old) {
      table->setCount(d + 1);
      for (int i = old; i <= d; i++) (*table)[i].stamp = 0;
    }
    (*table)[d] = e;
    (*table)[d].stamp = rc.shadeStamp;
  }

private:
  CacheTable<Entry>** tables = nullptr;
  int count = 0;
};

}  // namespace TUtils

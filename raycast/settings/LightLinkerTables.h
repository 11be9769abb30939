// The light linker's two hash tables, keyed by a node's render identifier:
// the lights that illuminate a node, and the (light, node) pairs that cast
// no shadow. Buckets follow a fixed prime table and are rehashed on insertion
// to keep the load between 20 and 75 percent; keys hash with lookup3. Entries
// come from pooled blocks of 1000 and are recycled through a free list.
// Insertion is single-threaded; lookups only read and may run concurrently.
#pragma once
#include "framework/SequenceBlockList.h"
#include "framework/base/Table.h"
#include "platform/core/TeskLightLinker.h"

#include <cstdint>

namespace TUtils {

extern const uint32_t linkerBucketPrimes[];
extern const int linkerBucketPrimeCount;

// Buckets, load rule and pool shared by both tables.
template <class Entry>
class LinkerBuckets {
public:
  LinkerBuckets() { resetBuckets(); }
  LinkerBuckets(const LinkerBuckets&) = delete;
  LinkerBuckets& operator=(const LinkerBuckets&) = delete;

  int bucketCount() const { return buckets.count(); }
  int entryCount() const { return numEntries; }

  // The load check that runs before each insertion.
  void checkLoad() {
    const int64_t s = buckets.count();
    const int64_t load = int64_t(numEntries) * 100 / s;
    if (load > 75 && primeIndex + 1 < linkerBucketPrimeCount) rehash(primeIndex + 1);
    else if (load < 20 && s > 13) rehash(primeIndex - 1);
  }
  Entry*& bucketFor(uint32_t hash) { return buckets[int(hash % uint32_t(buckets.count()))]; }
  Entry* bucketFor(uint32_t hash) const { return buckets[int(hash % uint32_t(buckets.count()))]; }
  Entry* bucketAt(int b) const { return buckets[b]; }

  Entry* newEntry() {
    numEntries++;
    if (freeList) {
      Entry* e = freeList;
      freeList = e->next;
      freeCount--;
      return e;
    }
    return pool.newElementUnlocked();
  }
  // Gives every entry back to the free list and returns to 13 empty buckets;
  // `clearEntry` empties an entry's value first.
  template <class F>
  void clear(F clearEntry) {
    for (int b = 0; b < buckets.count(); b++) {
      Entry* e = buckets[b];
      while (e) {
        Entry* next = e->next;
        clearEntry(*e);
        e->next = freeList;
        freeList = e;
        freeCount++;
        e = next;
      }
    }
    numEntries = 0;
    buckets.freeMem();
    resetBuckets();
  }

private:
  void resetBuckets() {
    primeIndex = 0;
    buckets.setCount(int(linkerBucketPrimes[0]));
    for (int b = 0; b < buckets.count(); b++) buckets[b] = nullptr;
  }
  void rehash(int newIndex) {
    Table<Entry*> fresh(1000);
    fresh.setCount(int(linkerBucketPrimes[newIndex]));
    for (int b = 0; b < fresh.count(); b++) fresh[b] = nullptr;
    for (int b = 0; b < buckets.count(); b++) {
      Entry* e = buckets[b];
      while (e) {
        Entry* next = e->next;
        Entry*& head = fresh[int(e->hash() % uint32_t(fresh.count()))];
        e->next = head;
        head = e;
        e = next;
      }
    }
    buckets.swap(fresh);
    primeIndex = newIndex;
  }

  Table<Entry*> buckets{1000};
  int numEntries = 0;
  int primeIndex = 0;
  SequenceBlockList<Entry> pool{1000};
  Entry* freeList = nullptr;
  int freeCount = 0;
};

// Node identifier -> the lights listed for it.
class IncludedLightsTable {
public:
  struct Entry {
    int key = 0;
    LightTable lights{100};
    Entry* next = nullptr;
    uint32_t hash() const;
  };

  ~IncludedLightsTable();
  // The entry of `key`, created with a copy of `initial` when there is none.
  Entry* insert(int key, const LightTable& initial);
  Entry* find(int key) const;
  // Calls f(entry) for every entry.
  template <class F>
  void forEach(F f) {
    for (int b = 0; b < table.bucketCount(); b++)
      for (Entry* e = table.bucketAt(b); e; e = e->next) f(*e);
  }
  void clear();
  int bucketCount() const { return table.bucketCount(); }
  int entryCount() const { return table.entryCount(); }

private:
  LinkerBuckets<Entry> table;
};

// The (light, node identifier) pairs of the shadow exclusions.
class ShadowExclusionSet {
public:
  struct Entry {
    LightInterface* light = nullptr;
    int node = 0;
    Entry* next = nullptr;
    uint32_t hash() const;
  };

  ~ShadowExclusionSet() { clear(); }
  void insert(LightInterface* light, int node);
  bool contains(LightInterface* light, int node) const;
  void clear();
  int bucketCount() const { return table.bucketCount(); }
  int entryCount() const { return table.entryCount(); }

private:
  LinkerBuckets<Entry> table;
};

}  // namespace TUtils

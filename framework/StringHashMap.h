// The framework's string-keyed chained hash map: text values (CharString) for
// user attributes, integers for channel and type names. Keys are the map's own
// copies; entries come 1000 at a time from a block list and are recycled, and
// prime bucket counts keep the load between 20 and 75 percent. Written by one
// thread; afterwards any number of threads may find().
#pragma once
#include "framework/base/CharString.h"
#include "framework/Lookup3.h"
#include "framework/SequenceBlockList.h"
#include "framework/base/Table.h"

#include <cstdlib>
#include <cstring>

namespace TUtils {

// Bucket counts in use: a new map has the first; rehashes step along the table.
extern const int stringHashMapPrimes[27];

template <class V>
class StringHashMap {
public:
  struct Entry {
    char* key;  // on the free list: links to the next free entry (through `next`)
    V value;
    Entry* next;
  };

  StringHashMap() : buckets(1000) { resetBuckets(stringHashMapPrimes[0]); }
  ~StringHashMap() { clear(); }
  StringHashMap(const StringHashMap&) = delete;
  StringHashMap& operator=(const StringHashMap&) = delete;

  int count() const { return numEntries; }
  int bucketCount() const { return buckets.count(); }

  // Finds the entry of `key` or adds one holding `value`; the first value given
  // for a key stays. The resize check comes first, on every call.
  Entry* insert(const char* key, const V& value) {
    checkSize();
    uint32_t bucket = bucketOf(key);
    if (Entry* e = findIn(bucket, key)) return e;
    return add(bucket, key, value);
  }

  // The entry's value for writing, added (value V()) when absent; only an add
  // runs the resize check.
  V& findOrAdd(const char* key) {
    if (Entry* e = findIn(bucketOf(key), key)) return e->value;
    checkSize();
    return add(bucketOf(key), key, V())->value;
  }

  // The entry of `name`, or null.
  const Entry* findEntry(const char* name) const {
    if (!name || buckets.count() == 0) return nullptr;
    return findIn(bucketOf(name), name);
  }

  void rehash(int n) {
    Table<Entry*> fresh(1000);
    fresh.setCount(n, true);
    for (int i = 0; i < n; i++) fresh[i] = nullptr;
    for (int i = 0; i < buckets.count(); i++) {
      Entry* e = buckets[i];
      while (e) {
        Entry* next = e->next;
        uint32_t b = hashString(e->key) % uint32_t(n);
        e->next = fresh[int(b)];
        fresh[int(b)] = e;
        e = next;
      }
    }
    buckets.swap(fresh);
  }

  // Releases every entry and the bucket array; the map is not used again after.
  void clear() {
    for (int i = 0; i < buckets.count(); i++) {
      Entry* e = buckets[i];
      while (e) {
        Entry* next = e->next;
        e->value = V();
        std::free(e->key);
        e->key = nullptr;
        e->next = freeList;
        freeList = e;
        freeCount++;
        e = next;
      }
    }
    buckets.freeMem();
    numEntries = 0;
  }

private:
  uint32_t bucketOf(const char* key) const { return hashString(key) % uint32_t(buckets.count()); }

  Entry* findIn(uint32_t bucket, const char* key) const {
    for (Entry* e = buckets[int(bucket)]; e; e = e->next)
      if (std::strcmp(e->key, key) == 0) return e;
    return nullptr;
  }

  Entry* add(uint32_t bucket, const char* key, const V& value) {
    size_t n = std::strlen(key) + 1;
    char* copy = static_cast<char*>(checkedMalloc(n));
    std::memcpy(copy, key, n);
    Entry* e;
    if (freeList) {
      e = freeList;
      freeList = e->next;
      freeCount--;
    } else {
      e = entries.newElementUnlocked();
      taken++;
    }
    e->key = copy;
    e->value = value;
    e->next = buckets[int(bucket)];
    buckets[int(bucket)] = e;
    numEntries++;
    return e;
  }

  void checkSize() {
    int n = buckets.count();
    int load = n ? numEntries * 100 / n : 100;
    int index = primeIndex(n);
    if (load >= 76) {
      if (index + 1 < 27) rehash(stringHashMapPrimes[index + 1]);
    } else if (load < 20 && n > stringHashMapPrimes[0]) {
      rehash(stringHashMapPrimes[index > 0 ? index - 1 : 0]);
    }
  }

  static int primeIndex(int n) {
    for (int i = 0; i < 27; i++)
      if (stringHashMapPrimes[i] >= n) return i;
    return 26;
  }

  void resetBuckets(int n) {
    buckets.setCount(n, true);
    for (int i = 0; i < n; i++) buckets[i] = nullptr;
  }

  int taken = 0;
  int freeCount = 0;
  SequenceBlockList<Entry> entries{1000};
  Entry* freeList = nullptr;
  Table<Entry*> buckets;
  int numEntries = 0;
};

// User attributes: name=value pairs separated by semicolons.
class UserAttributes : public StringHashMap<CharString> {
public:
  // Adds the pairs of `text`. A pair without an equals sign, with two, or with
  // an empty name ends the parse (pairs before it stay); a name or value longer
  // than 255 characters drops only its pair.
  void parseAttributes(const char* text);
  // The text stored under `name`, or null.
  const char* find(const char* name) const {
    const Entry* e = findEntry(name);
    return e ? e->value.ptr() : nullptr;
  }
};

}  // namespace TUtils

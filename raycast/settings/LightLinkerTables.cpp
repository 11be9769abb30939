/*
 * Supplies the bucket sizes, hashes and chain handling for two hash tables built on LinkerBuckets.
 * A lookup hashes the key, picks one bucket and walks its chain. An insertion also runs the load
 * check and links a new entry at the head of its chain. Entry::hash() must agree with the hash
 * used by the lookups, because a rehash places entries by it.
 */
#include "raycast/settings/LightLinkerTables.h"

#include "framework/Lookup3.h"

#include <cstring>

namespace TUtils {

// The first size must stay 13, the floor that checkLoad() tests for before stepping down an index.
// With 13 buckets, 10 entries give a load of 76, so the next insertion first grows the table to
// 29.
const uint32_t linkerBucketPrimes[] = {13,       29,       59,       127,       257,       521,       1049,
                                       2099,     4201,     8419,     16843,     33703,     67409,     134837,
                                       269683,   539389,   1078787,  2157587,   4315183,   8630387,   17260781,
                                       34521589, 69043189, 138086407, 276172823, 552345671, 1104691373};
const int linkerBucketPrimeCount = int(sizeof(linkerBucketPrimes) / sizeof(linkerBucketPrimes[0]));

namespace {

uint32_t hashNode(int node) {
  unsigned char bytes[4];
  std::memcpy(bytes, &node, 4);
  return hashlittle(bytes, 4, 0);
}

uint32_t hashPair(const LightInterface* light, int node) {
  unsigned char bytes[12];
  // Hashes the pointer's own eight bytes, not the light behind it, so a pair is identified by
  // address; this relies on 64-bit pointers.
  std::memcpy(bytes, &light, 8);
  std::memcpy(bytes + 8, &node, 4);
  return hashlittle(bytes, 12, 0);
}

}  // namespace

uint32_t IncludedLightsTable::Entry::hash() const { return hashNode(key); }
uint32_t ShadowExclusionSet::Entry::hash() const { return hashPair(light, node); }

IncludedLightsTable::~IncludedLightsTable() { clear(); }

IncludedLightsTable::Entry* IncludedLightsTable::find(int key) const {
  for (Entry* e = table.bucketFor(hashNode(key)); e; e = e->next)
    if (e->key == key) return e;
  return nullptr;
}

IncludedLightsTable::Entry* IncludedLightsTable::insert(int key, const LightTable& initial) {
  if (Entry* found = find(key)) return found;
  table.checkLoad();
  Entry* e = table.newEntry();
  e->key = key;
  e->lights.setCount(0);
  for (int i = 0; i < initial.count(); i++) e->lights.append(initial[i]);
  // The bucket is fetched after checkLoad(), since a rehash swaps the bucket array and would leave
  // an earlier reference dangling.
  Entry*& head = table.bucketFor(hashNode(key));
  e->next = head;
  head = e;
  return e;
}

void IncludedLightsTable::clear() {
  table.clear([](Entry& e) { e.lights.freeMem(); });
}

bool ShadowExclusionSet::contains(LightInterface* light, int node) const {
  for (Entry* e = table.bucketFor(hashPair(light, node)); e; e = e->next)
    if (e->light == light && e->node == node) return true;
  return false;
}

void ShadowExclusionSet::insert(LightInterface* light, int node) {
  // The load check comes before the duplicate test, so even a pair that is already present can
  // trigger a rehash.
  table.checkLoad();
  if (contains(light, node)) return;
  Entry* e = table.newEntry();
  e->light = light;
  e->node = node;
  Entry*& head = table.bucketFor(hashPair(light, node));
  e->next = head;
  head = e;
}

void ShadowExclusionSet::clear() {
  table.clear([](Entry&) {});
}

}  // namespace TUtils

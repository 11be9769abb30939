// The chained hash map with prime bucket counts that maps an integer, a
// pointer or a text key to a pointer: the GLSL engine's map from shader
// variable ids to the bytes that feed them, the parameter dialog's map of
// windows, the MetaSL back end's vocabulary tables (text keys). Each node is
// one heap allocation whose address stays valid across rehashes (nodes are
// moved between bucket arrays, never copied), and keeps its key's hash so
// that rehashing needs no key and a lookup rejects most other nodes by one
// compare. A text key (KeyedHashMap<TextKey>) is the map's own copy, freed
// with its node; a null text is no key (found nowhere, never inserted). No
// lock: written by one thread at a time, then read by any number.
#pragma once
#include "framework/Lookup3.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace TUtils {

// Bucket counts: 17, then the primes that roughly double.
extern const uint64_t intHashMapBucketCounts[29];

// The key kind of maps whose keys are zero-terminated texts, compared by text.
struct TextKey {};

// How a map of Key hashes, compares, keeps and frees its keys: integers and
// pointers by value.
template <class Key>
struct HashMapKeyTraits {
  using Arg = Key;     // what find and insert take
  using Stored = Key;  // what a node keeps
  static bool valid(Arg) { return true; }
  static uint64_t hash(Arg key) {
    if constexpr (std::is_pointer_v<Key>)
      return uint64_t(reinterpret_cast<uintptr_t>(key));
    else
      return uint64_t(int64_t(key)) * 2654435761u;  // wraps modulo 2^64
  }
  static bool equal(const Stored& stored, Arg key) { return stored == key; }
  static Stored keep(Arg key) { return key; }
  static void release(Stored&) {}
};

template <>
struct HashMapKeyTraits<TextKey> {
  using Arg = const char*;
  using Stored = char*;
  static bool valid(Arg key) { return key != nullptr; }
  static uint64_t hash(Arg key) { return hashString(key); }
  static bool equal(const Stored& stored, Arg key) { return std::strcmp(stored, key) == 0; }
  static Stored keep(Arg key) {
    const size_t n = std::strlen(key) + 1;
    return static_cast<char*>(std::memcpy(new char[n], key, n));
  }
  static void release(Stored& stored) {
    delete[] stored;
    stored = nullptr;
  }
};

template <class Key>
struct IntHashMapNode {
  typename HashMapKeyTraits<Key>::Stored key;
  void* value;
  uint64_t hash;
  IntHashMapNode* next;
};

template <class Key>
class KeyedHashMap {
public:
  using Node = IntHashMapNode<Key>;
  using Traits = HashMapKeyTraits<Key>;
  using KeyArg = typename Traits::Arg;

  static uint64_t hashOf(KeyArg key) { return Traits::hash(key); }

  // 17 for n <= 17, the largest count for n above it, else the first count >= n.
  static uint64_t nextBucketCount(uint64_t n) {
    for (uint64_t c : intHashMapBucketCounts)
      if (n <= c) return c;
    return intHashMapBucketCounts[28];
  }

  explicit KeyedHashMap(uint64_t n = 17) { makeBuckets(nextBucketCount(n)); }
  ~KeyedHashMap() {
    freeNodes();
    delete[] buckets;
    buckets = nullptr;
  }
  KeyedHashMap(const KeyedHashMap&) = delete;
  KeyedHashMap& operator=(const KeyedHashMap&) = delete;

  uint64_t getBucketCount() const { return bucketCount; }
  uint64_t getCount() const { return count; }
  uint64_t getShrinkAt() const { return shrinkAt; }
  uint64_t getGrowAt() const { return growAt; }

  // A new bucket array of nextBucketCount(n) buckets, every node freed; nothing
  // when the count would stay.
  void reset(uint64_t n) {
    const uint64_t target = nextBucketCount(n);
    if (buckets && target == bucketCount) return;
    freeNodes();
    delete[] buckets;
    makeBuckets(target);
  }

  // Moves every node into nextBucketCount(n) buckets; n = 0 sizes for twice
  // the count.
  void rehash(uint64_t n) {
    if (n == bucketCount) return;
    if (!buckets) return reset(n);
    if (n == 0) n = uint64_t(float(count) / 0.5f);
    const uint64_t target = nextBucketCount(n);
    if (target == bucketCount) return;
    KeyedHashMap fresh(target);
    for (uint64_t b = 0; b < bucketCount; ++b) {
      Node* node = buckets[b];
      while (node) {
        Node* next = node->next;
        Node*& head = fresh.buckets[node->hash % fresh.bucketCount];
        node->next = head;
        head = node;
        node = next;
      }
      buckets[b] = nullptr;
    }
    fresh.count = count;
    count = 0;
    swap(fresh);  // the emptied old array goes with `fresh`
  }

  void swap(KeyedHashMap& other) {
    std::swap(buckets, other.buckets);
    std::swap(bucketCount, other.bucketCount);
    std::swap(count, other.count);
    std::swap(shrinkAt, other.shrinkAt);
    std::swap(growAt, other.growAt);
  }

  // Frees every node; the buckets stay (the map never shrinks here).
  void clear() {
    if (!buckets || count == 0) return;
    freeNodes();
  }

  Node* find(KeyArg key) const {
    if (count == 0 || !buckets || !Traits::valid(key)) return nullptr;
    const uint64_t h = hashOf(key);
    for (Node* node = buckets[h % bucketCount]; node; node = node->next)
      if (node->hash == h && Traits::equal(node->key, key)) return node;
    return nullptr;
  }

  // A node of value null at the head of the bucket's chain (its key the map's
  // own copy); null without a bucket array or for an invalid key. May grow the
  // map (the node's address stays).
  Node* insertNode(KeyArg key, uint64_t hash, uint64_t bucket) {
    if (!buckets || !Traits::valid(key)) return nullptr;
    Node* node = new Node{Traits::keep(key), nullptr, hash, buckets[bucket]};
    buckets[bucket] = node;
    if (++count > growAt) rehash(0);
    return node;
  }

  // The key's node, added with value null when absent; null only where
  // insertNode gives null.
  Node* findOrInsert(KeyArg key) {
    if (Node* node = find(key)) return node;
    if (!buckets || !Traits::valid(key)) return nullptr;
    const uint64_t h = hashOf(key);
    return insertNode(key, h, h % bucketCount);
  }

  void insertOrAssign(KeyArg key, void* value) {
    if (Node* node = findOrInsert(key)) node->value = value;
  }

  // The removed node's value; {false, null} when the key is absent.
  std::pair<bool, void*> erase(KeyArg key) {
    if (count == 0 || !buckets || !Traits::valid(key)) return {false, nullptr};
    const uint64_t h = hashOf(key);
    for (Node** link = &buckets[h % bucketCount]; *link; link = &(*link)->next) {
      Node* node = *link;
      if (node->hash != h || !Traits::equal(node->key, key)) continue;
      *link = node->next;
      void* value = node->value;
      destroy(node);
      if (--count < shrinkAt) rehash(0);
      return {true, value};
    }
    return {false, nullptr};
  }

private:
  static void destroy(Node* node) {
    Traits::release(node->key);
    delete node;
  }
  void makeBuckets(uint64_t n) {
    buckets = new Node*[n]();
    bucketCount = n;
    count = 0;
    shrinkAt = uint64_t(0.2f * float(n));
    growAt = uint64_t(0.85f * float(n));
  }
  void freeNodes() {
    if (!buckets || count == 0) return;
    for (uint64_t b = 0; b < bucketCount; ++b) {
      for (Node* node = buckets[b]; node;) {
        Node* next = node->next;
        destroy(node);
        node = next;
      }
      buckets[b] = nullptr;
    }
    count = 0;
  }

  Node** buckets = nullptr;
  uint64_t bucketCount = 0;
  uint64_t count = 0;
  uint64_t shrinkAt = 0;
  uint64_t growAt = 0;
};

using IntHashMap = KeyedHashMap<int32_t>;
using PointerHashMap = KeyedHashMap<const void*>;
using TextHashMap = KeyedHashMap<TextKey>;

}  // namespace TUtils

// Elements handed out in order from a chain of blocks; never freed one by one.
// Handing out is a pointer bump in the current block, the list grows by whole
// blocks (which never move), and is emptied as a whole or rewound for reuse.
// The locked operations may run on several threads; iteration (the list's
// own and a Cursor's), rewind and popLast belong to the one thread that owns
// the list at the time.
#pragma once
#include "framework/base/CriticalSection.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace TUtils {

template <class T>
struct _SequenceBlock {
  _SequenceBlock* next = nullptr;
  _SequenceBlock* previous = nullptr;
  int used = 0;
  int capacity;
  T* elements;

  explicit _SequenceBlock(int n) : capacity(n) {
    elements = static_cast<T*>(std::malloc(sizeof(T) * size_t(n)));
    if (!elements) throw const_cast<char*>("[_SequenceBlock] Could not allocate memory");
    for (int i = 0; i < n; i++) new (elements + i) T();
  }
  ~_SequenceBlock() { std::free(elements); }
  _SequenceBlock(const _SequenceBlock&) = delete;
  _SequenceBlock& operator=(const _SequenceBlock&) = delete;
};

template <class T>
class SequenceBlockList {
public:
  // The record of a block as counted in bytesHeld.
  static constexpr int blockRecordBytes = 32;

  explicit SequenceBlockList(int elementsPerBlock = 1000) { init(elementsPerBlock); }
  ~SequenceBlockList() { freeAllUnlocked(); }
  SequenceBlockList(const SequenceBlockList&) = delete;
  SequenceBlockList& operator=(const SequenceBlockList&) = delete;

  // Empties a new list and sets its block size (frees nothing).
  void init(int n) {
    first = current = iterBlock = nullptr;
    iterIndex = 0;
    numElements = 0;
    perBlock = n > 0 ? n : 1;
    bytes = 0;
  }

  T* newElementUnlocked() { return take(1); }
  T* newElement() {
    CriticalSectionGuard guard(lock);
    return take(1);
  }
  // n consecutive elements in one block.
  T* newElements(int n) {
    CriticalSectionGuard guard(lock);
    return take(n);
  }
  T* newElementsUnlocked(int n) { return take(n); }

  int count() {
    CriticalSectionGuard guard(lock);
    return numElements;
  }
  int countUnlocked() const { return numElements; }
  int64_t bytesHeld() const { return bytes; }
  int64_t bytesHeldLocked() {
    CriticalSectionGuard guard(lock);
    return bytes;
  }
  int elementsPerBlock() const { return perBlock; }
  _SequenceBlock<T>* firstBlock() const { return first; }

  void resetIterator() {
    iterBlock = first;
    iterIndex = 0;
  }
  T* next() {
    while (iterBlock && iterIndex >= iterBlock->used) {
      iterBlock = iterBlock->next;
      iterIndex = 0;
    }
    return iterBlock ? &iterBlock->elements[iterIndex++] : nullptr;
  }

  // A walk over the counted elements from the first, apart from the list's
  // own iterator, so that one owner can read and write a list at two places.
  struct Cursor {
    _SequenceBlock<T>* block;
    int index;
  };
  Cursor front() const { return Cursor{first, 0}; }
  T* next(Cursor& c) const {
    while (c.block && c.index >= c.block->used) {
      c.block = c.block->next;
      c.index = 0;
    }
    return c.block ? &c.block->elements[c.index++] : nullptr;
  }

  // rewind under the list's lock.
  void rewindLocked() {
    CriticalSectionGuard guard(lock);
    rewind();
  }
  // Every block's used count to 0; the blocks and their bytes stay.
  void rewind() {
    for (_SequenceBlock<T>* b = first; b; b = b->next) b->used = 0;
    current = iterBlock = first;
    iterIndex = 0;
    numElements = 0;
  }

  // The most recently handed-out element still counted, or null.
  T* popLast() {
    if (!current) return nullptr;
    if (current->used == 0) {
      if (!current->previous) return nullptr;
      current = current->previous;
    }
    if (current->used == 0) return nullptr;
    current->used--;
    numElements--;
    return &current->elements[current->used];
  }

  void freeAll() {
    CriticalSectionGuard guard(lock);
    freeAllUnlocked();
  }
  void freeAllUnlocked() {
    _SequenceBlock<T>* b = first;
    while (b) {
      _SequenceBlock<T>* n = b->next;
      delete b;
      b = n;
    }
    first = current = iterBlock = nullptr;
    numElements = 0;
    iterIndex = 0;
    bytes = 0;
  }

private:
  T* take(int n) {
    _SequenceBlock<T>* last = nullptr;
    for (_SequenceBlock<T>* b = current; b; b = b->next) {
      last = b;
      if (b->used + n <= b->capacity) {
        current = b;
        return claim(b, n);
      }
    }
    if (!last) last = current;  // no current block: the list is empty
    _SequenceBlock<T>* fresh = new _SequenceBlock<T>(std::max(perBlock, n));
    if (last) {
      while (last->next) last = last->next;
      last->next = fresh;
      fresh->previous = last;
    } else {
      first = fresh;
    }
    current = fresh;
    bytes += int64_t(fresh->capacity) * int64_t(sizeof(T)) + blockRecordBytes;
    return claim(fresh, n);
  }
  T* claim(_SequenceBlock<T>* b, int n) {
    T* p = &b->elements[b->used];
    b->used += n;
    numElements += n;
    return p;
  }

  _SequenceBlock<T>* first;
  _SequenceBlock<T>* current;
  _SequenceBlock<T>* iterBlock;
  int iterIndex;
  int numElements;
  int perBlock;
  int64_t bytes;
  CriticalSection lock;
};

}  // namespace TUtils

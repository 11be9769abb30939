// Fixed-size elements (a fur primitive's knot buffers) from chunks of many
// elements: a freed element goes onto a free list (its first word the link)
// and the chunks go back to the heap all at once, at reset or destruction.
// Elements are 16-byte aligned after each chunk's 16-byte header.
//
// Ownership: the pool owns its chunks; whoever holds an element must give it
// back (or stop using it) before reset. Threads: allocate, free and reset
// lock; any thread may call them.
#pragma once
#include "framework/base/CriticalSection.h"

#include <cstddef>

namespace TUtils {

class ChunkPool {
public:
  ChunkPool() = default;
  ~ChunkPool() { reset(0, 0); }
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // Frees every chunk and takes the new element size and chunk length
  // (an element size of 0: allocate answers null).
  void reset(size_t elementSize, int elementsPerChunk);
  // Null when the size is 0 or the heap refuses a chunk.
  void* allocate();
  // Null is ignored.
  void free(void* element);

  size_t getElementSize() const { return elementSize; }
  int getChunkCount() const;

private:
  struct Chunk {
    Chunk* next;
    size_t used;
  };
  static_assert(sizeof(Chunk) == 16, "elements start 16 bytes into a chunk");
  void freeChunks();

  size_t elementSize = 0;
  int perChunk = 0;
  Chunk* chunks = nullptr;  // newest first
  void* freeList = nullptr;
  mutable CriticalSection lock;
};

}  // namespace TUtils

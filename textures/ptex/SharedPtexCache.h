// The Ptex reader cache that every Ptex texture of one library shares:
// created by the first texture that opens, with the memory limit of that
// moment, and released when the last one closes.
//
// Threads: acquire, release and the size requests run on the thread that
// opens and closes the textures (frame begin and end); the record is not
// locked. The cache itself is used from all render threads through the
// textures and filters it made.
#pragma once
#include <cstdint>

class PtexCache;

namespace TUtils {

class ProgressCallback;

struct SharedPtexCache {
  static constexpr uint64_t defaultSizeBytes = 104857600;  // 100 MB

  ProgressCallback* log = nullptr;  // of the open that created the cache, for the release message
  PtexCache* cache = nullptr;
  int refCount = 0;
  uint64_t sizeBytes = defaultSizeBytes;  // the limit of a cache created next

  // The library's one record.
  static SharedPtexCache& library();

  // The cache (created when there is none); one more holder. Null only when
  // the reader could not make a cache (nothing is held then).
  PtexCache* acquire(ProgressCallback* openLog);
  // One holder less; the last releases the cache.
  void release();
  // The limit becomes the larger of itself and `bytes`.
  void requestSize(uint64_t bytes) {
    if (bytes > sizeBytes) sizeBytes = bytes;
  }
  void resetSize() { sizeBytes = defaultSizeBytes; }
};

}  // namespace TUtils

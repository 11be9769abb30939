// The cache behind `PtexCache::create`: one reader per path, shared by every
// caller, and the accounting of the face data they hold. When the data held
// passes the memory limit, blocks no lookup is using are evicted, least
// recently used first, down to seven eighths of the limit (so one load seldom
// pays for an eviction pass).
//
// Threads: `get` and the block accounting lock their own mutexes; acquiring
// a loaded block takes no lock.
#pragma once

#include "platform/ptex/PtexReader.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ptex {

class PtexReaderCache final : public PtexCache {
 public:
  PtexReaderCache(size_t maxMem, bool premultiply) : maxMem_(maxMem), premultiply_(premultiply) {}
  ~PtexReaderCache() override;

  void release() override { delete this; }
  PtexTexture* get(const char* path, String& error) override;
  void getStats(Stats& stats) override;

  // A texture over `size` bytes in memory that stay alive until the cache is
  // released; `name` stands for the path in messages.
  PtexTexture* getMemory(const char* name, const void* data, size_t size, String& error);
  // No messages on standard error about face data that cannot be decoded.
  void setQuiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }

  // From the readers.
  uint32_t epoch() const { return epoch_.load(std::memory_order_relaxed); }
  void blockLoaded(PtexBlock* block);

 private:
  PtexTexture* open(const std::string& key, const std::string& name, std::unique_ptr<PtexSource> source,
                    std::string sourceError, String& error);
  void evictLocked(uint64_t target);

  const uint64_t maxMem_;
  const bool premultiply_;
  bool quiet_ = false;

  struct Entry {
    std::unique_ptr<PtexReader> reader;  // null when the file could not be opened
    std::string error;
  };
  std::mutex tableMutex_;
  std::map<std::string, Entry> textures_;
  int memoryTextures_ = 0;

  std::mutex blockMutex_;
  std::vector<PtexBlock*> loaded_;
  std::atomic<uint32_t> epoch_{0};
  uint64_t memUsed_ = 0, peakMemUsed_ = 0, blockReads_ = 0, evictions_ = 0;
};

}  // namespace Ptex

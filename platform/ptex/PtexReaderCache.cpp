/*
 * Keeps one reader per path in a table and tracks the decoded blocks those readers hold. A lookup
 * finds or opens a reader under the table mutex and hands it out with a reference added. Later, as
 * blocks are decoded, each is reported to the block accounting, which has its own mutex and evicts
 * idle blocks once the limit is passed. Eviction frees only texel data, so readers stay in the
 * table until the cache is destroyed.
 */
#include "platform/ptex/PtexReaderCache.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

PtexCache* PtexCache::create(int maxFiles, size_t maxMem, bool premultiply, PtexInputHandler* inputHandler,
                             PtexErrorHandler* errorHandler) {
  // Custom handlers are refused with null, not silently ignored.
  if (inputHandler || errorHandler) return nullptr;
  return new Ptex::PtexReaderCache(maxMem, premultiply);
}

namespace Ptex {

PtexReaderCache::~PtexReaderCache() {
  // Readers free their blocks' data themselves.
  loaded_.clear();
  textures_.clear();
}

// Both callers hold `tableMutex_`, since this writes `textures_`.
PtexTexture* PtexReaderCache::open(const std::string& key, const std::string& name, std::unique_ptr<PtexSource> source,
                                   std::string sourceError, String& error) {
  Entry entry;
  if (!source) {
    entry.error = name + ": " + sourceError;  // the file check says what it could not do
  } else {
    auto reader = std::make_unique<PtexReader>(this, name, std::move(source), premultiply_);
    std::string why;
    if (reader->open(why)) entry.reader = std::move(reader);
    else entry.error = why;
  }
  // Failures are stored too, so a later `get` of the same path repeats the message without
  // touching the file.
  Entry& stored = textures_[key] = std::move(entry);
  if (!stored.reader) {
    error = stored.error;
    return nullptr;
  }
  stored.reader->retain();
  return stored.reader.get();
}

PtexTexture* PtexReaderCache::get(const char* path, String& error) {
  if (!path || !*path) {
    error = "no Ptex file name given";
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(tableMutex_);
  auto it = textures_.find(path);
  if (it != textures_.end()) {
    if (!it->second.reader) {
      error = it->second.error;  // said again at every call
      return nullptr;
    }
    it->second.reader->retain();
    return it->second.reader.get();
  }
  // The lock stays held while the file opens, so two threads asking for one path cannot both open
  // it.
  std::string why;
  std::unique_ptr<PtexSource> source = PtexSource::openFile(path, why);
  return open(path, path, std::move(source), why, error);
}

PtexTexture* PtexReaderCache::getMemory(const char* name, const void* data, size_t size, String& error) {
  std::lock_guard<std::mutex> lock(tableMutex_);
  // The counter makes each key unique, so two calls with the same name give two textures.
  std::string key = "\n" + std::to_string(memoryTextures_++);  // no file path holds a newline first
  return open(key, name, PtexSource::memory(data, size), "", error);
}

void PtexReaderCache::getStats(Stats& stats) {
  {
    std::lock_guard<std::mutex> lock(blockMutex_);
    stats.memUsed = memUsed_;
    stats.peakMemUsed = peakMemUsed_;
    stats.blockReads = blockReads_;
    stats.blockEvictions = evictions_;
  }
  std::lock_guard<std::mutex> lock(tableMutex_);
  stats.filesOpen = 0;
  for (const auto& t : textures_)
    if (t.second.reader) ++stats.filesOpen;
}

// `block->bytes` must be set before this call, because it is what gets charged here and taken off
// at eviction.
void PtexReaderCache::blockLoaded(PtexBlock* block) {
  std::lock_guard<std::mutex> lock(blockMutex_);
  block->listIndex = uint32_t(loaded_.size());
  loaded_.push_back(block);
  memUsed_ += block->bytes;
  peakMemUsed_ = std::max(peakMemUsed_, memUsed_);
  ++blockReads_;
  epoch_.fetch_add(1, std::memory_order_relaxed);
  // A limit of 0 means no limit. With a limit of 800, reaching 801 evicts down to 800 - 100 = 700.
  if (maxMem_ && memUsed_ > maxMem_) evictLocked(maxMem_ - maxMem_ / 8);
}

// The caller holds `blockMutex_`. Blocks in use are passed over, so memory can remain above
// `target`.
void PtexReaderCache::evictLocked(uint64_t target) {
  // Other threads keep stamping `lastUse` while this sorts, so the sort
  // orders a snapshot: a key that changed under std::sort would break its
  // ordering and let it run past the ends of the list.
  std::vector<std::pair<uint32_t, PtexBlock*>> idle;
  for (PtexBlock* b : loaded_)
    if (b->refs.load(std::memory_order_relaxed) == 0) idle.emplace_back(b->lastUse.load(std::memory_order_relaxed), b);
  std::sort(idle.begin(), idle.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : idle) {
    PtexBlock* b = entry.second;
    if (memUsed_ <= target) break;
    int expected = 0;
    // A block acquired since the snapshot no longer has 0 references, so the exchange fails and it
    // is kept.
    if (!b->refs.compare_exchange_strong(expected, PtexBlock::kEvicting, std::memory_order_acq_rel)) continue;
    memUsed_ -= b->bytes;
    ++evictions_;
    std::free(b->data);
    b->data = nullptr;
    b->bytes = 0;
    // The last block fills the gap, making removal constant time; its `listIndex` must follow it.
    PtexBlock* last = loaded_.back();
    loaded_[b->listIndex] = last;
    last->listIndex = b->listIndex;
    loaded_.pop_back();
    // Stored last, with release order, so a thread that sees `kAbsent` also sees the cleared
    // fields.
    b->refs.store(PtexBlock::kAbsent, std::memory_order_release);
  }
}

}  // namespace Ptex

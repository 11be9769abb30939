// Where a Ptex reader gets its bytes: a file (read with pread, so threads
// share one descriptor) or a buffer in memory. Every read names its range and
// fails when the range is not inside the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Ptex {

class PtexSource {
 public:
  virtual ~PtexSource() = default;
  uint64_t size() const { return size_; }
  bool contains(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  // Copies [offset, offset + length) to dst; false when the range is outside
  // the source or cannot be read.
  virtual bool read(uint64_t offset, void* dst, size_t length) const = 0;
  // The bytes of the range without a copy, when the source is in memory.
  virtual const uint8_t* view(uint64_t offset, uint64_t length) const { return nullptr; }

  // A file source, or null with `error` saying why not.
  static std::unique_ptr<PtexSource> openFile(const char* path, std::string& error);
  // A view of `size` bytes that the caller keeps alive while the source lives.
  static std::unique_ptr<PtexSource> memory(const void* data, size_t size);

 protected:
  uint64_t size_ = 0;
};

}  // namespace Ptex

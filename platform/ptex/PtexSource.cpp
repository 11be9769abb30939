/*
 * Serves byte ranges either from an open descriptor or from a caller's buffer, behind one
 * interface. Both sources set the inherited size when built and check a requested range against it
 * before touching data, so a range outside the source fails up front. The memory source also hands
 * out direct pointers, while a file source keeps the base class's null view and its bytes have to
 * be copied out.
 */
#include "platform/ptex/PtexSource.h"

#include "framework/base/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Ptex {

namespace {

class FileSource final : public PtexSource {
 public:
  // Takes over the descriptor, which the destructor closes.
  FileSource(int fd, uint64_t size) : fd_(fd) { size_ = size; }
  ~FileSource() override { ::close(fd_); }

  bool read(uint64_t offset, void* dst, size_t length) const override {
    if (!contains(offset, length)) return false;
    uint8_t* out = static_cast<uint8_t*>(dst);
    // pread may deliver fewer bytes than asked, so the loop advances until the range is filled. An
    // interrupted call is retried, and a return of 0 (end of file) fails instead of looping
    // forever.
    while (length > 0) {
      ssize_t n = ::pread(fd_, out, length, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += uint64_t(n);
      length -= size_t(n);
    }
    return true;
  }

 private:
  int fd_;
};

class MemorySource final : public PtexSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)) { size_ = size; }

  bool read(uint64_t offset, void* dst, size_t length) const override {
    if (!contains(offset, length)) return false;
    if (length) std::memcpy(dst, data_ + offset, length);
    return true;
  }
  const uint8_t* view(uint64_t offset, uint64_t length) const override {
    return contains(offset, length) ? data_ + offset : nullptr;
  }

 private:
  const uint8_t* data_;
};

}  // namespace

std::unique_ptr<PtexSource> PtexSource::openFile(const char* path, std::string& error) {
  // Offsets are 64-bit: any regular file's size is one the format can need.
  uint64_t size = 0;
  const int fd = TUtils::openRegularFile(path, ~uint64_t(0), "a Ptex file", error, &size);
  if (fd < 0) return nullptr;
  return std::make_unique<FileSource>(fd, size);
}

std::unique_ptr<PtexSource> PtexSource::memory(const void* data, size_t size) {
  return std::make_unique<MemorySource>(data, size);
}

}  // namespace Ptex

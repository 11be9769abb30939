/*
 * Turns a list of irradiance samples into a binary file and back. The layout is a header with a
 * mark, version, record size and sample count, then records of fixed size, all numbers
 * little-endian. Reading from memory and from disk share one header check and one record decoder,
 * and a failed read leaves the list empty with the reason in why. Writing encodes everything in
 * memory, writes it to a neighbouring file and renames that over the target.
 */
#include "platform/core/IrradianceMapFile.h"

#include "platform/core/ProgressCallback.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TUtils {

namespace {

// Built from single bytes, so neither the machine's byte order nor the pointer's alignment
// matters. The bytes 01 02 00 00 give 1 + 2 * 256 = 513.
uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t read64(const uint8_t* p) { return uint64_t(read32(p)) | uint64_t(read32(p + 4)) << 32; }
void write32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void write64(uint8_t* p, uint64_t v) {
  write32(p, uint32_t(v));
  write32(p + 4, uint32_t(v >> 32));
}
float readFloat(const uint8_t* p) {
  const uint32_t bits = read32(p);
  float f;
  // Copying the bits keeps each value exact, and avoids reading an integer through a float
  // pointer, which the language does not allow.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
void writeFloat(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  write32(p, bits);
}

// One sample of a file; false when its position is not finite.
bool decodeSample(const uint8_t* p, IrradianceMapSample& s) {
  // A record holds the position at byte 0, the normal at 12, the radius at 24 and the four rgbe
  // bytes at 28. encodeIrradianceMapFile writes the same offsets, so the two must change together.
  for (int k = 0; k < 3; k++) s.position[k] = readFloat(p + 4 * k);
  for (int k = 0; k < 3; k++) s.normal[k] = readFloat(p + 12 + 4 * k);
  s.radius = readFloat(p + 24);
  std::memcpy(s.rgbe, p + 28, 4);
  // Only the position is tested; the normal and radius are passed on as stored.
  return std::isfinite(s.position[0]) && std::isfinite(s.position[1]) && std::isfinite(s.position[2]);
}

bool decodeSamples(const uint8_t* records, uint64_t count, std::vector<IrradianceMapSample>& samples,
                   std::string& why) {
  // The count must already have been checked against the bytes available, since it sets both the
  // allocation and how far the records are read.
  samples.resize(size_t(count));
  for (uint64_t i = 0; i < count; i++)
    if (!decodeSample(records + i * irradianceMapRecordBytes, samples[size_t(i)])) {
      why = "the position of sample " + std::to_string(i) + " is not finite";
      samples.clear();
      return false;
    }
  return true;
}

}  // namespace

// The length test comes before any access to h, so a short file may be passed with whatever header
// buffer there is. count stays 0 unless every test passes.
bool readIrradianceMapHeader(const uint8_t* h, uint64_t fileBytes, uint64_t& count, std::string& why) {
  count = 0;
  if (fileBytes < irradianceMapHeaderBytes) {
    why = "it is " + std::to_string(fileBytes) + " bytes long, shorter than the header";
    return false;
  }
  if (std::memcmp(h, irradianceMapMagic, sizeof irradianceMapMagic) != 0) {
    why = "it is no irradiance map file (no TRSSSMAP mark)";
    return false;
  }
  const uint32_t version = read32(h + 8), recordBytes = read32(h + 12);
  const uint64_t n = read64(h + 16);
  if (version != irradianceMapVersion) {
    why = "its version " + std::to_string(version) + " is not " + std::to_string(irradianceMapVersion);
    return false;
  }
  if (recordBytes != irradianceMapRecordBytes) {
    why = "its record size " + std::to_string(recordBytes) + " is not " + std::to_string(irradianceMapRecordBytes);
    return false;
  }
  // Dividing the file's size avoids multiplying n, which comes from the file and could overflow.
  // With 32-byte records, 100 bytes after the header give room for 3 and a remainder of 4, so the
  // file is refused even if n is 3.
  const uint64_t room = (fileBytes - irradianceMapHeaderBytes) / irradianceMapRecordBytes;
  if (n != room || (fileBytes - irradianceMapHeaderBytes) % irradianceMapRecordBytes != 0) {
    why = "it counts " + std::to_string(n) + " samples but its " + std::to_string(fileBytes) + " bytes hold " +
          std::to_string(room);
    return false;
  }
  count = n;
  return true;
}

bool decodeIrradianceMapFile(const uint8_t* data, size_t size, std::vector<IrradianceMapSample>& samples,
                             std::string& why) {
  samples.clear();
  uint64_t count = 0;
  if (!readIrradianceMapHeader(data, size, count, why)) return false;
  return decodeSamples(data + irradianceMapHeaderBytes, count, samples, why);
}

std::vector<uint8_t> encodeIrradianceMapFile(const std::vector<IrradianceMapSample>& samples) {
  std::vector<uint8_t> out(irradianceMapHeaderBytes + samples.size() * irradianceMapRecordBytes);
  std::memcpy(out.data(), irradianceMapMagic, sizeof irradianceMapMagic);
  write32(out.data() + 8, irradianceMapVersion);
  write32(out.data() + 12, irradianceMapRecordBytes);
  write64(out.data() + 16, samples.size());
  uint8_t* p = out.data() + irradianceMapHeaderBytes;
  for (const IrradianceMapSample& s : samples) {
    for (int k = 0; k < 3; k++) writeFloat(p + 4 * k, s.position[k]);
    for (int k = 0; k < 3; k++) writeFloat(p + 12 + 4 * k, s.normal[k]);
    writeFloat(p + 24, s.radius);
    std::memcpy(p + 28, s.rgbe, 4);
    p += irradianceMapRecordBytes;
  }
  return out;
}

namespace {

std::string systemError(int code) { return std::strerror(code); }

// Reads exactly `size` bytes; false at an error or the file's early end.
bool readAll(int fd, uint8_t* to, size_t size) {
  while (size > 0) {
    // A read may return fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and 0 means the file ended early. A size of 0 succeeds at
    // once, as a file without samples needs.
    const ssize_t n = ::read(fd, to, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    size -= size_t(n);
  }
  return true;
}

// Closes the descriptor on every way out of the reader, early returns included.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool readIrradianceMapFile(const char* name, std::vector<IrradianceMapSample>& samples, std::string& why) {
  samples.clear();
  if (!name || !name[0]) {
    why = "no file name";
    return false;
  }
  // Not blocking: opening a FIFO without a writer would wait for one.
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = systemError(errno);
    return false;
  }
  FileCloser closer{fd};
  struct stat st;
  // Asks about the open descriptor, not the name, so the checks and the reads concern the same
  // file even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    why = systemError(errno);
    return false;
  }
  // Opening a folder for reading succeeds on POSIX systems, so it has to be caught here.
  if (S_ISDIR(st.st_mode)) {
    why = "it is a folder";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
    return false;
  }
  const uint64_t bytes = uint64_t(st.st_size);
  uint8_t header[irradianceMapHeaderBytes] = {};
  // A file shorter than the header is not read at all; the header check below then reports its
  // length.
  if (bytes >= irradianceMapHeaderBytes && !readAll(fd, header, sizeof header)) {
    why = "its header cannot be read";
    return false;
  }
  uint64_t count = 0;
  if (!readIrradianceMapHeader(header, bytes, count, why)) return false;
  // The count was just matched to the file's size, so a false count cannot cause a huge
  // allocation.
  std::vector<uint8_t> records(size_t(count) * irradianceMapRecordBytes);
  if (!readAll(fd, records.data(), records.size())) {
    why = "it ends before its " + std::to_string(count) + " samples";
    return false;
  }
  return decodeSamples(records.data(), count, samples, why);
}

bool writeIrradianceMapFile(const char* name, const std::vector<IrradianceMapSample>& samples, std::string& why) {
  if (!name || !name[0]) {
    why = "no file name";
    return false;
  }
  const std::vector<uint8_t> bytes = encodeIrradianceMapFile(samples);
  // The part file lies in the target's folder, so the rename stays within one file system and
  // readers of the name see either the old file or the complete new one.
  const std::string part = std::string(name) + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) {
    why = systemError(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved before fclose, which may overwrite errno.
  const int writeError = errno;
  // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close
  // after a write that seemed complete.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    why = systemError(written ? errno : writeError);
    std::remove(part.c_str());
    return false;
  }
  if (std::rename(part.c_str(), name) != 0) {
    why = systemError(errno);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

}  // namespace TUtils

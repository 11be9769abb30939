/*
 * Writes and reads a file of nested chunks, each a 2-byte id and a 4-byte content length followed
 * by the content. The writer gathers everything in memory, fills in each length when the chunk is
 * closed, and puts magic and version in front only in fileBytes. The reader needs checkHeader
 * first, which moves it past those 12 bytes; after that OpenChunk and CloseChunk keep a stack of
 * chunk bounds, and reads that would cross the current bound fail without moving the position.
 */
#include "platform/host/ChunkFile.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr char magic[8] = {'T', 'E', 'S', 'K', 'H', 'O', 'S', 'T'};
constexpr size_t headerBytes = 6;  // chunk id and length

template <class T>
void append(std::vector<unsigned char>& out, T v) {
  unsigned char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.insert(out.end(), b, b + sizeof v);
}
}  // namespace

void ChunkWriter::BeginChunk(USHORT id) {
  // Remembers the header's offset, not a pointer, because later appends may move the buffer. The
  // length stays 0 until EndChunk patches it.
  open.push_back(bytes.size());
  append(bytes, uint16_t(id));
  append(bytes, uint32_t(0));
}

void ChunkWriter::EndChunk() {
  if (open.empty()) return;
  size_t at = open.back();
  open.pop_back();
  // The length leaves out the chunk's own header but includes nested chunks whole: a chunk begun
  // at 0 with 5 content bytes ends at 11, and 11 - 0 - 6 = 5.
  uint32_t len = uint32_t(bytes.size() - at - headerBytes);
  std::memcpy(&bytes[at + 2], &len, sizeof len);
}

IOResult ChunkWriter::Write(const void* buf, ULONG nbytes, ULONG* nwritten) {
  if (nwritten) *nwritten = 0;
  if (!buf && nbytes) return IO_ERROR;
  const auto* p = static_cast<const unsigned char*>(buf);
  bytes.insert(bytes.end(), p, p + nbytes);
  if (nwritten) *nwritten = nbytes;
  return IO_OK;
}

IOResult ChunkWriter::WriteCString(const char* str) {
  const char* s = str ? str : "";
  ULONG n = 0;
  // The terminating zero is written too, so a null string becomes a chunk content of one byte.
  return Write(s, ULONG(std::strlen(s) + 1), &n);
}

std::vector<unsigned char> ChunkWriter::fileBytes() const {
  const uint32_t version = chunkFileVersion;
  std::vector<unsigned char> out(sizeof magic + sizeof version + bytes.size());
  std::memcpy(out.data(), magic, sizeof magic);
  std::memcpy(out.data() + sizeof magic, &version, sizeof version);
  if (!bytes.empty()) std::memcpy(out.data() + sizeof magic + sizeof version, bytes.data(), bytes.size());
  return out;
}

ChunkReader::ChunkReader(std::vector<unsigned char> fileBytes, std::string name)
    : bytes(std::move(fileBytes)), fileName(std::move(name)) {}

bool ChunkReader::checkHeader() {
  uint32_t version = 0;
  if (bytes.size() < sizeof magic + sizeof version || std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
    fail("not a host object file");
    return false;
  }
  std::memcpy(&version, &bytes[sizeof magic], sizeof version);
  if (version != chunkFileVersion) {
    fail("format version " + std::to_string(version) + " is not " + std::to_string(chunkFileVersion));
    return false;
  }
  pos = sizeof magic + sizeof version;
  return true;
}

IOResult ChunkReader::fail(const std::string& what) {
  // Only the first message is kept, so errors that follow from it do not hide the cause.
  if (message.empty()) message = what;
  return IO_ERROR;
}

IOResult ChunkReader::OpenChunk() {
  size_t limit = end();
  if (pos == limit) return IO_END;
  char at[160];
  if (limit - pos < headerBytes) {
    std::snprintf(at, sizeof at, "a chunk header at byte %zu is cut off (%zu bytes remain)", pos, limit - pos);
    return fail(at);
  }
  uint16_t id;
  uint32_t len;
  std::memcpy(&id, &bytes[pos], sizeof id);
  std::memcpy(&len, &bytes[pos + 2], sizeof len);
  size_t room = limit - pos - headerBytes;
  // Compared with the room left instead of adding to pos, so a huge length cannot wrap. A child
  // chunk may not reach past its parent.
  if (len > room) {
    std::snprintf(at, sizeof at, "chunk 0x%04X at byte %zu claims %u bytes, but only %zu remain", id, pos, len, room);
    return fail(at);
  }
  frames.push_back({id, pos + headerBytes, pos + headerBytes + len});
  pos += headerBytes;
  return IO_OK;
}

USHORT ChunkReader::PeekNextChunkID() {
  // Returns 0 both at the end and when too few bytes remain for a header.
  if (end() - pos < headerBytes) return 0;
  uint16_t id;
  std::memcpy(&id, &bytes[pos], sizeof id);
  return id;
}

USHORT ChunkReader::CurChunkID() { return frames.empty() ? 0 : frames.back().id; }

ULONG ChunkReader::CurChunkLength() { return frames.empty() ? 0 : ULONG(frames.back().end - frames.back().start); }

IOResult ChunkReader::CloseChunk() {
  if (frames.empty()) return fail("a chunk is closed that is not open");
  // Jumps to the chunk's end whatever has been read, so content a caller does not know is skipped.
  pos = frames.back().end;
  frames.pop_back();
  return IO_OK;
}

void ChunkReader::closeTo(size_t d) {
  while (frames.size() > d) CloseChunk();
}

IOResult ChunkReader::Read(void* buf, ULONG nbytes, ULONG* nread) {
  if (nread) *nread = 0;
  if (nbytes > end() - pos) {
    char at[160];
    std::snprintf(at, sizeof at, "a read of %lu bytes at byte %zu goes past the end of chunk 0x%04X", nbytes, pos,
                  CurChunkID());
    return fail(at);
  }
  if (nbytes) std::memcpy(buf, &bytes[pos], nbytes);
  pos += nbytes;
  if (nread) *nread = nbytes;
  return IO_OK;
}

IOResult ChunkReader::ReadCStringChunk(char** str) {
  if (frames.empty()) return fail("a string is read outside every chunk");
  size_t limit = end();
  const char* p = reinterpret_cast<const char*>(bytes.data() + pos);
  // Stops at the first zero or at the chunk's end, so an unterminated string stays within its
  // chunk.
  strings.emplace_back(p, strnlen(p, limit - pos));
  pos = limit;
  *str = strings.back().data();
  return IO_OK;
}

void ChunkReader::runPostLoadCallbacks() {
  std::vector<PostLoadCallback*> run;
  // The list is emptied before the calls, so a callback registered by one of them cannot disturb
  // this loop; it waits for the next run.
  run.swap(callbacks);
  for (PostLoadCallback* cb : run) cb->proc(this);
}

// The host's chunk files: ChunkWriter collects the nested chunks that
// objects save (ISave) and writes them to a file; ChunkReader serves them
// back (ILoad) from the file's bytes, checking every chunk size against the
// chunk that holds it, so that a truncated or inconsistent file gives a
// message (the first problem, with its byte offset) and never a read past
// its end. A chunk is an id (u16) and a payload length (u32), then the
// payload; a file starts with "TESKHOST" and a format version (u32). One
// thread per object.
#pragma once
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/PostLoadCallback.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class ChunkWriter final : public ISave {
public:
  void BeginChunk(USHORT id) override;
  void EndChunk() override;
  IOResult Write(const void* buf, ULONG nbytes, ULONG* nwritten) override;
  IOResult WriteCString(const char* str) override;
  // The file's bytes: header and every chunk (all chunks must be closed).
  std::vector<unsigned char> fileBytes() const;
  // The chunks begun and not yet ended.
  size_t depth() const { return open.size(); }

private:
  std::vector<unsigned char> bytes;
  std::vector<size_t> open;
};

class ChunkReader final : public ILoad {
public:
  // `name` names the file in messages.
  ChunkReader(std::vector<unsigned char> fileBytes, std::string name);
  // False (with the message) when the bytes do not start as a chunk file.
  bool checkHeader();

  IOResult OpenChunk() override;
  USHORT CurChunkID() override;
  ULONG CurChunkLength() override;
  IOResult CloseChunk() override;
  IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
  IOResult ReadCStringChunk(char** str) override;
  void RegisterPostLoadCallback(PostLoadCallback* cb) override { callbacks.push_back(cb); }
  ULONG FileObjectCount() override { return objectCount; }
  USHORT PeekNextChunkID() override;
  void setFileObjectCount(ULONG n) { objectCount = n; }

  // The open chunks; closeTo(d) closes chunks until d are open.
  size_t depth() const { return frames.size(); }
  // The bytes left in the current chunk (or the file).
  size_t remaining() const { return end() - pos; }
  void closeTo(size_t d);
  // Records a problem (the first one is kept) and answers IO_ERROR.
  IOResult fail(const std::string& what);
  const std::string& error() const { return message; }
  const std::string& name() const { return fileName; }
  // Runs each registered callback once, in order, and forgets them.
  void runPostLoadCallbacks();

private:
  struct Frame {
    USHORT id;
    size_t start, end;
  };
  std::vector<unsigned char> bytes;
  std::string fileName;
  size_t pos = 0;
  std::vector<Frame> frames;
  std::deque<std::string> strings;
  std::vector<PostLoadCallback*> callbacks;
  std::string message;
  ULONG objectCount = 0;
  size_t end() const { return frames.empty() ? bytes.size() : frames.back().end; }
};

constexpr unsigned chunkFileVersion = 1;

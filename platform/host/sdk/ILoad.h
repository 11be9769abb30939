// What an object's Load reads from: the chunks it wrote, one level at a
// time. OpenChunk answers IO_END after the current level's last chunk;
// Read answers IO_ERROR (reading nothing) for more bytes than the chunk
// holds. Sizes are checked against the file, so a damaged file gives errors,
// never reads past its end.
#pragma once
#include "platform/host/sdk/HostTypes.h"

class PostLoadCallback;

class ILoad {
public:
  virtual IOResult OpenChunk() = 0;
  virtual USHORT CurChunkID() = 0;
  virtual ULONG CurChunkLength() = 0;
  virtual IOResult CloseChunk() = 0;
  virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
  // The current chunk's bytes as a zero-terminated string (valid until the
  // load ends).
  virtual IOResult ReadCStringChunk(char** str) = 0;
  virtual void RegisterPostLoadCallback(PostLoadCallback* cb) = 0;
  // How many objects the file holds: a bound on counts an object reads that
  // stand for other objects of the file.
  virtual ULONG FileObjectCount() = 0;
  // The id of the chunk the next OpenChunk would open, or 0 when none follows.
  virtual USHORT PeekNextChunkID() { return 0; }

protected:
  ~ILoad() = default;
};

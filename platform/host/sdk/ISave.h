// What an object's Save writes to: nested chunks, each an id and its bytes.
// Every call answers IO_OK or IO_ERROR; an object returns the first error.
#pragma once
#include "platform/host/sdk/HostTypes.h"

class ISave {
public:
  virtual void BeginChunk(USHORT id) = 0;
  virtual void EndChunk() = 0;
  virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* nwritten) = 0;
  // A zero-terminated string as the current chunk's bytes.
  virtual IOResult WriteCString(const char* str) = 0;

protected:
  ~ISave() = default;
};

/*
 * Writes and reads an object's name as one chunk among others, passing on the stream's result
 * codes.
 */
#include "platform/host/sdk/NameChunk.h"

#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/ISave.h"

IOResult saveNameChunk(ISave* isave, const CStr& name) {
  isave->BeginChunk(kNameChunk);
  IOResult r = isave->WriteCString(name.data());
  isave->EndChunk();
  return r;
}

IOResult loadNameChunk(ILoad* iload, CStr& name) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kNameChunk) {
      char* s = nullptr;
      if ((r = iload->ReadCStringChunk(&s)) != IO_OK) return r;
      name = CStr(s);
    }
    if ((r = iload->CloseChunk()) != IO_OK) return r;
  }
  // Running out of chunks is the normal way out of the loop, so IO_END counts as success.
  return r == IO_END ? IO_OK : r;
}

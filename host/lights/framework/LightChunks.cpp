/*
 * Writes a light's exclusion list and word as two sibling chunks, and reads them back in whatever
 * order they come. The load loop opens and closes each chunk, while readChunk handles the body of
 * the one that is open.
 */
#include "host/lights/framework/LightChunks.h"

#include "platform/host/sdk/ExclList.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/NameTab.h"

namespace hostkit {

IOResult saveLightChunks(ISave* isave, const ExclList& list, uint32_t word) {
  isave->BeginChunk(kExclListChunk);
  IOResult r = list.Save(isave);
  // Closed before the result is tested, so a failed list save leaves no chunk open.
  isave->EndChunk();
  if (r != IO_OK) return r;
  isave->BeginChunk(kStoredWordChunk);
  ULONG written = 0;
  r = isave->Write(&word, sizeof word, &written);
  isave->EndChunk();
  return r;
}

namespace {

IOResult readChunk(ILoad* iload, ExclList& list, uint32_t& word) {
  switch (iload->CurChunkID()) {
    case kOldNameTabChunk: {
      NameTab names;
      const IOResult r = names.Load(iload);
      if (r != IO_OK) return r;
      // Without a core interface the names are dropped and the load still succeeds.
      if (Interface* core = GetCOREInterface()) core->ConvertNameTabToExclList(&names, &list);
      return IO_OK;
    }
    case kExclListChunk: return list.Load(iload);
    case kStoredWordChunk: {
      // Tested before the read, so a chunk of another length leaves word as it was.
      if (iload->CurChunkLength() != sizeof word) return IO_ERROR;
      ULONG got = 0;
      return iload->Read(&word, sizeof word, &got);
    }
    default: return IO_OK;
  }
}

}  // namespace

IOResult loadLightChunks(ILoad* iload, ExclList& list, uint32_t& word) {
  word = 0;
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    const IOResult read = readChunk(iload, list, word);
    iload->CloseChunk();
    if (read != IO_OK) return read;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}

}  // namespace hostkit

// The chunks every renderer host light saves beside its references: 0x200
// its exclusion list (ExclList's own form), 0x300 one stored 32-bit word;
// an older light's chunk 0x100, a name table of nodes, is read into the
// exclusion list through the host (ConvertNameTabToExclList). Other chunks
// are skipped. Main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <cstdint>

class ExclList;
class ILoad;
class ISave;

namespace hostkit {

constexpr USHORT kOldNameTabChunk = 0x100, kExclListChunk = 0x200, kStoredWordChunk = 0x300;

// Both chunks; the answer of the last write.
IOResult saveLightChunks(ISave* isave, const ExclList& list, uint32_t word);
// Reads the light's chunks until none is left: IO_OK, or the list's error,
// or IO_ERROR for a chunk that cannot be opened, a stored word of another
// size or a name table that does not read. `word` is 0 unless the file has one.
IOResult loadLightChunks(ILoad* iload, ExclList& list, uint32_t& word);

}  // namespace hostkit

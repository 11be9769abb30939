// The .trsssmap file of a stored irradiance map (the layout is in the
// folder's README): a 24-byte header (magic, version, record size, count)
// and the samples, little-endian, fixed widths. The reader trusts nothing:
// the count and the record size are checked against the file's length
// before anything is allocated, and a sample whose position is not finite
// refuses the file.
#pragma once
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskIrradianceMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TUtils {

inline constexpr char irradianceMapMagic[8] = {'T', 'R', 'S', 'S', 'S', 'M', 'A', 'P'};
inline constexpr uint32_t irradianceMapVersion = 1;
inline constexpr size_t irradianceMapHeaderBytes = 24;
inline constexpr uint32_t irradianceMapRecordBytes = 32;

// The sample count a header gives for a file of `fileBytes`; false with the
// reason when the header and the length disagree.
TESK_CORE_API bool readIrradianceMapHeader(const uint8_t* header, uint64_t fileBytes, uint64_t& count,
                                           std::string& why);
// The samples of a whole file's bytes; false with the reason (`samples`
// then empty).
TESK_CORE_API bool decodeIrradianceMapFile(const uint8_t* data, size_t size, std::vector<IrradianceMapSample>& samples,
                                           std::string& why);
// The samples of the file `name`: a regular file (a folder, a FIFO or a
// device is refused without waiting on it), its header checked against its
// length before the samples are read. False with the reason.
TESK_CORE_API bool readIrradianceMapFile(const char* name, std::vector<IrradianceMapSample>& samples,
                                         std::string& why);
// Writes `samples` to `name`, through a file beside it renamed into place.
// False with the reason (the older file, if any, is left whole).
TESK_CORE_API bool writeIrradianceMapFile(const char* name, const std::vector<IrradianceMapSample>& samples,
                                          std::string& why);
// The bytes of a file holding `samples`.
TESK_CORE_API std::vector<uint8_t> encodeIrradianceMapFile(const std::vector<IrradianceMapSample>& samples);

}  // namespace TUtils

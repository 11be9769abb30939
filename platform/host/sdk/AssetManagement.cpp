#include "platform/host/sdk/AssetManagement.h"

#include <cstring>

namespace MaxSDK::AssetManagement {

const AssetId kNoAssetId{};

bool AssetId::operator==(const AssetId& o) const { return std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }

AssetUser assetOf(const char* fileName, AssetType type) {
  if (!fileName || !*fileName) return AssetUser();
  // Two 64-bit FNV-1a hashes of the name (different offsets) fill the 16 bytes;
  // a name whose identifier came out all zeros gets a set top bit.
  AssetId id;
  uint64_t h[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
  for (const char* p = fileName; *p; p++)
    for (uint64_t& x : h) x = (x ^ uint8_t(*p)) * 0x100000001b3ull;
  std::memcpy(id.bytes, h, sizeof id.bytes);
  if (id == kNoAssetId) id.bytes[15] = 0x80;
  return AssetUser(id, fileName, type);
}

}  // namespace MaxSDK::AssetManagement

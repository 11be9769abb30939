// The text of one hive file of the machine registry stand-in: its keys, each
// with its named values (a type number and the data bytes, as the registry
// keeps them). Every length in the file is checked against the bytes there
// are; a damaged file reads as empty with one message naming it. Plain data,
// no state; any thread.
//
// Layout (every length counts bytes; names and data may hold any byte):
//   TESK-REGISTRY 1\n
//   key <length>\n<key path>\n
//   value <type> <name length> <data length>\n<name>\n<data>\n   (of the key above)
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace TUtils {

// Value types, numbered as the registry numbers them.
enum RegistryValueType : uint32_t {
  REGISTRY_STRING = 1,  // REG_SZ: text with its terminating null
  REGISTRY_DWORD = 4,   // REG_DWORD: 4 bytes, little-endian
};

struct RegistryValue {
  uint32_t type = REGISTRY_STRING;
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

using RegistryKeyValues = std::map<std::string, RegistryValue>;
// Key path -> its values.
using RegistryHiveData = std::map<std::string, RegistryKeyValues>;

// Reads a hive file's bytes into `hive`. A damaged file leaves `hive` empty,
// sets `message` to one line naming `fileName` and what is wrong, and
// answers false.
bool readRegistryText(std::string_view bytes, const std::string& fileName, RegistryHiveData& hive,
                      std::string& message);
// The file text of `hive` (what readRegistryText reads back unchanged).
std::string writeRegistryText(const RegistryHiveData& hive);

}  // namespace TUtils

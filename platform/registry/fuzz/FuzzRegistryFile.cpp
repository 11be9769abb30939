// Fuzz target of the hive file reader: any bytes read back or are refused
// with one message naming the file and an empty hive; what is read writes
// back to the same hive.
#include "platform/registry/RegistryFile.h"

#include <cstdint>
#include <cstdlib>

using namespace TUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RegistryHiveData hive;
  std::string message;
  if (!readRegistryText(bytes, "fuzz.treg", hive, message)) {
    if (!hive.empty() || message.find("fuzz.treg") == std::string::npos) std::abort();
    return 0;
  }
  RegistryHiveData again;
  if (!readRegistryText(writeRegistryText(hive), "again.treg", again, message) || again != hive) std::abort();
  return 0;
}

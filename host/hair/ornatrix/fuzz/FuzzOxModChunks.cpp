// Loads mutated saved Ornatrix bridge modifiers through the bridge
// library's classes: a file either loads (and is then dumped, saved and
// deleted, its post-load callback run) or is refused with a message;
// nothing crashes, leaks or reads past the data.
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostProbe.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {
HostPluginManager& manager() {
  static HostPluginManager m;
  static bool loaded = [] {
    std::ostringstream log;
    return m.loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskornatrixmod2011.so", log);
  }();
  (void)loaded;
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HostPluginManager& m = manager();
  std::string why;
  ReferenceTarget* root = loadObjectBytes(std::vector<unsigned char>(data, data + size), "fuzz input", m.registry(), why);
  if (!root) return 0;
  std::ostringstream out;
  dumpHostObject(root, out);
  saveObjectBytes(root, why);
  root->DeleteMe();
  return 0;
}

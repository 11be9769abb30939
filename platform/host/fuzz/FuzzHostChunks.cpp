// Loads mutated host object files through the test host library's classes
// and those of the host libraries whose saved objects join the seeds:
// a file either loads (and is then dumped, saved and deleted) or is refused
// with a message; nothing crashes, leaks or reads past the data.
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostProbe.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {
// The host libraries (of the build's host plug-in folder) with seeds of their own; a
// library's own chunk fuzzer names just its library (TESK_FUZZ_HOST_LIBRARIES).
#ifdef TESK_FUZZ_HOST_LIBRARIES
const char* const seededLibraries[] = {TESK_FUZZ_HOST_LIBRARIES};
#else
const char* const seededLibraries[] = {"tesksoftbox2011.so", "teskdirt2011.so", "teskmultimap2011.so",
                                       "teskphysicalcamera2011.so", "teskvectordispl2011.so",
                                       "teskdistancetex2011.so", "teskptex2011.so", "teskieslight2011.so",
                                       "mattechannels2011.so", "tesklightmeter2011.so", "teskfastsss22011.so",
                                       "teskfastsss2011.so", "tesksamplerinfo2011.so", "tesksky2011.so",
                                       "teskhairfarmmod2011.so"};
#endif

HostPluginManager& manager() {
  static HostPluginManager m;
  static bool loaded = [] {
    std::ostringstream log;
    bool ok = m.loadFolder(TESK_HOST_TEST_PLUGIN_DIR, log) == 1;
    for (const char* lib : seededLibraries) ok = m.loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/" + lib, log) && ok;
    return ok;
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

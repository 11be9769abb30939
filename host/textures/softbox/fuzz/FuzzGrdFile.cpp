// Reads mutated .grd files through the gradient's loader (from a file, as
// the control's Load does): a file either loads, and the gradient then
// looks colours up and saves itself, or is refused with "Invalid file" and
// leaves the gradient as it was; nothing crashes, leaks or reads past the
// data.
#include "host/textures/softbox/GradientControl.h"
#include "platform/host/sdk/HostDialogs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {
const std::string& scratchPath() {
  static const std::string path = "/tmp/fuzz_grdfile." + std::to_string(getpid()) + ".grd";
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  GradientControl g;
  hostUiRecorder().clear();
  if (g.load(path)) {
    for (float x = -0.5f; x <= 1.5f; x += 0.25f) (void)g.getColor(x);
    g.save(path);
  } else if (g.count() != 2) {
    std::abort();  // a refused file changed the gradient
  }
  std::remove(path.c_str());
  return 0;
}

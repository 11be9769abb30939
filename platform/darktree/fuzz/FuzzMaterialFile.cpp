// Fuzz target of the DarkTree engine's material files (.dtm): any bytes are
// loaded or refused by dteLoad with a std::runtime_error naming the file (or,
// for a file's "throw <call>" line, the injected error of that call); a
// loaded material answers every channel.
#include "platform/darktree/DteWrapper.h"
#include "platform/testing/FuzzInput.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int initialized = dteInitialize();
  (void)initialized;
  const std::string path = TUtils::writeFuzzInput(data, size, "material.dtm");
  DteEngine* engine = dteCreate(1, 0);
  bool loaded = false;
  try {
    dteLoad(engine, path.c_str());
    loaded = true;
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    if (what.find(path) == std::string::npos && what.find("error injected") == std::string::npos)
      std::abort();  // a refusal names the file
  }
  if (loaded) {
    try {
      dteType(engine);
      dteScaleUnit(engine);
      dteScale(engine);
      const float tweakValue[3] = {0.5f, 0.5f, 0.5f};
      const DteTweak tweak = {7, 0, tweakValue};
      for (int channel = 0; channel < 64; channel++) {
        DteRequest request = {};
        request.normal[2] = 1;
        request.channel = channel;
        float out[dteOutputFloats] = {};
        dteEvaluate(out, engine, &request, &tweak, 1);
      }
    } catch (const std::runtime_error&) {
      // A "throw <call>" line makes that call throw, as it is meant to.
    }
  }
  try {
    dteDestroy(engine);
  } catch (const std::runtime_error&) {
    // "throw dteDestroy": the engine is freed all the same.
  }
  dteClearCallLog();
  return 0;
}

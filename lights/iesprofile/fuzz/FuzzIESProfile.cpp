// Fuzz target of the IES reader: any bytes are read into a profile whose
// lookups answer finite, non-negative intensities and whose emitter
// survives a round trip through metres, or refused with a report
// naming the file.
#include "lights/iesprofile/IESProfile.h"
#include "platform/testing/FuzzInput.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace TUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeFuzzInput(data, size, "profile.ies");
  IESProfile profile;
  // The flux integral (10^6 lookups) would hold each input 20 ms; the lookups below test the same tables.
  if (ErrorReport* report = profile.readFile(path.c_str(), IESProfile::fileFluxOnly)) {
    if (!std::strstr(report->message, "profile.ies")) std::abort();  // the report names the file
    report->release();
    return 0;
  }
  const Vector dirs[] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {0.6f, 0.48f, -0.64f}, {-0.36f, 0.8f, 0.48f}};
  for (const Vector& d : dirs)
    for (int mode = 0; mode < 2; mode++) {
      const float i = profile.getIntensity(d, mode, false);
      if (!std::isfinite(i) || i < 0) std::abort();
    }
  // The emitter written back in metres classifies as its metres do.
  float w = 0, l = 0, h = 0;
  profile.getShape(w, l, h);
  profile.setShape(w, l, h);
  if (profile.shape != IESProfile::deduceShape(w, l, h)) std::abort();
  return 0;
}

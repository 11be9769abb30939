// Fuzz target of the lens-file readers: any bytes go through the camera's
// loader (a .trlens profile or a measurement, which is then fitted) and either
// come back as a report or give a model that distorts pixels.
#include "cameras/physical/MeasuredCameraDistortion.h"
#include "shading/brdflib/ErrorReport.h"
#include "platform/testing/FuzzInput.h"

using namespace TUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeFuzzInput(data, size, "lens.trlens");
  MeasuredCameraDistortion lens;
  if (ErrorReport* report = lens.init(path.c_str())) {
    report->release();
    return 0;
  }
  lens.setImageSize(200, 100);
  lens.selectFocalLength(35);
  const double pixels[][2] = {{0, 0}, {100, 50}, {199, 99}, {37.5, 80}};
  for (const auto& p : pixels) {
    double out[2];
    lens.distortPixel(out, p, lens.params);
  }
  return 0;
}

// A LightIES (or LightIESMax) of the loaded tesk_LightIES library above a
// shading point, and what the tests read back: the light at a point through
// a cosine BRDF, the light object itself (for its shadow points and beam).
#pragma once
#include "lights/ies/IESLight.h"
#include "platform/core/AssetPath.h"
#include "platform/core/RecordingProgress.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/testing/TempFolder.h"

#include <string>

namespace TUtils {

inline std::string iesFile(int n) { return std::string(TESK_DATA_DIR) + "/ies/" + std::to_string(n) + ".ies"; }

// The library's light, with its profile file and units; begin() runs the
// render and frame set-up with a recording progress object.
struct IESTestLight : LoadedLight {
  explicit IESTestLight(const char* type = "LightIES") : LoadedLight(type, "tesk_LightIES") {
    renderer.getSequenceData().progress = &progress;
  }
  void file(const std::string& path) { set("ies_file", TeskParamValue::ofText(path)); }
  IESLight& object() { return *static_cast<IESLight*>(static_cast<TeskLight*>(light)); }
  // The light reaching point p (normal n) through a white cosine BRDF.
  Color lightAt(const TracePoint& p, const Vector& n = Vector(0, 0, 1)) {
    LightTestContext rc;
    rc.renderer = &renderer;
    rc.at(p, n);
    CosineBRDF brdf;
    return light->illuminate(rc, brdf, nullptr);
  }
  // The error lines the light wrote.
  std::vector<std::string> errors() const {
    std::vector<std::string> lines;
    for (const RecordingProgress::Entry& e : progress.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineError) lines.push_back(e.text);
    return lines;
  }
  RecordingProgress progress;
};

}  // namespace TUtils

// Fuzz target of the .trsssmap reader: any bytes go through the default
// map's load; a map that loads answers radius look-ups over its samples and
// saves and loads again to the same samples.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/testing/FuzzInput.h"

#include <cstdlib>
#include <cstring>

using namespace TUtils;

namespace {

struct ConstantSampler : IrradianceSampler {
  Color estimate(Color& result, TeskContext&, IrradianceSampleRecord&) override { return result = Color(0.5f); }
  float getLookupRadius() override { return 0.75f; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeFuzzInput(data, size, "map.trsssmap");
  RecordingProgress log;
  DefaultIrradianceMap map;
  map.setLog(&log);
  if (map.load(path.c_str(), 1, 0.0f) != 0) {
    if (map.enumerate(nullptr) != 0) std::abort();  // a refused file leaves the map empty
    return 0;
  }
  ConstantSampler sampler;
  const float points[][3] = {{0, 0, 0}, {1, 0, 0}, {0.3f, -2, 5}, {1e30f, 0, 0}};
  for (const auto& p : points) {
    TeskContext rc;
    rc.rayresult.wpoint = Vector(p[0], p[1], p[2]);
    map.interpolate(rc, sampler, 0, Color(1.0f));
  }
  const std::string again = path + ".again";
  DefaultIrradianceMap copy;
  copy.setLog(&log);
  if (map.save(again.c_str(), 0) != 0 || copy.load(again.c_str(), 1, 0.0f) != 0 ||
      copy.enumerate(nullptr) != map.enumerate(nullptr))
    std::abort();
  return 0;
}

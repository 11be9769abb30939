// Fuzz target of the measured BRDF plug-in: the loaded library (the test
// build's) over a bitmap of any size, angular counts, sampling-table counts
// and texels (not-a-number and infinite ones too) taken from the input,
// through a frame start, light samples and reflection samples.
// Input: width, height (bytes, 0..255), d_theta, d_phi (signed bytes),
// resolution, view terms, half terms (bytes, taken small), the switch, then
// the texels as raw floats (r, g, b), repeated to fill the bitmap.
#define TESK_PLUGIN_DIR TESK_FUZZ_PLUGIN_DIR
#include "shading/materials/brdfsampled/tests/LoadedSampled.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

constexpr size_t headerBytes = 8;

float floatAt(const uint8_t* data, size_t size, size_t i) {
  if (size == 0) return 0;
  uint8_t b[4];
  for (int k = 0; k < 4; k++) b[k] = data[(i * 4 + k) % size];
  float f;
  std::memcpy(&f, b, 4);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < headerBytes) return 0;
  LoadedSampled s;
  if (!s.ok()) {
    std::fprintf(stderr, "fuzz_brdfsampled: no tesk_BRDFSampled in %s (make build-test builds it)\n", TESK_PLUGIN_DIR);
    std::abort();
  }
  const int width = data[0], height = data[1];
  const int diffTheta = int8_t(data[2]), diffPhi = int8_t(data[3]);
  s.set("brdf_importance_sampling_resolution", int(data[4] % 9));
  s.set("brdf_importance_sampling_view_terms", int(data[5] % 5));
  s.set("brdf_importance_sampling_half_terms", int(data[6] % 4));
  s.set("brdf_importance_sampling_on", (data[7] & 1) != 0);
  BitmapPlugin bitmap(width, height);
  const uint8_t* texels = data + headerBytes;
  const size_t texelBytes = size - headerBytes;
  for (size_t i = 0; i < bitmap.texels.texels.size(); i++)
    bitmap.texels.texels[i] = AColor(Color(floatAt(texels, texelBytes, 3 * i), floatAt(texels, texelBytes, 3 * i + 1),
                                           floatAt(texels, texelBytes, 3 * i + 2)),
                                     1);
  s.frameOver(&bitmap, diffTheta, diffPhi);
  for (int i = 0; i < 8; i++) {
    const float a = float(i) / 8;
    ShadingTestContext rc = lookingAlong(Vector(std::cos(6 * a) * a, std::sin(6 * a) * a, -1), i + 1);
    SampledBSDF* b = s.take<SampledBSDF>(rc);
    if (!b) continue;
    Color l(1.0f), o(1.0f);
    b->eval(rc, normalize(Vector(a - 0.5f, 0.3f - a, 0.2f + a)), l, o, 1, evalFlagSpecular);
    int id = 0;
    if (TeskContext* child = b->getNewContext(rc, id, 0))
      for (int k = 0; k < 4; k++) b->setupContext(rc, *child, (float(k) + 0.5f) / 4, 0);
    s.giveBack(rc, b);
  }
  return 0;
}

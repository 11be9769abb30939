// The dome light's record for the real-time engine (kind 65): a header of 35
// words and, for a textured dome, the whole texture importance table, so that
// the engine samples the dome as the CPU path does.
#include "lights/dome/DomeLight.h"

#include <algorithm>
#include <cstring>

namespace TUtils {

RTLightData* DomeLight::getRTLightData() {
  if (!enabled) return nullptr;
  double total = 0;
  int W = 0, H = 0, exportW = 0, exportH = 0;
  lightTexture.sampler.getExportInfo(total, W, H, exportW, exportH);
  TexImportanceRow* const* rows = lightTexture.sampler.getRows();
  if (!rows || W <= 0 || H <= 0) {
    W = H = exportW = exportH = -1;
    rows = nullptr;
  }
  const int rowLength = 4 * W + 6;
  const int count = 35 + (H + 1) * rowLength;
  RTLightData* record = newRTLightData(65, count * int(sizeof(float)));
  float* f = static_cast<float*>(record->data);
  std::fill(f, f + count, 0.0f);
  const int kind = 65;
  std::memcpy(&f[0], &kind, sizeof kind);
  f[1] = float(transform.offs.x);
  f[2] = float(transform.offs.y);
  f[3] = float(transform.offs.z);
  f[4] = color.r;
  f[5] = color.g;
  f[6] = color.b;
  f[7] = 1;
  f[8] = shadowBias;
  f[9] = lightTexture.adaptivity;
  f[10] = 29;
  f[11] = intensityMult;
  f[12] = spherical ? 1.0f : 0.0f;
  for (int c = 0; c < 3; c++) {
    f[13 + 3 * c] = transform.m.f[c].x;
    f[14 + 3 * c] = transform.m.f[c].y;
    f[15 + 3 * c] = transform.m.f[c].z;
  }
  f[22] = lightTexture.use && lightTexture.texture && rows ? 1.0f : 0.0f;
  f[23] = float(affectDiffuse);
  f[24] = float(affectSpecular);
  f[25] = float(affectReflections);
  f[26] = float(invisible);
  f[27] = diffuse_contribution;
  f[28] = specular_contribution;
  f[29] = float(total);
  f[30] = float(W);
  f[31] = float(H);
  f[32] = float(exportW);
  f[33] = float(exportH);
  f[34] = lightTexture.adaptivity;
  if (rows) lightTexture.sampler.exportRows(f + 35);
  return record;
}

}  // namespace TUtils

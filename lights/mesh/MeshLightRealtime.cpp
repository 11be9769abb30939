// The mesh light's record for the real-time engine (kind 64): the light
// block of an area light without a texture block.
#include "lights/mesh/MeshLight.h"

#include <algorithm>
#include <cstring>

namespace TUtils {

RTLightData* MeshLight::getRTLightData() {
  if (records.count() == 0) return nullptr;
  const int n = std::max(1, motionSamples);
  const int k = n >= 2 ? n - 1 : 1;
  const int count = k + 24;
  RTLightData* record = newRTLightData(64, count * int(sizeof(float)));
  float* f = static_cast<float*>(record->data);
  std::fill(f, f + count, 0.0f);
  writeRTLightHead(f, 64, n);
  f[9] = 0;
  f[10] = lightPortal != normalLight ? 2.0f : float((doubleSided ? 1 : 0) + (affectReflections ? 8 : 0));
  f[12 + k] = -1;
  f[16 + k] = -1;
  f[17 + k] = float(affectDiffuse);
  f[18 + k] = float(affectSpecular);
  f[19 + k] = float(affectReflections);
  f[20 + k] = diffuse_contribution;
  f[21 + k] = specular_contribution;
  return record;
}

}  // namespace TUtils

// The rectangle light's record for the real-time engine (kind 64): a header,
// the light block and, for a textured light that is no portal, the whole
// texture importance table, so that the engine samples the texture as the
// CPU path does. And the bitmap index of the texture's real-time source.
#include "lights/rectangle/RectangleLight.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskTexture.h"

#include <cstdio>
#include <cstring>

namespace TUtils {

RTLightData* RectangleLight::getRTLightData() {
  if (!enabled) return nullptr;
  const int n = std::max(1, motionSamples);
  const int m = std::max(n - 1, 1);
  const int L = 12 + m;
  double total = 0;
  int W = 0, H = 0, exportW = 0, exportH = 0;
  lightTexture.sampler.getExportInfo(total, W, H, exportW, exportH);
  const bool withTexture =
      lightTexture.use && lightPortal == normalLight && lightTexture.sampler.hasRows() && W > 0 && H > 0;
  const int rowLength = 4 * W + 6;
  const int B = withTexture ? 6 + (H + 1) * rowLength : 0;
  const int count = m + 24 + B;
  RTLightData* record = newRTLightData(64, count * int(sizeof(float)));
  float* f = static_cast<float*>(record->data);
  std::fill(f, f + count, 0.0f);
  writeRTLightHead(f, 64, n);
  f[9] = 1;
  f[10] = lightPortal != normalLight ? 2.0f : float((invisible ? 1 : 0) + (noDecay ? 4 : 0) + (doubleSided ? 8 : 0));
  const int T = L + 10;
  f[L] = withTexture ? float(T) : -1.0f;
  f[L + 1] = uSize;
  f[L + 2] = vSize;
  f[L + 3] = intensityMult;
  f[L + 4] = -1;
  f[L + 5] = float(affectDiffuse);
  f[L + 6] = float(affectSpecular);
  f[L + 7] = float(affectReflections);
  f[L + 8] = diffuse_contribution;
  f[L + 9] = specular_contribution;
  if (withTexture) {
    f[T] = float(total);
    f[T + 1] = float(W);
    f[T + 2] = float(H);
    f[T + 3] = float(exportW);
    f[T + 4] = float(exportH);
    f[T + 5] = lightTexture.adaptivity;
    lightTexture.sampler.exportRows(f + T + 6);
  }
  return record;
}

int RectangleLight::writeRTTextureSource(OCLData* realtimeData) {
  if (!textured()) return -1;
  PluginBase* owner = lightTexture.texture->getPlugin();
  auto* rt = owner ? static_cast<RTTexInterface*>(owner->getInterface(EXT_RTTEX)) : nullptr;
  if (!rt) return -1;
  ShaderSource source;
  rt->writeRTSource("color", "tempOutParam", "MaterialDescriptor", source, realtimeData);
  const std::string& text = source.getText();
  for (size_t i = 0; i < text.size(); i++) {
    int index;
    if (text[i] == 'b' && std::sscanf(text.c_str() + i, "bitmap %i", &index) == 1) return index;
  }
  return -1;
}

}  // namespace TUtils

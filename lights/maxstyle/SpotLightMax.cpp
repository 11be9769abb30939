/*
 * Packs the spot and direct lights into flat float records for a real-time renderer and gives
 * light culling the spot's cone. getInterface settles which of these a caller can reach and leaves
 * other ids to ShapedLight. The records copy the inherited members as they stand at the call, and
 * go back through freeRTLightData.
 */
#include "lights/maxstyle/SpotLightMax.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskPluginParameter.h"

#include <algorithm>
#include <cstring>

namespace TUtils {

PluginInterface* SpotLightMax::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  if (id == EXT_ACCEL_LIGHT) {
    TeskPluginParameter* shape = getParameter("shape_type");
    // Without the parameter the spot counts as circular; a non-zero shape is refused, since
    // getCone describes a round cone only.
    if (shape && shape->getInt(0, 0) != 0) return nullptr;
    return static_cast<AcceleratedSpotLightInterface*>(this);
  }
  return ShapedLight<0>::getInterface(id);
}

void SpotLightMax::getCone(Vector& apex, Vector& axis, float& angle) {
  apex = transform.offs.toVector();
  axis = -beamAxis;
  // With halfAngles a fallsize of 1 gives 2, while 2 would give 4 and is cut to pi.
  angle = std::clamp(halfAngles ? 2 * fallsize : fallsize, 0.0f, pi);
}

RTLightData* SpotLightMax::getRTLightData() {
  const int n = std::max(1, motionSamples);
  // 13 header words, then 9 matrix and 3 position words per sample: 25 for n = 1.
  const int words = 13 + 12 * n;
  RTLightData* record = newRTLightData(3, words * int(sizeof(float)));
  float* w = static_cast<float*>(record->data);
  const int kind = 3;
  std::memcpy(w, &kind, 4);
  const Color c = colors.count() >= 1 ? colors[0] : color;
  const float head[12] = {c.r, c.g, c.b, 1.0f, shadowBias, cosFall, cosHot, 0.0f, float(n), 13.0f, 1.0f, 1.0f};
  std::memcpy(w + 1, head, sizeof(head));
  // Unless both lists hold n entries, the static transform fills every sample, so the size still
  // matches n.
  const bool moving = n >= 2 && itransforms.count() >= n && positions.count() >= n;
  for (int s = 0; s < n; s++) {
    const TraceTransform& inv = moving ? itransforms[s] : itransform;
    const TracePoint& p = moving ? positions[s] : transform.offs;
    for (int col = 0; col < 3; col++)
      for (int k = 0; k < 3; k++) w[13 + 9 * s + 3 * col + k] = inv.m.f[col][k];
    const int at = 13 + 9 * n + 3 * s;
    w[at] = float(p.x);
    w[at + 1] = float(p.y);
    w[at + 2] = float(p.z);
  }
  return record;
}

PluginInterface* DirectLightMax::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  return ShapedLight<1>::getInterface(id);
}

RTLightData* DirectLightMax::getRTLightData() {
  const int n = std::max(1, motionSamples);
  const bool moving = n >= 2 && transforms.count() >= n;
  return newDirectionalRTLightData(color, shadowBias, moving ? n : 1, 1.0f, 1.0f, beamAxis,
                                   moving ? &transforms[0] : nullptr);
}

}  // namespace TUtils

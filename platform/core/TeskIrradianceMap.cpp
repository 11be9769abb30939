#include "platform/core/TeskIrradianceMap.h"

#include <cmath>

namespace TUtils {

IrradianceMapOwner::~IrradianceMapOwner() = default;

Color unpackSharedExponent(const uint8_t rgbe[4]) {
  if (rgbe[3] == 0) return Color(0.0f);
  // byte = c * 128 / 2^e
  const float k = std::ldexp(1.0f, int(rgbe[3]) - 128 - 7);
  return Color(rgbe[0] * k, rgbe[1] * k, rgbe[2] * k);
}

int DefaultIrradianceMap::init(int n, const IrradianceMapParams& p, int f) {
  count = n;
  params = p;
  flag = f;
  return 1;
}

Color DefaultIrradianceMap::interpolate(TeskContext& rc, IrradianceSampler& sampler, float, const Color&) {
  IrradianceSampleRecord record;
  Color estimate;
  sampler.estimate(estimate, rc, record);
  return unpackSharedExponent(record.rgbe);
}

DefaultIrradianceMap* newDefaultIrradianceMap() { return new DefaultIrradianceMap; }

void deleteDefaultIrradianceMap(GlossyInterpolationMap* map) { delete map; }

}  // namespace TUtils

#include "geometry/displacedmesh/DisplacementNormalShader.h"

#include "geometry/displacedmesh/PixelFootprint.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

#include <cmath>

namespace TUtils {

namespace {

// A bent normal shorter than this is no direction: N stands.
constexpr double shortestBentNormal = 1e-6;
// The auto-bump's steps: one pixel's footprint.
constexpr float bumpFootprintScale = 1.0f;

}  // namespace

void DisplacementNormalShader::shade(TeskContext& context) {
  const Vector N = context.rayresult.normal;
  setPixelFootprint(context, N);
  Vector g(0, 0, 0);
  if (params->colorTexture)
    g = getAutoBump(context, params->colorTexture, autoBumpDisplacedNormal, bumpFootprintScale);
  else if (params->floatTexture)
    g = getAutoBump(context, params->floatTexture, autoBumpDisplacedNormal, bumpFootprintScale);
  const Vector bent = N + crossf(g, N) * params->amount;
  const double length = std::sqrt(dotd(bent, bent));
  normal = length > shortestBentNormal ? bent * float(std::sqrt(dotd(N, N)) / length) : N;
}

}  // namespace TUtils

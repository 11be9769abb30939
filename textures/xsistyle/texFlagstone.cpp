#include "textures/xsistyle/texFlagstone.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiCellPoint.h"

#include <cmath>

namespace TUtils {

void texFlagstone::declareParams(ParamBlock<texFlagstone> p) {
  using T = texFlagstone;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("color2").bind(&T::color2);
  p.Texture("color1").bind(&T::color1);
  p.TextureFloat("mortar_width", mortarWidthDefault).bind(&T::mortarWidth);
}

AColor texFlagstone::colorAt(TeskContext& rc, const Vector& uvw) {
  using namespace xsicell;
  const AColor stone = colorOr(color2, rc, color2Default);
  const AColor mortar = colorOr(color1, rc, color1Default);
  const float x = uvw.x / cellSize, y = uvw.y / cellSize;
  const int32_t i = cellIndex(std::floor(double(x))), j = cellIndex(std::floor(double(y)));
  auto pointOf = [&](int k) {
    return featurePoint(offsetCell(i, neighbourTable[k].dx), offsetCell(j, neighbourTable[k].dy));
  };
  // Whether the walk goes on past entry k, d being the distance it compares.
  auto goOn = [](int k, float d) { return k + 1 < neighbourCount && d > float(neighbourTable[k + 1].bound); };

  // The nearest feature point; a later one wins a tie.
  float best = 1e10f;
  FeaturePoint P{0, 0};
  for (int k = 0;; k++) {
    const FeaturePoint q = pointOf(k);
    const float d2 = (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y);
    if (d2 <= best) best = d2, P = q;
    if (!goOn(k, best)) break;
  }

  // Mortar: within 2 m of the bisector towards another stone's point. The
  // walk compares the last other point's distance with the bounds.
  bool inStone = true;
  float last = 1e10f;
  for (int k = 0;; k++) {
    const FeaturePoint q = pointOf(k);
    if (!(q.x == P.x && q.y == P.y)) {
      last = (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y);
      const float ex = q.x - P.x, ey = q.y - P.y;
      const float L = std::sqrt(ex * ex + ey * ey);
      const float m = floatOr(mortarWidth, rc, mortarWidthDefault);
      const float proj = float((double(ex) * double(x - P.x) + double(ey) * double(y - P.y)) / double(L));
      if (0.5f * L - m - m < proj) inStone = false;
    }
    if (!goOn(k, last)) break;
  }
  if (!inStone) return mortar;

  const int32_t a = cellIndex(std::trunc(double(shadeScaleX * P.x)));
  const int32_t b = cellIndex(std::trunc(double(shadeScaleY * P.y)));
  const float N = float(cellPoint(a, b).fx);
  return mixColors(stone, mortar, N);
}

void texFlagstone::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{color2, color2Default}, {color1, color1Default}}, lo, hi);
}

}  // namespace TUtils

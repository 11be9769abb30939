/*
 * Shades a uv point by its distance to the nearest hashed feature point. colorAt reads both input
 * colours, scales uv to cell units and lets nearestSquared walk the neighbour cells; the squared
 * distance then selects the background or a blend.
 */
#include "textures/xsistyle/texCell.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiCellPoint.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void texCell::declareParams(ParamBlock<texCell> p) {
  using T = texCell;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("cells_color_tex").bind(&T::cellsColorTex);
  p.Texture("background_color_tex").bind(&T::backgroundColorTex);
}

float texCell::nearestSquared(float x, float y) {
  using namespace xsicell;
  const int32_t i = cellIndex(std::floor(double(x))), j = cellIndex(std::floor(double(y)));
  float dmin = 1e10f;
  for (int k = 0; k < neighbourCount; k++) {
    const NeighbourOffset& n = neighbourTable[k];
    // Stopping early is right only while the table's bounds never decrease from one entry to the
    // next.
    if (k > 0 && !(dmin > float(n.bound))) break;
    const FeaturePoint q = featurePoint(offsetCell(i, n.dx), offsetCell(j, n.dy));
    const float px = q.x - x, py = q.y - y;
    dmin = std::min(dmin, px * px + py * py);
  }
  return dmin;
}

AColor texCell::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor cells = colorOr(cellsColorTex, rc, cellsColorDefault);
  const AColor background = colorOr(backgroundColorTex, rc, backgroundColorDefault);
  const float dmin = nearestSquared(uvw.x / cellSize, uvw.y / cellSize);
  if (!(dmin < 1)) return background;
  // dmin is squared: 0.25 means half a cell width away and gives t = 0.5.
  const float t = 1 - std::sqrt(dmin);
  return mixColors(cells, background, t);
}

void texCell::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{cellsColorTex, cellsColorDefault}, {backgroundColorTex, backgroundColorDefault}}, lo, hi);
}

}  // namespace TUtils

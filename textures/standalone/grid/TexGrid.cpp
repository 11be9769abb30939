/*
 * Turns a uv point or a footprint box into a fill coverage, which mix uses to weigh the fill
 * colour against the line colour. Both look-ups read the widths and half widths that frameBegin
 * checked and stored, so frameBegin has to run before them. The filtered path goes through
 * boxCoverage, which falls back on pointCoverage where dividing by the box's area gives nothing
 * usable.
 */
#include "textures/standalone/grid/TexGrid.h"

#include "framework/PluginDescList.h"
#include "textures/framework/TextureInputs.h"

#include <cmath>

namespace TUtils {

namespace {

const AColor lineFallback(1, 1, 1, 1);
const AColor fillFallback(0, 0, 0, 1);
// Boxes of less area than this take the point coverage.
constexpr double minBoxArea = 1e-12;

}  // namespace

void TexGrid::declareParams(ParamBlock<TexGrid> p) {
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("line_color").bind(&TexGrid::lineColor);
  p.Texture("fill_color").bind(&TexGrid::fillColor);
  p.Float("u_width", 0.1f).bind(&TexGrid::uWidthParam);
  p.Float("v_width", 0.1f).bind(&TexGrid::vWidthParam);
}

void TexGrid::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  uWidthInput.frameBegin(renderer, "TexGrid", this);
  vWidthInput.frameBegin(renderer, "TexGrid", this);
  uWidth = uWidthInput.value(uWidthParam);
  vWidth = vWidthInput.value(vWidthParam);
  hu = 0.5f * uWidth;
  hv = 0.5f * vWidth;
}

float TexGrid::pointCoverage(float u, float v, double hu, double hv) {
  const double fu = double(u) - std::floor(double(u)), fv = double(v) - std::floor(double(v));
  return hu <= fu && fu <= 1 - hu && hv <= fv && fv <= 1 - hv ? 1.0f : 0.0f;
}

// Each whole cell before x adds 1 - width, and the cell holding x adds what lies past its leading
// half line. With width 0.1 and x = 2.5 that is 2 * 0.9 + (0.5 - 0.05) = 2.25. As the cell comes
// from floor, the difference of two calls also holds for negative x.
double TexGrid::fillIntegral(double x, double width) {
  const double h = 0.5 * width, cell = std::floor(x), m = x - cell;
  const double partial = m < h ? 0 : (m <= 1 - h ? m - h : 1 - width);
  return cell * (1 - width) + partial;
}

float TexGrid::boxCoverage(float u, float v, float du, float dv, double uWidth, double vWidth) {
  const float area = du * dv;
  if (std::fabs(area) < minBoxArea) return pointCoverage(u, v, 0.5 * uWidth, 0.5 * vWidth);
  const float u0 = u - du / 2, u1 = u + du / 2, v0 = v - dv / 2, v1 = v + dv / 2;
  const double cu = fillIntegral(u1, uWidth) - fillIntegral(u0, uWidth);
  const double cv = fillIntegral(v1, vWidth) - fillIntegral(v0, vWidth);
  // The area keeps its sign so that a negative du or dv, which also turns cu or cv negative,
  // cancels out.
  const double c = cu * cv / double(area);
  // Edges beyond the float range: the point coverage.
  if (!std::isfinite(c)) return pointCoverage(u, v, 0.5 * uWidth, 0.5 * vWidth);
  // Rounding can carry the quotient slightly past either end.
  return float(c < 0 ? 0 : (c > 1 ? 1 : c));
}

AColor TexGrid::mix(TeskContext& rc, float c) {
  return mixColors(colorOr(fillColor, rc, fillFallback), colorOr(lineColor, rc, lineFallback), c);
}

AColor TexGrid::colorAt(TeskContext& rc, const Vector& uvw) { return mix(rc, pointCoverage(uvw.x, uvw.y, hu, hv)); }

AColor TexGrid::colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& fp) {
  return mix(rc, boxCoverage(uvw.x, uvw.y, fp.x, fp.y, uWidth, vWidth));
}

void TexGrid::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{lineColor, lineFallback}, {fillColor, fillFallback}}, lo, hi);
}

namespace {
PluginClassDesc<TexGrid> gridDesc(2005051303, "TexGrid", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexGrid", "Grid Texture plugin for Tesk", &gridDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

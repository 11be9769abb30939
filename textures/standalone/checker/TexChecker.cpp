#include "textures/standalone/checker/TexChecker.h"

#include "framework/PluginDescList.h"
#include "textures/framework/TextureInputs.h"

#include <cmath>
#include <cstdint>

namespace TUtils {

namespace {

const AColor whiteFallback(1, 1, 1, 1);
const AColor blackFallback(0, 0, 0, 0);
// The bounds of a missing black texture are opaque, unlike its colour.
const AColor blackBoundsFallback(0, 0, 0, 1);
// Boxes of less area than this (in cell units) take the point value.
constexpr double minBoxArea = 1e-12;
// The cells per uv unit, each way.
constexpr double cellsPerUnit = 2.0;
// The checker's own bump has unit strength: this cancels the 0.01 of the
// framework's difference bump.
constexpr float bumpScale = 100.0f;
// Below this the floor fits a 64-bit integer with room for the sum.
constexpr double int64Range = 4611686018427387904.0;  // 2^62

// floor(x) for |x| < 2^62: truncation, one down for negative fractions.
int64_t floorToInt(double x) {
  const int64_t i = int64_t(x);
  return double(i) > x ? i - 1 : i;
}

}  // namespace

void TexChecker::declareParams(ParamBlock<TexChecker> p) {
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("white_color", whiteFallback, "The white checker color").bind(&TexChecker::whiteColor);
  p.Texture("black_color", blackFallback, "The black checker color").bind(&TexChecker::blackColor);
  p.TextureFloat("contrast", 1.0f, "Contrast value").bind(&TexChecker::contrastTex);
}

void TexChecker::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  contrast.frameBegin(renderer, "TexChecker", this);
}

float TexChecker::cellValue(double s, double t) {
  if (std::fabs(s) < int64Range && std::fabs(t) < int64Range) return ((floorToInt(s) + floorToInt(t)) & 1) ? 0.0f : 1.0f;
  // Beyond 2^62 every double is an even integer or close to one; the parity of
  // the floors' sum is the sum of their remainders mod 2, which is exact.
  const double parity = std::fabs(std::fmod(std::floor(s), 2.0)) + std::fabs(std::fmod(std::floor(t), 2.0));
  return parity == 1.0 ? 0.0f : 1.0f;
}

double TexChecker::checkerCoverage(double x, double y) {
  const double g = std::floor(std::floor(x) / 2), m = x - 2 * g;
  const double h = std::floor(std::floor(y) / 2), l = y - 2 * h;
  // Two units of white per whole 2 x 2 period, one per unit of a whole strip.
  const double base = g * (2 * h + l) + m * h;
  double corner;
  if (m < 1)
    corner = l < 1 ? m * l : m;
  else
    corner = l < 1 ? l : (m - 1) * (l - 1) + 1;
  return base + corner;
}

float TexChecker::filteredCellValue(float s, float t, float du, float dv) {
  const double area = 4.0 * double(du * dv);
  if (std::fabs(area) < minBoxArea) return cellValue(s, t);
  const double x0 = s - du, x1 = s + du, y0 = t - dv, y1 = t + dv;
  const double white =
      checkerCoverage(x0, y0) - checkerCoverage(x1, y0) - checkerCoverage(x0, y1) + checkerCoverage(x1, y1);
  const double c = white / area;
  // Edges beyond the float range: the point value.
  if (!std::isfinite(c)) return cellValue(s, t);
  return float(c < 0 ? 0 : (c > 1 ? 1 : c));
}

AColor TexChecker::mix(TeskContext& rc, float c) {
  const AColor w = colorOr(whiteColor, rc, whiteFallback);
  const AColor b = colorOr(blackColor, rc, blackFallback);
  const float k = contrast.at(contrastTex, rc);
  return mixColors(w, b, c + (0.5f - c) * (1.0f - k));
}

AColor TexChecker::colorAt(TeskContext& rc, const Vector& uvw) {
  return mix(rc, cellValue(cellsPerUnit * uvw.x, cellsPerUnit * uvw.y));
}

AColor TexChecker::colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& fp) {
  const float s = float(cellsPerUnit) * uvw.x, t = float(cellsPerUnit) * uvw.y;
  if (std::fabs(4.0 * double(fp.x * fp.y)) < minBoxArea) return colorAt(rc, uvw);
  return mix(rc, filteredCellValue(s, t, fp.x, fp.y));
}

void TexChecker::colorBoundsAt(AColor& lo, AColor& hi) {
  // Any contrast in [0, 1] stays inside the two colours' bounds.
  inputColorBounds({{whiteColor, whiteFallback}, {blackColor, blackBoundsFallback}}, lo, hi);
}

Vector TexChecker::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& fp) {
  return getBumpByDifferences2D(rc, uvw, fp) * bumpScale;
}

namespace {
PluginClassDesc<TexChecker> checkerDesc(2004110502, "TexChecker", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexChecker", "Checker-board Texture plugin for Tesk", &checkerDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

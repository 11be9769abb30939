/*
 * Turns a shaded ray into texture coordinates, or into how those coordinates change around it.
 * frameBegin resolves the mapping keyword to mappingIndex and the three uvw methods branch on that
 * index, so it has to run before them; until then the index is -1 and a direction maps to the
 * fixed point (0, 1, 0). The screen mapping works from the image position and imageSize, while the
 * others send the ray direction through mapped. uvw_transform acts on the mapped result, and
 * getUVWTransform derives a real transform for the screen mapping alone.
 */
#include "cameras/uvwgenenvironment/UVWGenEnvironment.h"

#include "cameras/uvwgenenvironment/EnvironmentMapping.h"
#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr const char* wrapText = "0 - no wrapping, 1 - wrap, 2 - mirror tile";
constexpr const char* wrapHint = "enum=(0:No wrapping; 1:Wrap; 2:Mirror tile)";
constexpr const char* cropHint = "enum=(0:No; 1:Yes)";

// One coordinate through its axis's crop and wrap.
float wrapped(float value, int crop, int wrap, bool* valid) {
  // The crop test comes before wrapping, because a wrapped value lies within [0, 1] and could not
  // fail it. The flag is cleared but not set here, so one axis cannot undo another's failure.
  if (crop && (value < 0 || value > 1)) *valid = false;
  if (wrap == 2) {
    // Doubles the fraction and folds the upper half back: 0.25 gives 0.5, 0.75 gives 1.5 and folds
    // to 0.5, and -0.1 gives 1.8 and folds to 0.2.
    value = 2 * (value - std::floor(value));
    if (value > 1) value = 2 - value;
  } else if (wrap == 1) {
    value = value - std::floor(value);
  }
  return value;
}

}  // namespace

void UVWGenEnvironment::declareParams(ParamBlock<UVWGenEnvironment> p) {
  using G = UVWGenEnvironment;
  p.Matrix("uvw_matrix", Matrix::identity(), "Transformation of the input directions").bind(&G::uvw_matrix);
  p.Transform("uvw_transform", Transform::identity(), "Transformation of the resulting UVW coordinates")
      .bind(&G::uvw_transform);
  p.String("mapping_type", "spherical",
           "One of \"angular\", \"cubic\", \"spherical\", \"mirror_ball\", \"screen\", \"max_spherical\", "
           "\"spherical_tesk\", \"max_cylindrical\" or \"max_shrink_wrap\"")
      .bind(&G::mapping_type);
  p.Int("wrap_u", 0, wrapText).hint(wrapHint).bind(&G::wrap_u);
  p.Int("wrap_v", 0, wrapText).hint(wrapHint).bind(&G::wrap_v);
  p.Int("wrap_w", 0, wrapText).hint(wrapHint).bind(&G::wrap_w);
  p.Int("crop_u", 0, "1 to crop in the u-direction").hint(cropHint).bind(&G::crop_u);
  p.Int("crop_v", 0, "1 to crop in the v-direction").hint(cropHint).bind(&G::crop_v);
  p.Int("crop_w", 0, "1 to crop in the w-direction").hint(cropHint).bind(&G::crop_w);
  p.Float("duvw_scale", 1.0f, "Additional scale factor for the texture derivatives").bind(&G::duvw_scale);
}

PluginInterface* UVWGenEnvironment::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskUVWGen::getInterface(id);
}

void UVWGenEnvironment::frameBegin(TeskRenderer* renderer) {
  TeskUVWGen::frameBegin(renderer);
  mappingIndex = findMappingIndex(mapping_type.ptr());
  // Without a renderer or a progress log the unknown keyword passes silently, and the index stays
  // -1.
  if (mappingIndex == mappingUnknown && renderer)
    if (ProgressCallback* log = renderer->getSequenceData().progress)
      log->warning("[UVWGenEnvironment] Unknown mapping type \"%s\"\n", mapping_type.ptr() ? mapping_type.ptr() : "");
}

void UVWGenEnvironment::imageSize(const TeskContext& rc, double& width, double& height) const {
  width = height = 1;
  if (!rc.renderer) return;
  const TeskFrameData& f = rc.renderer->getFrameData();
  width = std::max(1, f.output.imgWidth);
  height = std::max(1, f.output.imgHeight);
}

Vector UVWGenEnvironment::mapped(const Vector& direction) const {
  if (mappingIndex < 0 || mappingIndex == mappingScreen) return Vector(0, 1, 0);
  float u, t;
  mapDirection(mappingIndex, uvw_matrix, direction, u, t);
  return Vector(u, 1 - t, 0);
}

Vector UVWGenEnvironment::getUVW(TeskContext& rc, bool* valid) {
  *valid = true;
  Vector uv;
  if (mappingIndex == mappingScreen) {
    double w, h;
    imageSize(rc, w, h);
    uv = Vector(float(rc.imageX / w), float(1 - rc.imageY / h), 0);
  } else {
    uv = mapped(rc.rayDir);
  }
  // The offset can push a mapped coordinate out of [0, 1], which is what crop and wrap then act
  // on.
  Vector uvw = uvw_transform.m * uv + uvw_transform.offs.toVector();
  uvw.x = wrapped(uvw.x, crop_u, wrap_u, valid);
  uvw.y = wrapped(uvw.y, crop_v, wrap_v, valid);
  uvw.z = wrapped(uvw.z, crop_w, wrap_w, valid);
  return uvw;
}

Vector UVWGenEnvironment::getUVWFootprint(TeskContext& rc, bool* valid) {
  *valid = true;
  Vector dx, dy;
  if (mappingIndex == mappingScreen) {
    double w, h;
    imageSize(rc, w, h);
    dx = Vector(float(1 / w), 0, 0);
    dy = Vector(0, float(1 / h), 0);
  } else {
    const Vector& d = rc.rayDir;
    // A difference taken across both sides of the ray, so dx and dy span two ray differentials.
    Vector px = mapped(d + rc.rayDirDx), mx = mapped(d - rc.rayDirDx);
    Vector py = mapped(d + rc.rayDirDy), my = mapped(d - rc.rayDirDy);
    if (wrapsAround(mappingIndex)) {
      // Across the seam u jumps by a whole turn: take the nearest copy.
      auto nearest = [](float plus, float minus) {
        // With plus 0.01 and minus 0.99 the candidates are 0.01, 1.01 and -0.99; 1.01 is nearest,
        // so the step is 0.02 and not -0.98.
        float best = plus;
        for (float c : {plus + 1, plus - 1})
          if (std::fabs(c - minus) < std::fabs(best - minus)) best = c;
        return best;
      };
      px.x = nearest(px.x, mx.x);
      py.x = nearest(py.x, my.x);
    }
    dx = px - mx;
    dy = py - my;
  }
  return uvwFootprint(uvw_transform.m, dx, dy) * duvw_scale;
}

Transform UVWGenEnvironment::getUVWTransform(TeskContext& rc, bool* valid) {
  *valid = true;
  if (mappingIndex != mappingScreen) return Transform(Matrix::identity(), Vector(0, 0, 0));
  double w, h;
  imageSize(rc, w, h);
  // Takes steps of one pixel right, one pixel up and one along the normal to a world offset. dPdy
  // is negated because imageY grows downwards while v grows upwards.
  const Matrix k(rc.rayresult.dPdx, -rc.rayresult.dPdy, rc.rayresult.normal);
  Matrix inverse(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0));
  // Degenerate differentials skip the inversion, so the linear part of the result becomes zero
  // while the position stays usable.
  if (k.determinant() != 0) k.tryInverse(inverse);
  const Matrix s(Vector(float(1 / w), 0, 0), Vector(0, float(1 / h), 0), Vector(0, 0, 1));
  Matrix m = uvw_transform.m * (s * inverse);
  // Scales the derivatives only; the image position below keeps its place.
  if (duvw_scale != 1)
    for (int c = 0; c < 3; c++) m[c] = m[c] * duvw_scale;
  const Vector at(float(rc.imageX / w), float(1 - rc.imageY / h), 0);
  return Transform(m, uvw_transform.m * at + uvw_transform.offs.toVector());
}

namespace {
PluginClassDesc<UVWGenEnvironment> environmentDesc(2004121202, "UVWGenEnvironment", {EXT_UVWGEN, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("UVWGenEnvironment", "Environment UVWGen plugin for Tesk", &environmentDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

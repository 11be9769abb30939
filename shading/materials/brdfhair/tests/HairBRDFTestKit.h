// What the hair BRDF tests share: a hit's shade data that answers
// EXT_MAYA_HAIR_DATA with a fixed record, a shading context on it, a white
// fibre of BRDFHair2's defaults, and a BSDF's reflectance integrated by brute
// force over the light directions.
#pragma once
#include "framework/HairInterfaces.h"
#include "framework/TeskShadeData.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfhair/MayaHairBSDF2.h"

#include <cmath>
#include <numbers>

namespace TUtils::Testing {

struct FixedHairShadeData : TeskShadeData, TeskMayaHairDataInterface {
  MayaHairRecord record;
  FixedHairShadeData(const Vector& color, const Vector& transparency, const Vector& direction) {
    record.color = color;
    record.transparency = transparency;
    record.direction = direction;
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_MAYA_HAIR_DATA ? static_cast<TeskMayaHairDataInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Color getColor(const TeskContext&) override { return Color(record.color.x, record.color.y, record.color.z); }
  Color getIncandescence(const TeskContext&) override { return Color(0.0f); }
  Color getTransparency(const TeskContext&) override {
    return Color(record.transparency.x, record.transparency.y, record.transparency.z);
  }
  void getHairData(const TeskContext&, MayaHairRecord& r) override { r = record; }
};

// A context on `hair` (null: a hit without shade data) seen along `view`.
inline ShadingTestContext hairContext(FixedHairShadeData* hair, const Vector& view = Vector(0, 0, -1)) {
  ShadingTestContext rc;
  rc.rayresult.shadeData = hair;
  rc.lookAlong(view);
  return rc;
}

// A view direction at the angle `theta` to the normal plane of a strand
// along x, at the azimuth `psi` about it from the normal +z.
inline Vector viewAt(double theta, double psi) {
  return Vector(float(std::sin(theta)), float(std::cos(theta) * std::sin(psi)),
                float(std::cos(theta) * std::cos(psi)));
}

// (1 / pi) times the integral of eval over the light directions (light
// colour 1, nothing passing: the BRDFs' eval carries the cosine, so that a
// white Lambert surface integrates to 1) for a strand along x on a hit whose
// geometric normal is +z, its shading normal turned by `tilt` about the
// strand (as across a round hair's ribbon); the light reaches it from above
// the hit's plane only, as the core's light does. On a grid about the
// strand: L = sin(t) T + cos(t) (cos(p) N + sin(p) B), dw = cos(t) dt dp.
template <class B>
double reflectance(B b, const Vector& view, int flags, int steps, double tilt = 0) {
  constexpr double pi = std::numbers::pi;
  ShadingTestContext rc;
  rc.lookAlong(-view);
  rc.rayresult.normal = Vector(0, float(std::sin(tilt)), float(std::cos(tilt)));
  b.strandDir = Vector(1, 0, 0);
  b.pass = Color(1.0f);
  const double dt = pi / steps, dp = 2 * pi / (2 * steps);
  double sum = 0;
  for (int i = 0; i < steps; i++) {
    const double t = -pi / 2 + (i + 0.5) * dt;
    for (int j = 0; j < 2 * steps; j++) {
      const double p = (j + 0.5) * dp;
      const Vector L(float(std::sin(t)), float(std::cos(t) * std::sin(p)), float(std::cos(t) * std::cos(p)));
      if (L.z <= 0) continue;
      Color light(1.0f), orig(1.0f);
      sum += b.eval(rc, L, light, orig, 1, flags).intensity() * std::cos(t) * dt * dp;
    }
  }
  return sum / pi;
}

// BRDFHair2's defaults on a white, opaque strand along x without absorption.
inline MayaHairBSDF2 whiteFibre() {
  constexpr float degree = 0.017453292f;
  MayaHairBSDF2 b;
  b.diffuse = Color(1.0f);
  b.transparency = Color(0.0f);
  b.strandDir = Vector(1, 0, 0);
  b.ior = 1.55f;
  b.rShift = -10 * degree;
  b.ttShift = 5 * degree;
  b.trtShift = 15 * degree;
  b.rWidth = 5 * degree;
  b.ttWidth = 2.5f * degree;
  b.trtWidth = 10 * degree;
  b.azimuthalWidth = 10 * degree;
  b.absorption = Color(0.0f);
  return b;
}

}  // namespace TUtils::Testing

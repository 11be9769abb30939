// HalfVectorWarp: the inverse undoes the forward warp over random pairs,
// the Jacobian factor is 2pi times the area ratio of (u, v) over light
// directions (central differences), the pole frame and the degenerate
// pairs, the warped value's validity, and the exponent fitted to a Phong
// lobe written into a bitmap.
#include "shading/materials/brdfsampled/HalfVectorWarp.h"
#include "shading/materials/brdfsampled/tests/SampledTestTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace TUtils;

namespace {

Vector randomUpper(std::mt19937& rng) {
  std::uniform_real_distribution<float> uni(0, 1);
  const float z = uni(rng), phi = float(2 * M_PI) * uni(rng);
  const float s = std::sqrt(1 - z * z);
  return Vector(s * std::cos(phi), s * std::sin(phi), z);
}

// The difference of two azimuth fractions, across the wrap at 1.
float azimuthDiff(float a, float b) {
  float d = a - b;
  return d - std::round(d);
}

TEST(HalfVectorWarpTest, InverseUndoesTheWarp) {
  std::mt19937 rng(86);
  for (float n : {HalfVectorWarp::initialExponent, 1.0f}) {
    SCOPED_TRACE("exponent " + std::to_string(n));
    HalfVectorWarp warp;
    warp.exponent = n;
    float worst = 0;
    for (int i = 0; i < 100000; i++) {
      const Vector view = randomUpper(rng), light = randomUpper(rng);
      if (view.z >= 0.999999f || light.z <= 0) continue;
      WarpedCoords w;
      const float j = warp.warp(view, light, w);
      const WarpedPair p = warp.unwarp(w);
      const float err = std::fmax((p.light - light).length(), (p.view - view).length());
      worst = std::fmax(worst, err);
      if (err > 1e-4f) {
        ADD_FAILURE() << "pair " << i << ": view " << view.x << " " << view.y << " " << view.z << " light " << light.x
                      << " " << light.y << " " << light.z << " error " << err;
        break;
      }
      if (dotd(light, normalize(view + light)) >= 1e-3) ASSERT_NEAR(p.jacobian, j, 2e-3f * j);
    }
    RecordProperty("worst" + std::to_string(int(n)), std::to_string(worst));
  }
}

TEST(HalfVectorWarpTest, JacobianIsTheAreaRatio) {
  HalfVectorWarp warp;
  warp.exponent = 12;
  const struct {
    Vector view, light;
  } cases[] = {
      {normalize(Vector(0.3f, 0.1f, 0.9f)), normalize(Vector(-0.4f, 0.2f, 0.8f))},
      {normalize(Vector(0.8f, -0.3f, 0.4f)), normalize(Vector(-0.7f, 0.2f, 0.5f))},
      {normalize(Vector(-0.2f, 0.6f, 0.7f)), normalize(Vector(0.5f, 0.5f, 0.6f))},
      {Vector(0, 0, 1), normalize(Vector(0.3f, -0.4f, 0.8f))},
      {normalize(Vector(0.9f, -0.3f, 0.3f)), normalize(Vector(-0.5f, 0.2f, 0.7f))},
      {normalize(Vector(0.9f, -0.3f, 0.3f)), normalize(Vector(-0.3f, 0.1f, 0.9f))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("light " + std::to_string(c.light.x) + " " + std::to_string(c.light.y));
    WarpedCoords w0;
    const float j = warp.warp(c.view, c.light, w0);
    // Two orthonormal tangents of the light direction: the chart
    // normalize(L + s t1 + t t2) has unit area element at its centre.
    const Vector t1 = normalize(crossf(c.light, Vector(1, 0, 0)));
    const Vector t2 = crossf(c.light, t1);
    const float h = 2e-3f;
    auto at = [&](float s, float t) {
      WarpedCoords w;
      warp.warp(c.view, normalize(c.light + t1 * s + t2 * t), w);
      return w;
    };
    const WarpedCoords sp = at(h, 0), sm = at(-h, 0), tp = at(0, h), tm = at(0, -h);
    const double dus = (double(sp.u) - sm.u) / (2 * h), dut = (double(tp.u) - tm.u) / (2 * h);
    const double dvs = azimuthDiff(sp.v, sm.v) / (2 * h), dvt = azimuthDiff(tp.v, tm.v) / (2 * h);
    const double ratio = 2 * M_PI * std::fabs(dus * dvt - dut * dvs);
    EXPECT_NEAR(ratio, j, 1e-3 * j);
  }
}

TEST(HalfVectorWarpTest, PoleFrameAndDegeneratePairs) {
  HalfVectorWarp warp;
  const Vector pole(0, 0, 1);
  const Vector light = normalize(Vector(-0.3f, 0.5f, 0.6f));
  WarpedCoords w;
  warp.warp(pole, light, w);
  const Vector h = normalize(pole + light);
  EXPECT_NEAR(w.v, azimuth01(h.y, h.x), 1e-6f);
  EXPECT_EQ(w.cv, 1);

  // Nearly opposite directions along the surface: L . H below 1e-8.
  const Vector v(1, 0, 1e-9f), l(-1, 0, 1e-9f);
  EXPECT_EQ(warp.warp(v, l, w), 0);
  WarpedCoords grazing;
  grazing.cv = 0;
  grazing.u = 0;  // the half vector lies in the surface
  grazing.v = 0;
  EXPECT_EQ(warp.unwarp(grazing).jacobian, 0);
}

TEST(HalfVectorWarpTest, WarpedValueValidity) {
  TexelBitmap bitmap(8, 4);
  for (AColor& t : bitmap.texels.texels) t = AColor(2, 2, 2, 1);
  MeasuredBRDFTable table = tableOver(bitmap, 2, 4);
  HalfVectorWarp warp(&table);
  WarpedCoords w;
  w.cv = 0.8f;
  w.av = 0.1f;
  w.u = 0.5f;
  w.v = 0.3f;
  WarpedValue r = warp.value(w);
  ASSERT_TRUE(r.valid);
  EXPECT_NEAR(r.value.r, 2 / r.pair.jacobian, 1e-6f);

  // The light reflected below the surface.
  w.cv = 0.05f;
  w.u = 0.01f;
  w.v = 0.5f;
  ASSERT_LT(warp.unwarp(w).light.z, 0);
  r = warp.value(w);
  EXPECT_FALSE(r.valid);
  EXPECT_EQ(r.value, Color());

  // A texel that is not a number.
  for (AColor& t : bitmap.texels.texels) t = AColor(NAN, 1, 1, 1);
  w.cv = 0.8f;
  w.u = 0.5f;
  w.v = 0.3f;
  EXPECT_FALSE(warp.value(w).valid);

  // Without a bitmap: black, and valid.
  table.bitmap = nullptr;
  r = warp.value(w);
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.value, Color());
}

// The exponent n whose c^(n - 1) is closest (least squares, a fine scan
// in double) to cos^m at the fit's 200 half angles, normalised by its
// largest value (at the sample nearest the normal, which flattens the
// fitted lobe below m + 1 for sharp lobes).
double bestExponent(double m) {
  const double spread = std::sin(M_PI / 4);
  double best = 0, bestError = 1e300;
  for (double n = 1; n < 120; n += 0.05) {
    double error = 0;
    const double top = std::pow(1 - 0.5 / 200 * spread, m);
    for (int i = 0; i < 200; i++) {
      const double c = 1 - (i + 0.5) / 200 * spread;
      const double e = std::pow(c, n - 1) - std::pow(c, m) / top;
      error += e * e;
    }
    if (error < bestError) bestError = error, best = n;
  }
  return best;
}

TEST(HalfVectorWarpTest, FitsThePhongExponent) {
  for (float m : {15.0f, 24.0f, 30.0f, 40.0f, 60.0f}) {
    SCOPED_TRACE("cos^" + std::to_string(m));
    TexelBitmap bitmap(4 * 256, 8);
    fillPhong(bitmap, 256, m, 3);
    const MeasuredBRDFTable table = tableOver(bitmap, 4, 8);
    HalfVectorWarp warp(&table);
    EXPECT_EQ(warp.exponent, HalfVectorWarp::initialExponent);
    warp.fitExponent();
    EXPECT_NEAR(warp.exponent, bestExponent(m), 0.05 * bestExponent(m));
    // The fit's model is c^(n - 1): for lobes that are not too sharp
    // that is m + 1.
    if (m <= 30) EXPECT_NEAR(warp.exponent, m + 1, 0.05f * (m + 1));
  }
  // A broad lobe on coarse cells, where Newton's steps from 20 run away:
  // the exponent stays one whose powers are not all zero.
  {
    TexelBitmap broad(4 * 16, 16);
    fillPhong(broad, 16, 8);
    const MeasuredBRDFTable table = tableOver(broad, 4, 16);
    HalfVectorWarp warp(&table);
    warp.fitExponent();
    EXPECT_GE(warp.exponent, 1);
    EXPECT_LE(warp.exponent, 20);
  }
  // Zero data has no falloff: the starting exponent stays.
  TexelBitmap zero(16, 4);
  const MeasuredBRDFTable table = tableOver(zero, 4, 4);
  HalfVectorWarp warp(&table);
  warp.fitExponent();
  EXPECT_EQ(warp.exponent, 20);
}

}  // namespace

#include "shading/brdflib/Spectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TUtils;

namespace {

void expectIdentity(const Matrix& m, double tol) {
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) EXPECT_NEAR(m[c][r], c == r ? 1.0 : 0.0, tol) << "column " << c << " row " << r;
}

}  // namespace

// Outside 360..710 nm black; on an entry its values, between entries the
// linear blend.
TEST(Spectral, WavelengthToXYZ) {
  struct Case {
    float lambda;
    Vector xyz;
  };
  const Case cases[] = {{710.0f, Vector(0, 0, 0)},          {359.9f, Vector(0, 0, 0)},
                        {800.0f, Vector(0, 0, 0)},          {555.0f, Vector(0.62f, 1, 0)},
                        {557.5f, Vector(0.665f, 1, 0)},     {450.0f, Vector(0.37f, 0.09f, 1.99f)},
                        {452.5f, Vector(0.355f, 0.1f, 1.945f)}, {709.0f, Vector(0.002f, 0, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lambda);
    const Vector v = wavelengthToXYZ(c.lambda);
    EXPECT_NEAR(v.x, c.xyz.x, 1e-5);
    EXPECT_NEAR(v.y, c.xyz.y, 1e-5);
    EXPECT_NEAR(v.z, c.xyz.z, 1e-5);
  }
}

// The matrix pairs invert each other, xyzToRgb is the XYZ to CIE RGB matrix,
// and the Gram inverse inverts the tables' Gram matrix.
TEST(Spectral, MatricesInvertEachOther) {
  expectIdentity(xyzToSrgb * srgbToXyz, 2e-4);
  expectIdentity(srgbToXyz * xyzToSrgb, 2e-4);
  expectIdentity(xyzToCieRgb * cieRgbToXyz, 2e-4);
  const Vector xyz(0.3f, 0.7f, 1.1f);
  const Color rgb = xyzToRgb(xyz.x, xyz.y, xyz.z);
  const Vector m = xyzToCieRgb * xyz;
  EXPECT_NEAR(rgb.r, m.x, 1e-6);
  EXPECT_NEAR(rgb.g, m.y, 1e-6);
  EXPECT_NEAR(rgb.b, m.z, 1e-6);

  const float* t[3] = {cieX, cieY, cieZ};
  Matrix gram;
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) {
      double s = 0;
      for (int i = 0; i < cieTableSize; i++) s += double(t[a][i]) * t[b][i];
      gram[a][b] = float(s);
    }
  expectIdentity(gram * cieGramInverse, 1e-4);
}

// The base ior at the sodium d line and a spread of (n − 1)/V between the
// hydrogen F and C lines; an Abbe number so large the material does not
// disperse; none at all (0, negative, infinite, not a number) means no
// dispersion rather than an infinite ior.
TEST(Spectral, DispersionIOR) {
  EXPECT_NEAR(getDispersionIOR(std::sqrt(0.34715664f), 1.5f, 50), 1.5f, 1e-6);
  EXPECT_NEAR(getDispersionIOR(0.4861327f, 1.5f, 50) - getDispersionIOR(0.6562725f, 1.5f, 50), 0.5 / 50, 2e-5);
  EXPECT_GT(getDispersionIOR(0.4f, 1.5f, 50), getDispersionIOR(0.7f, 1.5f, 50));
  for (float lambda : {0.385f, 0.5f, 0.71f}) EXPECT_NEAR(getDispersionIOR(lambda, 1.5f, 1e30f), 1.5f, 1e-6);
  const float noAbbe[] = {0.0f, -0.0f, -20.0f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  for (float abbe : noAbbe)
    for (float lambda : {0.385f, 0.5f, 0.71f}) EXPECT_EQ(getDispersionIOR(lambda, 1.5f, abbe), 1.5f) << abbe;
}

namespace {

// Planck's law summed against the tables in double precision, written from
// the physics with today's constants (exact h, c and k of the SI), the
// matrix from its rows: an independent build of the black-body colour. The
// constant factors differ from the routine's and cancel in the mean.
Color planckReference(double t) {
  const double h = 6.62607015e-34, c = 299792458.0, k = 1.380649e-23;
  double x = 0, y = 0, z = 0;
  for (int i = 0; i < cieTableSize; i++) {
    const double lambda = (360.0 + 5.0 * i) * 1e-9;
    const double b = 2 * h * c * c / std::pow(lambda, 5) / std::expm1(h * c / (lambda * k * t));
    x += cieX[i] * b;
    y += cieY[i] * b;
    z += cieZ[i] * b;
  }
  const double r = 2.3706727 * x - 0.9000386 * y - 0.47063425 * z;
  const double g = -0.51388317 * x + 1.4253021 * y + 0.088581152 * z;
  const double bl = 0.0052981423 * x - 0.014694885 * y + 1.0093969 * z;
  const double mean = (r + g + bl) / 3;
  return Color(float(r / mean), float(g / mean), float(bl / mean));
}

}  // namespace

// The tables and matrix the black body reads are the CIE 1964 10° observer
// rounded to two places and the CIE RGB matrix: spot values.
TEST(Spectral, BlackBodyStatics) {
  EXPECT_EQ(cieStart, 360.0f);
  EXPECT_EQ(cieStep, 5.0f);
  EXPECT_FLOAT_EQ(cieX[(445 - 360) / 5], 0.39f);
  EXPECT_FLOAT_EQ(cieY[(555 - 360) / 5], 1.0f);
  EXPECT_FLOAT_EQ(cieY[(560 - 360) / 5], 1.0f);
  EXPECT_FLOAT_EQ(cieZ[(445 - 360) / 5], 2.03f);
  for (int i = 0; i < (395 - 360) / 5; i++) EXPECT_EQ(cieX[i], 0.0f) << i;
  const Vector r = xyzToCieRgb * Vector(1, 0, 0), g = xyzToCieRgb * Vector(0, 1, 0), b = xyzToCieRgb * Vector(0, 0, 1);
  EXPECT_FLOAT_EQ(r.x, 2.3706727f);
  EXPECT_FLOAT_EQ(r.y, -0.51388317f);
  EXPECT_FLOAT_EQ(g.x, -0.9000386f);
  EXPECT_FLOAT_EQ(b.x, -0.47063425f);
  EXPECT_FLOAT_EQ(b.y, 0.088581152f);
  EXPECT_FLOAT_EQ(b.z, 1.0093969f);
}

// Known colours of six temperatures, and the independent Planck sum.
TEST(Spectral, BlackBodyReferenceValues) {
  struct Case {
    float t;
    Color rgb;
  };
  const Case cases[] = {{1000, Color(2.6341f, 0.3649f, 0.0010f)}, {2000, Color(2.0841f, 0.7821f, 0.1338f)},
                        {3000, Color(1.6191f, 0.9674f, 0.4135f)}, {5000, Color(1.0701f, 1.0373f, 0.8926f)},
                        {6500, Color(0.8629f, 1.0254f, 1.1117f)}, {10000, Color(0.6374f, 0.9863f, 1.3763f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const Color bb = blackBodyColor(c.t);
    EXPECT_NEAR(bb.r, c.rgb.r, 0.002);
    EXPECT_NEAR(bb.g, c.rgb.g, 0.002);
    EXPECT_NEAR(bb.b, c.rgb.b, 0.002);
    const Color ref = planckReference(c.t);
    EXPECT_NEAR(bb.r, ref.r, 1e-4);
    EXPECT_NEAR(bb.g, ref.g, 1e-4);
    EXPECT_NEAR(bb.b, ref.b, 1e-4);
  }
}

// A hotter body is bluer: blue over red rises strictly from 1000 K to
// 10000 K in steps of 100 K, and the channel mean is 1 at every step.
TEST(Spectral, BlackBodyIsMonotoneAndMeanNormalised) {
  float last = 0;
  for (int t = 1000; t <= 10000; t += 100) {
    SCOPED_TRACE(t);
    const Color bb = blackBodyColor(float(t));
    EXPECT_NEAR((bb.r + bb.g + bb.b) / 3, 1.0f, 1e-6);
    const float ratio = bb.b / bb.r;
    EXPECT_GT(ratio, last);
    last = ratio;
  }
}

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

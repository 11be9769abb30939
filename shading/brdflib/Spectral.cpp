#include "shading/brdflib/Spectral.h"

#include <cmath>

namespace TUtils {

const float cieX[cieTableSize] = {
    0,    0,    0,    0,    0,    0,    0,    0.01, 0.02, 0.04, 0.08, 0.14, 0.2,  0.26, 0.31, 0.36, 0.38, 0.39,
    0.37, 0.34, 0.3,  0.25, 0.2,  0.13, 0.08, 0.04, 0.02, 0.01, 0,    0.02, 0.04, 0.07, 0.12, 0.17, 0.24, 0.3,
    0.38, 0.45, 0.53, 0.62, 0.71, 0.79, 0.88, 0.95, 1.01, 1.07, 1.12, 1.13, 1.12, 1.09, 1.03, 0.95, 0.86, 0.75,
    0.65, 0.54, 0.43, 0.34, 0.27, 0.2,  0.15, 0.11, 0.08, 0.06, 0.04, 0.03, 0.02, 0.01, 0.01, 0.01, 0};
const float cieY[cieTableSize] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0.01, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07,
    0.09, 0.11, 0.13, 0.15, 0.19, 0.22, 0.25, 0.3,  0.34, 0.4,  0.46, 0.53, 0.61, 0.69, 0.76, 0.82, 0.88, 0.92,
    0.96, 0.98, 0.99, 1,    1,    0.98, 0.96, 0.92, 0.87, 0.83, 0.78, 0.72, 0.66, 0.59, 0.53, 0.46, 0.4,  0.34,
    0.28, 0.23, 0.18, 0.14, 0.11, 0.08, 0.06, 0.04, 0.03, 0.02, 0.02, 0.01, 0.01, 0.01, 0,    0,    0};
// Entries after the listed ones are zero.
const float cieZ[cieTableSize] = {0,    0,    0,    0,    0,    0,    0.01, 0.03, 0.09, 0.2,  0.39, 0.66, 0.97,
                                  1.28, 1.55, 1.8,  1.97, 2.03, 1.99, 1.9,  1.75, 1.55, 1.32, 1.03, 0.77, 0.57,
                                  0.42, 0.3,  0.22, 0.16, 0.11, 0.08, 0.06, 0.04, 0.03, 0.02, 0.01, 0.01};
const float cieStart = 360.0f;
const float cieStep = 5.0f;

const Matrix cieRgbToXyz(Vector(0.488718f, 0.176204f, 0.0f), Vector(0.31068f, 0.812985f, 0.0102048f),
                         Vector(0.200602f, 0.0108109f, 0.989795f));
const Matrix xyzToCieRgb(Vector(2.3706727f, -0.5138832f, 0.0052981423f),
                         Vector(-0.9000386f, 1.4253021f, -0.014694885f),
                         Vector(-0.47063425f, 0.08858115f, 1.0093969f));
const Matrix srgbToXyz(Vector(0.412424f, 0.212656f, 0.0193324f), Vector(0.357579f, 0.715158f, 0.119193f),
                       Vector(0.180464f, 0.0721856f, 0.950444f));
const Matrix xyzToSrgb(Vector(3.2407086f, -0.9692574f, 0.0556351f), Vector(-1.5372592f, 1.8759952f, -0.2039958f),
                       Vector(-0.4985704f, 0.0415556f, 1.0570695f));

namespace {

// Adjugate over determinant of the tables' Gram matrix: the sums are taken in
// single precision, the products of the cofactors in double.
Matrix computeGramInverse() {
  float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
  for (int i = 0; i < cieTableSize; i++) {
    xx += cieX[i] * cieX[i];
    xy += cieX[i] * cieY[i];
    xz += cieX[i] * cieZ[i];
    yy += cieY[i] * cieY[i];
    yz += cieY[i] * cieZ[i];
    zz += cieZ[i] * cieZ[i];
  }
  const double a = xx, b = xy, c = xz, d = yy, e = yz, f = zz;
  // Cofactors of the symmetric matrix [a b c; b d e; c e f].
  const double c00 = d * f - e * e, c01 = c * e - b * f, c02 = b * e - c * d;
  const double c11 = a * f - c * c, c12 = b * c - a * e, c22 = a * d - b * b;
  const double det = a * c00 + b * c01 + c * c02;
  const double k = 1.0 / det;
  return Matrix(Vector(float(c00 * k), float(c01 * k), float(c02 * k)),
                Vector(float(c01 * k), float(c11 * k), float(c12 * k)),
                Vector(float(c02 * k), float(c12 * k), float(c22 * k)));
}

}  // namespace

const Matrix cieGramInverse = computeGramInverse();

Vector wavelengthToXYZ(float lambda) {
  const float end = cieStart + cieStep * float(cieTableSize - 1);
  if (!(lambda >= cieStart) || lambda >= end) return Vector(0, 0, 0);
  const float t = float(cieTableSize - 1) * (lambda - cieStart) / (cieStep * float(cieTableSize - 1));
  const int i = int(t);
  if (i < 0 || i >= cieTableSize - 1) return Vector(0, 0, 0);
  const float f = t - float(i);
  return Vector((1 - f) * cieX[i] + f * cieX[i + 1], (1 - f) * cieY[i] + f * cieY[i + 1],
                (1 - f) * cieZ[i] + f * cieZ[i + 1]);
}

Color xyzToRgb(float x, float y, float z) {
  return Color(2.3706727f * x - 0.9000386f * y - 0.47063425f * z, -0.5138832f * x + 1.4253021f * y + 0.08858115f * z,
               0.0052981423f * x - 0.014694885f * y + 1.0093969f * z);
}

float getDispersionIOR(float lambda, float ior, float abbe) {
  // An Abbe number of 0 would make the spread infinite; none given means the
  // material does not disperse.
  if (!(abbe > 0) || !std::isfinite(abbe)) return ior;
  // 1.9103887 = 1/λF² − 1/λC², 0.34715664 = λd² (µm²): the result is `ior`
  // at λd and n(λF) − n(λC) = (ior − 1)/abbe.
  const float b = (ior - 1) / abbe / 1.9103887f;
  return b / (lambda * lambda) + (ior - b / 0.34715664f);
}

Color blackBodyColor(float temperature) {
  // Planck constant times the speed of light, Boltzmann's constant and the
  // first radiation constant 2 pi h c^2 (pi in single precision), SI units.
  constexpr double hc = 1.9864455003959036e-25;
  constexpr double boltzmann = 1.3806504e-23;
  constexpr double c1 = 3.7417712843186317e-16;
  const double kT = double(temperature) * boltzmann;
  float x = 0, y = 0, z = 0;
  for (int i = 0; i < cieTableSize; i++) {
    const double lambda = double((float(i) * cieStep + cieStart) * 1e-9f);
    const double l2 = lambda * lambda;
    const float m = float(c1 / (l2 * l2 * lambda) / (std::exp(hc / (kT * lambda)) - 1.0));
    x += cieX[i] * m;
    y += cieY[i] * m;
    z += cieZ[i] * m;
  }
  const Vector rgb = xyzToCieRgb * Vector(x * cieStep, y * cieStep, z * cieStep);
  const float mean = (rgb.x + rgb.y + rgb.z) / 3.0f;
  return Color(rgb.x / mean, rgb.y / mean, rgb.z / mean);
}

}  // namespace TUtils

/*
 * Computes one hair's knots and side vectors from its face, its index and the settings, with
 * random streams seeded by face and hair, so that a hair can be grown again on demand and come out
 * the same. generateHair settles culling, direction, length and width first, then walks the curve
 * from the root, then carries a side frame along it. The trait draws are taken in a fixed order,
 * so adding or moving one changes the hairs that follow from it.
 */
#include "geometry/hair/FurGenerator.h"

#include "geometry/hair/FurRandom.h"
#include "geometry/hair/HairGenerator.h"
#include "geometry/hair/HairMapper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TUtils {

namespace {

constexpr int64_t rootSeedScale = 82093;
constexpr int64_t traitSeedScale = 84903249;
constexpr float directionEpsilon = 1e-8f;
constexpr float frameEpsilon = 1e-6f;
constexpr float lengthEpsilon = 1e-12f;
constexpr float widthEpsilon = 1e-6f;
constexpr float taperThreshold = 0.01f;
constexpr float minTipWidth = 0.01f;
constexpr float pi = 3.1415927f;

// Multiplied in double precision, each component rounded to single.
Vector crossd(const Vector& a, const Vector& b) {
  return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                float(double(a.x) * b.y - double(a.y) * b.x));
}

// v / |v|, or v itself when shorter than e.
Vector normalizedAbove(const Vector& v, float e) {
  const float len = v.length();
  return len < e ? v : v / len;
}

// The product needs 64 bits: with traitSeedScale, hair 26 is already past the range of an int. For
// rootSeedScale, hair 2 of face 5 has the seed 2 * 82093 + 5 = 164191.
FurRandom stream(int64_t scale, int face, int hair) {
  FurRandom r(int64_t(hair) * scale + face);
  r.next();  // the first draw is never used
  return r;
}

}  // namespace

Vector getRootBarycentrics(int face, int hair) {
  FurRandom r = stream(rootSeedScale, face, hair);
  const float v = r.next();
  const float w = r.next();
  // The square root spreads the roots evenly over the triangle's area; without it they would crowd
  // towards the third corner. Draws of v = 0.5 and w = 0.25 give the weights 0.25, 0.25, 0.5.
  const float root = std::sqrt(w);
  const float b2 = 1 - root;
  const float b1 = v * (1 - b2);
  return Vector((1 - b2) - b1, b1, b2);
}

int generateHair(const HairGenerator& params, HairMapper& mapper, int face, int hair, const Vector P[3],
                 const Vector N[3], Vector* knots, Vector* side1, Vector* side2) {
  const int K = params.getKnotCount();
  if (K < 2 || !knots) return 0;
  const Vector b = params.getRootPosition(face, hair);
  const Vector R = P[0] * b.x + P[1] * b.y + P[2] * b.z;
  const Vector Nr = N[0] * b.x + N[1] * b.y + N[2] * b.z;
  FurRandom trait = stream(traitSeedScale, face, hair);

  const float density = mapper.getDensity(face, b, R, Nr);
  // The comparison is false for a NaN density, and the second test keeps the hair in that case.
  // The draw is taken either way, so the later ones stay in step.
  if (!(trait.next() < density) && !std::isnan(density)) return 0;

  Vector D = mapper.getInitialDirection(face, b, R, Nr, P);
  const float dLen = D.length();
  if (dLen < directionEpsilon) return 0;
  D = D / dLen;
  const Vector E = mapper.getBendDirection(face, b, R, Nr, P);

  const Vector e1 = P[1] - P[0], e2 = P[2] - P[0];
  const Vector T = normalizedAbove(e1, frameEpsilon);
  // B lies in the face's plane at right angles to T, so the variation below shifts the bend
  // direction along the surface.
  const Vector B = normalizedAbove(crossd(crossd(e2, e1), T), frameEpsilon);
  const float v = params.getDirVar();
  const float a = (trait.next() - 0.5f) * v;
  const float c = (trait.next() - 0.5f) * v;
  Vector Ev = E + T * a + B * c;
  const float eLen = Ev.length();
  if (eLen < directionEpsilon) return 0;
  Ev = Ev / eLen;

  const float g = params.getGravityVar();
  // Variation blends between the full value and the value times the draw: g = 0.4 and a draw of
  // 0.5 scale gravity by 0.8, and g = 0 leaves it alone. Length and thickness use the same form.
  const Vector G = params.getGravity() * ((1 - g) + g * trait.next());
  const float gt = mapper.getGravity(face, b, R, Nr);

  const float l = params.getLengthVar();
  const float L = params.getLength() * mapper.getLength(face, b, R, Ev) * ((1 - l) + l * trait.next());
  const float Bm = params.getBend() * mapper.getBend(face, b, R, Nr);
  if (L < lengthEpsilon) return 0;

  const float w = params.getThicknessVar();
  const float W = params.getThickness() * mapper.getThickness(face, b, R, Nr) * ((1 - w) + w * trait.next());
  if (W < widthEpsilon) return 0;

  const float segments = float(K - 1);
  // The same C is added at every step, so the curve keeps turning the same way.
  const Vector C = ((Ev - Nr) + G * gt / segments) * Bm;
  Vector d = D, p = R;
  for (int i = 0; i < K; i++) {
    // The knot is stored before the step, which puts knot 0 on the root. Since d is brought back
    // to unit length, the steps are equal: K = 5 and L = 2 give four of 0.5.
    knots[i] = p;
    d = d + C;
    const float len = d.length();
    // Some knots are already written by now, so a caller must ignore the arrays when the answer is
    // 0.
    if (len < frameEpsilon) return 0;
    d = d / len;
    p = p + d * L / segments;
  }

  // The twist below is the last draw, so the curve is the same with or without side arrays.
  if (!side1 || !side2) return 1;
  const float theta = (trait.next() * 2) * pi;
  const Vector Rv = e1 * std::cos(theta) + e2 * std::sin(theta);
  const float tp = params.getTaper();
  const float tip = std::max(1 - tp, minTipWidth);
  // With W = 2 and a taper of 0.5, the width is 2 at the root, 1.5 halfway and 1 at the tip.
  auto width = [&](int i) {
    if (tp <= taperThreshold) return W;
    const float t = float(i) / segments;
    return W * ((1 - t) + t * tip);
  };
  Vector s = knots[1] - knots[0];
  Vector A = normalizedAbove(crossd(Rv, s), frameEpsilon);
  Vector Cprev = normalizedAbove(crossd(s, A), frameEpsilon);
  side1[0] = A * width(0);
  side2[0] = Cprev * width(0);
  for (int i = 1; i < K; i++) {
    // Inner knots take their tangent across both neighbours; the last has only the one before it.
    s = i == K - 1 ? knots[K - 1] - knots[K - 2] : knots[i + 1] - knots[i - 1];
    // Each frame starts from the previous knot's side vector rather than from Rv, so the sides
    // follow the curve without a sudden twist.
    A = normalizedAbove(crossd(Cprev, s), frameEpsilon);
    Cprev = normalizedAbove(crossd(s, A), frameEpsilon);
    side1[i] = A * width(i);
    side2[i] = Cprev * width(i);
  }
  return 1;
}

}  // namespace TUtils

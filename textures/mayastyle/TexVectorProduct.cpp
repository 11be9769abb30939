/*
 * Reads two colour textures as vectors, combines them by the chosen operation and answers the
 * result as an opaque colour. getTexColor does this at one shading point, while getTexColorBounds
 * works from the ranges of the inputs and has no shading context. Both switch on the same
 * operation and treat normalisation alike, so a change to a case in one needs the matching change
 * in the other. The helpers for length, dot and cross work in double and round to float at the
 * end. Evaluation writes no member.
 */
#include "textures/mayastyle/TexVectorProduct.h"

#include "platform/core/TeskParameterList.h"
#include "textures/framework/ColorBounds.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

Vector asVector(const Color& c) { return Vector(c.r, c.g, c.b); }

// v divided by its length when that exceeds TexVectorProduct::shortestNormalised.
Vector normalised(const Vector& v) {
  // The squares are taken in double because a component of 1e30 squares to 1e60, which a float
  // cannot hold.
  const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  // The negated test also catches a NaN length, so such a vector comes back unchanged. A zero
  // vector stops here too, since dividing it by its length would give NaN.
  if (!(length > TexVectorProduct::shortestNormalised)) return v;
  return Vector(float(v.x / length), float(v.y / length), float(v.z / length));
}

float dot(const Vector& a, const Vector& b) {
  return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

Vector cross(const Vector& a, const Vector& b) {
  return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                float(double(a.x) * b.y - double(a.y) * b.x));
}

}  // namespace

TexVectorProduct::TexVectorProduct(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexVectorProduct::declareParams(ParamBlock<TexVectorProduct> p) {
  using T = TexVectorProduct;
  p.Int("operation", dotProduct,
        "Operation (0 - No operation, 1 - Dot Product, 2 - Cross Product, 3 - Vector Matrix Product, 4 - Point Matrix "
        "Product)")
      .bind(&T::operation);
  p.Texture("input1").bind(&T::input1);
  p.Texture("input2").bind(&T::input2);
  p.TextureTransform("transform").bind(&T::transform);
  p.Bool("normalize", false,
         "When this is true the output vector will be normalized (in case of dot product, the input vectors are "
         "normalized before the operation)")
      .bind(&T::normalize);
  p.OutputTexture("color");
}

AColor TexVectorProduct::getTexColor(TeskContext& rc) {
  auto read = [&](TextureInterface* t) { return t ? asVector(t->getTexColor(rc).color) : zero; };
  // Called only by the two matrix cases, so the other operations do not evaluate the transform
  // texture.
  auto readTransform = [&]() { return transform ? transform->getTexTransform(rc) : identity; };
  Vector r;
  switch (operation) {
    case noOperation: r = read(input1); break;
    case dotProduct: {
      Vector a = read(input1), b = read(input2);
      if (normalize) a = normalised(a), b = normalised(b);
      const float d = dot(a, b);
      // Returns before the normalisation below, which would destroy the number: (0.5, 0.5, 0.5)
      // would become about 0.577 in each channel.
      return AColor(d, d, d, 1);
    }
    case crossProduct: {
      const Vector a = read(input1), b = read(input2);
      r = cross(a, b);
      break;
    }
    case vectorMatrixProduct: {
      const Vector a = read(input1);
      r = readTransform().transformVector(a);
      break;
    }
    case pointMatrixProduct: {
      const Vector a = read(input1);
      r = readTransform().transformPoint(a);
      break;
    }
    default: r = outOfRange; break;
  }
  // A transformed point keeps its length even with normalize set. getTexColorBounds makes the same
  // exception.
  if (normalize && operation != pointMatrixProduct) r = normalised(r);
  return AColor(r.x, r.y, r.z, 1);
}

void TexVectorProduct::getTexColorBounds(AColor& lo, AColor& hi) {
  auto read = [&](TextureInterface* t, Vector& l, Vector& h) {
    l = h = zero;
    if (!t) return;
    AColor cl, ch;
    t->getTexColorBounds(cl, ch);
    l = asVector(cl.color);
    h = asVector(ch.color);
  };
  Vector lo1, hi1, lo2, hi2, l, h;
  read(input1, lo1, hi1);
  read(input2, lo2, hi2);
  switch (operation) {
    case noOperation: l = lo1, h = hi1; break;
    case dotProduct: {
      // Each product's corners: with every component's range, the dot
      // product's extremes lie at the corners of the two boxes, and the sum
      // of the per-component extremes bounds it.
      double m = 0, M = 0;
      for (int k = 0; k < 3; k++) {
        // With ranges -1..2 and -3..1 the four products are 3, -1, -6 and 2, so this component
        // adds -6 to the minimum and 3 to the maximum.
        const double c[4] = {double(lo1[k]) * lo2[k], double(lo1[k]) * hi2[k], double(hi1[k]) * lo2[k],
                             double(hi1[k]) * hi2[k]};
        m += std::min({c[0], c[1], c[2], c[3]});
        M += std::max({c[0], c[1], c[2], c[3]});
      }
      l = Vector(float(m), float(m), float(m));
      h = Vector(float(M), float(M), float(M));
      break;
    }
    case crossProduct: {
      // Component x = ay bz - az by: each term's range from its corners.
      auto term = [](float a0, float a1, float b0, float b1, double& mn, double& mx) {
        const double c[4] = {double(a0) * b0, double(a0) * b1, double(a1) * b0, double(a1) * b1};
        mn = std::min({c[0], c[1], c[2], c[3]});
        mx = std::max({c[0], c[1], c[2], c[3]});
      };
      for (int k = 0; k < 3; k++) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        double p0, p1, q0, q1;
        term(lo1[i], hi1[i], lo2[j], hi2[j], p0, p1);
        term(lo1[j], hi1[j], lo2[i], hi2[i], q0, q1);
        // The lowest difference pairs the smallest first term with the largest second one. With p
        // in 0..2 and q in 0..3 the component lies in -3..2.
        l[k] = float(p0 - q1);
        h[k] = float(p1 - q0);
      }
      break;
    }
    case vectorMatrixProduct:
    case pointMatrixProduct:
      // The transform is known only at a shading point, so no finite range can be given here.
      l = Vector(-unbounded, -unbounded, -unbounded);
      h = Vector(unbounded, unbounded, unbounded);
      break;
    default: l = h = outOfRange; break;
  }
  // Replaces the range found above: a unit vector's components, and the dot product of two unit
  // vectors, lie in -1..1. Vectors too short to normalise also fit.
  if (normalize && operation != pointMatrixProduct) l = Vector(-1, -1, -1), h = Vector(1, 1, 1);
  lo = AColor(l.x, l.y, l.z, 1);
  hi = AColor(h.x, h.y, h.z, 1);
}

}  // namespace TUtils

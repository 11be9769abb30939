// The shading normal of a displaced surface by central differences of the
// displacement, shared by the static sub-triangles and the moving displaced
// triangles. Only reads; any thread.
#pragma once
#include "framework/base/Vector.h"

#include <cmath>

namespace TUtils {

// The rows of the inverse of the matrix with columns c0, c1, c2: cofactors
// and determinant in double precision, each rounded to float. A singular
// matrix gives nine zeros, so a face that degenerates in motion shades with
// a finite normal.
void invertColumns(const Vector& c0, const Vector& c1, const Vector& c2, Vector rows[3]);

// T1 x T2 (not normalised) at face barycentrics w of the face V with
// interpolated normal `normal`, for a step e; displace(u, v, P) answers the
// displacement vector (a, b, h) at face weights (u, v) and point P.
template <class Displace>
Vector displacedNormal(const Vector V[3], const Vector& w, Vector normal, float e, Displace&& displace) {
  const Vector P = V[0] * w.x + V[1] * w.y + V[2] * w.z;
  if (normal.lengthSqr() > 1e-24f) normal = normal / normal.length();
  const Vector e1 = V[1] - V[0], e2 = V[2] - V[0];
  Vector tau = crossf(normal, Vector(0.6437820196151733f, 0.9843199849128723f, 0.3246319890022278f));
  if (tau.lengthSqr() < 1e-12f) tau = crossf(normal, Vector(0.4329020082950592f, 0.43222999572753906f, 0.9089530110359192f));
  tau = normalize(tau);
  const Vector d[2] = {tau * e, normalize(crossf(normal, tau)) * e};
  Vector inv[3];
  invertColumns(e1, e2, normal, inv);
  Vector T[2];
  for (int k = 0; k < 2; k++) {
    const float du = dotf(inv[0], d[k]), dv = dotf(inv[1], d[k]);
    const Vector delta = displace(w.y + du, w.z + dv, P + d[k]) - displace(w.y - du, w.z - dv, P - d[k]);
    T[k] = d[k] * 2 + e1 * delta.x + e2 * delta.y + normal * delta.z;
  }
  return crossf(T[0], T[1]);
}

}  // namespace TUtils

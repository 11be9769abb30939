/*
 * Inverts a 3x3 matrix given by its columns, which displacedNormal needs to turn world steps into
 * steps of the face weights.
 */
#include "geometry/displacedmesh/DisplacedNormal.h"

namespace TUtils {

void invertColumns(const Vector& c0, const Vector& c1, const Vector& c2, Vector rows[3]) {
  auto cross = [](const Vector& a, const Vector& b, double out[3]) {
    out[0] = double(a.y) * b.z - double(a.z) * b.y;
    out[1] = double(a.z) * b.x - double(a.x) * b.z;
    out[2] = double(a.x) * b.y - double(a.y) * b.x;
  };
  double r[3][3];
  // Each row is perpendicular to the two columns it crosses; the cyclic order keeps the signs
  // consistent.
  cross(c1, c2, r[0]);
  cross(c2, c0, r[1]);
  cross(c0, c1, r[2]);
  const float det = float(r[2][0] * c2.x + r[2][1] * c2.y + r[2][2] * c2.z);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) rows[i][j] = det != 0 && std::isfinite(det) ? float(r[i][j]) / det : 0.0f;
}

}  // namespace TUtils

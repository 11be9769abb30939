// The GeomStaticMesh parameters of an axis-aligned box, for scenes of the
// standard material's render tests (slabs, walls, media).
#pragma once
#include "framework/base/Vector.h"

#include <sstream>
#include <string>
#include <utility>

namespace TUtils::StdMtlTest {

// Twelve outward-facing triangles of the box [x0, x1] x [y0, y1] x [z0, z1].
inline std::string boxParams(float x0, float x1, float y0, float y1, float z0, float z1) {
  const float xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
  std::ostringstream v;
  v << "{\"vertices\": [";
  for (int i = 0; i < 8; i++)
    v << (i ? ", " : "") << "[" << xs[i & 1] << ", " << ys[(i >> 1) & 1] << ", " << zs[(i >> 2) & 1] << "]";
  v << "], \"faces\": [";
  // The four corners of each side, in turn around it; triangles wound so
  // that (b - a) x (c - a) points out.
  const int sides[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  auto corner = [&](int i) { return Vector(xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1]); };
  const Vector centre((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
  bool first = true;
  for (const auto& s : sides) {
    int q[4] = {s[0], s[1], s[2], s[3]};
    const Vector n = crossf(corner(q[1]) - corner(q[0]), corner(q[2]) - corner(q[0]));
    if (dotf(n, corner(q[0]) - centre) < 0) std::swap(q[1], q[3]);
    for (int t : {q[0], q[1], q[2], q[0], q[2], q[3]}) {
      v << (first ? "" : ", ") << t;
      first = false;
    }
  }
  v << "]}";
  return v.str();
}

}  // namespace TUtils::StdMtlTest

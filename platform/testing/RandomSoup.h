// The random triangle soup of the tree tests: n small triangles (corners
// within 0.02 of a centre) scattered through the unit cube, as a mesh of
// 3n vertices and n faces. The same seed gives the same soup: the draws are
// made in a fixed order (centre x, y, z, then each corner's x, y, z offset).
#pragma once
#include "platform/meshio/ObjMesh.h"

#include <cstdint>
#include <random>

namespace TUtils {

inline ObjMesh randomSoup(int triangles, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), offset(-0.02f, 0.02f);
  auto draw = [&](std::uniform_real_distribution<float>& d) {
    const float x = d(rng), y = d(rng), z = d(rng);
    return Vector(x, y, z);
  };
  ObjMesh m;
  m.vertices.reserve(size_t(triangles) * 3);
  m.faces.reserve(size_t(triangles) * 3);
  for (int t = 0; t < triangles; t++) {
    const Vector c = draw(unit);
    for (int k = 0; k < 3; k++) {
      m.faces.push_back(int(m.vertices.size()));
      m.vertices.push_back(c + draw(offset));
    }
  }
  return m;
}

}  // namespace TUtils

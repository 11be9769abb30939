// A vector in double precision for test references that must not share the
// single-precision arithmetic of the code under test (projected areas,
// analytic hits). Plain value; header only.
#pragma once
#include <cmath>

namespace TUtils::Testing {

struct Vec3d {
  double x, y, z;
  Vec3d operator+(const Vec3d& b) const { return {x + b.x, y + b.y, z + b.z}; }
  Vec3d operator-(const Vec3d& b) const { return {x - b.x, y - b.y, z - b.z}; }
  Vec3d operator*(double s) const { return {x * s, y * s, z * s}; }
  double dot(const Vec3d& b) const { return x * b.x + y * b.y + z * b.z; }
  Vec3d cross(const Vec3d& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
  Vec3d unit() const { return *this * (1 / std::sqrt(dot(*this))); }
};

}  // namespace TUtils::Testing

// The host's point and vector of three floats.
#pragma once

class Point3 {
public:
  float x = 0, y = 0, z = 0;
  Point3() = default;
  Point3(float x, float y, float z) : x(x), y(y), z(z) {}
  Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
  bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
};

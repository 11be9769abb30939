// The host's point and vector of three floats.
#pragma once
#include <cmath>

// Offers component-wise arithmetic on three floats, with the dot and cross products as free
// functions; the operators return new values, except +=, which assigns to its left side.
class Point3 {
public:
  float x = 0, y = 0, z = 0;
  Point3() = default;
  Point3(float x, float y, float z) : x(x), y(y), z(z) {}
  Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Point3 operator-() const { return {-x, -y, -z}; }
  Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
  Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
  Point3& operator+=(const Point3& o) { return *this = *this + o; }
  // Any index other than 0 or 1 reads z.
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

inline float DotProd(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point3 CrossProd(const Point3& a, const Point3& b) {
  // Right-handed order: (1,0,0) with (0,1,0) gives (0,0,1), and swapping the arguments flips the
  // sign.
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The core's 3-component value types: Vector (x, y, z) and Color (r, g, b),
// with AColor adding alpha. Plain values of three or four floats. Their
// constructors are constexpr, so a constant of them at namespace scope is
// initialised before any code runs: a plug-in's descriptor, built while its
// library loads, may read such a default whatever the order of the files'
// initialisers (the unity build puts them in one unit in another order).
#pragma once
#include <cmath>

namespace TUtils {

struct Vector {
  float x = 0, y = 0, z = 0;
  Vector() = default;
  constexpr Vector(float x, float y, float z) : x(x), y(y), z(z) {}
  constexpr explicit Vector(float v) : x(v), y(v), z(v) {}

  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
  Vector operator+(const Vector& b) const { return {x + b.x, y + b.y, z + b.z}; }
  Vector operator-(const Vector& b) const { return {x - b.x, y - b.y, z - b.z}; }
  Vector operator-() const { return {-x, -y, -z}; }
  Vector operator*(float s) const { return {x * s, y * s, z * s}; }
  Vector operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector& operator+=(const Vector& b) { x += b.x; y += b.y; z += b.z; return *this; }
  Vector& operator-=(const Vector& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
  Vector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vector& operator/=(float f) { x /= f; y /= f; z /= f; return *this; }
  bool operator==(const Vector& b) const { return x == b.x && y == b.y && z == b.z; }
  bool operator!=(const Vector& b) const { return !(*this == b); }
  float lengthSqr() const { return x * x + y * y + z * z; }
  float length() const { return std::sqrt(lengthSqr()); }
  void makeZero() { x = y = z = 0; }
};

inline Vector operator*(float s, const Vector& v) { return v * s; }
inline float dotf(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double dotd(const Vector& a, const Vector& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
inline Vector crossf(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// v / |v|, and |v| in `len`; v itself when it has no positive length.
inline Vector normalize(const Vector& v, float& len) {
  len = v.length();
  return len > 0 ? v / len : v;
}
inline Vector normalize(const Vector& v) {
  float len;
  return normalize(v, len);
}
inline Vector vmin(const Vector& a, const Vector& b) {
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline Vector vmax(const Vector& a, const Vector& b) {
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

// The same point at two times.
struct VectorPair {
  Vector a, b;
  VectorPair() = default;
  VectorPair(const Vector& a, const Vector& b) : a(a), b(b) {}
};

struct Color {
  float r = 0, g = 0, b = 0;
  Color() = default;
  constexpr Color(float r, float g, float b) : r(r), g(g), b(b) {}
  constexpr explicit Color(float v) : r(v), g(v), b(v) {}
  Color operator+(const Color& c) const { return {r + c.r, g + c.g, b + c.b}; }
  Color operator-(const Color& c) const { return {r - c.r, g - c.g, b - c.b}; }
  Color operator*(const Color& c) const { return {r * c.r, g * c.g, b * c.b}; }
  Color operator*(float s) const { return {r * s, g * s, b * s}; }
  Color& operator+=(const Color& c) { r += c.r; g += c.g; b += c.b; return *this; }
  Color& operator*=(float s) { r *= s; g *= s; b *= s; return *this; }
  bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b; }
  float intensity() const { return (r + g + b) * (1.0f / 3.0f); }
  float maxComponent() const { return r > g ? (r > b ? r : b) : (g > b ? g : b); }
  // Each component brought into [lo, hi]; a NaN component becomes lo.
  static Color clamp(const Color& c, float lo, float hi) {
    auto one = [=](float x) { return x > hi ? hi : (x > lo ? x : lo); };
    return {one(c.r), one(c.g), one(c.b)};
  }
};

struct AColor {
  Color color;
  float alpha = 0;
  AColor() = default;
  constexpr AColor(const Color& c, float a) : color(c), alpha(a) {}
  constexpr AColor(float r, float g, float b, float a) : color(r, g, b), alpha(a) {}
  bool operator==(const AColor& c) const { return color == c.color && alpha == c.alpha; }
};

}  // namespace TUtils

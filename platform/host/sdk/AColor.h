// The host's colours: Color (r, g, b) and AColor (r, g, b, a), floats.
#pragma once

class Color {
public:
  float r = 0, g = 0, b = 0;
  Color() = default;
  Color(float r, float g, float b) : r(r), g(g), b(b) {}
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};

class AColor {
public:
  float r = 0, g = 0, b = 0, a = 0;
  AColor() = default;
  AColor(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}
  AColor(const Color& c, float a = 1.0f) : r(c.r), g(c.g), b(c.b), a(a) {}
  operator Color() const { return Color(r, g, b); }
  AColor operator+(const AColor& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  AColor operator-(const AColor& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  AColor operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
  bool operator==(const AColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// The host's colours: Color (r, g, b) and AColor (r, g, b, a), floats.
#pragma once
#include <cstdint>

// An 8-bit RGB colour as the window system keeps it (red in the low byte).
using COLORREF = uint32_t;
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) { return COLORREF((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

class Color {
public:
  float r = 0, g = 0, b = 0;
  Color() = default;
  Color(float r, float g, float b) : r(r), g(g), b(b) {}
  explicit Color(COLORREF c) : r(float(GetRValue(c)) / 255.0f), g(float(GetGValue(c)) / 255.0f), b(float(GetBValue(c)) / 255.0f) {}
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
  // The host's conversion: each channel clamped to 0..1 and rounded to 8 bits.
  COLORREF toRGB() const { return RGB(to255(r), to255(g), to255(b)); }

private:
  static unsigned to255(float v) { return v <= 0 ? 0u : v >= 1 ? 255u : unsigned(v * 255.0f + 0.5f); }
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

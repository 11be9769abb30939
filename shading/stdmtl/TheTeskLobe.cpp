#include "shading/stdmtl/TheTeskLobe.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr double twoPiD = 6.283185307179586;
// The map's 2 pi as the single-precision value the densities are quoted with.
constexpr double densityScale = double(6.2831855f);

struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double x, double y, double z) : x(x), y(y), z(z) {}
  explicit D3(const Vector& v) : x(v.x), y(v.y), z(v.z) {}
  D3 operator+(const D3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  D3 operator-(const D3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double dot(const D3& b) const { return x * b.x + y * b.y + z * b.z; }
  D3 cross(const D3& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
  double length() const { return std::sqrt(dot(*this)); }
  Vector toVector() const { return Vector(float(x), float(y), float(z)); }
};

D3 apply(const Matrix& m, const D3& v) {
  return D3(m.f[0]) * v.x + D3(m.f[1]) * v.y + D3(m.f[2]) * v.z;
}

// How the squeeze of the half vector takes its sine: the map's own sine of
// the squeezed direction, or the sine of the direction before the squeeze
// (the density the highlight uses).
enum class SqueezeSine { squeezed, unsqueezed };

// A half vector of the map and its derivatives along u and v.
struct HalfVector {
  D3 h, du, dv;
  bool valid = false;
};

// Steps 2 to 4 of the map at the hemisphere point P (local, unit, P.z > 0)
// with the local view direction V and c = 1 - g, with the exact derivatives
// of the half vector along the map's numbers u and v.
HalfVector squeezedHalfVector(const D3& P, const D3& V, double c, SqueezeSine sine) {
  HalfVector out;
  const double r = P.z;
  if (!(r > 1e-12)) return out;  // the horizon: the cosine density vanishes there
  const double s = std::max(std::sqrt(std::max(0.0, 1 - r * r)), 1e-9);
  const double planar = std::sqrt(P.x * P.x + P.y * P.y);
  const double cosPhi = planar > 0 ? P.x / planar : 1, sinPhi = planar > 0 ? P.y / planar : 0;
  const D3 dPdu(-cosPhi / (2 * s), -sinPhi / (2 * s), 1 / (2 * r));
  const D3 dPdv(-twoPiD * s * sinPhi, twoPiD * s * cosPhi, 0);

  const D3 W = P - V;
  const double len = W.length();
  if (!(len > 1e-12)) return out;
  const D3 n = W * (1 / len);
  const double rho = std::sqrt(n.x * n.x + n.y * n.y);
  if (!(rho > 1e-12)) return out;
  const double tx = n.x / rho, ty = n.y / rho;
  const double w = c * n.z + (1 - c);
  const double sinW = sine == SqueezeSine::squeezed ? std::sqrt(std::max(0.0, 1 - w * w))
                                                    : std::sqrt(std::max(0.0, 1 - n.z * n.z));
  if (!(sinW > 1e-12)) return out;
  out.h = D3(sinW * tx, sinW * ty, w);

  auto derive = [&](const D3& dP) {
    const D3 dn = (dP - n * n.dot(dP)) * (1 / len);
    const double dw = c * dn.z;
    const double drho = (n.x * dn.x + n.y * dn.y) / rho;
    const double dtx = (dn.x - tx * drho) / rho, dty = (dn.y - ty * drho) / rho;
    // The squeezed sine's derivative: -w dw / sin; the highlight's variant
    // keeps the squeezed cosine's derivative over the unsqueezed sine.
    const double dSin = -w * dw / sinW;
    return D3(dSin * tx + sinW * dtx, dSin * ty + sinW * dty, dw);
  };
  out.du = derive(dPdu);
  out.dv = derive(dPdv);
  out.valid = true;
  return out;
}

// 2 pi / |R_u x R_v| for R = V + k H in local coordinates, k_xi = -2 V.dH.
double reflectionDensity(const HalfVector& H, const D3& V, double k) {
  if (!H.valid) return 0;
  const D3 Ru = H.du * k + H.h * (-2 * V.dot(H.du));
  const D3 Rv = H.dv * k + H.h * (-2 * V.dot(H.dv));
  const double area = Ru.cross(Rv).length();
  return area > 0 ? densityScale / area : 0;
}

// The density of L for the normalised local half vector h.
double densityOfHalfVector(const D3& h, const D3& V, double c) {
  const double z = (h.z - 1 + c) / c;
  if (z > 1 || z < 0) return 0;
  const double beta = std::sqrt(std::max(0.0, 1 - z * z));
  const double rho = std::sqrt(h.x * h.x + h.y * h.y);
  const D3 n(beta * h.x / rho, beta * h.y / rho, z);
  const D3 P = V - n * (2 * V.dot(n));
  if (P.z < 0) return 0;
  return reflectionDensity(squeezedHalfVector(P, V, c, SqueezeSine::unsqueezed), V, -2 * V.dot(h));
}

}  // namespace

Vector sampleTheTeskDirection(float u, float v, float g, const Vector& d, const Matrix& M, float& density,
                              const Matrix& Minv) {
  const double c = 1 - double(g);
  const D3 V = apply(Minv, D3(d));
  const double s = std::sqrt(std::max(0.0, 1 - double(u))), r = std::sqrt(std::max(0.0, double(u)));
  const double phi = twoPiD * v;
  const D3 P(s * std::cos(phi), s * std::sin(phi), r);
  const D3 W = P - V;
  const double len = W.length();
  const D3 n = len > 0 ? W * (1 / len) : D3(0, 0, 1);
  const double w = c * n.z + (1 - c);
  const double sigma = std::sqrt(std::max(0.0, 1 - w * w));
  const double rho = std::sqrt(n.x * n.x + n.y * n.y);
  const D3 HL = rho > 0 ? D3(sigma * n.x / rho, sigma * n.y / rho, w) : D3(0, 0, w);
  const D3 H = apply(M, HL);
  const D3 dw(d);
  const D3 R = dw + H * (-2 * dw.dot(H));
  density = float(reflectionDensity(squeezedHalfVector(P, V, c, SqueezeSine::squeezed), V, -2 * V.dot(HL)));
  return R.toVector();
}

float theTeskDirectionDensity(const Vector& L, float g, const Vector& d, const Matrix& Minv) {
  const double c = 1 - double(g);
  if (!(c > 0)) return 0;
  const D3 V = apply(Minv, D3(d));
  D3 h = apply(Minv, D3(L) - D3(d));
  const double len = h.length();
  if (!(len > 0)) return 0;
  h = h * (1 / len);
  const double rho = std::sqrt(h.x * h.x + h.y * h.y);
  if (rho > 1e-7) return float(densityOfHalfVector(h, V, c));
  // The mirror direction: the half vector has no tangential part to take the
  // azimuth from. Approach it within the plane of incidence (any azimuth
  // for a head-on view) from a tilt small enough that the density is its
  // limit to single precision.
  const double vx = V.x, vy = V.y, vLen = std::sqrt(vx * vx + vy * vy);
  const double ax = vLen > 1e-12 ? -vx / vLen : 1, ay = vLen > 1e-12 ? -vy / vLen : 0;
  constexpr double tilt = 1e-5;
  const D3 tilted(ax * tilt, ay * tilt, std::sqrt(1 - tilt * tilt));
  return float(densityOfHalfVector(tilted, V, c));
}

}  // namespace TUtils

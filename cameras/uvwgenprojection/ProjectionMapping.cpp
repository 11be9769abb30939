#include "cameras/uvwgenprojection/ProjectionMapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

namespace {

constexpr double pi = std::numbers::pi;

// The gradient (d/dx, d/dz) of atan2(x, z), divided by whichever of x and z
// is the larger in magnitude; zero at the axis.
void atan2Gradient(double x, double z, double& dx, double& dz) {
  dx = dz = 0;
  if (std::fabs(z) >= std::fabs(x)) {
    if (z == 0) return;
    const double q = x / z, k = 1 / (1 + q * q);
    dx = k / z;
    dz = -q * k / z;
  } else {
    const double q = z / x, k = 1 / (1 + q * q);
    dx = q * k / x;
    dz = -k / x;
  }
}

// Row `row` of J (the gradient of one uvw component) set to g.
void setRow(Matrix& J, int row, double gx, double gy, double gz) {
  J.setRow(row, Vector(float(gx), float(gy), float(gz)));
}

void spherical(double x, double y, double z, double uAngle, double vAngle, Vector& uvw, Matrix& J) {
  const double r = std::sqrt(x * x + y * y + z * z), rho = std::sqrt(x * x + z * z);
  const double c = r > 0 ? std::clamp(y / r, -1.0, 1.0) : 0.0;
  uvw = Vector(float(std::atan2(x, z) / (2 * pi) / (uAngle / pi) + 0.5),
               float((0.5 - std::acos(c) / pi) / (2 * vAngle / pi) + 0.5), float(r));
  double dx, dz;
  atan2Gradient(x, z, dx, dz);
  setRow(J, 0, dx / (2 * uAngle), 0, dz / (2 * uAngle));
  // v's gradient (e_y - y p / r^2) / rho / (2 v_angle): none on the axis.
  if (rho > 0) {
    const double k = 1 / (rho * 2 * vAngle), yr = y / (r * r);
    setRow(J, 1, -x * yr * k, (1 - y * yr) * k, -z * yr * k);
  }
  if (r > 0) setRow(J, 2, x / r, y / r, z / r);
}

void cylindrical(double x, double y, double z, double uAngle, Vector& uvw, Matrix& J) {
  const double w = std::sqrt(x * x + y * y);
  uvw = Vector(float(std::atan2(x, z) / (2 * pi) / (uAngle / (2 * pi)) + 0.5), float(y / 2 + 0.5), float(w));
  double dx, dz;
  atan2Gradient(x, z, dx, dz);
  setRow(J, 0, dx / uAngle, 0, dz / uAngle);
  setRow(J, 1, 0, 0.5, 0);
  if (w > 0) setRow(J, 2, x / w, y / w, 0);
}

// The angle from +z over 2 pi, laid off along the azimuth in the xy plane
// about (0.5, 0.5).
void ball(double x, double y, double z, Vector& uvw, Matrix& J) {
  const double r = std::sqrt(x * x + y * y + z * z), rho = std::sqrt(x * x + y * y);
  if (r == 0) {
    uvw = Vector(0.5f, 0.5f, 0);
    return;
  }
  if (rho == 0) {
    // On the axis: the centre for +z (where the map is smooth: u = 0.5 +
    // x / (2 pi z) nearby), the rim point along +x for -z.
    if (z > 0) {
      uvw = Vector(0.5f, 0.5f, 0);
      setRow(J, 0, 1 / (2 * pi * z), 0, 0);
      setRow(J, 1, 0, 1 / (2 * pi * z), 0);
    } else {
      uvw = Vector(1.0f, 0.5f, 0);
    }
    return;
  }
  const double h = rho / r, a = std::acos(std::clamp(z / r, -1.0, 1.0)) / pi;
  const double nx = x / r, ny = y / r;
  uvw = Vector(float(0.5 * a * nx / h + 0.5), float(0.5 * a * ny / h + 0.5), 0);
  // With phi = pi a = atan2(rho, z): u = phi / (2 pi) x / rho + 0.5.
  const double phi = pi * a, r2 = r * r, rho3 = rho * rho * rho;
  const double px = z * x / (rho * r2), py = z * y / (rho * r2), pz = -rho / r2;
  const double ex = x / rho, ey = y / rho, k = 1 / (2 * pi);
  setRow(J, 0, k * (px * ex + phi * y * y / rho3), k * (py * ex - phi * x * y / rho3), k * pz * ex);
  setRow(J, 1, k * (px * ey - phi * x * y / rho3), k * (py * ey + phi * x * x / rho3), k * pz * ey);
}

void cubic(double x, double y, double z, Vector& uvw, Matrix& J) {
  const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  const double r = std::sqrt(x * x + y * y + z * z);
  // The face: its coordinate c (index ci) and the coordinates a (ai) and b (bi) that give u and v.
  int ci, ai, bi;
  if (ax > ay && ax > az) ci = 0, ai = 2, bi = 1;
  else if (ay > ax && ay > az) ci = 1, ai = 0, bi = 2;
  else ci = 2, ai = 0, bi = 1;
  const double p[3] = {x, y, z};
  const double c = p[ci], s = c > 0 ? 1.0 : -1.0;
  uvw.z = float(s * r);
  if (r > 0) setRow(J, 2, s * x / r, s * y / r, s * z / r);
  if (c == 0) {
    uvw.x = uvw.y = 0.5f;
    return;
  }
  const int coords[2] = {ai, bi};
  for (int row = 0; row < 2; row++) {
    const double q = p[coords[row]];
    uvw[row] = float(s * q / (2 * c) + 0.5);
    double g[3] = {0, 0, 0};
    g[coords[row]] = s / (2 * c);
    g[ci] = -s * q / (2 * c * c);
    setRow(J, row, g[0], g[1], g[2]);
  }
}

void triplanar(const Vector& p, const Vector& n, Vector& uvw, Matrix& J) {
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay && ax > az) {
    uvw = Vector(p.z / 2 + 0.5f, p.y / 2 + 0.5f, p.x / 2);
    J[2][0] = J[1][1] = J[0][2] = 0.5f;
  } else if (ay > ax && ay > az) {
    uvw = Vector(p.x / 2 + 0.5f, p.z / 2 + 0.5f, p.y / 2);
    J[0][0] = J[2][1] = J[1][2] = 0.5f;
  } else {
    uvw = Vector(p.x / 2 + 0.5f, p.y / 2 + 0.5f, p.z / 2);
    J = Matrix(0.5f);
  }
}

}  // namespace

void mapShape(int type, const Vector& point, const Vector& normal, float uAngle, float vAngle, Vector& uvw,
              Matrix& J) {
  uvw = Vector(0, 0, 0);
  J = Matrix::zero();
  const double x = point.x, y = point.y, z = point.z;
  switch (type) {
    case 1:
      uvw = Vector(0.5f * point.x + 0.5f, 0.5f * point.y + 0.5f, 0.5f * point.z + 0.5f);
      J = Matrix(0.5f);
      return;
    case 2: spherical(x, y, z, uAngle, vAngle, uvw, J); return;
    case 3: cylindrical(x, y, z, uAngle, uvw, J); return;
    case 4: ball(x, y, z, uvw, J); return;
    case 5: cubic(x, y, z, uvw, J); return;
    case 6: triplanar(point, normal, uvw, J); return;
    default: return;
  }
}

}  // namespace TUtils

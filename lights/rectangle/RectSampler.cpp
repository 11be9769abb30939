// The rectangle light's surface sampler: untextured, directions uniform in
// the solid angle of the rectangle as two spherical triangles (Arvo's
// stratified sampling of a spherical triangle); textured, points of the
// texture importance table. And the light's density of a direction.
#include "framework/base/MathConstants.h"
#include "lights/rectangle/RectangleLight.h"
#include "platform/core/TeskContext.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr double twoPiD = 6.283185307179586;

// normalise(a - p) in double precision.
Vector directionTo(const Vector& a, const TracePoint& p) {
  // Doubles keep the small difference of two large world positions; only the unit result is
  // narrowed to float. A point exactly on a corner gives the zero vector, which unitCross then
  // refuses.
  const double x = a.x - p.x, y = a.y - p.y, z = a.z - p.z;
  const double l = std::sqrt(x * x + y * y + z * z);
  return l > 0 ? Vector(float(x / l), float(y / l), float(z / l)) : Vector(0, 0, 0);
}

// A unit normal of a x b; false when too short.
bool unitCross(const Vector& a, const Vector& b, Vector& out) {
  const Vector c = crossf(a, b);
  const float l = c.length();
  // Written as a negation so that NaN fails too. For unit inputs l is the sine of the angle
  // between them, so nearly parallel directions have no usable edge plane.
  if (!(l > 1e-6f)) return false;
  out = c / l;
  return true;
}

double clampCos(double c) { return std::clamp(c, -1.0, 1.0); }

// Both triangles of the rectangle seen from p: (d0 d1 d2), (d0 d2 d3) in
// front, reversed behind, so that each winds the same way as seen.
bool setupTriangles(const Vector corners[4], const TracePoint& p, bool behind, SphericalTriangle& t1,
                    SphericalTriangle& t2, float* minDiagCos) {
  Vector d[4];
  for (int k = 0; k < 4; k++) d[k] = directionTo(corners[k], p);
  // The smaller cosine belongs to the wider diagonal. It is stored before the triangles are tried,
  // so it is set even when the answer is false.
  if (minDiagCos) *minDiagCos = std::min(dotf(d[0], d[2]), dotf(d[1], d[3]));
  if (!behind) return t1.setup(d[0], d[1], d[2]) && t2.setup(d[0], d[2], d[3]);
  return t1.setup(d[2], d[1], d[0]) && t2.setup(d[3], d[2], d[0]);
}

}  // namespace

// Takes unit directions. Each angle lies between two edge planes, and the area is their sum less
// pi: for the x, y and z axes the angles are pi/2 each and the area is pi/2, an eighth of the
// sphere. After false the members may be half written and must not be sampled.
bool SphericalTriangle::setup(const Vector& a, const Vector& b, const Vector& c) {
  Vector nAB, nBC, nCA;
  if (!unitCross(a, b, nAB) || !unitCross(b, c, nBC) || !unitCross(c, a, nCA)) return false;
  A = a, B = b, C = c;
  cosAlpha = clampCos(-dotd(nCA, nAB));
  cosBeta = clampCos(-dotd(nAB, nBC));
  cosGamma = clampCos(-dotd(nBC, nCA));
  const double cosC = clampCos(dotd(a, b));
  alpha = std::acos(cosAlpha);
  beta = std::acos(cosBeta);
  gamma = std::acos(cosGamma);
  area = alpha + beta + gamma - 3.141592653589793;
  // The part of c perpendicular to a: with A it spans the arc from A to C, on which sample places
  // Chat.
  const Vector perp = c - a * dotf(c, a);
  const float l = perp.length();
  if (!(l >= 1e-6f)) return false;
  cPerp = perp / l;
  sinAlpha = std::sin(alpha);
  sinGamma = std::sin(gamma);
  sinAlphaCosC = sinAlpha * cosC;
  return true;
}

// xi cuts off the sub-triangle A, B, Chat holding that share of the area, with Chat on the arc AC;
// u1 then moves from B (0) to Chat (1). For the x, y, z triangle and xi = 0.5, s = -0.707, t =
// 0.707, v = -0.707 and den = 1, so q = 0.707: Chat lies 45 degrees from A, halfway to C.
Vector SphericalTriangle::sample(double xi, double u1) const {
  const double Ahat = xi * area;
  const double s = std::sin(Ahat - alpha), t = std::cos(Ahat - alpha);
  const double u = t - cosAlpha;
  const double v = s + sinAlphaCosC;
  const double den = (v * s + u * t) * sinAlpha;
  const double q = den != 0 ? ((v * t - u * s) * cosAlpha - v) / den : 1.0;
  const double qc = std::clamp(q, -1.0, 1.0);
  const double r = std::sqrt(std::max(0.0, 1 - qc * qc));
  const Vector Chat(float(qc * A.x + r * cPerp.x), float(qc * A.y + r * cPerp.y), float(qc * A.z + r * cPerp.z));
  const double z = 1 - u1 * (1 - dotd(Chat, B));
  const Vector w = Chat - B * dotf(Chat, B);
  const float wl = w.length();
  const Vector wu = wl > 0 ? w / wl : Vector(0, 0, 0);
  const double sz = std::sqrt(std::max(0.0, 1 - z * z));
  Vector d(float(z * B.x + sz * wu.x), float(z * B.y + sz * wu.y), float(z * B.z + sz * wu.z));
  const float dl = d.length();
  if (dl > 1e-12f) d = d / dl;
  return d;
}

// Stores the frame, the side, both triangles and the colour that sampleSurface reads, so it has to
// run first for a shading point. It answers 0 where a one-sided light is seen from behind or the
// rectangle is too thin or too small to sample.
float RectSampler::init(TeskContext& rc, float& mult, BRDFSampler*) {
  auto& L = *static_cast<RectangleLight*>(light);
  intensityFactor = L.intensityAt(rc.rayTime);
  color = L.lightTexture.texture ? L.color : L.lightColorAt(rc);
  frame = L.frameAt(rc.rayTime);
  const TracePoint& x = rc.rayresult.hitPoint;
  const double s = (x.x - frame.C.x) * frame.N.x + (x.y - frame.C.y) * frame.N.y + (x.z - frame.C.z) * frame.N.z;
  behind = s < 0;
  if (behind && !L.doubleSided) return 0;
  if (!setupTriangles(frame.corners, point, behind, tri1, tri2, &minDiagCos)) return 0;
  if (tri1.area < 1e-7 || tri2.area < 1e-7) return 0;
  solidAngle = tri1.area + tri2.area;
  tri1Fraction = tri1.area / solidAngle;
  if (L.noDecay) return 1;
  // At the centre of a cube with the light as one face, the solid angle is 2 pi / 3 and w = 2/3;
  // the diagonals have cosine -1/3, so k = 4/3 and mult = 16/9. Far away k tends to 0.
  const float w = float(solidAngle / pi);
  const float k = 1 - minDiagCos;
  mult = std::max(w, k * k);
  return w;
}

bool RectSampler::sampleSurface(TeskContext& rc, float u1, float u2, AreaLightSample& out) {
  auto& L = *static_cast<RectangleLight*>(light);
  const Vector& N = frame.N;
  Vector d;
  TracePoint h;
  Color colour;
  float cosR;
  if (!L.textured()) {
    const bool first = u2 < tri1Fraction;
    const SphericalTriangle& tri = first ? tri1 : tri2;
    // One random number picks the triangle by its share and is then stretched back to 0..1: with
    // tri1Fraction 0.4, u2 = 0.7 falls in tri2 and becomes 0.3 / 0.6 = 0.5.
    const double xi = first ? u2 / tri1Fraction : (u2 - tri1Fraction) / (1 - tri1Fraction);
    d = tri.sample(std::clamp(xi, 0.0, 1.0), u1);
    cosR = dotf(d, receiverNormal(rc));
    if (!std::isfinite(cosR) || belowReceiver(L, rc, d, cosR)) return false;
    const float dn = dotf(d, N);
    if (std::fabs(dn) < 1e-6f) return false;
    // Distance along d to the light's plane. The numerator and dn change sign together, so it is
    // positive from either side of a double-sided light.
    const double lambda =
        ((frame.C.x - point.x) * N.x + (frame.C.y - point.y) * N.y + (frame.C.z - point.z) * N.z) / dn;
    if (!(lambda > 0)) return false;
    h = TracePoint(point.x + lambda * d.x, point.y + lambda * d.y, point.z + lambda * d.z);
    float u, v;
    frame.uvOf(h, u, v);
    // Outside by more than rounding: the direction missed the rectangle.
    const float tol = 1e-4f;
    if (std::fabs(2 * u - 1) > 1 + tol || std::fabs(2 * v - 1) > 1 + tol) return false;
    colour = L.lightPortal != PhotoAreaLight::normalLight ? Color(1.0f) : color;
    // Relative to a uniform hemisphere: a light filling 2 pi has density 1, a smaller one more.
    // getPdf must keep the same scale.
    out.density = solidAngle > 1e-6 ? float(twoPiD / solidAngle) : 1e18f;
  } else {
    Color k;
    const Vector s = L.lightTexture.sampler.sample(u1, u2, k);
    const float w = s.z;
    const Vector a = frame.U * ((2 * s.x - 1) * frame.hu) + frame.V * ((2 * s.y - 1) * frame.hv);
    h = TracePoint(frame.C.x + a.x, frame.C.y + a.y, frame.C.z + a.z);
    const TracePoint& x = rc.rayresult.hitPoint;
    const double dx = h.x - x.x, dy = h.y - x.y, dz = h.z - x.z;
    const double dist2 = dx * dx + dy * dy + dz * dz, dist = std::sqrt(dist2);
    if (!(dist > 0)) return false;
    d = Vector(float(dx / dist), float(dy / dist), float(dz / dist));
    cosR = dotf(d, receiverNormal(rc));
    if (!std::isfinite(cosR) || belowReceiver(L, rc, d, cosR)) return false;
    // The cosine at the light times its full area over the squared distance; the dot product still
    // carries one dist, hence the cube below. A 1 by 1 light straight above at distance 2 gives 2
    // / 8 = 0.25.
    const double G = std::fabs(N.x * dx + N.y * dy + N.z * dz) / (dist2 * dist) * (2.0 * frame.hu) * (2.0 * frame.hv);
    if (!L.noDecay) k = k * float(G / pi);
    solidAngle = G * w;
    colour = k * (w * intensityFactor / weight);
    out.density = solidAngle > 1e-6 ? float(twoPiD / solidAngle) : 1e18f;
  }
  // Subtracted in double before narrowing, so the offset stays accurate far from the origin,
  // unlike out.point.
  out.toSample = Vector(float(h.x - point.x), float(h.y - point.y), float(h.z - point.z));
  out.dir = d;
  out.color = L.ignoreLightNormals ? colour : colour * std::fabs(dotf(d, N));
  out.cosReceiver = cosR;
  out.point = Vector(float(h.x), float(h.y), float(h.z));
  out.normal = N;
  return true;
}

// Answers the density sampleSurface would report for dir, taken from p towards the light. Moving
// along N means meeting the back, hence the reversed winding. dir must have unit length, as the
// textured branch uses dn as a cosine; 1e18 stands for a degenerate view.
float RectangleLight::getPdf(double time, const Vector& p, const Vector& dir, TeskContext&) {
  const RectFrame f = frameAt(time);
  const TracePoint point(p);
  if (!textured()) {
    SphericalTriangle t1, t2;
    if (!setupTriangles(f.corners, point, dotf(dir, f.N) > 0, t1, t2, nullptr)) return 1e18f;
    const double omega = t1.area + t2.area;
    return omega > 1e-6 ? float(twoPiD / omega) : 1e18f;
  }
  const double dn = dotd(dir, f.N);
  if (std::fabs(dn) < 1e-12) return 1e18f;
  const double lambda = ((f.C.x - point.x) * f.N.x + (f.C.y - point.y) * f.N.y + (f.C.z - point.z) * f.N.z) / dn;
  const TracePoint h(point.x + lambda * dir.x, point.y + lambda * dir.y, point.z + lambda * dir.z);
  float u, v;
  f.uvOf(h, u, v);
  Color c;
  const double w = lightTexture.sampler.lookup(u, v, c);
  const double d2 = lambda * lambda * dotd(dir, dir);
  // The same w times cosine times area over squared distance as in sampleSurface, with w looked up
  // at the point hit.
  const double A = d2 > 0 ? w * (2.0 * f.hu) * (2.0 * f.hv) * std::fabs(dn) / d2 : 0.0;
  return A > 1e-6 ? float(twoPiD / A) : 1e18f;
}

}  // namespace TUtils

/*
 * Draws a wave spectrum from the wind, advances it to a given time and turns it into height and
 * displacement grids that can be sampled anywhere. The amplitudes are kept apart from the three
 * working grids, which are rebuilt from them on every update, so time may jump or run backwards
 * without error building up. Callers allocate, set the patch lengths, generate the spectrum and
 * update, in that order, before looking anything up. Without grids these steps do nothing and a
 * look-up gives zeros.
 */
#include "textures/standalone/water/WaterSurface.h"

#include "textures/standalone/water/WaterFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace TUtils {

namespace {

constexpr double gravity = 9.81;
constexpr double phillips = 0.0081;
constexpr float choppy = 0.29f;
constexpr float halfRoot2 = 0.70710677f;
constexpr double twoPi = 6.283185307179586;
constexpr float rangeStart = 1e18f;
constexpr int64_t mask48 = (int64_t(1) << 48) - 1;

bool same(float a, float b) {
  // In effect an absolute tolerance of 1e-6: at d = 10 the limit is 1e-5, still far below d. NaN
  // is never the same as anything, so it forces a redraw.
  const float d = std::fabs(a - b);
  return d < std::max(1e-6f * d, 1e-6f);
}

std::unique_ptr<float[]> zeroGrid(size_t values) {
  // Failure gives null instead of an exception, which allocate turns into false.
  std::unique_ptr<float[]> g(new (std::nothrow) float[values]);
  if (g) std::memset(g.get(), 0, values * sizeof(float));
  return g;
}

// The Catmull-Rom weight at distance t.
float catmullRom(float t) {
  // The weight is 1 at distance 0 and 0 at 1 and 2, so a look-up exactly on a cell returns that
  // cell. Halfway between cells the four weights are -0.0625, 0.5625, 0.5625 and -0.0625.
  if (t < 1) return 1.5f * t * t * t - 2.5f * t * t + 1;
  if (t < 2) return -0.5f * t * t * t + 2.5f * t * t - 4 * t + 2;
  return 0;
}

// The four samples blended with the weights of fraction f, normalised.
WaterSample catmullRomBlend(const WaterSample s[4], float f) {
  const float w[4] = {catmullRom(1 + f), catmullRom(f), catmullRom(1 - f), catmullRom(2 - f)};
  const float sum = w[0] + w[1] + w[2] + w[3];
  WaterSample r;
  for (int k = 0; k < 4; k++) {
    const float a = w[k] / sum;
    r.x += a * s[k].x, r.y += a * s[k].y, r.z += a * s[k].z, r.w += a * s[k].w;
  }
  return r;
}

// The remainder of a negative number is negative in C++, hence the second step: with n = 512, -1
// becomes 511 and 512 becomes 0.
int wrap(int i, int n) { return ((i % n) + n) % n; }

}  // namespace

void WaterRandom::step() {
  // The product is taken unsigned so that it wraps; signed overflow would be undefined.
  const int64_t t = int64_t(uint64_t(state) * 25214903917ull + 11ull);
  last = std::sin(double(t >> 16));
  uint64_t bits;
  std::memcpy(&bits, &last, sizeof bits);
  // The upper half of the sine's bit pattern feeds the state, so the sequence depends on the exact
  // double that std::sin returns. The mask keeps the state within 48 bits, also after a negative
  // seed.
  state = int64_t((uint64_t(t) + (bits >> 32)) & uint64_t(mask48));
}

void WaterRandom::seed(int s) {
  state = int64_t(s);
  step();
}

float WaterRandom::next() {
  step();
  // Keeps the top 30 of the 48 bits and divides by 2^30, so a state of 2^47 gives 0.5.
  return float(double(state >> 18) * (1.0 / 1073741824.0));
}

void WaterRandom::gaussianPair(float& g1, float& g2) {
  double a, b, r;
  do {
    a = 2.0 * double(next()) - 1.0;
    b = 2.0 * double(next()) - 1.0;
    // Points outside the unit circle are drawn again, as is the origin, where log(r) / r has no
    // finite value. The number of steps used therefore varies from pair to pair.
    r = a * a + b * b;
  } while (!(r < 1) || r == 0);
  const double f = std::sqrt(-2.0 * std::log(r) / r);
  g1 = float(a * f);
  g2 = float(b * f);
}

bool WaterSurface::allocate(int cellsN, int cellsM) {
  release();
  if (cellsN <= 0 || cellsM <= 0) return false;
  const size_t values = 2 * size_t(cellsN) * size_t(cellsM);
  h = zeroGrid(values), h0 = zeroGrid(values), dx = zeroGrid(values), dy = zeroGrid(values);
  if (!h || !h0 || !dx || !dy) {
    release();
    return false;
  }
  // The sizes are set only once all four grids exist, because hasGrids tests n alone.
  n = cellsN;
  m = cellsM;
  stale = true;
  return true;
}

void WaterSurface::release() {
  h.reset(), h0.reset(), dx.reset(), dy.reset();
  n = m = 0;
}

void WaterSurface::waveVector(int i, int j, float& kx, float& ky) const {
  // Zero frequency sits at the centre cell, not at index 0: with n = 512 and lx = 128, i = 256
  // gives 0 and i = 0 gives about -12.57. The alternating sign in update makes up for this shift.
  kx = float(double(i - n / 2) * twoPi / double(lx));
  ky = float(double(j - m / 2) * twoPi / double(ly));
}

void WaterSurface::generateSpectrum(const Vector& wind, float directionFactor, WaterRandom& random) {
  if (!hasGrids()) return;
  if (!stale && same(directionFactor, lastDirection) && same(wind.x, lastWindX) && same(wind.y, lastWindY) &&
      same(lx, lastLx) && same(ly, lastLy))
    return;
  stale = false;
  lastDirection = directionFactor, lastWindX = wind.x, lastWindY = wind.y, lastLx = lx, lastLy = ly;
  const double w2 = double(wind.x) * wind.x + double(wind.y) * wind.y;
  const double L = w2 / gravity;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      float kx, ky;
      waveVector(i, j, kx, ky);
      const double k2 = double(kx) * kx + double(ky) * ky;
      double p = 0;
      // The centre cell would divide by zero, and a wind slower than 0.001 leaves every amplitude
      // 0, which is flat water.
      if (k2 != 0 && !(w2 < 1e-6)) {
        const double kw = double(kx) * wind.x + double(ky) * wind.y;
        // The squared cosine of the angle between wave and wind. With a direction factor of 1
        // waves across the wind vanish; with 0 the direction has no effect.
        const double c = kw * kw / (w2 * k2);
        p = phillips * std::exp(-1.0 / (k2 * L * L)) / (k2 * k2) * (1.0 - directionFactor * (1.0 - c)) *
            std::exp(-std::sqrt(k2));
      }
      float g1, g2;
      // Drawn even where p is 0, so each cell gets the same noise for a seed whatever the wind.
      random.gaussianPair(g1, g2);
      // A direction factor above 1 can make p negative (factor 2 with c = 0 gives -1 times the
      // rest), which the square root could not take.
      const double a = halfRoot2 * std::sqrt(std::max(p, 0.0));
      float* cell = h0.get() + 2 * (size_t(i) * size_t(n) + size_t(j));
      cell[0] = float(a * g1);
      cell[1] = float(a * g2);
    }
}

void WaterSurface::evolve(double time, double rate) {
  if (!hasGrids()) return;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      float kx, ky;
      waveVector(i, j, kx, ky);
      const float k = float(std::sqrt(double(kx) * kx + double(ky) * ky));
      const float omega = float(std::sqrt(gravity * k));
      const float phi = float(double(omega) * (-time * rate));
      const float c = std::cos(phi), s = std::sin(phi);
      const size_t at = 2 * (size_t(i) * size_t(n) + size_t(j));
      const float re = h0[at], im = h0[at + 1];
      h[at] = re * c - im * s;
      h[at + 1] = re * s + im * c;
      // The last transform left values in the real parts, so they are cleared each time. With
      // purely imaginary input the displacement comes out in the imaginary part, which update and
      // lookup read.
      dx[at] = dy[at] = 0;
      dx[at + 1] = k != 0 ? -kx / k * h[at + 1] : 0;
      dy[at + 1] = k != 0 ? -ky / k * h[at + 1] : 0;
    }
}

void WaterSurface::update(double time, double rate, ThreadManager* threads) {
  if (!hasGrids()) return;
  evolve(time, rate);
  auto sign = [](int i, int j) { return ((i + j) & 1) ? -1.0f : 1.0f; };
  if (fft2D(dx.get(), n, m, -1, threads) && fft2D(dy.get(), n, m, -1, threads)) {
    xMin = yMin = rangeStart;
    xMax = yMax = -rangeStart;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < m; j++) {
        const size_t at = 2 * (size_t(i) * size_t(n) + size_t(j));
        const float f = choppy * sign(i, j);
        dx[at] *= f, dx[at + 1] *= f, dy[at] *= f, dy[at + 1] *= f;
        xMin = std::min(xMin, dx[at + 1]), xMax = std::max(xMax, dx[at + 1]);
        yMin = std::min(yMin, dy[at + 1]), yMax = std::max(yMax, dy[at + 1]);
      }
  }
  if (!fft2D(h.get(), n, m, -1, threads)) return;
  heightMin = rangeStart;
  heightMax = -rangeStart;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < m; j++) {
      const size_t at = 2 * (size_t(i) * size_t(n) + size_t(j));
      h[at] *= sign(i, j);
      heightMin = std::min(heightMin, h[at]), heightMax = std::max(heightMax, h[at]);
    }
}

WaterSample WaterSurface::lookup(float u, float v) const {
  if (!hasGrids()) return WaterSample();
  // Taking the floor keeps the fraction right below zero: -2.8 gives 0.2. A tiny negative u can
  // round to a fraction of 1, making c0 equal to n, which wrap brings back to 0.
  const float uf = u - std::floor(u), vf = v - std::floor(v);
  const float x = float(n) * uf, y = float(m) * vf;
  const int c0 = int(x), r0 = int(y);
  const float fx = x - float(c0), fy = y - float(r0);
  WaterSample rows[4];
  for (int a = 0; a < 4; a++) {
    const int row = wrap(r0 - 1 + a, m);
    WaterSample s[4];
    for (int b = 0; b < 4; b++) {
      const int col = wrap(c0 - 1 + b, n);
      const size_t at = 2 * (size_t(row) * size_t(n) + size_t(col));
      s[b] = WaterSample{-dx[at + 1], -dy[at + 1], h[at], 1};
    }
    rows[a] = catmullRomBlend(s, fx);
  }
  WaterSample r = catmullRomBlend(rows, fy);
  r.x *= 0.25f, r.y *= 0.25f, r.z *= 0.25f, r.w *= 0.25f;
  return r;
}

}  // namespace TUtils

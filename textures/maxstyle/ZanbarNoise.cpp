/*
 * Computes gradient noise in one to four dimensions, plus the smooth steps and the layered grain
 * built on it. Each noise finds the lattice cell around the point, hashes the cell's corners
 * through chained look-ups in one permutation table, and sums or interpolates the gradient
 * products that the grad functions return. Lattice indices are masked to 0..255, so the patterns
 * repeat after 256 cells. The functions keep no state between calls: the result depends on the
 * arguments and the constant tables alone.
 */
#include "textures/maxstyle/ZanbarNoise.h"

namespace TUtils {
namespace ZanbarNoise {

#define ZANBAR_PERM                                                                                                \
  151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, \
      21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33,  \
      88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, \
      231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63,  \
      161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100,    \
      109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, \
      59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153,  \
      101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218,    \
      246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107,  \
      49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205,   \
      93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

// The table is stored twice so that a hash plus a masked index needs no second mask: 255 + 255 + 1
// = 511 is still the last valid entry.
const uint8_t perm[512] = {ZANBAR_PERM, ZANBAR_PERM};
#undef ZANBAR_PERM

// Indexed by the six comparison bits that simplex4 builds; a row gives the rank of x, y, z and w,
// 3 for the largest. Index 32 means only x > y held, hence the ranks 1, 0, 2, 3. The all-zero rows
// belong to contradictory comparisons, which no point produces.
const uint8_t simplexRanks[64][4] = {
    {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 0, 0, 0}, {0, 2, 3, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 0},
    {0, 2, 1, 3}, {0, 0, 0, 0}, {0, 3, 1, 2}, {0, 3, 2, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 3, 2, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {1, 2, 0, 3}, {0, 0, 0, 0}, {1, 3, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
    {1, 0, 2, 3}, {1, 0, 3, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 3, 1}, {0, 0, 0, 0}, {2, 1, 3, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {2, 0, 1, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 0, 1, 2}, {3, 0, 2, 1}, {0, 0, 0, 0}, {3, 1, 2, 0},
    {2, 1, 0, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 1, 0, 2}, {0, 0, 0, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};

namespace {

// Slope and curvature are 0 at t = 0 and t = 1, so neighbouring cells join without a visible
// crease.
inline float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline float lerp(float t, float a, float b) { return a + t * (b - a); }

// The low three bits pick a slope of 1 to 8 and the fourth its sign: hash 10 gives -3x.
inline float grad1(int hash, float x) {
  float g = float((hash & 7) + 1);
  if (hash & 8) g = -g;
  return g * x;
}

// Eight gradients, with one coordinate weighted 1 and the other 2. Hash 5 gives 2x - y.
inline float grad2(int hash, float x, float y) {
  const int b = hash & 7;
  const float u = b < 4 ? x : y;
  const float w = b < 4 ? y : x;
  return ((b & 1) ? -u : u) + ((b & 2) ? -2.0f * w : 2.0f * w);
}

}  // namespace

// Does not clamp, unlike smoothStep: the caller keeps t within [0, 1].
float smoothCubic(float t) { return t * t * (3.0f - 2.0f * t); }

float smoothStep(float x, float edge0, float edge1) {
  // Equal edges would divide by zero: a step at the edge.
  if (edge0 == edge1) return x < edge0 ? 0.0f : 1.0f;
  // With edge0 above edge1 the quotient still works and the step falls instead of rising.
  const float t = (x - edge0) / (edge1 - edge0);
  if (t < 0) return 0.0f;
  if (t > 1) return 1.0f;
  return t * t * (3.0f - 2.0f * t);
}

// Adds or subtracts two of the three coordinates: hash 6 gives x - z.
float grad3(int hash, float x, float y, float z) {
  const int b = hash & 15;
  const float first = b < 8 ? x : y;
  const float second = b < 4 ? y : (b == 12 || b == 14) ? x : z;
  return ((b & 1) ? -first : first) + ((b & 2) ? -second : second);
}

// Bits 3 and 4 choose the coordinate to leave out, and the low three bits the signs of the others.
// Hash 19 leaves out y and gives -x - z + w.
float grad4(int hash, float x, float y, float z, float w) {
  const int b = hash & 31;
  float a0, a1, a2;
  if (b >= 24) a0 = y, a1 = z, a2 = w;
  else if (b >= 16) a0 = x, a1 = z, a2 = w;
  else if (b >= 8) a0 = x, a1 = y, a2 = w;
  else a0 = x, a1 = y, a2 = z;
  return ((b & 1) ? -a0 : a0) + ((b & 2) ? -a1 : a1) + ((b & 4) ? -a2 : a2);
}

// Sums the two ends of the unit interval, each fading as (1 - d * d)^4 to 0 at the other end. The
// result is 0 at whole numbers. The final factor brings the peak to 1: at x = 0.5 with slopes 8
// and -8 the sum is 2.53, times 0.395.
float simplex1(float x) {
  const int i = fastFloor(x);
  const float d0 = x - float(i);
  const float d1 = d0 - 1.0f;
  float t0 = 1.0f - d0 * d0;
  t0 *= t0;
  float t1 = 1.0f - d1 * d1;
  t1 *= t1;
  const float n0 = t0 * t0 * grad1(perm[i & 255], d0);
  const float n1 = t1 * t1 * grad1(perm[(i + 1) & 255], d1);
  return (n0 + n1) * 0.39506173f;
}

float simplex2(float x, float y) {
  constexpr float F2 = 0.3660254f, G2 = 0.21132487f;
  // Skews the plane so that its triangles become halves of unit squares; G2 undoes the skew for
  // the distances.
  const float s = (x + y) * F2;
  const int i = fastFloor(x + s), j = fastFloor(y + s);
  const float t = float(i + j) * G2;
  const float x0 = x - (float(i) - t), y0 = y - (float(j) - t);
  // The larger offset decides which half of the square holds the point, and so its middle corner.
  const int i1 = x0 > y0 ? 1 : 0, j1 = x0 > y0 ? 0 : 1;
  const float x1 = x0 - float(i1) + G2, y1 = y0 - float(j1) + G2;
  const float x2 = x0 - 1.0f + 0.42264974f, y2 = y0 - 1.0f + 0.42264974f;
  const int ii = i & 255, jj = j & 255;
  const float dx[3] = {x0, x1, x2}, dy[3] = {y0, y1, y2};
  const int h[3] = {perm[ii + perm[jj]], perm[ii + i1 + perm[jj + j1]], perm[ii + 1 + perm[jj + 1]]};
  float sum = 0;
  for (int c = 0; c < 3; c++) {
    float a = 0.5f - dx[c] * dx[c] - dy[c] * dy[c];
    // Needed before the squaring, which would turn a negative falloff into a positive contribution
    // from a corner out of reach.
    if (a < 0) continue;
    a *= a;
    sum += a * a * grad2(h[c], dx[c], dy[c]);
  }
  return 40.0f * sum;
}

float perlin3(float x, float y, float z) {
  const int fx0 = fastFloor(x), fy0 = fastFloor(y), fz0 = fastFloor(z);
  const int X = fx0 & 255, Y = fy0 & 255, Z = fz0 & 255;
  const float fx = x - float(fx0), fy = y - float(fy0), fz = z - float(fz0);
  const float u = fade(fx), v = fade(fy), w = fade(fz);
  // Hashes x, then y, then z. Names with A belong to the cell's lower x side and names with B to
  // the upper one.
  const int A = perm[X] + Y, AA = perm[A] + Z, AB = perm[A + 1] + Z;
  const int B = perm[X + 1] + Y, BA = perm[B] + Z, BB = perm[B + 1] + Z;
  const float near = lerp(v, lerp(u, grad3(perm[AA], fx, fy, fz), grad3(perm[BA], fx - 1, fy, fz)),
                          lerp(u, grad3(perm[AB], fx, fy - 1, fz), grad3(perm[BB], fx - 1, fy - 1, fz)));
  const float far =
      lerp(v, lerp(u, grad3(perm[AA + 1], fx, fy, fz - 1), grad3(perm[BA + 1], fx - 1, fy, fz - 1)),
           lerp(u, grad3(perm[AB + 1], fx, fy - 1, fz - 1), grad3(perm[BB + 1], fx - 1, fy - 1, fz - 1)));
  return lerp(w, near, far) * 0.936f;
}

float perlin4(float x, float y, float z, float w) {
  const int c[4] = {fastFloor(x), fastFloor(y), fastFloor(z), fastFloor(w)};
  const int X = c[0] & 255, Y = c[1] & 255, Z = c[2] & 255, W = c[3] & 255;
  const float f[4] = {x - float(c[0]), y - float(c[1]), z - float(c[2]), w - float(c[3])};
  const float fw[4] = {fade(f[0]), fade(f[1]), fade(f[2]), fade(f[3])};
  // Corner values indexed by i + 2j + 4k + 8l, then folded axis by axis.
  float v[16];
  // Bit 0 of n is the step along x, bit 3 the step along w. The fold below relies on this order,
  // as it removes x first.
  for (int n = 0; n < 16; n++) {
    const int i = n & 1, j = (n >> 1) & 1, k = (n >> 2) & 1, l = (n >> 3) & 1;
    const int hash = perm[perm[perm[perm[X + i] + Y + j] + Z + k] + W + l];
    v[n] = grad4(hash, f[0] - float(i), f[1] - float(j), f[2] - float(k), f[3] - float(l));
  }
  // Halves the array in place, 16 values to 8, 4, 2 and 1. Writing v[m] is harmless to later steps
  // because they read from 2m + 2 upwards.
  for (int axis = 0, n = 16; axis < 4; axis++, n /= 2)
    for (int m = 0; m < n / 2; m++) v[m] = lerp(fw[axis], v[2 * m], v[2 * m + 1]);
  return v[0] * 0.87f;
}

float simplex4(float x, float y, float z, float w) {
  constexpr float F4 = 0.309017f, G4 = 0.1381966f;
  const float s = (x + y + z + w) * F4;
  const int i = fastFloor(x + s), j = fastFloor(y + s), k = fastFloor(z + s), l = fastFloor(w + s);
  const float t = float(i + j + k + l) * G4;
  const float p0[4] = {x - (float(i) - t), y - (float(j) - t), z - (float(k) - t), w - (float(l) - t)};
  // Encodes the order of the offsets. For (0.3, 0.1, 0.4, 0.2) the bits are 32 + 4 + 1 = 37, whose
  // row is 2, 0, 3, 1. The corners then step along z first, then x, then w, and last y.
  const int c = (p0[0] > p0[1] ? 32 : 0) + (p0[0] > p0[2] ? 16 : 0) + (p0[1] > p0[2] ? 8 : 0) +
                (p0[0] > p0[3] ? 4 : 0) + (p0[1] > p0[3] ? 2 : 0) + (p0[2] > p0[3] ? 1 : 0);
  const uint8_t* rank = simplexRanks[c];
  const int ii = i & 255, jj = j & 255, kk = k & 255, ll = l & 255;
  // Entry n is n times G4, the unskewing correction after n steps.
  static constexpr float cornerShift[5] = {0.0f, 0.1381966f, 0.2763932f, 0.41458982f, 0.5527864f};
  float sum = 0;
  for (int n = 0; n < 5; n++) {
    // Corner n's offsets: the coordinates ranked at least 4 - n (all 1 for
    // the last, none for the origin).
    int o[4];
    for (int a = 0; a < 4; a++) o[a] = n == 0 ? 0 : n == 4 ? 1 : (rank[a] >= 4 - n ? 1 : 0);
    float d[4];
    for (int a = 0; a < 4; a++) d[a] = p0[a] - float(o[a]) + cornerShift[n];
    // Replaces the offsets just computed for the last corner: -0.4472136 is the shift 0.5527864
    // less the full step of 1.
    if (n == 4)
      for (int a = 0; a < 4; a++) d[a] = p0[a] - 0.4472136f;
    float q = 0.6f - d[0] * d[0] - d[1] * d[1] - d[2] * d[2] - d[3] * d[3];
    if (q < 0) continue;
    const int hash = perm[ii + o[0] + perm[jj + o[1] + perm[kk + o[2] + perm[ll + o[3]]]]];
    q *= q;
    sum += q * q * grad4(hash, d[0], d[1], d[2], d[3]);
  }
  return 27.0f * sum;
}

// Layers four octaves of perlin3, each at twice the frequency and about 0.71 of the amplitude. The
// small z factor stretches the pattern twentyfold along z into fibres.
float grain(const Vector& point, float strength, float frequency) {
  float px = point.x * frequency, py = point.y * frequency, pz = point.z * frequency * 0.05f;
  float sum = 0, amplitude = 1;
  for (int o = 0; o < 4; o++) {
    sum += perlin3(px, py, pz) * amplitude;
    amplitude *= 0.70710677f;
    px *= 2, py *= 2, pz *= 2;
  }
  // Equals (sum + 3) / 4, so a sum of 0 gives 0.75. With strength 0.2 grain starts at v = 0.8; a
  // sum of 0.6 gives v = 0.9 and a result of 0.5. More strength lowers the start and covers more
  // of the surface.
  const float v = ((sum + 1.0f) * 0.5f + 1.0f) * 0.5f;
  return smoothStep(v, 1.0f - strength, 1.0f);
}

}  // namespace ZanbarNoise
}  // namespace TUtils

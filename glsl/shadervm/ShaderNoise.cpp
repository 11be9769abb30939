/*
 * Evaluates noise for the top cell of the operand stack and writes one value back over it,
 * repeated in as many components as the opcode asks for. The handler passes the argument to
 * shaderNoise, which takes one 3D slice, or blends two when there is a fourth component. A slice
 * is the weighted mean of several octaves of gradientNoise, passed through remap. The handlers
 * share one set of tables through an atomic pointer, which initNoiseTables must set before noise
 * differs from 0.
 */
#include "glsl/shadervm/ShaderNoise.h"

#include "glsl/shadervm/ShaderMachine.h"
#include "textures/framework/PerlinNoise.h"

#include <atomic>
#include <cmath>

namespace shadervm {

namespace {

// Masking stands in for a modulo, which works only while the table size is a power of two.
constexpr int kTableMask = TUtils::PerlinNoise::tableSize - 1;
const NoiseParams kNoiseParams{};
std::atomic<const TUtils::PerlinNoise*> builtTables{nullptr};

// k reduced into 0..255 (k is a whole number of any size).
int wrap(double k) {
  // fmod keeps the sign of k, so -3 gives -3 and becomes 253 once the table size is added.
  double m = std::fmod(k, double(TUtils::PerlinNoise::tableSize));
  if (m < 0) m += TUtils::PerlinNoise::tableSize;
  return int(m);
}

// Rises from 0 at 0 to 1 at 1 with zero slope at both ends, so neighbouring lattice cells join
// smoothly; 0.5 gives 0.125 x 4 = 0.5.
double fade(double u) { return u * (u * u) * (u * (u * 6 - 15) + 10); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The lower lattice corner of a scaled coordinate.
double lowerCorner(float c) { return c < 0 ? std::trunc(double(c) - 1.0 + 1e-9) : std::trunc(double(c)); }

// The fractal sum of the octaves at p, divided by the sum of their amplitudes.
double octaveSum(const TUtils::PerlinNoise& t, float px, float py, float pz) {
  const NoiseParams& p = kNoiseParams;
  const double qx = px * p.frequency, qy = py * p.frequency, qz = pz * p.frequency;
  double acc = 0, wsum = 0, amp = 1.0, fm = 1.0;
  for (int o = 0; o < p.octaves; ++o) {
    // With the default record the frequencies are 1, 2 and 4 and each amplitude stays 1, so wsum
    // ends at 3 and the result is a plain mean.
    double g = gradientNoise(t, p, qx * fm, qy * fm, qz * fm);
    if (p.absolute) g = std::fabs(g);
    acc = acc + g * amp;
    wsum = wsum + amp;
    amp = amp / p.octaveDivisor * p.octaveMultiplier;
    fm = fm * p.lacunarity;
  }
  return acc / wsum;
}

// The octave sum mapped about the bias pivot to about -1..1.
float remap(double n) {
  // With the default bias, n = 0.5 gives m = 0.75 and c = 0.5, the second branch gives r of about
  // 0.75, and the result is about 0.5. The small constants keep both divisors above zero when the
  // bias is 1 or 0.
  const NoiseParams& p = kNoiseParams;
  const float m = float(double(p.amplitude * p.amplitude2) * n + 1.0) * 0.5f;
  const float c = 1.0f - p.bias;
  const float r = double(c) + 1e-6 >= m ? (m * 0.5f) / (c + 1e-6f) : (m - c) * 0.5f / (1.000001f - c) + 0.5f;
  return (r - 1.0f) + r;
}

float sliceNoise(const TUtils::PerlinNoise& t, float x, float y, float z) { return remap(octaveSum(t, x, y, z)); }

template <int Written>
void opNoise(ShaderMachine* m) {
  const int n = readOperand<uint8_t>(m);
  ValueCell* cell = topCell(m);
  float components[4] = {};
  std::memcpy(components, cell->value, sizeof components);
  const float v = shaderNoise(components, n);
  for (int k = 0; k < Written; ++k) std::memcpy(cell->value + 4 * k, &v, 4);
}

}  // namespace

void initNoiseTables() {
  // The static is built once even under concurrent calls. The release store pairs with the acquire
  // load in noiseTables, so a thread that sees the pointer also sees finished tables.
  static const TUtils::PerlinNoise tables;  // destroyed when the library is unloaded
  builtTables.store(&tables, std::memory_order_release);
}

const TUtils::PerlinNoise* noiseTables() { return builtTables.load(std::memory_order_acquire); }

double gradientNoise(const TUtils::PerlinNoise& t, const NoiseParams& params, double x, double y, double z) {
  const float X = float(x) * params.scale, Y = float(y) * params.scale, Z = float(z) * params.scale;
  // A NaN or infinity would reach the conversion to int in wrap, which is undefined for such
  // values.
  if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z)) return 0.0;
  // A negative whole number stays its own corner: -2.0 gives trunc(-2.999999999) = -2, while -0.3
  // gives -1.
  const double ix = lowerCorner(X), iy = lowerCorner(Y), iz = lowerCorner(Z);
  const int* P = t.permutation;
  // The lower corner reduced into 0..255 once per axis; the upper one is the next entry.
  const int wx = wrap(ix), wy = wrap(iy), wz = wrap(iz);
  // The corner (ix + a, iy + b, iz + c): its gradient's dot product with the offset, in single precision.
  auto corner = [&](int a, int b, int c) -> double {
    const double cx = ix + a, cy = iy + b, cz = iz + c;
    // The corner is hashed through z, then y, then x; the masks take index 256 back to 0, so the
    // lattice repeats without a seam.
    const int hz = P[(wz + c) & kTableMask];
    const int h = (((wx + a) & kTableMask) + P[(((wy + b) & kTableMask) + hz) & kTableMask]) & kTableMask;
    const TUtils::PerlinNoise::Gradient& g = t.gradients[h];
    const float ox = X - float(cx), oy = Y - float(cy), oz = Z - float(cz);
    return double((g.x * ox + g.y * oy) + g.z * oz);
  };
  const double fx = fade(double(X - float(ix))), fy = fade(double(Y - float(iy))), fz = fade(double(Z - float(iz)));
  // The digits in these names are the y and z corners. The eight corner values are blended along
  // x, then y, then z.
  const double e00 = lerp(corner(0, 0, 0), corner(1, 0, 0), fx);
  const double e01 = lerp(corner(0, 0, 1), corner(1, 0, 1), fx);
  const double e10 = lerp(corner(0, 1, 0), corner(1, 1, 0), fx);
  const double e11 = lerp(corner(0, 1, 1), corner(1, 1, 1), fx);
  return lerp(lerp(e00, e10, fy), lerp(e01, e11, fy), fz);
}

float shaderNoise(const float* components, int n) {
  const TUtils::PerlinNoise* t = noiseTables();
  if (!t) return 0.0f;
  const float x = n > 0 ? components[0] : 0.0f, y = n > 1 ? components[1] : 0.0f, z = n > 2 ? components[2] : 0.0f;
  if (n < 4) return sliceNoise(*t, x, y, z);
  const float w = components[3];
  // For w = 2.25, k is 2 and f is 0.25, so the slices for 2 and 3 weigh 0.75 and 0.25. The upper
  // slice of one interval is the lower one of the next, which keeps the noise continuous along w.
  const float k = std::floor(w), f = w - k, k1 = k + 1.0f;
  const float lo = sliceNoise(*t, 9 * k + x, 17 * k + y, 51 * k + z);
  const float hi = sliceNoise(*t, 9 * k1 + x, 17 * k1 + y, 51 * k1 + z);
  return (1.0f - f) * lo + f * hi;
}

void installNoiseOpcodes(ShaderMachine* m) {
  m->dispatch[189] = opNoise<1>;
  m->dispatch[190] = opNoise<2>;
  m->dispatch[191] = opNoise<3>;
  m->dispatch[192] = opNoise<4>;
}

}  // namespace shadervm

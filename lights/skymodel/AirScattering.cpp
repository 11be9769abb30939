/*
 * Turns two physical formulas into scattering coefficients and then into two colours. Both lookup
 * tables are filled during static initialisation and stay constant afterwards, so a static
 * initialiser in another source file could run before they are ready. The two per-wavelength
 * functions interpolate linearly in these tables, and computeScatteringColors samples them into
 * series that seriesColor integrates against the CIE curves.
 */
#include "lights/skymodel/AirScattering.h"

#include "lights/skymodel/SunSpectrum.h"
#include "shading/brdflib/Spectral.h"

#include <array>
#include <cmath>
#include <numbers>

namespace TUtils {

namespace {

// Edlen (1966), standard dry air at 15 C and 101 325 Pa:
// (n - 1) 1e8 = 8342.13 + 2406030 / (130 - s^2) + 15997 / (38.9 - s^2),
// s the vacuum wavenumber in 1/um.
std::array<float, airRefractivityCount> makeAirTable() {
  std::array<float, airRefractivityCount> t{};
  for (int i = 0; i < airRefractivityCount; i++) {
    const double lambdaUm = (300.0 + 10.0 * i) / 1000.0;
    const double s2 = 1.0 / (lambdaUm * lambdaUm);
    const double nm1 = (8342.13 + 2406030.0 / (130.0 - s2) + 15997.0 / (38.9 - s2)) * 1e-8;
    // Factored as (n - 1)(n + 1): n - 1 is near 3e-4, and squaring n before subtracting 1 would
    // lose digits.
    const double n2m1 = nm1 * (nm1 + 2.0);  // n^2 - 1
    t[i] = float(n2m1 * n2m1);
  }
  return t;
}

// K of Preetham et al.'s aerosol model at every 100 nm from 300 to 800 nm,
// filled in between by a monotone cubic (Fritsch-Carlson), so that K rises
// smoothly as it does in their table.
std::array<float, mieKCount> makeMieTable() {
  constexpr int n = 6;
  const double x[n] = {300, 400, 500, 600, 700, 800};
  const double y[n] = {0.62108, 0.65639, 0.67216, 0.68177, 0.68711, 0.69018};
  double delta[n - 1], m[n];
  for (int i = 0; i < n - 1; i++) delta[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
  m[0] = delta[0];
  m[n - 1] = delta[n - 2];
  // Inner slopes are zero where the neighbouring secants differ in sign or one is flat, which
  // prevents overshoot and keeps zero out of the divisors. At 400 nm the secants 3.53e-4 and
  // 1.58e-4 give a slope of about 2.08e-4.
  for (int i = 1; i < n - 1; i++)
    m[i] = delta[i - 1] * delta[i] <= 0 ? 0 : 3 * (delta[i - 1] + delta[i]) /
                                                   ((2 * delta[i] + delta[i - 1]) / delta[i - 1] +
                                                    (delta[i] + 2 * delta[i - 1]) / delta[i]);
  std::array<float, mieKCount> t{};
  for (int k = 0; k < mieKCount; k++) {
    const double lambda = 300.0 + k;
    // The last entry, k = 500, would pick interval 5; clamping to 4 makes s = 1, which returns the
    // tabulated value at 800 nm.
    int i = std::min(int((lambda - 300.0) / 100.0), n - 2);
    const double h = x[i + 1] - x[i], s = (lambda - x[i]) / h;
    const double h00 = (1 + 2 * s) * (1 - s) * (1 - s), h10 = s * (1 - s) * (1 - s);
    const double h01 = s * s * (3 - 2 * s), h11 = s * s * (s - 1);
    t[k] = float(h00 * y[i] + h10 * h * m[i] + h01 * y[i + 1] + h11 * h * m[i + 1]);
  }
  return t;
}

const std::array<float, airRefractivityCount> airTable = makeAirTable();
const std::array<float, mieKCount> mieTable = makeMieTable();

// Converts the chromaticity at Y = 1, then rescales so that the mean channel equals Y. Both tests
// are negated so that a NaN also gives black.
Color seriesColor(const float* values) {
  const Vector xyz = spectrumToXYZ(RegularSpectrum(300, 800, 101, values));
  if (!(xyz.y > 0)) return Color(0.0f);
  const Color rgb = xyzToRgb(xyz.x / xyz.y, 1.0f, xyz.z / xyz.y);
  const float mean = rgb.intensity();
  if (!(std::fabs(mean) > 0)) return Color(0.0f);
  return rgb * (xyz.y / mean);
}

}  // namespace

const float* airRefractivityTable() { return airTable.data(); }
const float* mieKTable() { return mieTable.data(); }

float rayleighScattering(float lambda) {
  // The negated test also turns NaN away, and the open upper end keeps i at 49 or below, so
  // airTable[i + 1] stays inside the table.
  if (!(lambda >= 300.0f) || lambda >= 800.0f) return 0;
  const float x = (lambda - 300.0f) / 10.0f;
  const int i = int(x);
  const float f = x - float(i);
  const float n = (1 - f) * airTable[i] + f * airTable[i + 1];
  const float lm = lambda * 1e-9f;
  return 262.93323f * n / (7.635e25f * lm * lm * lm * lm);
}

float mieScattering(float lambda, float turbidity) {
  if (!(lambda >= 300.0f) || lambda >= 800.0f) return 0;
  const float c = float((0.06544204545455 * turbidity - 0.06509886363636) * 1e-15);
  const float k = c * 0.013634512495994568f;  // 0.434 pi / 100
  const float x = lambda - 300.0f;
  const int i = int(x);
  const float f = x - float(i);
  const float kv = (1 - f) * mieTable[i] + f * mieTable[i + 1];
  const float lm = lambda * 1e-9f;
  const float q = 2.0f * std::numbers::pi_v<float> / lm;
  return k * kv * q * q;
}

void computeScatteringColors(float turbidity, Color& rayleigh, Color& mie) {
  float r[101], m[101];
  for (int i = 0; i < 101; i++) {
    // The last sample, at 800 nm, lies on the excluded end of both functions, so both series close
    // with a zero.
    const float lambda = 300.0f + 5.0f * float(i);
    r[i] = rayleighScattering(lambda);
    m[i] = mieScattering(lambda, turbidity);
  }
  rayleigh = seriesColor(r);
  mie = seriesColor(m);
}

}  // namespace TUtils

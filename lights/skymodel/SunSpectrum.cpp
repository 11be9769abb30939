/*
 * Computes the sun's colour at ground level from tabulated spectra. computeSunColor multiplies the
 * solar bins by the transmittances of the atmosphere's constituents, integrates the result with
 * spectrumToXYZ and converts it to RGB, giving one colour for the visible disc and one for
 * lighting. The same integration, applied to a constant spectrum in flatSpectrumXYZ, supplies the
 * reference for equal-energy units. Apart from constant tables no state is kept between calls.
 */
#include "lights/skymodel/SunSpectrum.h"

#include "shading/brdflib/Spectral.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace TUtils {

float RegularSpectrum::value(float lambda) const {
  if (lambda < minWavelength || lambda >= maxWavelength) return 0;
  const float x = (lambda - minWavelength) * float(count - 1) / (maxWavelength - minWavelength);
  const int i = int(x);
  // Rounding close to maxWavelength could bring x up to count - 1, and values[i + 1] would then
  // lie past the end. Between samples the value is linear: 101 samples over 300 to 800 nm put
  // 402.5 nm at x = 20.5, halfway between samples 20 and 21.
  if (i < 0 || i >= count - 1) return 0;
  const float f = x - float(i);
  return (1 - f) * values[i] + f * values[i + 1];
}

float AbsorptionTable::lookup(float lambda) const {
  // The wavelengths must ascend. Since lambda is below the last one, the search stops inside the
  // table. For the mixed gases, 766 nm falls between 760 and 770, so f = 0.6 and the result is 0.4
  // * 3.0 + 0.6 * 0.21 = 1.326.
  if (!(lambda >= wavelengths[0]) || lambda >= wavelengths[count - 1]) return 0;
  int i = 0;
  while (wavelengths[i + 1] < lambda) i++;
  const float f = (lambda - wavelengths[i]) / (wavelengths[i + 1] - wavelengths[i]);
  return (1 - f) * values[i] + f * values[i + 1];
}

namespace {

// Nothing is listed between 355 and 445 nm; lookup joins the two ends with a straight line, so 400
// nm gives 0.0015.
const float ozoneWavelengths[] = {
    300, 305, 310, 315, 320, 325, 330, 335, 340, 345, 350, 355, 445, 450, 455, 460, 465, 470, 475, 480, 485, 490,
    495, 500, 505, 510, 515, 520, 525, 530, 535, 540, 545, 550, 555, 560, 565, 570, 575, 580, 585, 590, 595, 600,
    605, 610, 620, 630, 640, 650, 660, 670, 680, 690, 700, 710, 720, 730, 740, 750, 760, 770, 780, 790};
const float ozoneValues[] = {
    10,    4.8,   2.7,   1.35,  0.8,   0.38,  0.16,  0.075, 0.04,  0.019, 0.007, 0,     0.003, 0.003, 0.004, 0.006,
    0.008, 0.009, 0.012, 0.014, 0.017, 0.021, 0.025, 0.03,  0.035, 0.04,  0.045, 0.048, 0.057, 0.063, 0.07,  0.075,
    0.08,  0.085, 0.095, 0.103, 0.11,  0.12,  0.122, 0.12,  0.118, 0.115, 0.12,  0.125, 0.13,  0.12,  0.105, 0.09,
    0.079, 0.067, 0.057, 0.048, 0.036, 0.028, 0.023, 0.018, 0.014, 0.011, 0.01,  0.009, 0.007, 0.004, 0,     0};
static_assert(std::size(ozoneWavelengths) == 64 && std::size(ozoneValues) == 64);

// With samples 4 nm apart, computeSunColor meets this band at 762, 766 and 770 nm.
const float mixedGasWavelengths[] = {759, 760, 770, 771};
const float mixedGasValues[] = {0, 3.0, 0.21, 0};

const float waterWavelengths[] = {689, 690, 700, 710, 720, 730, 740, 750, 760, 770, 780, 790, 800};
const float waterValues[] = {0, 0.016, 0.024, 0.0125, 1.0, 0.87, 0.061, 0.001, 0.00001, 0.00001, 0.0006, 0.0175, 0.036};
static_assert(std::size(waterWavelengths) == 13 && std::size(waterValues) == 13);

}  // namespace

const AbsorptionTable ozoneAbsorption{ozoneWavelengths, ozoneValues, 64};
const AbsorptionTable mixedGasAbsorption{mixedGasWavelengths, mixedGasValues, 4};
const AbsorptionTable waterVapourAbsorption{waterWavelengths, waterValues, 13};

// Binned from a standard extraterrestrial spectrum at 20 cm^-1 resolution.
const float solarBins[solarBinCount] = {
    1.092, 1.056, 0.9453, 1.084, 1.273, 1.119, 1.105, 1.212, 0.783, 0.9648,  // 350 nm
    1.076, 1.058, 1.776,  1.663, 1.709, 1.802, 1.692, 1.808, 1.626, 1.498,   // 390
    1.37,  1.782, 1.647,  1.869, 1.955, 2.097, 2.167, 1.942, 2.203, 2.045,   // 430
    2.059, 1.91,  2.168,  2.136, 1.79,  1.913, 2.001, 1.887, 1.953, 2.047,   // 470
    2.024, 1.647, 1.951,  1.833, 1.789, 1.878, 1.914, 1.902, 1.974, 1.692,   // 510
    2.005, 1.74,  2.02,   1.79,  1.778, 1.831, 1.855, 1.861, 1.907, 1.827,   // 550
    1.907, 1.612, 1.921,  1.627, 1.955, 1.598, 1.562, 1.966, 1.602, 1.663,   // 590
    1.637, 1.661, 1.661,  1.674, 1.328, 1.69,  1.575, 1.362, 1.719, 1.38,    // 630
    1.724, 1.388, 1.389,  1.735, 1.403, 1.402, 1.407, 1.4,   1.401, 1.407,   // 670
    1.408, 1.402, 1.388,  1.418, 1.407, 1.059, 1.433, 1.399, 1.064, 1.433,   // 710
    1.075, 1.446, 1.083,  1.442, 1.077, 1.443, 1.084, 1.094, 1.092, 1.46,    // 750
    1.079, 1.086, 1.095,  1.087};                                            // 790

Vector spectrumToXYZ(const Spectrum& s) {
  float x = 0, y = 0, z = 0;
  for (int i = 0; i < cieTableSize; i++) {
    const float v = s.value(float(i) * cieStep + cieStart);
    x += cieX[i] * v;
    y += cieY[i] * v;
    z += cieZ[i] * v;
  }
  return Vector(x, y, z) * cieStep;
}

Vector flatSpectrumXYZ() {
  static const float ones[2] = {1, 1};
  return spectrumToXYZ(RegularSpectrum(0, 1000, 2, ones));
}

void computeSunColor(float thetaS, float turbidity, float ozone, double sunRadius, float waterVapour,
                     int equalEnergyUnits, Color& disc, Color* illum) {
  disc = Color(0.0f);
  if (illum) *illum = Color(0.0f);
  // The limit is 89.91 degrees, which also keeps the base of the power in the air mass positive.
  // The outputs are already black, so this and the later early returns can leave them alone.
  if (thetaS > 1.5692255f) return;

  // The equal-energy mode's bins are 456 times larger (a total over the
  // whole 456 nm span rather than a density per nm).
  const float binScale = equalEnergyUnits ? 456.0f : 1.0f;

  const double deg = double(thetaS) * 180.0 / std::numbers::pi;
  // Relative air mass: about 1 at the zenith, 1.99 at 60 degrees and 35 at the cut-off.
  const float m = float(1.0 / (std::cos(double(thetaS)) + 0.15 * std::pow(93.885 - deg, -1.253)));
  // Aerosol coefficient, 0.092 at turbidity 3. It reaches zero near turbidity 0.995, and below
  // that tA would exceed 1.
  const float beta = 0.04608366f * turbidity - 0.04586026f;

  float spectrum[solarBinCount];
  for (int j = 0; j < solarBinCount; j++) {
    const float lambda = 350.0f + 4.0f * float(j);
    const float l = lambda / 1000.0f;
    const float tR = std::exp(-0.008735f * m * std::pow(l, -4.08f));
    const float tA = std::exp(-beta * m * std::pow(l, -1.3f));
    const float tO = std::exp(-ozoneAbsorption.lookup(lambda) * ozone * m);
    const float kg = mixedGasAbsorption.lookup(lambda);
    const float tG = std::exp(-1.41f * kg * m / std::pow(1.0f + 118.93f * kg * m, 0.45f));
    const float kwa = waterVapourAbsorption.lookup(lambda);
    const float tW = std::exp(-0.2385f * kwa * waterVapour * m / std::pow(1.0f + 20.07f * kwa * waterVapour * m, 0.45f));
    const float t = (lambda - 350.0f) * 113.0f / 456.0f;
    const int i = int(t);
    float extra = 0;
    // The last sample, j = 113, gives t = 112.009, so the highest index read is i + 1 = 113.
    if (t >= 0 && i <= 112) {
      const float f = t - float(i);
      extra = ((1 - f) * solarBins[i] + f * solarBins[i + 1]) * binScale;
    }
    spectrum[j] = extra * tR * tA * tO * tG * tW;
  }
  // Sample j of this spectrum stands at 350 + j * 456/113 nm, although it was
  // computed at 350 + 4j nm; the sun's established colour includes that.
  const Vector xyz = spectrumToXYZ(RegularSpectrum(350, 806, solarBinCount, spectrum));

  // Sine of the sun's angular radius; sunRadius is in km, and the distance has to equal
  // sunDistanceKm in SkyData.cpp.
  const double r = sunRadius / 149140000.0;
  const double s = 1.0 - std::sqrt(1.0 - r * r);  // solid angle / 2 pi

  Color il, dc;
  if (!equalEnergyUnits) {
    if (!(xyz.y > 0)) return;
    Color rgb = xyzToRgb(xyz.x / xyz.y, 1.0f, xyz.z / xyz.y);
    // Clipping comes before the mean is taken, so the scaling to 683 lm/W times Y also makes up
    // for the removed negative channels.
    rgb = Color(std::max(rgb.r, 0.0f), std::max(rgb.g, 0.0f), std::max(rgb.b, 0.0f));
    const float mean = rgb.intensity();
    if (!(mean > 0)) return;
    const float e = 683.0f * xyz.y / mean;
    il = rgb * float(double(e) / (2.0 * std::numbers::pi));
    // il is e / (2 pi), so il / s equals e divided by the sun's solid angle, 2 pi s. At normal
    // size s is about 1.086e-5 and the disc some 92 000 times brighter than il. A sun of zero size
    // gets a black disc but keeps its lighting colour.
    dc = s >= 1e-12 ? il * float(1.0 / s) : Color(0.0f);
  } else {
    // The two divisions by 5 cancel, leaving the ratio to a flat spectrum: a spectrum of constant
    // value v over the CIE range would give rel.y = v.
    const float flatY = flatSpectrumXYZ().y / 5.0f;
    const Vector rel = xyz / 5.0f / flatY;
    const Color rgb = xyzToRgb(rel.x, rel.y, rel.z);
    il = rgb * float(1.0 / std::numbers::pi);
    const double ps = std::numbers::pi * s;
    dc = ps >= 1e-12 ? rgb * float(1.0 / ps) : Color(0.0f);
  }
  disc = dc;
  if (illum) *illum = il;
}

}  // namespace TUtils

// The spectral toolkit of the daylight model and the sun's colour.
//
// Spectrum/RegularSpectrum sample a spectrum on a regular wavelength grid;
// spectrumToXYZ reduces one to CIE XYZ against the 5 nm colour-matching
// tables of the shared BRDF library (Spectral.h). computeSunColor attenuates
// the extraterrestrial solar spectrum along the sun's relative optical air
// mass (Rayleigh, aerosols, ozone, mixed gases, water vapour: the appendix of
// Preetham, Shirley and Smits 1999) and answers the colour of the visible
// disc and the colour with which the sun lights a surface.
//
// Everything here is a pure function of its arguments and constant tables,
// safe from any thread.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// A spectrum: a value per wavelength in nm.
class Spectrum {
public:
  virtual ~Spectrum() = default;
  virtual float value(float lambda) const = 0;
};

// Samples at count regular wavelengths from minWavelength to maxWavelength
// (both included), linearly interpolated; 0 outside [min, max).
class RegularSpectrum : public Spectrum {
public:
  RegularSpectrum(float minWavelength, float maxWavelength, int count, const float* values)
      : minWavelength(minWavelength), maxWavelength(maxWavelength), count(count), values(values) {}
  float value(float lambda) const override;

  float minWavelength;   // nm of sample 0
  float maxWavelength;   // nm of sample count-1
  int count;             // number of samples
  const float* values;   // count samples, not owned
};

// An absorption table of (wavelength in nm, coefficient) rows, ascending.
struct AbsorptionTable {
  const float* wavelengths;
  const float* values;
  int count;
  // 0 below the first wavelength or at or beyond the last; else linear
  // between the first row i with wavelength[i + 1] >= lambda and the next.
  float lookup(float lambda) const;
};
extern const AbsorptionTable ozoneAbsorption;       // k_o, per cm
extern const AbsorptionTable mixedGasAbsorption;    // k_g
extern const AbsorptionTable waterVapourAbsorption; // k_wa

// The extraterrestrial solar spectral irradiance in 114 bins of 4 nm from
// 350 nm, W m^-2 nm^-1 (each bin the sum of the table's 20 cm^-1 intervals
// whose wavelength falls in it, over a fixed 4 nm).
constexpr int solarBinCount = 114;
extern const float solarBins[solarBinCount];

// X, Y, Z = 5 x the sums over the 71 table wavelengths 360..710 nm of the
// matching function times the spectrum.
Vector spectrumToXYZ(const Spectrum& s);
// spectrumToXYZ of the flat spectrum 1: (116.40, 116.65, 116.60).
Vector flatSpectrumXYZ();

// The sun's colours for sun zenith angle thetaS (radians), turbidity,
// ozone thickness (cm), sun radius R (km) and precipitable water vapour (cm).
// disc: radiance of the visible disc; illum: the illumination colour (half
// the colour with which the sun lights a surface facing it); null skips it.
// Photometric units (lux-based) unless equalEnergyUnits is non-zero.
// Black for thetaS above 1.5692255 (0.999 x pi/2).
void computeSunColor(float thetaS, float turbidity, float ozone, double sunRadius, float waterVapour,
                     int equalEnergyUnits, Color& disc, Color* illum);

}  // namespace TUtils

// Colour science for dispersion: the CIE colour-matching tables sampled every
// 5 nm from 360 to 710 nm, the CIE RGB and sRGB matrices, the inverse Gram
// matrix of the tables, wavelength to XYZ, XYZ to CIE RGB, and the index of
// refraction of a dispersive material at a wavelength (Cauchy's equation),
// and the colour of a black body (Planck's law over the tables).
// All statics are set when the library loads and are read-only afterwards.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"

namespace TUtils {

constexpr int cieTableSize = 71;
extern const float cieX[cieTableSize];
extern const float cieY[cieTableSize];
extern const float cieZ[cieTableSize];
extern const float cieStart;  // nm, wavelength of entry 0
extern const float cieStep;   // nm between entries

// 3x3 matrices as columns: the first column is the image of the first input
// component.
extern const Matrix cieRgbToXyz;  // CIE RGB (white E) to XYZ
extern const Matrix xyzToCieRgb;
extern const Matrix srgbToXyz;
extern const Matrix xyzToSrgb;
// Inverse of the symmetric Gram matrix of the three tables (sums over the
// 71 entries of X̄², X̄Ȳ, X̄Z̄, Ȳ², ȲZ̄, Z̄²).
extern const Matrix cieGramInverse;

// CIE XYZ of a wavelength in nm; black outside 360..710 (710 excluded).
Vector wavelengthToXYZ(float lambda);
// CIE RGB of an XYZ colour.
Color xyzToRgb(float x, float y, float z);
// The ior at wavelength `lambda` (µm) of a material with index `ior` at the
// sodium d line and Abbe number `abbe`. A non-positive or non-finite Abbe
// number means no dispersion: the answer is `ior` itself.
float getDispersionIOR(float lambda, float ior, float abbe);
// The colour of a black body at `temperature` kelvin: Planck's spectral
// exitance summed against the tables over their 71 wavelengths, taken to CIE
// RGB and divided by its channel mean (the mean of the result is 1). This is
// the one black-body routine of the system; callers use it unchanged. Pure:
// any thread may call it. A temperature that is not positive gives no light
// to divide by and answers NaN; callers clamp (TexTemperatureToColor reads
// anything below 1000 K as 1000 K).
Color blackBodyColor(float temperature);

}  // namespace TUtils

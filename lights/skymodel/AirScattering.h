// Scattering of sunlight by air molecules (Rayleigh) and aerosols (Mie), as
// colours: the coefficients beta_m and beta_p that the sky's real-time
// description carries. The two spectral tables are generated once, when the
// library loads: (n^2 - 1)^2 of standard air from Edlen's dispersion formula,
// and the Mie coefficient K of Preetham et al.'s aerosol model.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// (n^2 - 1)^2 of air at 300, 310, ..., 800 nm (51 entries).
constexpr int airRefractivityCount = 51;
const float* airRefractivityTable();
// K at 300, 301, ..., 800 nm (501 entries).
constexpr int mieKCount = 501;
const float* mieKTable();

// The scattering coefficients (per metre) at a wavelength in nm; 0 outside
// [300, 800). rayleigh needs only the wavelength; mie the turbidity as well.
float rayleighScattering(float lambda);
float mieScattering(float lambda, float turbidity);

// The two series sampled every 5 nm from 300 to 800 nm, reduced to colour
// with the mean channel scaled to the series' luminance Y.
void computeScatteringColors(float turbidity, Color& rayleigh, Color& mie);

}  // namespace TUtils

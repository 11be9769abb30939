// The scattering parameters of a fast SSS2 material: what the user gives
// (index of refraction, phase asymmetry, per-channel mean free path, the
// lighting switches) and what stage 1 derives from it once per frame (the
// diffuse Fresnel reflectance, the boundary term, the single-scattering
// weight and the 129 x 3 inverse-albedo table, found by bisection); stage 2
// (computeDipole) turns a shading point's target reflectance and mean free
// path into the dipole coefficients through that table.
//
// Threads: update runs on the thread that begins the frame, before shading;
// computeDipole runs on every shading thread and only reads the block.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class ProgressCallback;
class TeskContext;
class TeskRenderer;

// Single-scattering modes (single_scatter).
enum SingleScatterMode : int { singleScatterNone = 0, singleScatterSimple = 1, singleScatterRaytraced = 2 };

// The inverse-albedo table's reflectance steps: entry j reaches j / 128.
inline constexpr int inverseAlbedoSteps = 128;

// The most subdivisions of the traced single scattering: their square is
// the samples a camera ray's hit takes, and a count past it would take
// hours a pixel (the host's range reaches 10^6, whose square overflows an int).
inline constexpr int maxSingleScatterSubdivs = 256;

// The dipole coefficients of one shading point, per channel (stage 2).
struct SSS2Dipole {
  Color rd;          // target diffuse reflectance
  Color sigmaTr;     // transport coefficient
  Color alphaPrime;  // reduced albedo
  Color sigmaTPrime, sigmaSPrime;  // reduced extinction and scattering
  Color sigmaA, sigmaT;  // absorption, extinction
  Color alpha;       // single-scattering albedo
  Color halfSigmaS;  // sigma_s / 2, for the phase function
  Color d;           // diffusion constant
  Color zr, zv;      // real and virtual source depths
  Color r;           // R(alpha'): the reflectance the table reaches
  Color blur{1, 1, 1};  // the blur factor b, in every channel
};

struct SSS2Params {
  float ior = 1.33f;
  int single_scatter_subdivs = 8;
  float phase_function = 0;  // Henyey-Greenstein g, -1..1
  Vector scatter_distance{1, 1, 1};  // per-channel mean free path (scene units)
  int single_scatter = singleScatterNone;
  int front_lighting = 1;
  int back_lighting = 0;
  int scatter_gi = 0;
  int refraction_depth = 5;
  float prepass_LOD_threshold = 4.0f;
  float prepass_blur = 1.2f;
  // Derived by update.
  float fdr = 0;
  float boundary_a = 1;
  float single_scatter_weight = 0;
  float inverse_albedo[inverseAlbedoSteps + 1][3] = {};

  // Stage 1, from the fields above. Values no scattering can use are
  // replaced, each with one message to `log` (may be null) naming `owner`:
  // an index of refraction that is not above 0 (1.0 is used), a phase
  // asymmetry outside -1..1 or not a number (brought into -0.999..0.999),
  // a mean free path that is negative or not finite (0 is used), and
  // single_scatter_subdivs above maxSingleScatterSubdivs (that is used).
  void update(ProgressCallback* log, const char* owner);

  // The traced single scattering's samples at a camera ray's hit:
  // single_scatter_subdivs squared, in 64 bits, at least 1 and at most
  // maxSingleScatterSubdivs squared.
  int singleScatterSamples() const;

  // The diffuse reflectance of reduced albedo `a` (stage 1, step 5), with
  // the single-scattering term of channel c when `withSingle` is set.
  float reflectance(float a, int channel, bool withSingle) const;

  // Stage 2 at a shading point: `rd` the target reflectance, `mfp` the mean
  // free path in centimetres, `unit` the centimetres per scene unit (U),
  // `footprint` the blur footprint (blurFootprint). A colour, path or unit
  // that is not finite gives a black dipole (every coefficient 0, finite).
  SSS2Dipole computeDipole(const Color& rd, const Color& mfp, float unit, float footprint) const;
  // The footprint of the context's hit for the pre-pass blur: 2 * blur *
  // 2^-rate * the larger of its position differentials' lengths.
  float blurFootprint(const TeskContext& rc, int prepassRate) const;
};

// The renderer plug-ins' unit factor U, the centimetres per scene unit over
// the material's `scale`: 100 x the metres per unit of the render's units
// record (EXT_SDATA_UNITSINFO; 100 when the render has none, or without a
// renderer), divided by `scale` when it is above 1e-5. Their stage 1 takes
// 1 / U as every channel's scatter_distance.
float sssRendererUnitFactor(TeskRenderer* renderer, float scale);

}  // namespace TUtils

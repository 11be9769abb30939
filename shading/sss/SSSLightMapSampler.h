// The pre-pass sample colour of a fast SSS2 material: the core's stored map
// asks it for the irradiance at a pre-pass hit (estimateSample, the record
// to fill or null) and keeps what it answers in the record's 4-byte shared-
// exponent form. The irradiance is the direct light on a white Lambert
// surface: a DiffuseBRDF_roughness of the material's diffuse colour lit by
// the scene's lights through the context, plus (with include_gi) the
// context's indirect illumination times that colour, each channel then
// divided by the colour where it is above 1e-6.
//
// While it lights the point the context is marked as an interpolation map's
// estimate: rayFlagMapSoftShadows and rayFlagInterpolated set,
// rayFlagNoIndirect too without include_gi, the context's nesting counter
// (TeskContext::irradianceMapField) one up and its evaluation mode (the two
// low bits of TeskContext::sideCode) sssEvalModeMapSample; all of it is put
// back before it answers.
//
// A stack object of the BSDF call that looks the map up; it changes only the
// context it is handed. Any shading thread.
#pragma once
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"

namespace TUtils {

struct IrradianceMapSample;

// The evaluation mode of a shading context: the two low bits of
// TeskContext::sideCode. The lights read sssEvalModeNoSide as a point on no
// side (their shadow rays leave it without a bias).
inline constexpr int sssEvalModeMask = 3;
inline constexpr int sssEvalModeMapSample = 1;  // a pre-pass map's sample is computed
inline constexpr int sssEvalModeNoSide = 2;     // an indirect-illumination ray's look-up

// The marks of a sample's context (include_gi adds none of rayFlagNoIndirect).
inline constexpr unsigned sssSampleRayFlags = rayFlagMapSoftShadows | rayFlagInterpolated;

class SSSLightMapSampler : public IrradianceSampler {
public:
  SSSLightMapSampler(int enabled, const Color& diffuse, int includeGI)
      : enabled(enabled), diffuse(diffuse), include_gi(includeGI) {}

  // The irradiance at `context` (the look-up's, which the map hands on),
  // stored into `record` when one is given (three mantissas over the
  // largest channel's exponent + 128; all 0 below 1e-32); black when not
  // enabled.
  Color estimateSample(TeskContext& context, IrradianceMapSample* record) override;
  // A glossy map's estimate: none (black).
  Color estimate(Color& result, TeskContext& context, IrradianceSampleRecord& record) override;

  int enabled;
  Color diffuse;     // the BSDF's target reflectance
  int include_gi;    // scatter_gi
};

}  // namespace TUtils

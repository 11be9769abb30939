/*
 * Computes the light arriving at one pre-pass point by shading it with the material's colour and
 * dividing that colour out again. SampleMarks brackets the lighting calls, so direct and indirect
 * light are both taken in the marked context and the caller gets its own state back.
 */
#include "shading/sss/SSSLightMapSampler.h"

#include "platform/core/TeskIrradianceMap.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"
#include "shading/sss/DiffuseBRDF_roughness.h"

namespace TUtils {

namespace {

// Below it a colour channel reflects nothing to divide by.
constexpr float smallestDiffuse = 1e-6f;

// Light 0.4 on colour 0.8 gives 0.5; a black channel keeps its light as it is instead of dividing
// by zero.
float over(float light, float colour) { return colour > smallestDiffuse ? light / colour : light; }

// The marks of a sample's context, put back when it goes.
class SampleMarks {
public:
  SampleMarks(TeskContext& rc, bool includeGI)
      : rc(rc), flags(rc.rayFlags), side(rc.sideCode), nesting(rc.irradianceMapField) {
    rc.rayFlags |= sssSampleRayFlags | (includeGI ? 0u : unsigned(rayFlagNoIndirect));
    rc.irradianceMapField++;
    // Replaces only the two low bits: a sideCode of 6 becomes 5.
    rc.sideCode = (rc.sideCode & ~sssEvalModeMask) | sssEvalModeMapSample;
  }
  ~SampleMarks() {
    rc.rayFlags = flags;
    rc.sideCode = side;
    rc.irradianceMapField = nesting;
  }
  SampleMarks(const SampleMarks&) = delete;
  SampleMarks& operator=(const SampleMarks&) = delete;

private:
  TeskContext& rc;
  unsigned flags;
  int side, nesting;
};

}  // namespace

Color SSSLightMapSampler::estimateSample(TeskContext& context, IrradianceMapSample* record) {
  Color e(0.0f);
  if (enabled) {
    DiffuseBRDF_roughness white;
    white.init(context, diffuse);
    const SampleMarks marks(context, include_gi != 0);
    Color light = context.evalLight(white, TeskContext::LightScope::sceneLights);
    if (include_gi) light += sssIndirectIllumination(context, diffuse);
    e = Color(over(light.r, diffuse.r), over(light.g, diffuse.g), over(light.b, diffuse.b));
  }
  // A disabled sampler still writes black, so a given record is not left unset.
  if (record) packSharedExponent(e, record->rgbe);
  return e;
}

Color SSSLightMapSampler::estimate(Color& result, TeskContext&, IrradianceSampleRecord& record) {
  result = Color(0.0f);
  record = IrradianceSampleRecord();
  return result;
}

}  // namespace TUtils

/*
 * Presents the daylight model as a texture. At each frame start the parameter record is rebuilt,
 * from a linked sun or from the texture's own fields, and passed to ensureSkyData together with
 * the thread count. Colour lookups, bounds and the real-time source then go through skyData, and
 * fall back to black or 0 while it is still null.
 */
#include "lights/sunsky/TexSky.h"

#include "lights/sunsky/SunSkyParamBlock.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceRecords.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>

namespace TUtils {

void TexSky::declareParams(ParamBlock<TexSky> p) {
  declareSunSkyParams(p);
  p.Plugin("sun", EXT_LIGHT, "If specified, all parameters are taken from the sun; otherwise, the sky parameters are used")
      .bind(&TexSky::sunPlugin);
}

TexSky::~TexSky() { deleteSunLightData(skyData); }

PluginInterface* TexSky::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

int TexSky::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                          OCLData* data) {
  return skyData ? skyData->getSource(output, varName, target, source, data) : 0;
}

void TexSky::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  // A linked plugin that has no sun interface leaves this null, and the texture's own parameters
  // apply.
  sunInterface = sunPlugin ? static_cast<TeskSunInterface*>(sunPlugin->getInterface(EXT_SUN)) : nullptr;
  // Starting from defaults keeps values of the previous frame, or of a sun since unlinked, out of
  // this one.
  params = SunSkyParams();
  const double time = r ? r->getFrameData().t : 0.0;
  if (sunInterface) {
    sunInterface->getSunSkyParams(time, params, TracePoint(), 1);
  } else {
    params.sunDir = normalize(transform.m[2]);
    params.upDir = normalize(upVector);
    params.turbidity = turbidity;
    params.sizeMultiplier = sizeMultiplier;
    params.filterColor = filterColor;
    params.intensityMultiplier = intensityMultiplier;
    params.invisible = invisible;
    params.ozone = ozone;
    params.waterVapour = waterVapour;
    params.horizIllum = horizIllum;
    params.skyModel = skyModel;
  }
  int threads = 1;
  if (r) {
    TeskSequenceData& sdata = r->getSequenceData();
    // Read after the branch, so the scene's photometric scale replaces the one a linked sun
    // supplied.
    if (auto* u = static_cast<UnitsInfoRecord*>(sdata.getInterface(EXT_SDATA_UNITSINFO)))
      params.photometricScale = float(u->photometricScale);
    if (sdata.threadManager) threads = std::max(1, sdata.threadManager->getNumThreads());
  }
  ensureSkyData(skyData, params, threads);
}

AColor TexSky::getTexColor(TeskContext& rc) {
  if (!skyData) return AColor(0, 0, 0, 1);
  return AColor(skyData->evalSky(rc), 1);
}

void TexSky::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 0);
  // The upper bound is the disc's colour, whether or not the disc is shown.
  hi = AColor(skyData ? skyData->sunColor : Color(0.0f), 1);
}

}  // namespace TUtils

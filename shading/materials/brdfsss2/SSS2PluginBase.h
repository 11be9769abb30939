// What the two fast SSS2 BRDF plug-ins share on SimpleBSDF<B>: the pre-pass
// map owner with its scattering parameters (`map`, whose `params` fields
// the parameter lists bind straight), the registry through which plug-ins
// of one render share maps by `prepass_id`, the renderer's unit factor, the
// frame's switches (the colour-mapping gamma of `linear_workflow`) and the
// frame's check of the scene's values.
//
// Ownership: the owner and the registry are members; the registry is
// attached to the renderer (not owned) while this plug-in is the first of a
// render that needs it, and detached (its entries emptied) at renderEnd, so
// a second render registers afresh and no entry outlives its owner.
// Threads: renderBegin, frameBegin and renderEnd while nothing shades; the
// members are only read by the shading threads.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/MaterialFrameSwitches.h"
#include "shading/materials/framework/MultipliedTexture.h"
#include "shading/materials/framework/SceneValueCheck.h"
#include "shading/materials/brdfsss2/SSS2ParamTexts.h"
#include "shading/materials/framework/SimpleBSDF.h"
#include "shading/sss/SSSLightMap.h"
#include "shading/sss/SSSPrepassID.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

// `single_scatter` "Raytraced (refractive)": the raytraced mode through the
// plug-in's medium.
inline constexpr int singleScatterRefractive = 3;

template <class B>
class SSS2PluginBase : public SimpleBSDF<B> {
public:
  SSS2PluginBase(TeskPluginDesc* desc, const char* typeName) : SimpleBSDF<B>(desc), check(typeName) {}

  // The lines both lists open with: the pre-pass rate and accuracy, the
  // scale and the record's index of refraction.
  template <class P>
  static void declareLeadParams(ParamBlock<P> p) {
    using S = SSS2PluginBase<B>;
    p.Int("prepass_rate", -1, sssRateText).bind(&S::prepass_rate);
    p.Float("interpolation_accuracy", 1.0f, sssAccuracyText).bind(&S::interpolation_accuracy);
    p.Float("scale", 1.0f, sssScaleText).bind(&S::scale);
    p.record(&S::map).record(&SSSLightMap::params).Float("ior", 1.5f).bind(&SSS2Params::ior);
  }

  void renderEnd(TeskRenderer* renderer) override {
    map.release();
    registry.detach(renderer);
    SimpleBSDF<B>::renderEnd(renderer);
  }

  SSSLightMap map;
  SSSPrepassID registry;
  float unit = 100;  // the renderer's unit factor over `scale`
  int prepass_rate = -1;
  int prepass_id = 0;
  int linear_workflow = 0;
  float scale = 1;
  float interpolation_accuracy = 1;
  MaterialFrameSwitches frame;

protected:
  // The parameters at time 0 (this core caches them at frameBegin; the
  // map's set-up needs them now) and the map's render settings.
  void cacheForRender(TeskRenderer* renderer) {
    if (this->paramList) this->paramList->cacheParams(0.0);
    ThreadManager* tm = renderer ? renderer->getSequenceData().threadManager : nullptr;
    map.thread_count = tm ? tm->getNumThreads() : 1;
    map.frame = renderer;
    map.owner_name = this->getPluginName();
  }
  // Registers the map, or shares the first one of the same prepass_id.
  void registerMap(TeskRenderer* renderer) {
    map.prepass_rate = prepass_rate;
    map.interpolation_accuracy = interpolation_accuracy;
    map.setup(renderer, prepass_id, registry);
  }
  // The frame's switches and the start of the check of the scene's values
  // (the plug-in checks its own parameters after it).
  void frameStart(TeskRenderer* renderer) {
    frame = MaterialFrameSwitches();
    if (renderer) frame.read(renderer->getSequenceData());
    check.start(*this, renderer);
  }
  // The shared values checked, the unit factor and the scattering
  // parameters' stage 1 (after the record's single-scatter mode is set).
  void frameSetup(TeskRenderer* renderer) {
    SSS2Params& p = map.params;
    check.number("scale", scale, 1);
    check.number("interpolation_accuracy", interpolation_accuracy, 1);
    check.number("ior", p.ior, 1.5f);
    check.number("phase_function", p.phase_function, 0);
    check.number("prepass_blur", p.prepass_blur, 1.2f);
    if (!(scale > 0)) {
      check.warn("scale", "is not above 0; 1 is used");
      scale = 1;
    }
    unit = sssRendererUnitFactor(renderer, scale);
    map.params.update(renderer ? renderer->getSequenceData().progress : nullptr, this->getPluginName());
  }

  // The record's single-scattering mode of the scene's `single_scatter`:
  // the refractive mode 3 is the raytraced mode 2 (the medium, when the
  // plug-in hands one, carries the difference); a value outside 0..3 is
  // none, said once.
  int recordSingleScatter(int value) {
    if (value < singleScatterNone || value > singleScatterRefractive) {
      check.warn("single_scatter", "is not 0, 1, 2 or 3; 0 is used");
      return singleScatterNone;
    }
    return value == singleScatterRefractive ? singleScatterRaytraced : value;
  }

  // The colour of a texture parameter at the point, or `fallback` without a
  // texture; each channel that is not finite, or negative, counts as 0.
  static Color colorAt(TeskContext& rc, TextureInterface* t, const Color& fallback) {
    const Color c = t ? finiteOrBlack(t->getTexColor(rc).color) : fallback;
    return Color(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f));
  }
  static float floatAt(TeskContext& rc, TextureFloatInterface* t, float fallback) {
    const float v = t ? t->getTexFloat(rc) : fallback;
    return std::isfinite(v) ? v : fallback;
  }
  // A colour of the scene raised to the frame's gamma under linear_workflow,
  // with the colour mapping's linear workflow on and its gamma not 1 (a NaN
  // gamma counts as not 1), as the glossy BRDFs apply it.
  Color linear(const Color& c) const {
    return linear_workflow ? frame.linearColor(c) : c;
  }

  SceneValueCheck check;
};

}  // namespace TUtils

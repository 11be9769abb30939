// The glass BRDF plug-ins of tesk_BRDFGlass, on the refractive layer
// (BRDFGlassBase.h):
//   BRDFGlass        clear glass: per shading point a pooled GlassBRDF, which
//                    traces one sharp continuation through the surface;
//   BRDFGlassGlossy  frosted glass: a pooled GlossyGlassBRDF with blurred
//                    refraction (glossiness and subdivs), dispersion and a
//                    refraction interpolation map registered at the first
//                    frameBegin of a render.
// Both describe themselves to the real-time renderer (EXT_RTMTL): clear
// glass as text and OpenCL fragments, frosted glass as text only
// (BRDFGlassRT.cpp).
//
// Threads: initBSDF runs on every render thread at once, reads only the
// members and the frame's switches and writes only the element (and, for a
// texture call, the context's ray weight); renderBegin, frameBegin,
// renderEnd and writeRTSource run while nothing shades.
#pragma once
#include "platform/core/RTMtlInterface.h"
#include "shading/brdflib/GlassBRDF.h"
#include "shading/brdflib/GlossyGlassBRDF.h"
#include "shading/brdflib/RefIMap.h"
#include "shading/materials/brdfglass/BRDFGlassBase.h"
#include "shading/materials/framework/RefIMapRegistration.h"

namespace TUtils {

class BRDFGlass : public BRDFGlassBase<GlassBRDF>, public RTMtlInterface {
public:
  explicit BRDFGlass(TeskPluginDesc* desc) : BRDFGlassBase(desc, "BRDFGlass") {}
  static void declareParams(ParamBlock<BRDFGlass> p) { BRDFGlassBase::declareParams(p); }

  // EXT_RTMTL answers the real-time part; the rest as a BSDF plug-in.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void initBSDF(TeskContext& rc, PoolElement<GlassBRDF>& bsdf, int flags) override;

  // "MaterialDescriptor": the description text; every other mode the OpenCL
  // fragment `what` (initBRDF, getRefractionIOR, evalBRDF, traceForward,
  // getRefractionColor, getTransparencyColor) assigning `resultName`. 1 when
  // written, 0 (nothing written) for another fragment or a colour texture
  // without a real-time part.
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;
};

class BRDFGlassGlossy : public BRDFGlassBase<GlossyGlassBRDF>, public RTMtlInterface {
public:
  explicit BRDFGlassGlossy(TeskPluginDesc* desc) : BRDFGlassBase(desc, "BRDFGlassGlossy") {}
  static void declareParams(ParamBlock<BRDFGlassGlossy> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // The pools; the map of an earlier render is forgotten.
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  // The refractive layer's, the glossy values checked, then the map
  // registration (decided at the first frame of a render).
  void frameBegin(TeskRenderer* renderer) override;

  void initBSDF(TeskContext& rc, PoolElement<GlossyGlassBRDF>& bsdf, int flags) override;

  // "MaterialDescriptor" only: the description text, 1; any other mode 0.
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;

  int subdivs = 8;
  float glossiness = 0.8f;
  TextureFloatInterface* glossiness_tex = nullptr;
  float glossiness_tex_mult = 1;
  int dispersion_on = 0;
  float dispersion = 1;
  RefIMapParams imap;  // interpolation_on, imap_min_rate, ...
  RefIMap<RefIMapParams> refIMap{&imap};
  bool mapRegistered = false;

private:
  void registerMap(TeskRenderer* renderer);

  RefIMapRegistration<RefIMapParams> registration{refIMap};
};

}  // namespace TUtils

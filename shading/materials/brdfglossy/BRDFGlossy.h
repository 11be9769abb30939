// The glossy BRDF plug-ins of tesk_BRDFBlinn (library "BRDFGlossy"):
// BRDFBlinn (BlinnBSDF), BRDFWard (WardBSDF) and BRDFCookTorrance
// (CookTorranceBSDF), each the anisotropic glossy layer over its BSDF with
// the same 34 parameters. Blinn's colour follows the renderer's linear
// workflow and it reads anisotropy on every ray and passes affect_alpha;
// Ward and Cook-Torrance read anisotropy only where textures are evaluated
// and give their BSDF alpha mode 0. Blinn and Ward describe themselves to
// the real-time renderer (EXT_RTMTL, BRDFGlossyRT.cpp); Cook-Torrance does not.
//
// Threads: initBSDF runs on every render thread at once (see
// BRDFAnisoGlossyReflectiveBase::setUp).
#pragma once
#include "platform/core/RTMtlInterface.h"
#include "shading/materials/brdfglossy/CookTorranceBSDF.h"
#include "shading/materials/framework/BRDFGlossyReflectiveBase.h"

namespace TUtils {

// A glossy plug-in over BSDF class B with its set-up rule.
template <class B, const GlossySetUpRule& Rule>
class GlossyBRDFPlugin : public BRDFAnisoGlossyReflectiveBase<B, 1> {
public:
  GlossyBRDFPlugin(TeskPluginDesc* desc, const char* typeName) : BRDFAnisoGlossyReflectiveBase<B, 1>(desc, typeName) {}
  void initBSDF(TeskContext& rc, PoolElement<B>& bsdf, int flags) override { this->setUp(rc, bsdf, flags, Rule); }
};

inline constexpr GlossySetUpRule blinnRule{true, true, true};
inline constexpr GlossySetUpRule wardRule{false, false, false};

class BRDFBlinn : public GlossyBRDFPlugin<BlinnBSDF, blinnRule>, public RTMtlInterface {
public:
  explicit BRDFBlinn(TeskPluginDesc* desc) : GlossyBRDFPlugin(desc, "BRDFBlinn") {}
  static void declareParams(ParamBlock<BRDFBlinn> p) { BRDFAnisoGlossyReflectiveBase::declareParams(p); }

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
    return GlossyBRDFPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  // "MaterialDescriptor": the description text; every other mode the OpenCL
  // fragment `what` (initBRDF, evalBRDF, traceForward, getReflectionColor,
  // getTransparencyColor) assigning `resultName`. 1 when written, 0 (nothing
  // written) for another fragment or a colour texture without a real-time part.
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;
};

class BRDFWard : public GlossyBRDFPlugin<WardBSDF, wardRule>, public RTMtlInterface {
public:
  explicit BRDFWard(TeskPluginDesc* desc) : GlossyBRDFPlugin(desc, "BRDFWard") {}
  static void declareParams(ParamBlock<BRDFWard> p) { BRDFAnisoGlossyReflectiveBase::declareParams(p); }

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
    return GlossyBRDFPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  // "MaterialDescriptor": the description text; every other mode the OpenCL
  // fragment `what` (initBRDF, evalBRDF, traceForward, getReflectionColor,
  // getTransparencyColor) assigning `resultName`. 1 when written, 0 (nothing
  // written) for another fragment or a colour texture without a real-time part.
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;
};

class BRDFCookTorrance : public GlossyBRDFPlugin<CookTorranceBSDF, wardRule> {
public:
  explicit BRDFCookTorrance(TeskPluginDesc* desc) : GlossyBRDFPlugin(desc, "BRDFCookTorrance") {}
  static void declareParams(ParamBlock<BRDFCookTorrance> p) { BRDFAnisoGlossyReflectiveBase::declareParams(p); }
};

}  // namespace TUtils

// BRDFBump (tesk_BRDFBump): a BRDF plug-in without a surface of its own that
// bumps or normal-maps the BRDF plug-in `base_brdf` (BumpPlugin.h), and
// describes itself to the real-time renderer: bump lines before the base's
// material description, and the OpenCL step "modifyNormal" that turns the
// hit normal into the bumped one (BRDFBumpRT.cpp).
//
// Threads: as BumpPlugin; writeRTSource runs while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskBSDF.h"
#include "platform/core/RTMtlInterface.h"
#include "shading/materials/bump/BumpPlugin.h"

namespace TUtils {

class BRDFBump : public BumpPlugin<TeskBSDF>, public RTMtlInterface {
public:
  explicit BRDFBump(TeskPluginDesc* desc) : BumpPlugin(desc, "BRDFBump") {}
  static void declareParams(ParamBlock<BRDFBump> p);

  // EXT_RTMTL answers the real-time part; the rest as a BSDF plug-in.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // The base's EXT_BSDF (null without one), then the shared frame start.
  void frameBegin(TeskRenderer* renderer) override;

  // "MaterialDescriptor": the bump lines, then the base's description;
  // "modifyNormal" (any other mode): the OpenCL that writes the change of
  // the hit normal into `resultName`; anything else is the base's. 0 (and
  // nothing written) without a base that describes itself.
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;

  PluginBase* baseBrdf = nullptr;  // "base_brdf"

private:
  int writeMaterialDescriptor(RTMtlInterface* base, const char* what, const char* resultName, const char* mode,
                              ShaderSource& source, OCLData* extra);
  int writeModifyNormal(const char* resultName, const char* mode, ShaderSource& source, OCLData* extra);
};

}  // namespace TUtils

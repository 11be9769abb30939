// The Phong BRDF plug-in of tesk_BRDFPhong: BRDFPhong, a glossy reflective
// surface with separate highlight and reflection glossiness on the glossy
// layer (no anisotropy). Per shading point it lends the core a pooled
// PhongBSDF, whose sampling, evaluation and traced reflection are the shared
// BRDF library's; it describes itself to the real-time renderer (EXT_RTMTL)
// as "MaterialDescriptor" text only.
//
// Threads: initBSDF runs on every render thread at once, reads only the
// members and the frame's switches and writes only the element (and, for a
// texture call, the context's ray weight); frameBegin and writeRTSource run
// while nothing shades.
#pragma once
#include "platform/core/RTMtlInterface.h"
#include "shading/brdflib/PhongBSDF.h"
#include "shading/materials/framework/BRDFGlossyReflectiveBase.h"

namespace TUtils {

class BRDFPhong : public BRDFGlossyReflectiveBase<PhongBSDF, 1>, public RTMtlInterface {
public:
  explicit BRDFPhong(TeskPluginDesc* desc) : BRDFGlossyReflectiveBase(desc, "BRDFPhong") {}
  static void declareParams(ParamBlock<BRDFPhong> p) { BRDFGlossyReflectiveBase::declareParams(p); }

  // EXT_RTMTL answers the real-time part; the rest as a BSDF plug-in.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void initBSDF(TeskContext& rc, PoolElement<PhongBSDF>& bsdf, int flags) override;

  // The "MaterialDescriptor" text into `source` and 1; any other mode writes
  // nothing and answers 0 (BRDFPhongRT.cpp).
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;
};

}  // namespace TUtils

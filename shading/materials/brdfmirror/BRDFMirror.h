// The mirror BRDF plug-in of tesk_BRDFMirror: BRDFMirror, a perfect mirror
// with transparency on the reflective layer (no glossy layer). Per shading
// point it lends the core a pooled MirrorBRDF, which traces the reflection;
// it describes itself to the real-time renderer (EXT_RTMTL) as text and as
// OpenCL fragments.
//
// Threads: initBSDF runs on every render thread at once, reads only the
// members and the frame's switches and writes only the element (and, for a
// texture call, the context's ray weight); frameBegin and writeRTSource run
// while nothing shades.
#pragma once
#include "platform/core/RTMtlInterface.h"
#include "shading/brdflib/MirrorBRDF.h"
#include "shading/materials/framework/BRDFReflectiveBase.h"

namespace TUtils {

class BRDFMirror : public BRDFReflectiveBase<MirrorBRDF>, public RTMtlInterface {
public:
  explicit BRDFMirror(TeskPluginDesc* desc) : BRDFReflectiveBase(desc, "BRDFMirror") {}
  static void declareParams(ParamBlock<BRDFMirror> p) { BRDFReflectiveBase::declareParams(p); }

  // EXT_RTMTL answers the real-time part; the rest as a BSDF plug-in.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void initBSDF(TeskContext& rc, PoolElement<MirrorBRDF>& bsdf, int flags) override;

  // "MaterialDescriptor": the description text; every other mode the OpenCL
  // fragment `what` (initBRDF, evalBRDF, traceForward, getReflectionColor,
  // getTransparencyColor) assigning `resultName`. 1 when written, 0 (nothing
  // written) for another fragment or a texture without a real-time part
  // (BRDFMirrorRT.cpp).
  int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                    OCLData* extra) override;
};

}  // namespace TUtils

// The library's glossy refraction BSDF, on the glass base (GlassBRDFBase.h):
// clear or glossy refraction, optional dispersion (one wavelength per child
// ray) and shading through a glossy interpolation map. Used through
// PoolElement: a creator takes one per hit and fills every field directly.
//
// Fields beyond the base's (in order):
//   subdivs            sample count of glossy or dispersive refraction
//   exponent           glossiness as an exponent; negative: clear glass
//   normalFrame        about the shading normal (reversed for flipped
//                      normals), built by getNewContext
//   directionFrame     about the ray direction, built by getNewContext
//   dispersion         one wavelength per child ray
//   abbe               the Abbe number of the dispersion
//   glossyMap          glossy interpolation map (may be null)
#pragma once
#include "shading/brdflib/GlassBRDFBase.h"
#include "shading/brdflib/LobeFrame.h"

namespace TUtils {

class GlossyGlassBRDF : public GlassBRDFBase {
public:
  int subdivs = 8;
  float exponent = -1.0f;
  LobeFrame normalFrame;
  LobeFrame directionFrame;
  int dispersion = 0;
  float abbe = 50.0f;
  GlossyInterpolationMap* glossyMap = nullptr;

  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext& rc) override;
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;

  int getTraceKind(const TeskContext& rc) override;
};

}  // namespace TUtils

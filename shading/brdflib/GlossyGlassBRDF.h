// The library's refraction BSDF: clear or glossy refraction through a surface
// whose index of refraction comes from the material or from the volumes the
// ray travels in, total internal reflection, optional dispersion (one
// wavelength per child ray), exit colours at a depth limit and shading
// through a glossy interpolation map. Used through PoolElement: a creator
// takes one per hit and fills every field below directly.
//
// GlassBRDFBase holds what the depth-limit shading needs; GlossyGlassBRDF
// adds the sampling state. Fields (in order):
//   refractionColor    filter of refracted rays
//   transparency       what passes straight through
//   firstExitColor     at the depth limit, for a totally reflected ray
//   secondExitColor    at the depth limit otherwise (with secondExitSwitch)
//   ior                the material's ior; replaced per hit by relativeIOR
//                      when the context has a current volume
//   cutoff             children whose filtered weight is at or below it are
//                      not traced
//   refractDir, refractDirDx, refractDirDy  the refracted direction and its
//                      differentials, computed per hit
//   refractionAsTransparency  the refraction colour also serves as the
//                      transparency
//   alphaMode          0: the alpha follows the transparency; 2: children
//                      inherit bit 0 of the parent's ray flags
//   childSampleProbability  given to every child
//   backSide           the context's back-face flag at creation
//   traceSwitch        refractions are traced
//   secondExitSwitch   the second exit colour is used at the depth limit
//   totalInternalReflection  set per hit
//   volume             the answer of getVolume (may be null)
//   maxDepth           the depth limit
//   refractionChannels write the core's refraction render channels
//   subdivs            sample count of glossy or dispersive refraction
//   exponent           glossiness as an exponent; negative: clear glass
//   normalFrame        about the shading normal (reversed for flipped
//                      normals), built by getNewContext
//   directionFrame     about the ray direction, built by getNewContext
//   dispersion         one wavelength per child ray
//   abbe               the Abbe number of the dispersion
//   glossyMap          glossy interpolation map (may be null)
#pragma once
#include "platform/core/TeskShading.h"
#include "shading/brdflib/LobeFrame.h"

#include <cstdint>

namespace TUtils {

class GlassBRDFBase : public BRDFSampler, public BSDFSampler {
public:
  Color refractionColor;
  Color transparency;
  Color firstExitColor;
  Color secondExitColor;
  float ior = 1.0f;
  float cutoff = 0.001f;
  Vector refractDir, refractDirDx, refractDirDy;
  int refractionAsTransparency = 0;
  int alphaMode = 0;
  float childSampleProbability = 1.0f;
  int backSide = 0;
  int traceSwitch = 1;
  int secondExitSwitch = 0;
  uint8_t totalInternalReflection = 0;
  TeskVolume* volume = nullptr;
  int maxDepth = 5;

  // The ray kind of refracted children.
  virtual int getTraceKind(const TeskContext& rc) = 0;
  // Shades the hit as seen through the surface with colour C behind it.
  virtual void shadeTransmission(TeskContext& rc, const Color& C) = 0;

  // The ior across the surface: the material's without a current volume,
  // else the current volume's over that of the volume on the other side.
  float relativeIOR(TeskContext& rc);
  // The depth-limit shading with the exit colours; false when the ray is
  // below the depth limit or there is nothing to show there.
  bool traceForwardRefract(TeskContext& rc);

protected:
  ~GlassBRDFBase() = default;
};

class GlossyGlassBRDF : public GlassBRDFBase {
public:
  int refractionChannels = 0;
  int subdivs = 8;
  float exponent = -1.0f;
  LobeFrame normalFrame;
  LobeFrame directionFrame;
  int dispersion = 0;
  float abbe = 50.0f;
  GlossyInterpolationMap* glossyMap = nullptr;

  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
             float probLight, int flags) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext& rc) override;
  Color getTransparency(const TeskContext& rc) override;
  Color getAlphaContribution(const TeskContext& rc, const Color& c) override;
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;
  RenderChannelsInfo* getRenderChannels() override;

  int getTraceKind(const TeskContext& rc) override;
  void shadeTransmission(TeskContext& rc, const Color& C) override;

  BRDFSampler* getBRDF(BSDFSide side) override;
  TeskVolume* getVolume(const TeskContext& rc) override;

private:
  // Writes t, alpha and alpha-transparency of the result as shadeTransmission
  // does, the colour `color`, and the channels with `raw` as traced colour.
  void writeResult(TeskContext& rc, const Color& color, const Color& raw);
};

}  // namespace TUtils

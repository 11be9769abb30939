// The base of the library's refraction BSDFs (GlassBRDF, GlossyGlassBRDF):
// refraction through a surface whose index of refraction comes from the
// material or from the volumes the ray travels in, total internal
// reflection, exit colours at a depth limit, and what both answer alike (the
// transparency seen by lights and shadow rays, the alpha, the refraction
// render channels, the front side only, the volume). Used through
// PoolElement: a creator takes one per hit and fills every field directly.
//
// Fields (in order):
//   refractionColor    filter of refracted rays
//   transparency       what passes straight through
//   firstExitColor     at the depth limit, for a totally reflected ray
//   secondExitColor    at the depth limit otherwise (with secondExitSwitch)
//   ior                the material's ior; replaced per hit by relativeIOR
//                      when the context has a current volume
//   cutoff             children whose filtered weight is at or below it are
//                      not traced
//   refractDir, refractDirDx, refractDirDy  the continuation direction and
//                      its differentials, computed per hit
//   refractionAsTransparency  the refraction colour also serves as the
//                      transparency
//   alphaMode          0: the alpha follows the transparency; 2: children
//                      inherit the parent's all-channels bit
//   childSampleProbability  given to every child
//   backSide           the context's back-face flag at creation
//   traceSwitch        refractions are traced
//   secondExitSwitch   the second exit colour is used at the depth limit
//   totalInternalReflection  set per hit
//   volume             the answer of getVolume (may be null)
//   maxDepth           the depth limit
//   refractionChannels write the core's refraction render channels
//
// Threads: one shading point's BSDF is used by its render thread only.
#pragma once
#include "platform/core/TeskShading.h"
#include "shading/brdflib/Refraction.h"

#include <cstdint>

namespace TUtils {

// The index of refraction of a glass that names none usable.
inline constexpr float defaultGlassIOR = 1.55f;
// The probability given to a continuation that shadows do not weigh: that
// of a mirror direction.
inline constexpr float unsampledContinuation = 1e18f;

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
  int refractionChannels = 0;

  // The ray kind of the continuation (the core's spawn mode).
  virtual int getTraceKind(const TeskContext& rc) = 0;
  // Shades the hit as seen through the surface with colour C behind it.
  void shadeTransmission(TeskContext& rc, const Color& C);

  // The ior across the surface: the material's without a current volume,
  // else the current volume's over that of the volume on the other side.
  float relativeIOR(TeskContext& rc);
  // The depth-limit shading with the exit colours; false when the ray is
  // below the depth limit or there is nothing to show there.
  bool traceForwardRefract(TeskContext& rc);
  // The continuation of a ray that refraction may trace: the ior taken from
  // the volumes when the hit has one, then refractDir and its differentials
  // (the ray itself at the depth limit, else refracted or totally reflected
  // about the shading normal) and totalInternalReflection.
  void continuationDirection(TeskContext& rc);
  // The flags of the continuation: reflected or refracted.
  unsigned continuationFlags() const;

  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
             float probLight, int flags) override;
  Color getTransparency(const TeskContext& rc) override;
  Color getAlphaContribution(const TeskContext& rc, const Color& c) override;
  RenderChannelsInfo* getRenderChannels() override;

  BRDFSampler* getBRDF(BSDFSide side) override;
  TeskVolume* getVolume(const TeskContext& rc) override;

protected:
  // The shading normal, reversed for a hit whose normals are flipped.
  static Vector orientedNormal(const TeskContext& rc);

  ~GlassBRDFBase() = default;
  // Writes t, alpha and alpha-transparency of the result as shadeTransmission
  // does, the colour `color`, and the channels with `raw` as traced colour.
  void writeResult(TeskContext& rc, const Color& color, const Color& raw);
};

}  // namespace TUtils

// The per-shading-point scattering function of a fast SSS2 material. The
// material takes one from its pool per hit and sets it up (init); the core
// lights it through eval, lets it shade (traceForward) and asks shadow rays
// for its transparency. Three contributions:
//   - multiple scattering: the dipole sum over the pre-pass sample tree of
//     the material's map (shared_map's when the map is shared), normalised
//     by the sample counts' sum and times R(alpha'), times the blur factor;
//   - single scattering: simple (an analytic term per light in eval) or
//     traced (a refracted ray through the object, sampled by distance with
//     the phase function, or the object's medium when a volume is given);
//   - a Lambert term of R(alpha') (1 - b) where the pre-pass is too coarse
//     for the scatter radius (blur factor b below 1).
// Rays that need no full model (shadow, reflection, refraction, GI and
// deeper rays: plain_diffuse) shade as the kit's diffuse BRDF of the target
// reflectance. The single scattering the lights give (light_sum per light,
// light_total over finished lights) and the camera hit's multiple and single
// scattering go to the render channel channelSSS too.
//
// Ownership: pooled by its material; light_map and volume belong to it.
// Threads: one BSDF is used by one thread at a time; the map and its tree
// are only read.
#pragma once
#include "shading/sss/DiffuseBRDF_roughness.h"
#include "shading/sss/SSS2Params.h"

namespace TUtils {

class SSSLightMap;
class TeskVolume;

class FastSSS2BSDF : public DiffuseBRDF_roughness {
public:
  // Stage 2 of the map's parameters at the context's hit (the target
  // reflectance `rd`, the mean free path in centimetres, the unit factor,
  // the pre-pass rate for the blur footprint), then the BSDF's own set-up;
  // `volume` (may be null) is the medium of the traced single scattering.
  void init(const TeskContext& rc, SSSLightMap* lightMap, const Color& rd, const Color& meanFreePath, float unit,
            int prepassRate, TeskVolume* volume);

  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  void multiplyLight(float k) override;
  void lightFinished(int) override;
  // Shades the hit into the context's result: the lights through eval (but
  // for rayKindGlossyMap hits, whose map irradiance holds them), then the
  // model of the ray (see the file comment); opaque, alpha 1.
  void traceForward(TeskContext& rc, int doDiffuse) override;
  Color getTransparency(const TeskContext& rc) override;
  // The interactive render's shading in one call (rt_mode only).
  Color getSelfIllumination(const TeskContext& rc) override;

  BRDFSampler* getBRDF(BSDFSide side) override { return side == bsdfSideFront ? this : nullptr; }
  TeskVolume* getVolume(const TeskContext&) override { return volume; }

  // The normalised dipole sum of the tree at the context's shading point
  // times R(alpha') (no blur factor).
  Color multipleScattering(const TeskContext& rc) const;
  // The single scattering of the mode at the context's hit. Its indirect
  // part is alpha W_ss times the context's indirect light (none for
  // rayKindGlossyMap or without doDiffuse): that weight is added to
  // `indirectWeight`, so that the caller takes the indirect light once for
  // all the parts that want it (sssIndirectIllumination).
  Color singleScattering(TeskContext& rc, int doDiffuse, Color& indirectWeight);

  SSSLightMap* light_map = nullptr;
  SSS2Dipole dipole;      // stage 2 at the hit: target (rd), sigma_a, sigma_t, alpha, R(alpha'), ...
  int plain_diffuse = 1;  // behave as the diffuse BRDF of the target
  int back_side = 0;      // the hit is on the back side of the surface
  int rt_mode = 0;        // the frame renders interactively
  TeskVolume* volume = nullptr;
  Color blur{1, 1, 1};    // the blur factor in use (1 for plain_diffuse and map rays)
  Color light_sum;        // single scattering of the light being evaluated
  Color light_total;      // single scattering over the finished lights

private:
  // The full model's shading of a camera ray's hit (multiple, single and
  // indirect parts); `toChannel` receives what the SSS channel takes.
  Color cameraShading(TeskContext& rc, int doDiffuse, Color& toChannel);
  // The irradiance map rays' shading: the map's irradiance at the front and
  // far side, the single scattering, the indirect light.
  Color mapRayShading(TeskContext& rc, int doDiffuse);
};

}  // namespace TUtils

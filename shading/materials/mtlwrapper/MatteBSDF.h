// The wrapper materials' BSDF. In pass-through mode (mode 0, not collecting)
// it hands the base material's BSDF on (getBRDF answers the base's). On a
// matte surface it is its own BRDF and gathers light instead of reflecting
// it (collecting): every light sample's shadowed and unshadowed light,
// weighted by the cosine to the shading normal, summed per light and over
// all lights, so that the matte can tell how much shadow falls on it. It
// lets nothing through to deeper layers (filter black) and, traced, shows
// as nothing (mode 0) or as opaque black (mode 1).
//
// Ownership: pooled (the wrapper's per-thread pools) or the shading call's
// own; the base BSDF belongs to the base material, which takes it back.
// Threads: one shading point of one render thread.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class MatteBSDF : public BRDFSampler, public BSDFSampler {
public:
  // What a light of the scene handed in: zero sums and totals, and how the
  // samples are weighed (`mis`: against the BSDF's own sampling).
  void startCollecting(const Vector& shadingNormal, bool mis);

  // BSDFSampler
  BRDFSampler* getBRDF(BSDFSide side) override;
  TeskVolume* getVolume(const TeskContext& rc) override;

  // BRDFSampler
  Color getDiffuseColor(Color& weight) override { return lightMult(weight); }
  Color getLightMult(Color& weight) override { return lightMult(weight); }
  Color eval(const TeskContext& rc, const Vector& direction, Color& light, Color& unshadowedLight, float probLight,
             int flags) override;
  void multiplyLight(float k) override;
  void lightFinished(int) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  Color getTransparency(const TeskContext&) override { return collecting ? filter : Color(0.0f); }

  BSDFSampler* base = nullptr;  // the base material's BSDF, or null
  int mode = 0;                 // 0: passes through; 1: opaque black when traced
  int collecting = 0;           // its own BRDF, gathering light
  Color filter{0, 0, 0};        // what the light handed on is multiplied by
  Color lightSum, unshadowedSum;        // of the current light
  int mis = 0;
  Color shadowedTotal, unshadowedTotal;  // over all lights
  Vector normal{0, 0, 1};                // the shading normal on the ray's side

private:
  Color lightMult(Color& weight);
};

}  // namespace TUtils

// The complete fast SSS2 surface as one BSDF: the core's LayeredBSDF over
// three layers that its material fills per shading point, the Phong
// specular layer on top (`phong`), the diffuse layer under it (`diffuse`)
// and the subsurface layer at the bottom (`sss`). Each upper layer lets
// through what it does not reflect, so the lower ones receive the rest.
// traceForward shades the stack and then writes the subsurface layer's
// single scattering of the lights, negated, to channelSSSLight: channel 133
// takes it from the layer itself, and the lighting channels counted it
// once already.
//
// Ownership: pooled by its material (PoolElement); the layers are members,
// the channel table the material's. Threads: one element is used by the
// thread that took it.
#pragma once
#include "platform/core/LayeredBSDF.h"
#include "platform/core/TeskShading.h"
#include "shading/brdflib/DiffuseBRDF.h"
#include "shading/brdflib/PhongBSDF.h"
#include "shading/sss/FastSSS2BSDF.h"

namespace TUtils {

// The specular layer's Fresnel factor: the dielectric reflectance of index
// `ior` for the ray `dir` (unit) at the geometric normal `gn` (unit, the
// outside's): the ray refracted by sssRefract (an entering sine clamped to
// 0.95), 1 for total internal reflection, 0 for an index within 1e-6 of 1,
// the normal-incidence value for a cosine above 1.
float sssFresnel(const Vector& dir, const Vector& gn, float ior);

class FastSSS2ComplexBSDF : public LayeredBSDF {
public:
  void traceForward(TeskContext& rc, int doDiffuse) override;
  // The back side has no BRDF of its own; the front is the layered one.
  BRDFSampler* getBRDF(BSDFSide side) override {
    return side == bsdfSideBack ? nullptr : LayeredBSDF::getBRDF(side);
  }

  MyDiffuseBRDF diffuse;
  PhongBSDF phong;
  FastSSS2BSDF sss;
};

}  // namespace TUtils

// The texture slots of the GLSL engine's callback table: 2D, projective and
// cube-map lookups of a host texture map (the sampler's handle is a
// Texmap*) evaluated on a copy of the host shade context that answers the
// shader's coordinates for every map channel, and the size of a bitmap
// texture. Lookups without a texture or a host context answer black-opaque.
// A lookup of kind 3 (the dialect's random sample) draws the run's sequence
// samples instead (SequenceSampler.h).
#pragma once
#include "glsl/shadervm/ShaderVM.h"
#include "platform/host/sdk/ShadeContext.h"

namespace TUtils {

// A stack copy of a host shade context whose texture coordinates are `uvw`
// for every channel; everything else is forwarded to the wrapped context or
// keeps the base's answer (the null class id, IOR 1).
class UVWAdjustableShadeContext : public ShadeContext {
public:
  UVWAdjustableShadeContext(ShadeContext& wrapped, const Point3& uvw);

  BOOL InMtlEditor() override { return wrapped.InMtlEditor(); }
  TimeValue CurTime() override { return wrapped.CurTime(); }
  int NodeID() override { return wrapped.NodeID(); }
  INode* Node() override { return wrapped.Node(); }
  int FaceNumber() override { return wrapped.FaceNumber(); }
  Point3 BaryCoords() override { return wrapped.BaryCoords(); }
  Point3 Normal() override { return wrapped.Normal(); }
  void SetNormal(Point3 n) override { wrapped.SetNormal(n); }
  Point3 OrigNormal() override { return wrapped.OrigNormal(); }
  Point3 GNormal() override { return wrapped.GNormal(); }
  Point3 V() override { return wrapped.V(); }
  void SetView(Point3 v) override { wrapped.SetView(v); }
  Point3 OrigView() override { return wrapped.OrigView(); }
  Point3 P() override { return wrapped.P(); }
  Point3 CamPos() override { return wrapped.CamPos(); }
  Point3 UVW(int) override { return uvw; }

  Point3 uvw;
  ShadeContext& wrapped;
};

// The texture behind a lookup's sampler value (MtlGLSL::textureOfHandle),
// or null: no texture bound, or a value the engine did not issue for the
// run's shader, which is reported once per render and answers like no texture.
void* samplerTexture(uint64_t sampler, void* userData);

// The coordinates a lookup evaluates the map at.
Point3 projectiveUVW(const float xyzw[4], uint32_t kind);
Point3 cubeMapUVW(const float xyz[3]);

void textureLookup(shadervm::TextureLookupArgs* args);            // slot 50
void projectiveTextureLookup(shadervm::TextureLookupArgs* args);  // slot 51
void textureSize(shadervm::TextureSizeArgs* args);                 // slot 52
void cubeTextureLookup(shadervm::TextureLookupArgs* args);        // slot 53

}  // namespace TUtils

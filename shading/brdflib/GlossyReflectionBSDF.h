// What the glossy reflections share, whatever their lobe (PhongBSDF about
// the mirror direction, GlossyBSDF's half-vector lobes): the colours, the
// sample count, the normals and lobe frame, the side rule, the exit colour
// at the depth limit, the glossy interpolation map, the distance fade, and
// the mirror child of a negative sampling parameter. The derived class owns
// its lobe, its highlight and sampling parameters and its child rays; it
// fills these fields as its own header lists them. Used through
// PoolElement, never deleted through this base.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class GlossyReflectionBSDF : public BRDFSampler, public BSDFSampler {
public:
  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override;
  Color getTransparency(const TeskContext&) override { return transmissionColor; }
  RenderChannelsInfo* getRenderChannels() override { return &reflectChannels; }
  BRDFSampler* getBRDF(BSDFSide side) override;

  Color filterColor;
  Color transmissionColor;
  Color exitColor;
  int subdivs = 0;
  float lightThreshold = 0;
  float cutoff = 0;
  int giFlagsMode = 0;
  Vector normal;
  Vector gnormal;
  Vector frameU, frameV, frameW;
  int noReflection = 0;
  int backSide = 0;
  int sideSelect = 0;
  int maxDepth = 0;
  int streamId = 0;
  float elevationLimit = 0;
  int distanceLimit = 0;
  float maxDistance = 0;
  float falloff = 0;
  TeskContext* lastChild = nullptr;
  GlossyInterpolationMap* glossyMap = nullptr;

protected:
  ~GlossyReflectionBSDF() = default;

  // The exit colour at the depth limit when reflections are traced, else
  // the interpolation map's answer, else the core's own sampling.
  void traceGlossy(TeskContext& rc, int doDiffuse, int traced, float sampling);
  // The core's sample count for a sampling parameter (none for a mirror).
  int subdivsFor(const TeskContext& rc, float sampling) const;
  // A traced colour, faded to the environment near the distance limit
  // unless the lobe is glossy (sampling > 0).
  Color fadeTraced(const Color& traced, float sampling) const;
  // Whether a child ray may be made at all: clears lastChild first (a child
  // of an earlier use of this element may have been released).
  bool mayMakeChild(const TeskContext& rc, int pass, int traced);
  // Takes a spawned child (null: none): its range and origin, the stream.
  TeskContext* adoptChild(const TeskContext& rc, TeskContext* child, int& outStreamId);
  // The mirror child of a negative sampling parameter.
  void setupMirrorChild(const TeskContext& parent, TeskContext& child) const;
  // The end of a sampled child ray near the distance limit.
  void limitChildDistance(TeskContext& child) const;
};

}  // namespace TUtils

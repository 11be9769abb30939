// SampledBSDF: the BSDF of a measured BRDF at one shading point. A pure
// reflector: light samples read the measured table through the half-vector
// warp (weighted against the BSDF's own sampling), reflections are drawn
// from the importance-sampling tables or uniformly over the hemisphere, and
// transparency passes light on to what lies behind. The plug-in fills a
// pooled element per shading point (initBSDF) and lends it to the core.
//
// Ownership: the element points at its plug-in's sampling tables, which
// outlive every loan (rebuilt only at frame start).
// Threads: every operation reads only its own element, the tables and the
// contexts passed in; no locks, no allocation.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class BRDFSamplingTables;

class SampledBSDF : public BRDFSampler, public BSDFSampler {
public:
  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  int getSubdivs(const TeskContext& rc) override;
  Color getTransparency(const TeskContext&) override { return transparency; }
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;
  RenderChannelsInfo* getRenderChannels() override { return &reflectChannels; }

  BRDFSampler* getBRDF(BSDFSide side) override;

  // The local frame about `normal` (u, v, n = normal) and its inverse: u
  // across the object's up axis where the hit's object tells it, else the
  // world's z; a fixed vector for normals along that axis.
  void buildFrame(const TeskContext& rc);
  // Local coordinates of a world direction, and back.
  Vector toLocal(const Vector& d) const;
  Vector toWorld(const Vector& l) const { return frameU * l.x + frameV * l.y + frameN * l.z; }

  Color reflection;    // colour x max(0, 1 - transparency) x the tables' normalisation; black when disabled
  Color transparency;  // not clamped
  int sampleCount = 0;  // subdivs squared
  Vector normal, gnormal;  // negated for a back-side hit
  Vector frameU, frameV, frameN;
  Vector inverseRows[3];
  Vector reflectDir;
  int disabled = 0;
  int backSide = 0;
  int twoSided = 0;
  const BRDFSamplingTables* tables = nullptr;
  int importanceSampling = 0;

private:
  // The measured value times the warp's Jacobian factor for the local pair,
  // black without a warp or for a pair below the surface.
  Color measured(const Vector& view, const Vector& light) const;
};

}  // namespace TUtils
